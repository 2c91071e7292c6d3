#!/usr/bin/env bash
# Puts single faults into a copy of the library and the panel, one at a time,
# builds the copy (plain build, incremental) and runs the plain suite on each,
# then prints whether the suite CAUGHT the fault. A fault whose edit no longer
# applies (its target text is gone) is an ERROR, never "not caught".
# Takes many minutes; not part of .ci/run.
#
#   scripts/mutation-check.sh            every fault
#   scripts/mutation-check.sh c f        only the named ones
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
JOBS="${JOBS:-$(( $(nproc) > 1 ? $(nproc) / 2 : 1 ))}"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/ondrix-mutation.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
SRC="$WORK/src"
BUILD="$WORK/build"
mkdir -p "$SRC"
tar -C "$ROOT" --exclude=./build --exclude=./.git -cf - . | tar -C "$SRC" -xf -

export QT_QPA_PLATFORM=xcb

# id|file|description; the edit itself is in apply_fault below.
FAULTS=(
  "a|device/OndrixImp.cpp|USBRead switches the handle to blocking mode"
  "b|device/OndrixImp.cpp|report id byte OUTBuffer[0] set to 1"
  "c|device/OndrixImp.cpp|GetModelOndrix pauses 100 ms instead of 50"
  "d|device/OndrixImp.cpp|0xFF fill one byte short"
  "e|device/OndrixImp.cpp|extra pause after the outlet-3 write"
  "f|device/OndrixImp.cpp|library lock released during the outlet pauses"
  "g|device/OndrixImp.cpp|InitOndrix does not close what the table holds"
  "h|app/ondrixgui.cpp|outlets restored 3, 2, 1 at exit"
  "i|app/ondrixgui.cpp|ping worker stopped after CloseOndrix at exit"
  "j|app/advancedoptionsgui.cpp|counter and board resets swapped in the Advanced Options save"
  "k|app/ondrixgui.cpp|remembered dialogs keep quit-on-close (hidden window ends the run)"
  "l|app/ondrixgui_ping.cpp|a power cycle's on command lost with the strip is forgotten"
  "m|app/ondrixgui_presence.cpp|a strip that cannot be opened is not tried again"
  "n|app/quitonsignals.cpp|signals ignored at start are caught all the same"
  "o|app/singleinstance.cpp|a panel that accepts but never answers counts as served"
  "p|app/ondrixgui_ping.cpp|a monitor stopped by a loss mid-failure starts afresh"
  "q|app/ondrixgui_ping.cpp|an owed on goes to a strip of any model"
  "r|app/ondrixgui_presence.cpp|an owed on the strip did not take is not handled as a loss"
  "s|app/ondrixgui.cpp|the panel's own unticking clears what an outlet is owed"
)

