#!/usr/bin/env bash
# One panel per user and display: a second start brings the running panel's
# window back to the front and exits 0 without touching the strip; after the
# first panel was killed (its socket left behind), the next start runs.
#
# Against a stand-in panel that accepts on the socket but never answers:
#   silent socket, no lock holder: the start runs its own panel after its
#     3 s wait for an answer, and takes over the name.
#   silent socket, live lock holder: the start gives up after 15 s with
#     status 1, names the holder's process, and never opens the strip.
#   silent socket, lock holder that ends (a panel finishing its shutdown):
#     the start runs its own panel, but only once the holder has ended.
# Each of these gets a runtime directory of its own, so a clean name.
#
# usage: run-single-instance.sh PROGRAM SILENTPANEL   (DISPLAY and XDG_RUNTIME_DIR set)
set -u

program="$1"
silentpanel="$2"
work="$(mktemp -d)"
first=""
second=""
third=""
tray=""
holder=""
panel=""
extra=""

cleanup() {
  for pid in $first $second $third $tray $holder $panel $extra; do kill -KILL "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.err; do
    [ -s "$f" ] && { echo "$f:" >&2; tail -n 20 "$f" >&2; }
  done
  exit 1
}
note() { echo "single-instance: $*"; }

# shellcheck source=tests/e2e/xdo-lib.sh
source "$(dirname "$0")/xdo-lib.sh"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
panel_visible() { xdotool search --onlyvisible --name '^Ondrix 2\.2' >/dev/null 2>&1; }
start_in() { # start_in RUNTIME-DIR NAME -> pid in started
  XDG_RUNTIME_DIR="$1" QT_QPA_PLATFORM=xcb ONDRIX_SIM_LOG="$work/$2.log" "$program" >"$work/$2.err" 2>&1 &
  started=$!
}
start() { start_in "$XDG_RUNTIME_DIR" "$1"; }
strip_opened() { grep -q ' 65 ' "$work/$1.log" 2>/dev/null; }

# Waits for a start to end: ended_within SECONDS PID NAME -> exit status in
# status. Fails if it is still running by then.
ended_within() {
  local end=$((SECONDS + $1))
  while kill -0 "$2" 2>/dev/null; do
    [ "$SECONDS" -lt "$end" ] || fail "the $3 start is still running after $1 s"
    sleep 0.05
  done
  wait "$2"
  status=$?
}

# Waits until a start has opened the strip; fails at once if it ends first.
strip_opened_within() { # strip_opened_within SECONDS PID NAME
  local end=$((SECONDS + $1))
  until strip_opened "$3"; do
    kill -0 "$2" 2>/dev/null || {
      wait "$2"
      fail "the $3 start ended with status $? instead of running a panel"
    }
    [ "$SECONDS" -lt "$end" ] || fail "the $3 start did not open the strip within $1 s"
    sleep 0.05
  done
}

# The socket's name as the program forms it from the display.
display_name() {
  local d="$DISPLAY"
  [[ $d =~ ^(.*)\.[0-9]+$ ]] && d="${BASH_REMATCH[1]}"
  d="${d//[^A-Za-z0-9._-]/_}"
  echo "${d:-none}"
}
socket_in() { echo "$1/ondrix-$(id -u)-$(display_name)"; }

# A runtime directory of the user's own for one case.
runtime_dir() { # runtime_dir NAME -> echoes the path
  mkdir -m 700 "$work/$1" || fail "cannot make $work/$1"
  echo "$work/$1"
}

# Starts the stand-in panel and waits until it listens: start_silent NAME ARGS...
start_silent() {
  local name="$1"
  shift
  "$silentpanel" "$@" >"$work/$name.out" 2>"$work/$name.err" &
  started=$!
  wait_until 10 "the stand-in panel to listen" grep -qx ready "$work/$name.out"
}

# Ends a panel run by one of the cases with SIGTERM and expects status 0.
end_panel() { # end_panel PID NAME
  kill -TERM "$1"
  wait "$1"
  local rc=$?
  [ "$rc" -eq 0 ] || fail "the $2 panel ended with $rc on SIGTERM"
}

# A tray, so Minimize hides the window.
trayer --edge top --align right --widthtype pixel --width 100 --height 24 >/dev/null 2>&1 &
tray=$!
timeout 20 xdotool search --sync --onlyvisible --class trayer >/dev/null 2>&1 || fail "trayer did not show"

start first
first=$started
main="$(find_window '^Ondrix 2\.2')"
click_in "$main" 167 423 # Minimize
wait_until 10 "the first panel to hide" eval '! panel_visible'

start second
second=$started
ended_within 20 "$second" second
second=""
[ "$status" -eq 0 ] || fail "the second start exited with $status"
[ ! -s "$work/second.log" ] || fail "the second start sent commands to the strip"
wait_until 10 "the first panel to come back" panel_visible
kill -0 "$first" 2>/dev/null || fail "the first panel ended"
note "second start exited 0 and brought the first panel back"

# A panel that dies leaves its socket; the next start takes over.
kill -KILL "$first"
wait "$first" 2>/dev/null
first=""
wait_until 10 "the killed panel's window to go" eval '! panel_visible'
start third
third=$started
find_window '^Ondrix 2\.2' >/dev/null
sleep 0.5
kill -0 "$third" 2>/dev/null || fail "the start after a killed panel did not keep running"
strip_opened third || fail "the start after a killed panel did not open the strip"
end_panel "$third" third
third=""
note "a start after a killed panel runs normally"

