#!/usr/bin/env bash
# Every way the simulated panel ends leaves the strip as on Quit: the ping
# worker's begun power cycle is completed, then outlets 1, 2 and 3 go back to
# their power-up defaults, once, and the process ends promptly.
#
#   signals: SIGTERM, SIGINT and SIGHUP during outlet 1's off time, and
#            SIGTERM at idle: exit status 0. Started with SIGHUP and SIGINT
#            ignored (nohup, a background job of a script), the program
#            lets both pass and still ends on SIGTERM.
#   X server lost: the X server killed while the worker pauses, during the
#            off time, and during the wait for the equipment to restart.
#
# Each case runs the real program under an X server of its own, with a stub
# `ping` first on PATH, so nothing leaves this machine.
#
# usage: run-exit-paths.sh PROGRAM [CASE...]
set -u

program="$1"
shift
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(TERM-off INT-off HUP-off TERM-idle IGNORED-idle X-pause X-off X-restart)

work="$(mktemp -d)"
app=""
xvfb=""
failures=0

# Each case runs in a subshell of its own and leaves nothing running.
case_cleanup() {
  [ -n "$app" ] && kill -KILL "$app" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
}
trap 'rm -rf "$work"' EXIT

# A failing check ends the case, not the run.
fail() {
  echo "FAIL [$case]: $*" >&2
  if [ -f "$log" ]; then
    echo "  strip received: $(commands | tr '\n' ' ')" >&2
  fi
  if [ -s "$dir/app.err" ]; then
    echo "  program output:" >&2
    tail -n 20 "$dir/app.err" | sed 's/^/    /' >&2
  fi
  exit 1
}

note() { echo "exit-paths [$case]: $*"; }

# shellcheck source=tests/e2e/xdo-lib.sh
source "$(dirname "$0")/xdo-lib.sh"

