#!/usr/bin/env bash
# One panel per user and display: a second start brings the running panel's
# window back to the front and exits 0 without touching the strip; after the
# first panel was killed (its socket left behind), the next start runs.
#
# usage: run-single-instance.sh PROGRAM   (DISPLAY and XDG_RUNTIME_DIR set)
set -u

program="$1"
work="$(mktemp -d)"
first=""
second=""
third=""
tray=""

cleanup() {
  for pid in $first $second $third $tray; do kill -KILL "$pid" 2>/dev/null; done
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

panel_visible() { xdotool search --onlyvisible --name '^Ondrix 2\.2' >/dev/null 2>&1; }
start() { # start NAME -> pid in started
  QT_QPA_PLATFORM=xcb ONDRIX_SIM_LOG="$work/$1.log" "$program" >"$work/$1.err" 2>&1 &
  started=$!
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
end=$((SECONDS + 20))
while kill -0 "$second" 2>/dev/null; do
  [ "$SECONDS" -lt "$end" ] || fail "the second start is still running"
  sleep 0.05
done
wait "$second"
status=$?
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
grep -q ' 65 ' "$work/third.log" || fail "the start after a killed panel did not open the strip"
kill -TERM "$third"
wait "$third"
status=$?
third=""
[ "$status" -eq 0 ] || fail "the third panel ended with $status on SIGTERM"
for f in "$work"/*.err; do expect_no_hid_faults "$f"; done
note "a start after a killed panel runs normally"
echo "single instance checks passed"