# A socket that accepts and never answers, with nobody holding the lock: a
# panel that is gone in all but its socket's accept queue.
rt="$(runtime_dir rt-silent)"
sock="$(socket_in "$rt")"
start_silent silent-socket "$sock"
holder=$started
t0=$(now_ms)
start_in "$rt" silent
panel=$started
strip_opened_within 20 "$panel" silent
took=$(($(now_ms) - t0))
[ "$took" -ge 2500 ] || fail "the start ran its panel after ${took} ms, before its 3 s wait for an answer"
[ "$took" -le 10000 ] || fail "the start took ${took} ms to run its panel beside a silent socket"
find_window '^Ondrix 2\.2' >/dev/null
sleep 0.5
kill -0 "$panel" 2>/dev/null || fail "the start beside a silent socket did not keep running"
# It took over the name: the next start is served by it.
start_in "$rt" silent-next
extra=$started
ended_within 10 "$extra" silent-next
extra=""
[ "$status" -eq 0 ] || fail "a start after the one beside a silent socket exited with $status"
[ ! -s "$work/silent-next.log" ] || fail "a start after the one beside a silent socket sent commands to the strip"
end_panel "$panel" silent
panel=""
kill -KILL "$holder"
wait "$holder" 2>/dev/null
holder=""
wait_until 10 "the panel's window to go" eval '! panel_visible'
note "beside a silent socket with no lock holder the start ran its panel after ${took} ms"

# A live lock holder that never answers: no second panel, and no waiting
# for ever either.
rt="$(runtime_dir rt-held)"
sock="$(socket_in "$rt")"
start_silent held-holder "$sock" --lock "$sock.lock"
holder=$started
[ "$(cat "$sock.lock")" = "$holder" ] || fail "the stand-in panel did not write its pid into the lock"
t0=$(now_ms)
start_in "$rt" held
panel=$started
end=$((SECONDS + 40))
while kill -0 "$panel" 2>/dev/null; do
  [ "$SECONDS" -lt "$end" ] || fail "the start beside a silent lock holder is still running after 40 s"
  ! panel_visible || fail "the start beside a silent lock holder showed a window"
  sleep 0.1
done
took=$(($(now_ms) - t0))
wait "$panel"
status=$?
panel=""
[ "$status" -eq 1 ] || fail "the start beside a silent lock holder exited with $status after ${took} ms, not 1"
[ "$took" -ge 14000 ] || fail "the start beside a silent lock holder gave up after ${took} ms, before 15 s"
[ "$took" -le 25000 ] || fail "the start beside a silent lock holder gave up only after ${took} ms"
grep -qF "another panel (process $holder) holds $sock.lock but has not answered for 15 s" "$work/held.err" ||
  fail "the start beside a silent lock holder did not name process $holder and $sock.lock"
[ ! -s "$work/held.log" ] || fail "the start beside a silent lock holder sent commands to the strip"
kill -0 "$holder" 2>/dev/null || fail "the silent lock holder ended"
[ -S "$sock" ] || fail "the start beside a silent lock holder removed its socket"
[ "$(cat "$sock.lock")" = "$holder" ] || fail "the start beside a silent lock holder changed the lock file"
kill -KILL "$holder"
wait "$holder" 2>/dev/null
holder=""
note "beside a silent lock holder the start exited 1 after ${took} ms"

# A lock holder that ends while the start waits, as a panel finishing its
# shutdown does, leaving its socket behind. It ends later than the start's
# first 3 s ask, so a start that did not wait for the lock would be seen
# running beside it.
rt="$(runtime_dir rt-ending)"
sock="$(socket_in "$rt")"
start_silent ending-holder "$sock" --lock "$sock.lock" --release-after 5000
holder=$started
t0=$(now_ms)
start_in "$rt" ending
panel=$started
while kill -0 "$holder" 2>/dev/null; do
  [ ! -s "$work/ending.log" ] || fail "the start sent commands to the strip while the lock holder lived"
  ! panel_visible || fail "the start showed a window while the lock holder lived"
  kill -0 "$panel" 2>/dev/null || {
    wait "$panel"
    fail "the start ended with status $? while the lock holder lived"
  }
  sleep 0.05
done
gone=$(($(now_ms) - t0))
wait "$holder"
rc=$?
holder=""
[ "$rc" -eq 0 ] || fail "the ending lock holder exited with $rc"
[ "$gone" -ge 4000 ] || fail "the lock holder ended after ${gone} ms, sooner than asked"
strip_opened_within 15 "$panel" ending
took=$(($(now_ms) - t0))
[ "$((took - gone))" -le 8000 ] ||
  fail "the start ran its panel $((took - gone)) ms after the lock holder ended"
find_window '^Ondrix 2\.2' >/dev/null
sleep 0.5
kill -0 "$panel" 2>/dev/null || fail "the start after the lock holder ended did not keep running"
! grep -q 'another panel' "$work/ending.err" || fail "the start reported the ending holder as a second panel"
end_panel "$panel" ending
panel=""
note "the start ran its panel $((took - gone)) ms after the lock holder ended (${gone} ms in)"

for f in "$work"/*.err; do expect_no_hid_faults "$f"; done
echo "single instance checks passed"
