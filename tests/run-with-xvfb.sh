#!/usr/bin/env bash
# Runs a command under an X server of its own, so GUI tests can run side by
# side without sharing key grabs, focus or the tray.
#
# ONDRIX_XVFB_DPI=N gives the screen N dots per inch the way a desktop does:
# the screen's size in millimetres and the Xft.dpi resource both say N, and
# Qt's own scaling variables are cleared. Qt then takes its scale factor from
# Xft.dpi / 96, rounded (the screen's millimetres are whole numbers and would
# make the DPI slightly off). Without it the server keeps its own default.
set -u
dpi="${ONDRIX_XVFB_DPI:-}"
dpiargs=()
[ -n "$dpi" ] && dpiargs=(-dpi "$dpi")
tmp="$(mktemp -d)"
mkfifo "$tmp/display"
Xvfb -displayfd 3 -screen 0 "${ONDRIX_XVFB_SCREEN:-1024x768x24}" "${dpiargs[@]}" -nolisten tcp -noreset \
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
if [ -n "$dpi" ]; then
  # -noreset keeps the root window's resources after xprop disconnects.
  if ! xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t%s\n' "$dpi")"; then
    echo "could not set Xft.dpi on $DISPLAY" >&2
    kill "$xvfb" 2>/dev/null
    rm -rf "$tmp"
    exit 1
  fi
  unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_ENABLE_HIGHDPI_SCALING \
    QT_FONT_DPI QT_USE_PHYSICAL_DPI QT_SCALE_FACTOR_ROUNDING_POLICY
fi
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
