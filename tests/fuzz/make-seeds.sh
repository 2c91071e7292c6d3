#!/usr/bin/env bash
# Usage: make-seeds.sh DIR
# Writes a few starting programs for fuzz_replies into DIR. The fuzzer reads
# its choices (numbers) from the end of an input and reply bytes from the
# front, so each seed is: reply bytes, then the choices in reverse order.
# A choice byte for a step is its opcode; an argument byte below 200 gives
# (byte % 6) - 2, so 3 means 1 (on / select), 1 means -1 (unchanged), 2 means 0.
set -euo pipefail
dir="$1"
mkdir -p "$dir"

seed() { # name "reply bytes" "choice bytes in order"
  local name="$1" front="$2" choices="$3" out="" b
  local -a list
  read -r -a list <<<"$choices"
  for b in $front; do out+="$(printf '\\x%02x' "$b")"; done
  for ((i = ${#list[@]} - 1; i >= 0; i--)); do out+="$(printf '\\x%02x' "${list[i]}")"; done
  printf '%b' "$out" >"$dir/$name"
}

# One strip of model 3: open, the panel's polls, an outlet switch, close.
seed panel "" "1  3 0  0  22 11 13 14  6 3 2 2  4 3 1 1  8  1  22"
# Replies injected before reads: a negative counter, 500 mA, a burst past
# the queue limit, then the I/O and overload queries.
seed replies "128 0 0 0 1 244 165" "1  1 0  0  30 4 14  30 2 13  37  30 1 25  17 26"
# Five strips, the third one failing to open; select slots, unplug, re-open.
seed strips "" "5  1 0  2 0  3 1  4 0  1 0  0  2 0 9  8  2 0 0  22  32 0  3  8  0  2 1 255 255 255 255"
# Writes that fail and a strip that refuses non-blocking mode.
seed failing "" "1  1 6  0  4 3 3 3  9 62 4 12  10  12 3  15  16 14  18 3  19 20 21 23 3 3 3 2 2 2 2  27 3 4 5  28 3"
# Every command once on a healthy strip.
seed every "" "1  2 0  0  4 2 2 2  5 3 3 3  6 3 3 3  7 3 2 2  8  9 3 3 3  10 11 12 3 13 14 15 16 3 17 18 3 19 20 21 22 23 3 3 3 2 2 2 2 24 3 2 3 2 3 2 3 25 26 27 3 3 3 28 3 29 1"
# Unplug while attached, replug, and an open that closes the dead handle.
seed replug "7" "1  1 16  0  30 1  32 0  13  4 3 1 1  33 0  3  0  13"
