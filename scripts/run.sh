#!/usr/bin/env bash
# Builds the control panel against the real hidapi-libusb and starts it.
# Set ONDRIX_SIMULATED=1 to start the simulated build instead (one simulated
# strip; its model from ONDRIX_SIM_MODEL, 1 to 4).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
bash "$ROOT/scripts/install-deps.sh" run
cmake -S "$ROOT" -B "$ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DONDRIX_BUILD_TESTS=OFF >/dev/null
cmake --build "$ROOT/build/release" -j"$(nproc)" >/dev/null
if [ "${ONDRIX_SIMULATED:-0}" = "1" ]; then
  exec "$ROOT/build/release/app/ondrix-simulated" "$@"
fi
exec "$ROOT/build/release/app/ondrix" "$@"
