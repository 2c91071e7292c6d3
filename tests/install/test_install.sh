#!/usr/bin/env bash
# Usage: test_install.sh CMAKE BUILD_DIR SOURCE_DIR
# Installs BUILD_DIR into a fresh prefix and checks the program, the desktop
# entry, the icon and the udev rule.
set -u
cmake_cmd="$1"
build="$2"
src="$3"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! "$cmake_cmd" --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1; then
  cat "$prefix/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi

program="$prefix/bin/ondrix"
desktop="$prefix/share/applications/ondrix.desktop"
icon="$prefix/share/icons/hicolor/32x32/apps/ondrix.png"
rules="$prefix/lib/udev/rules.d/60-ondrix.rules"

[ -x "$program" ] || fail "program not installed at bin/ondrix"

if [ -f "$desktop" ]; then
  for line in "Type=Application" "Name=Ondrix" "Exec=ondrix" "Icon=ondrix" "Categories=Utility;System;"; do
    grep -qxF "$line" "$desktop" || fail "desktop entry lacks '$line'"
  done
  [ "$(head -n 1 "$desktop")" = "[Desktop Entry]" ] || fail "desktop entry does not start with its group"
  if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the entry"
  else
    echo "desktop-file-validate not installed: validation skipped"
  fi
else
  fail "desktop entry not installed at share/applications/ondrix.desktop"
fi

if [ -f "$icon" ]; then
  cmp -s "$icon" "$src/app/images/ondrixico.png" || fail "installed icon differs from app/images/ondrixico.png"
else
  fail "icon not installed at share/icons/hicolor/32x32/apps/ondrix.png"
fi

if [ -f "$rules" ]; then
  for subsystem in hidraw usb; do
    grep -v '^#' "$rules" | grep "SUBSYSTEM==\"$subsystem\"" | grep -i '04d8' | grep -i '003f' |
      grep -q 'TAG+="uaccess"' || fail "udev rule gives no uaccess for the $subsystem node"
  done
else
  fail "udev rule not installed at lib/udev/rules.d/60-ondrix.rules"
fi

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "install layout ok"
