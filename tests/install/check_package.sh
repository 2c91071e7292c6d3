#!/usr/bin/env bash
# Usage: check_package.sh SOURCE_DIR
# Builds the Debian package with scripts/package.sh, lists it, checks its
# control fields, runs lintian and desktop-file-validate on it and, as root,
# installs it with apt, removes and purges it, and checks that none of its
# files is left behind.
set -u
src="$1"
# shellcheck source=tests/install/checks.sh
source "$(dirname "$0")/checks.sh"

deb="$(bash "$src/scripts/package.sh")" || { echo "FAIL: scripts/package.sh"; exit 1; }
echo "package: $deb"
dpkg-deb -c "$deb" | awk '{print $1, $2, $6}'
dpkg-deb -f "$deb" Package Version Section Depends

# Depends: the libraries dpkg-shlibdeps found plus every run-time package.
depends=", $(dpkg-deb -f "$deb" Depends),"
for p in libqt5widgets5 libhidapi-libusb0 $(grep -v -e '^#' -e '^$' "$src/packaging/run-depends"); do
  [[ "$depends" == *", $p"[,\ ]* ]] || fail "Depends lacks $p"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$(dpkg-parsechangelog -l "$src/packaging/changelog" -S Version)" ] ||
  fail "package version differs from the top of packaging/changelog"
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/bin/ondrix >"$work/ondrix"
file "$work/ondrix" | grep -q ', stripped' || fail "usr/bin/ondrix is not stripped"

echo "-- lintian"
lintian -I "$deb" 2>&1 | grep -v 'running with root privileges' | tee "$work/lintian.log"
grep -q '^E:' "$work/lintian.log" && fail "lintian reports errors"
echo "-- desktop-file-validate"
out="$(desktop-file-validate "$src/packaging/ondrix.desktop" 2>&1)"
[ -z "$out" ] || fail "desktop-file-validate: $out"

echo "-- install and removal"
if [ "$(id -u)" -ne 0 ]; then
  echo "not running as root: install and removal check skipped"
elif dpkg-query -W -f='${Status}' ondrix 2>/dev/null | grep -q 'ok installed'; then
  echo "ondrix is installed on this machine: install and removal check skipped, so as not to remove it"
else
  export DEBIAN_FRONTEND=noninteractive
  if ! apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1; then
    cat "$work/apt.log"
    fail "apt-get install"
  else
    dpkg -L ondrix >"$work/files"
    echo "installed $(wc -l <"$work/files") paths"
    [ -x /usr/bin/ondrix ] || fail "/usr/bin/ondrix not installed"
    { apt-get remove -y -qq ondrix && apt-get purge -y -qq ondrix; } >"$work/apt.log" 2>&1 ||
      { cat "$work/apt.log"; fail "apt-get remove/purge"; }
    dpkg-query -W -f='${Status}' ondrix 2>/dev/null | grep -q -v 'not-installed' && fail "ondrix still known to dpkg"
    # Files must be gone; a directory may stay if another package owns it
    # or something else still lives in it.
    before=$failures
    while IFS= read -r path; do
      if [ -d "$path" ] && [ ! -L "$path" ]; then
        if [ -z "$(ls -A "$path")" ] && ! dpkg -S "$path" >/dev/null 2>&1; then
          fail "empty directory left behind: $path"
        fi
      elif [ -e "$path" ] || [ -L "$path" ]; then
        fail "left behind: $path"
      fi
    done <"$work/files"
    [ "$failures" -ne "$before" ] || echo "removed and purged; nothing of it left"
  fi
fi

finish "package ok"
