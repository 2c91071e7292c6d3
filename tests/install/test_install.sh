#!/usr/bin/env bash
# Usage: test_install.sh CMAKE BUILD_DIR SOURCE_DIR
# Installs BUILD_DIR into a fresh prefix and checks the program, the desktop
# entry, the icons, the manual page, the licence and the udev rule.
set -u
cmake_cmd="$1"
build="$2"
src="$3"
# shellcheck source=tests/install/checks.sh
source "$(dirname "$0")/checks.sh"
prefix="$work"

if ! "$cmake_cmd" --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1; then
  cat "$prefix/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi

program="$prefix/bin/ondrix"
desktop="$prefix/share/applications/ondrix.desktop"
icons="$prefix/share/icons/hicolor"
rules="$prefix/lib/udev/rules.d/60-ondrix.rules"

[ -x "$program" ] || fail "program not installed at bin/ondrix"

if [ -f "$desktop" ]; then
  for line in "Type=Application" "Name=Ondrix" "Exec=ondrix" "Icon=ondrix" "Categories=Utility;"; do
    grep -qxF "$line" "$desktop" || fail "desktop entry lacks '$line'"
  done
  [ "$(head -n 1 "$desktop")" = "[Desktop Entry]" ] || fail "desktop entry does not start with its group"
  grep -q '^Keywords=.*power;' "$desktop" || fail "desktop entry has no Keywords"
  if command -v desktop-file-validate >/dev/null 2>&1; then
    out="$(desktop-file-validate "$desktop" 2>&1)"
    [ -z "$out" ] || fail "desktop-file-validate reports on the entry: $out"
  else
    echo "desktop-file-validate not installed: validation skipped"
  fi
else
  fail "desktop entry not installed at share/applications/ondrix.desktop"
fi

# Each size a PNG of that size with alpha (IHDR: width, height, depth 8,
# colour type 6); the 32-pixel one is the program's own icon.
for size in 32 48 64 128 256; do
  icon="$icons/${size}x${size}/apps/ondrix.png"
  if [ ! -f "$icon" ]; then
    fail "icon not installed at share/icons/hicolor/${size}x${size}/apps/ondrix.png"
    continue
  fi
  header="$(od -An -tu1 -j12 -N14 "$icon" | tr -s ' \n' ' ')"
  want=" 73 72 68 82 0 0 $((size / 256)) $((size % 256)) 0 0 $((size / 256)) $((size % 256)) 8 6 "
  [ "$header" = "$want" ] || fail "${size}x${size} icon is not a ${size}x${size} RGBA PNG (header$header)"
done
cmp -s "$icons/32x32/apps/ondrix.png" "$src/app/images/ondrixico.png" ||
  fail "installed 32x32 icon differs from app/images/ondrixico.png"

man="$prefix/share/man/man1/ondrix.1.gz"
if [ -f "$man" ]; then
  gzip -dc "$man" | grep -q '^ondrix \\- ' || fail "manual page lacks its NAME line"
else
  fail "manual page not installed at share/man/man1/ondrix.1.gz"
fi

copyright="$prefix/share/doc/ondrix/copyright"
if [ -f "$copyright" ]; then
  grep -qx 'License: MIT' "$copyright" || fail "copyright file does not name MIT"
  # the licence text, as in LICENSE, indented by one space
  sed -n '/^Permission/,$p' "$src/LICENSE" | sed 's/^$/./; s/^/ /' |
    cmp -s - <(sed -n '/^ Permission/,$p' "$copyright") || fail "copyright file's licence text differs from LICENSE"
else
  fail "copyright file not installed at share/doc/ondrix/copyright"
fi
[ -f "$prefix/share/doc/ondrix/changelog.gz" ] || fail "changelog not installed at share/doc/ondrix/changelog.gz"

if [ -f "$rules" ]; then
  for subsystem in hidraw usb; do
    grep -v '^#' "$rules" | grep "SUBSYSTEM==\"$subsystem\"" | grep -i '04d8' | grep -i '003f' |
      grep -q 'TAG+="uaccess"' || fail "udev rule gives no uaccess for the $subsystem node"
  done
else
  fail "udev rule not installed at lib/udev/rules.d/60-ondrix.rules"
fi

finish "install layout ok"
