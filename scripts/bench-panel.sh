#!/usr/bin/env bash
# Figures of the running panel, taken by hand (not part of CI):
#   start-up time from launch to the first shown window, with no strip and
#   with one simulated strip (median of 5 runs each); idle CPU of the running
#   panel over 30 seconds; resident memory.
# Targets: start-up with no strip under 0.5 s; idle CPU under 0.5 % of a core.
#
# Usage: scripts/bench-panel.sh [BUILD_DIR]   (default: build/ci-plain)
# Uses BUILD_DIR/app/ondrix-simulated; runs under an X server of its own.
# ONDRIX_BENCH_RUNS and ONDRIX_BENCH_IDLE_SECONDS change 5 and 30.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build/ci-plain}" && pwd)"
RUNS="${ONDRIX_BENCH_RUNS:-5}"
IDLE="${ONDRIX_BENCH_IDLE_SECONDS:-30}"

if [ -z "${ONDRIX_BENCH_DISPLAY_READY:-}" ]; then
  export ONDRIX_BENCH_DISPLAY_READY=1
  exec "$ROOT/tests/run-with-xvfb.sh" bash "$0" "$BUILD"
fi

PROGRAM="$BUILD/app/ondrix-simulated"
[ -x "$PROGRAM" ] || { echo "no $PROGRAM: build first" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "xdotool is needed" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb
TICKS="$(getconf CLK_TCK)"
PANEL=""
ELAPSED=0
LOG="$(mktemp)"
# An X server resets when its last client leaves, and refuses connections
# while it does; one idle client held for the whole run keeps it up between
# one panel and the next.
xprop -root -spy >/dev/null 2>&1 &
HOLDER=$!
trap '[ -n "$PANEL" ] && kill "$PANEL" 2>/dev/null; kill "$HOLDER" 2>/dev/null; rm -f "$LOG"' EXIT
sleep 0.3

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Starts the panel with ONDRIX_SIM_MODEL=$1 and waits for its window;
# leaves the pid in PANEL and the milliseconds it took in ELAPSED.
# xdotool's own --sync re-tries only every half second, too coarse for the
# target, so the window is polled here every few milliseconds instead.
launch() {
  local start deadline
  start="$(now_ms)"
  deadline=$((start + 20000))
  ONDRIX_SIM_MODEL="$1" "$PROGRAM" >"$LOG" 2>&1 &
  PANEL=$!
  until xdotool search --onlyvisible --name '^Ondrix' >/dev/null 2>&1; do
    if ! kill -0 "$PANEL" 2>/dev/null; then
      echo "the panel exited during start-up:" >&2
      cat "$LOG" >&2
      exit 1
    fi
    [ "$(now_ms)" -lt "$deadline" ] || { echo "no window after 20 s" >&2; exit 1; }
    sleep 0.002
  done
  ELAPSED=$(($(now_ms) - start))
}

stop_panel() {
  kill "$PANEL" 2>/dev/null || true
  wait "$PANEL" 2>/dev/null || true
  PANEL=""
}

cpu_ticks() { # utime + stime of a pid; the fields after the command name
  local stat
  stat="$(cat "/proc/$1/stat")"
  stat="${stat##*) }"
  awk '{ print $12 + $13 }' <<<"$stat"
}

status_kb() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }

median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

declare -A STARTUP_MEDIAN STARTUP_ALL CPU RSS HWM
measure() { # label, ONDRIX_SIM_MODEL value
  local label="$1" model="$2" times="" i before after
  for ((i = 0; i < RUNS; i++)); do
    launch "$model"
    stop_panel
    times+="$ELAPSED "
  done
  STARTUP_ALL[$label]="$times"
  STARTUP_MEDIAN[$label]="$(median <<<"$times")"

  launch "$model"
  sleep 3 # let the first polls and the layout settle
  before="$(cpu_ticks "$PANEL")"
  sleep "$IDLE"
  after="$(cpu_ticks "$PANEL")"
  CPU[$label]="$(awk -v d=$((after - before)) -v hz="$TICKS" -v s="$IDLE" 'BEGIN { printf "%.2f", 100 * d / hz / s }')"
  RSS[$label]="$(status_kb "$PANEL" VmRSS)"
  HWM[$label]="$(status_kb "$PANEL" VmHWM)"
  stop_panel
}

echo "measuring $PROGRAM ($RUNS start-ups, ${IDLE} s idle per case)..."
measure "no strip" none
measure "simulated strip" 1

verdict() { awk -v v="$1" -v limit="$2" 'BEGIN { print (v < limit) ? "ok" : "OVER" }'; }

echo
printf '%-16s | %-9s %-28s | %-16s | %-9s %-9s\n' case start-up "(ms, each run)" "idle CPU" VmRSS VmHWM
printf '%s\n' "-----------------+----------------------------------------+------------------+--------------------"
for label in "no strip" "simulated strip"; do
  s="${STARTUP_MEDIAN[$label]}"
  c="${CPU[$label]}"
  mark_s=""
  [ "$label" = "no strip" ] && mark_s=" $(verdict "$s" 500)"
  printf '%-16s | %-9s %-28s | %-16s | %-9s %-9s\n' "$label" "${s} ms$mark_s" "(${STARTUP_ALL[$label]% })" \
    "${c} % $(verdict "$c" 0.5)" "$((RSS[$label] / 1024)) MiB" "$((HWM[$label] / 1024)) MiB"
done
echo
echo "targets: start-up with no strip < 500 ms; idle CPU < 0.5 % of one core (over ${IDLE} s)"
