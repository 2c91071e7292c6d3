#!/usr/bin/env bash
# The panel as a user meets it: the simulated program (a TorvikModel strip,
# so the watchdog is offered) on this X server with a real tray, driven with
# mouse clicks and key presses through xdotool. Afterwards the strip's log
# must hold exactly the commands those actions stand for, and the shutdown
# must put every outlet back to the power-up default the run stored.
#
# usage: run-e2e.sh PROGRAM GRABSCREEN SHOTDIR   (DISPLAY must be set)
set -u

program="$1"
grab="$2"
shots="$3"
limit="${ONDRIX_E2E_TIME_LIMIT:-240}"

# The whole run under one time limit; the cleanup below still runs then.
if [ -z "${ONDRIX_E2E_LIMITED:-}" ]; then
  ONDRIX_E2E_LIMITED=1 timeout -s TERM "$limit" "$0" "$@"
  rc=$?
  [ "$rc" -eq 124 ] && echo "FAIL: overall time limit of ${limit}s reached" >&2
  exit "$rc"
fi

work="$(mktemp -d)"
log="$work/strip.log"
app=""
tray=""
step=0

cleanup() {
  for pid in $app $tray; do
    kill "$pid" 2>/dev/null
  done
  for pid in $app $tray; do
    wait "$pid" 2>/dev/null
  done
  [ -f "$log" ] && cp "$log" "$shots/strip.log"
  [ -f "$work/app.err" ] && cp "$work/app.err" "$shots/app.err"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 124' TERM

fail() {
  echo "FAIL: $*" >&2
  if [ -f "$log" ]; then
    echo "strip received: $(commands | tr '\n' ' ')" >&2
  fi
  if [ -s "$work/app.err" ]; then
    echo "program output:" >&2
    tail -n 40 "$work/app.err" >&2
  fi
  exit 1
}

note() { echo "e2e: $*"; }

# shellcheck source=tests/e2e/xdo-lib.sh
source "$(dirname "$0")/xdo-lib.sh"

# A screenshot of the whole screen, numbered in step order.
shot() {
  step=$((step + 1))
  local file
  file="$(printf '%s/%02d-%s.png' "$shots" "$step" "$1")"
  "$grab" "$file" || fail "screenshot $file"
}

# Command bytes the strip received, one per line, in order.
commands() {
  awk 'NF >= 4 { print toupper($4) }' "$log" 2>/dev/null
}

# Log lines (1-based) already accounted for by the checks.
cursor=0

# Whether the bytes arrive in this order after the cursor (other commands,
# such as the polls, may come between them); moves the cursor past the last.
seen_in_order() {
  local found
  found="$(commands | awk -v from="$cursor" -v want="$*" '
    BEGIN { n = split(want, w, " "); i = 1 }
    NR > from && i <= n && $1 == w[i] { i++; if (i > n) { print NR; exit } }')"
  [ -n "$found" ] || return 1
  cursor="$found"
}

expect() { # expect DESCRIPTION BYTES...
  local what="$1"
  shift
  wait_until 15 "$what (strip to receive $*)" seen_in_order "$@"
  note "$what: strip received $*"
}

key() { xdotool key --clearmodifiers "$1" || fail "key $1"; }

# The program's icon window inside the tray panel: of the program's visible
# windows, the small one that is not titled like the main window.
tray_icon() {
  local w name
  for w in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
    name="$(xdotool getwindowname "$w" 2>/dev/null)" || continue
    case "$name" in "Ondrix 2.2"*) continue ;; esac
    geometry_of "$w" || continue
    if [ "$gw" -le 64 ] && [ "$gh" -le 64 ] && [ "$gy" -lt 24 ]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}

# The tray menu: a visible window of the program larger than the icon and
# not titled like the main window. Sets mx, my, mw, mh.
tray_menu_shown() {
  local w name
  for w in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
    name="$(xdotool getwindowname "$w" 2>/dev/null)" || continue
    case "$name" in "Ondrix 2.2"*) continue ;; esac
    geometry_of "$w" || continue
    if [ "$gh" -gt 40 ]; then
      mx="$gx" my="$gy" mw="$gw" mh="$gh"
      return 0
    fi
  done
  return 1
}

