#!/usr/bin/env bash
# Builds the Debian package build/package/ondrix_<version>_amd64.deb from the
# CMake install rules, with Debian's usual hardening flags. Install it with
#   sudo apt install ./build/package/ondrix_*_amd64.deb
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$ROOT/build/package"
bash "$ROOT/scripts/install-deps.sh" run

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DONDRIX_BUILD_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$BUILD" -j"$(nproc)" >/dev/null
rm -f "$BUILD"/ondrix_*.deb
(cd "$BUILD" && cpack -G DEB >cpack.log 2>&1) || { cat "$BUILD/cpack.log" >&2; exit 1; }
deb="$(ls "$BUILD"/ondrix_*_amd64.deb)"
echo "$deb"
