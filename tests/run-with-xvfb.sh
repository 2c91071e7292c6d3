#!/usr/bin/env bash
# Runs a command under an X server of its own, so GUI tests can run side by
# side without sharing key grabs, focus or the tray.
set -u
tmp="$(mktemp -d)"
mkfifo "$tmp/display"
Xvfb -displayfd 3 -screen 0 "${ONDRIX_XVFB_SCREEN:-1024x768x24}" -nolisten tcp -noreset \
  3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
read -r number <"$tmp/display"
if [ -z "${number:-}" ]; then
  echo "Xvfb did not start:" >&2
  cat "$tmp/xvfb.log" >&2
  rm -rf "$tmp"
  exit 1
fi
export DISPLAY=":$number"
# The widgets need no OpenGL; Mesa's GLX driver leaks on unload under LSan.
export QT_XCB_GL_INTEGRATION="${QT_XCB_GL_INTEGRATION:-none}"
mkdir -m 700 "$tmp/runtime"
export XDG_RUNTIME_DIR="$tmp/runtime"
"$@"
rc=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
rm -rf "$tmp"
exit $rc