# Right-clicks the tray icon until its menu shows. The toolkit may replace
# its icon window once after embedding, so a miss is tried again.
open_tray_menu() {
  local icon _
  for _ in 1 2 3 4 5; do
    icon=""
    # shellcheck disable=SC2016 # expanded by eval, on each try
    wait_until 30 "the tray icon" eval 'icon="$(tray_icon)"'
    xdotool mousemove --sync --window "$icon" 5 5 click 3 2>/dev/null || continue
    for _ in $(seq 1 50); do
      tray_menu_shown && return 0
      sleep 0.1
    done
  done
  fail "the tray menu did not open"
}

# Clicks an entry of the open tray menu. The menu holds, top to bottom,
# "Mi&nimize", "&Restore", a separator and "&Quit"; the fractions are the
# entries' middles as a share of the menu's height.
click_menu_entry() { # click_menu_entry PERCENT-OF-HEIGHT
  xdotool mousemove --sync $((mx + mw / 2)) $((my + mh * $1 / 100)) click 1 || fail "click in the tray menu"
}

app_visible() { xdotool search --onlyvisible --name '^Ondrix 2\.2' >/dev/null 2>&1; }
app_running() { kill -0 "$app" 2>/dev/null; }

[ -n "${DISPLAY:-}" ] || fail "DISPLAY is not set"
[ -x "$program" ] || fail "no program at $program"
mkdir -p "$shots" || fail "cannot make $shots"
rm -f "$shots"/*.png "$shots/strip.log" "$shots/app.err"

# 1. A tray, then the program with one TorvikModel strip plugged in.
trayer --edge top --align right --widthtype pixel --width 100 --height 24 >"$work/trayer.log" 2>&1 &
tray=$!
timeout 20 xdotool search --sync --onlyvisible --class trayer >/dev/null 2>&1 || fail "trayer did not show"

ONDRIX_SIM_MODEL=3 ONDRIX_SIM_LOG="$log" "$program" >"$work/app.err" 2>&1 &
app=$!
main="$(find_window '^Ondrix 2\.2 TorvikModel_3$')"
geometry "$main"
note "main window $main at $gx,$gy size ${gw}x$gh"
[ "$gw" = 331 ] && [ "$gh" = 485 ] || fail "main window is ${gw}x$gh, not 331x485"
wait_until 30 "the tray icon" eval "tray_icon >/dev/null"
# A TorvikModel strip gets outlet 3 ticked, and so switched on, at start.
expect "start-up" 45
sleep 2.2 # one status refresh and one consumption poll, for the picture
shot start

# 2. Outlets 1 and 2 switched on with the mouse.
click_in "$main" 56 141
expect "outlet 1 box clicked" 41
click_in "$main" 56 161
expect "outlet 2 box clicked" 43
shot outlets-clicked

# 3. The two hot keys switch them off again.
key ctrl+shift+p
expect "Ctrl+Shift+P" 42
key ctrl+shift+a
expect "Ctrl+Shift+A" 44
sleep 0.3
shot hotkeys

# 4. Advanced Options: outlet 1 off and outlet 2 on at power-up, then Ok.
click_in "$main" 167 393
adv="$(find_window '^Advanced Options$')"
geometry "$adv"
[ "$gw" = 283 ] && [ "$gh" = 381 ] || fail "Advanced Options is ${gw}x$gh, not 283x381"
# Opening reads the three stored defaults.
expect "Advanced Options opened" A3 A4 AD
click_in "$adv" 34 41
click_in "$adv" 116 41
shot advanced-options
click_in "$adv" 200 353
wait_until 10 "Advanced Options to close" no_window '^Advanced Options$'
expect "Advanced Options saved" 46 47 48
shot advanced-saved

# 5. Watchdog Options: "Start Watchdog Timer in Ondrix", then Ok.
click_in "$main" 167 423
wd="$(find_window '^Watchdog Options$')"
geometry "$wd"
[ "$gw" = 282 ] && [ "$gh" = 252 ] || fail "Watchdog Options is ${gw}x$gh, not 282x252"
click_in "$wd" 28 186
shot watchdog-options
click_in "$wd" 198 225
wait_until 10 "Watchdog Options to close" no_window '^Watchdog Options$'
expect "watchdog started" 93 90 93
# A heartbeat every 2 seconds (the default period).
expect "heartbeats" 94 94 94
shot watchdog-running

# 6. Hidden with the Minimize button; the hot key still works.
click_in "$main" 167 453
wait_until 10 "the main window to hide" eval '! app_visible'
key ctrl+shift+p
expect "Ctrl+Shift+P while hidden" 41
shot hidden

# 7. Restored through the tray menu.
open_tray_menu
shot tray-menu-restore
click_menu_entry 48
wait_until 10 "the main window to come back" app_visible
geometry "$main"
[ "$gx,$gy" = "346,141" ] || note "main window came back at $gx,$gy"
key ctrl+shift+a
expect "Ctrl+Shift+A after restore" 43
sleep 2.2
shot restored

# 8. Quit through the tray menu.
open_tray_menu
shot tray-menu-quit
click_menu_entry 83
end=$((SECONDS + 60))
while app_running; do
  [ "$SECONDS" -lt "$end" ] || fail "the program did not end within 60s of Quit"
  sleep 0.1
done
wait "$app"
status=$?
app=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
note "program ended with status 0"
expect_no_hid_faults "$work/app.err"
shot after-quit

# 9. What the strip received, as a whole.
only() { commands | grep -xE "$1" | tr '\n' ' ' | sed 's/ $//'; }

# Switching commands: start-up, the two clicks, the two hot keys, the hot key
# while hidden, the one after restoring, then the shutdown's three.
outlets="$(only '41|42|43|44|45|50')"
[ "$outlets" = "45 41 43 42 44 41 43 42 43 50" ] || fail "outlet commands were: $outlets"
defaults="$(only '4E|46|47|51|4F|48')"
[ "$defaults" = "46 47 48" ] || fail "power-up default commands were: $defaults"
# Two status queries by the start-up layouts, then status, start, status and
# the heartbeats; nothing else of the watchdog's.
watchdog="$(only '9[0-9A-F]')"
grep -qE '^93 93 93 90 93( 94){3,}$' <<<"$watchdog" || fail "watchdog commands were: $watchdog"
# The start carried the default parameters: interval 60, 2 misses, reset 10.
grep -qiE '^[0-9]+ [0-9]+ 65 90 00 3c 02 0a' "$log" || fail "the watchdog start did not carry 60, 2, 10"
# Every report went out whole.
bad="$(awk 'NF >= 4 && $3 != 65' "$log")"
[ -z "$bad" ] || fail "reports not written whole: $bad"

# The shutdown is the last thing sent: read each default, then set it.
tail6="$(commands | tail -n 6 | tr '\n' ' ' | sed 's/ $//')"
[[ "$tail6" =~ ^A3\ 4[12]\ A4\ 4[34]\ AD\ (45|50)$ ]] || fail "shutdown sent: $tail6"

# Every outlet ends at the power-up default this run stored (outlet 1 starts
# with its default on in the simulated strip, the others off).
declare -a default=(1 0 0) state=(0 0 0)
for c in $(commands); do
  case "$c" in
    4E) default[0]=1 ;; 46) default[0]=0 ;;
    47) default[1]=1 ;; 51) default[1]=0 ;;
    4F) default[2]=1 ;; 48) default[2]=0 ;;
    41) state[0]=1 ;; 42) state[0]=0 ;;
    43) state[1]=1 ;; 44) state[1]=0 ;;
    45) state[2]=1 ;; 50) state[2]=0 ;;
  esac
done
for k in 0 1 2; do
  [ "${state[$k]}" = "${default[$k]}" ] ||
    fail "outlet $((k + 1)) ends ${state[$k]}, its power-up default is ${default[$k]}"
done
note "outlets end at their power-up defaults: ${default[*]}"
note "screenshots in $shots"
note "all checks passed"