# Command bytes in order, and with their times (ms) as "TIME BYTE".
commands() { awk 'NF >= 4 { print toupper($4) }' "$log" 2>/dev/null; }
timed() { awk 'NF >= 4 { print $1, toupper($4) }' "$log" 2>/dev/null; }
has() { commands | grep -qx "$1"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

start_x() {
  mkfifo "$dir/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
  xvfb=$!
  local number
  read -r number <"$dir/display"
  [ -n "$number" ] || fail "Xvfb did not start"
  export DISPLAY=":$number"
}

# Starts the panel (one VarnelModel strip; outlet 1's default on, the others
# off) and saves the Advanced Options with outlet 1 reset on ping failure,
# the host 127.0.0.1, a pause of 60 s between attempts and a trigger at the
# first failed attempt. The stub ping answers with the status in $dir/exit.
start_panel_with_monitor() {
  mkdir -p "$dir/bin" "$dir/runtime"
  chmod 700 "$dir/runtime"
  cat >"$dir/bin/ping" <<STUB
#!/bin/sh
touch "$dir/pinged"
exit \$(cat "$dir/exit")
STUB
  chmod +x "$dir/bin/ping"
  # A background job of this script starts with SIGINT ignored; the program
  # gets the dispositions a terminal would give it, or the ignored ones a
  # case asks for. No OpenGL: Mesa's GLX driver leaks on unload under LSan.
  PATH="$dir/bin:$PATH" XDG_RUNTIME_DIR="$dir/runtime" QT_QPA_PLATFORM=xcb QT_XCB_GL_INTEGRATION=none ONDRIX_SIM_MODEL=1 \
    ONDRIX_SIM_LOG="$log" env "${dispositions[@]}" "$program" >"$dir/app.err" 2>&1 &
  app=$!
  main="$(find_window '^Ondrix 2\.2 VarnelModel_1$')" || fail "the panel did not show"
  [ "$1" = idle ] && return
  click_in "$main" 167 393
  local adv
  adv="$(find_window '^Advanced Options$')" || fail "Advanced Options did not show"
  click_in "$adv" 68 201 # Reset Outlet1 On Ping Fail
  local field
  for field in "180 250 127.0.0.1" "214 280 60" "214 310 1"; do
    set -- $field
    click_in "$adv" "$1" "$2"
    xdotool key --clearmodifiers ctrl+a type "$3" || fail "typing $3"
  done
  click_in "$adv" 200 353 # Ok
  wait_until 10 "Advanced Options to close" no_window '^Advanced Options$'
  note "ping monitor started"
}

# Waits for the program to end, at most $1 ms after $2 (ms); sets status.
expect_exit_within() {
  local limit="$1" since="$2"
  while kill -0 "$app" 2>/dev/null; do
    [ $(($(now_ms) - since)) -le $((limit + 30000)) ] || fail "still running 30 s past the limit"
    sleep 0.02
  done
  local took=$(($(now_ms) - since))
  wait "$app"
  status=$?
  app=""
  note "ended after $took ms with status $status"
  [ "$took" -le "$limit" ] || fail "ended after $took ms, more than $limit ms"
}

# The defaults restored once, last: each outlet's default queried then set.
expect_restored_once() {
  local tail6 restores
  tail6="$(commands | tail -n 6 | tr '\n' ' ' | sed 's/ $//')"
  [ "$tail6" = "A3 41 A4 44 AD 50" ] || fail "the strip's last commands were '$tail6', not the default restore"
  restores="$(commands | tr '\n' ' ' | grep -o 'A3 41 A4 44 AD 50' | wc -l)"
  [ "$restores" -eq 1 ] || fail "the defaults were restored $restores times"
}

# Outlet 1's cycle: off, then on again no sooner than 2 s later.
expect_cycle_completed() {
  local off on
  off="$(timed | awk '$2 == "42" { print $1; exit }')"
  on="$(timed | awk -v off="$off" '$1 >= off && $2 == "41" { print $1; exit }')"
  [ -n "$off" ] && [ -n "$on" ] || fail "outlet 1 was not switched off and on again"
  [ $((on - off)) -ge 1990 ] || fail "outlet 1 came on again after $((on - off)) ms, not its 2 s off time"
  note "outlet 1 off for $((on - off)) ms, then the defaults"
}

run_case() {
  trap case_cleanup EXIT
  dir="$work/$case"
  log="$dir/strip.log"
  mkdir -p "$dir"
  start_x
  local kind="${case%-*}" phase="${case#*-}" mark
  dispositions=("--default-signal=HUP,INT,TERM")
  [ "$kind" = IGNORED ] && dispositions=("--default-signal=TERM" "--ignore-signal=HUP,INT")
  case "$phase" in
    off | restart) echo 1 >"$dir/exit" ;;
    *) echo 0 >"$dir/exit" ;;
  esac
  start_panel_with_monitor "$phase"

  case "$phase" in
    idle) sleep 1 ;;
    pause) # the attempt answered; the worker is in its 60 s pause
      wait_until 15 "the first ping" test -e "$dir/pinged"
      sleep 1 ;;
    off) wait_until 15 "outlet 1 switched off" has 42 ;;
    restart) # off, on again, then the 120 s wait
      wait_until 15 "outlet 1 switched off" has 42
      wait_until 15 "outlet 1 switched on again" has 41
      sleep 0.5 ;;
  esac

  mark="$(now_ms)"
  if [ "$kind" = X ]; then
    note "killing the X server"
    kill "$xvfb"
    wait "$xvfb" 2>/dev/null
    xvfb=""
    # Within about a second; during the off time, after the rest of it.
    if [ "$phase" = off ]; then expect_exit_within 4000 "$mark"; else expect_exit_within 2000 "$mark"; fi
    # Qt's own status for a broken connection; a sanitizer report ends otherwise.
    [ "$status" -eq 1 ] || fail "exit status $status, not 1"
  else
    if [ "$kind" = IGNORED ]; then
      note "sending SIGHUP and SIGINT, which the program was started with ignored"
      kill -s HUP "$app"
      kill -s INT "$app"
      sleep 1.5
      kill -0 "$app" 2>/dev/null || fail "the program ended on a signal it was started with ignored"
      ! has A3 || fail "the defaults were restored on an ignored signal"
      kind=TERM
      mark="$(now_ms)"
    fi
    note "sending SIG$kind"
    kill -s "$kind" "$app"
    expect_exit_within 5000 "$mark"
    [ "$status" -eq 0 ] || fail "exit status $status, not 0"
  fi
  [ "$phase" = off ] && expect_cycle_completed
  expect_restored_once
  expect_no_hid_faults "$dir/app.err"
  note "ok"
}

for case in "${cases[@]}"; do
  (run_case) || failures=$((failures + 1))
done
[ "$failures" -eq 0 ] || { echo "$failures of ${#cases[@]} cases failed" >&2; exit 1; }
echo "all ${#cases[@]} exit cases passed"
