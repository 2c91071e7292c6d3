#!/usr/bin/env bash
# Installs the Debian packages the panel needs:
#   install-deps.sh run    to build, package and run the panel
#   install-deps.sh test   the same, plus what the tests add (the default)
# Only missing packages are installed; with nothing missing it makes no
# network access and returns in a moment. Without root it uses sudo; without
# sudo it names what is missing and the command to install it, and fails.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"

# What the installed panel needs besides its libraries: shared with the
# Debian package's Depends.
mapfile -t RUN_DEPENDS < <(grep -v -e '^#' -e '^$' "$ROOT/packaging/run-depends")

BUILD=(
  g++ cmake make pkg-config
  libhidapi-dev libhidapi-libusb0
  qtbase5-dev qtbase5-dev-tools libqt5x11extras5-dev libxcb1-dev libxcb-keysyms1-dev x11proto-dev
  dpkg-dev file
)
TEST=(
  googletest libgtest-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils trayer openbox
  clang libclang-rt-14-dev
  lintian desktop-file-utils
)

case "${1:-test}" in
  run) PACKAGES=("${BUILD[@]}" "${RUN_DEPENDS[@]}") ;;
  test) PACKAGES=("${BUILD[@]}" "${RUN_DEPENDS[@]}" "${TEST[@]}") ;;
  *)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac

# One query for all: packages dpkg does not know are simply not listed.
installed=" $(dpkg-query -W -f='${Status} ${Package}\n' "${PACKAGES[@]}" 2>/dev/null |
  sed -n 's/^install ok installed //p' | tr '\n' ' ' || true) "
missing=()
for p in "${PACKAGES[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  AS_ROOT=(env DEBIAN_FRONTEND=noninteractive)
elif command -v sudo >/dev/null 2>&1; then
  AS_ROOT=(sudo env DEBIAN_FRONTEND=noninteractive)
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "There is no sudo here; install them as root, then run this again:" >&2
  echo "  su -c 'apt-get update && apt-get install --no-install-recommends ${missing[*]}'" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
"${AS_ROOT[@]}" apt-get update -qq
"${AS_ROOT[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
