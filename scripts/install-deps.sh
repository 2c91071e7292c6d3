#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test the control
# panel. Only missing packages are installed; with nothing missing it makes
# no network access and returns in a moment.
set -euo pipefail

PACKAGES=(
  g++ cmake make pkg-config
  libhidapi-dev libhidapi-libusb0
  googletest libgtest-dev libbenchmark-dev
  qtbase5-dev qtbase5-dev-tools libqt5x11extras5-dev libxcb1-dev libxcb-keysyms1-dev x11proto-dev
  xvfb xauth xdotool x11-utils trayer
  iputils-ping
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