# Replaces every occurrence of an exact snippet; exit 3 when there is none.
apply_fault() {  # id, file
  python3 - "$1" "$SRC/$2" <<'EOF'
import sys
fault, path = sys.argv[1], sys.argv[2]
edits = {
    "a": ["    if (hid_set_nonblocking(handle, 1) == -1)\n        return -1;\n    return hid_read(",
          "    if (hid_set_nonblocking(handle, 0) == -1)\n        return -1;\n    return hid_read("],
    "b": ["OUTBuffer[0] = 0;", "OUTBuffer[0] = 1;"],
    "c": ["RowGetModel = {CmdGetModel, 2, 50,", "RowGetModel = {CmdGetModel, 2, 100,"],
    "d": ["std::memset(OUTBuffer + frameLength, 0xFF, ReportLength - frameLength);",
          "std::memset(OUTBuffer + frameLength, 0xFF, ReportLength - frameLength - 1);"],
    "e": ["        result = WriteData(2);\n    }\n    USBRead();",
          "        result = WriteData(2);\n        Pause(20);\n    }\n    USBRead();"],
    "f": ["            result = WriteData(2);\n            Pause(20);",
          "            result = WriteData(2);\n            LibraryLock.unlock();\n            Pause(20);\n"
          "            LibraryLock.lock();"],
    "g": ["        if (slot != nullptr) {\n            hid_close(slot);\n            slot = nullptr;",
          "        if (slot != nullptr) {\n            slot = nullptr;"],
    "h": ["    for (int k = 0; k < 3; ++k) {\n        int flags[3] = {0, 0, 0};",
          "    for (int k = 2; k >= 0; --k) {\n        int flags[3] = {0, 0, 0};"],
    "i": ["    stopPingIfRunning();\n    resetPortsToDefaultState();",
          "    resetPortsToDefaultState();\n    CloseOndrix();\n    stopPingIfRunning();"],
    "j": ["    cumulativePowerReset();\n    resetOndrix();", "    resetOndrix();\n    cumulativePowerReset();"],
    "k": ["    dialog->setAttribute(Qt::WA_QuitOnClose, false);\n", ""],
    "l": ["        outletsOwedOn |= 1 << (outlet - 1);", "        outletsOwedOn |= 0;"],
    "m": ["            retryOpeningStrip();", "            (void)0;"],
    "n": ["before.sa_handler == SIG_IGN)", "before.sa_handler == SIG_IGN && false)"],
    "o": ["    socket.write(ShowRequest);\n", "    socket.write(ShowRequest);\n    return true;\n"],
    "p": ["startPingMonitor(lastWorkerProgress.inFailure ? lastWorkerProgress : PingProgress());",
          "startPingMonitor(PingProgress());"],
    "q": ["if (!runningAtLoss.pending || model != runningAtLoss.model) {", "if (!runningAtLoss.pending) {"],
    "r": ["    stripLost = stripOpen() && outletsOwedOn != 0;", "    stripLost = false;"],
    "s": ["if (!boxesSetByPanel && state != Qt::Checked)", "if (state != Qt::Checked)"],
}
old, new = edits[fault]
text = open(path).read()
if text.count(old) == 0:
    sys.stderr.write("target text not found in %s:\n%s\n" % (path, old))
    sys.exit(3)
open(path, "w").write(text.replace(old, new))
EOF
}

build() {
  cmake --build "$BUILD" -j"$JOBS" >"$WORK/build.log" 2>&1
}

# Runs the library tests, then the rest; prints the first failing test.
run_suite() {
  local phase
  for phase in '-R ^device\.' '-E ^device\.'; do
    # shellcheck disable=SC2086
    if ! (cd "$BUILD" && ctest -j"$JOBS" --stop-on-failure $phase >"$WORK/ctest.log" 2>&1); then
      grep -E '^\s+[0-9]+ - ' "$WORK/ctest.log" | head -n 1 | sed -E 's/^\s+[0-9]+ - //'
      return 1
    fi
  done
  return 0
}

echo "== building the unchanged copy =="
cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDRIX_WERROR=ON -DONDRIX_BUILD_BENCH=OFF \
  >"$WORK/configure.log" 2>&1 || { cat "$WORK/configure.log"; exit 2; }
build || { tail -n 40 "$WORK/build.log"; exit 2; }
echo "== suite on the unchanged copy =="
if failed="$(run_suite)"; then
  echo "passes"
else
  echo "ERROR: the unchanged copy fails ($failed); nothing can be judged"
  tail -n 40 "$WORK/ctest.log"
  exit 2
fi

wanted=("$@")
caught=0 missed=0 errors=0
for entry in "${FAULTS[@]}"; do
  IFS='|' read -r id file what <<<"$entry"
  if [ ${#wanted[@]} -gt 0 ] && [[ ! " ${wanted[*]} " == *" $id "* ]]; then
    continue
  fi
  cp "$SRC/$file" "$WORK/original"
  if ! apply_fault "$id" "$file" 2>"$WORK/apply.log"; then
    echo "($id) $what: ERROR, edit does not apply: $(head -n 1 "$WORK/apply.log")"
    errors=$((errors + 1))
  elif ! build; then
    echo "($id) $what: ERROR, the faulty copy does not build"
    tail -n 20 "$WORK/build.log"
    errors=$((errors + 1))
  elif failed="$(run_suite)"; then
    echo "($id) $what: NOT CAUGHT"
    missed=$((missed + 1))
  else
    echo "($id) $what: CAUGHT by $failed"
    caught=$((caught + 1))
  fi
  cp "$WORK/original" "$SRC/$file"
done
build || { echo "ERROR: the restored copy does not build"; exit 2; }
echo "caught $caught, not caught $missed, errors $errors"
[ "$missed" -eq 0 ] && [ "$errors" -eq 0 ]
