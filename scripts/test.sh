#!/usr/bin/env bash
# Builds and runs every test: a plain build with warnings as errors, the same
# suite under AddressSanitizer + UndefinedBehaviorSanitizer, and the threaded
# tests under ThreadSanitizer. GUI tests start their own Xvfb.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
JOBS="$(nproc)"
bash "$ROOT/scripts/install-deps.sh"

export QT_QPA_PLATFORM=xcb
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$ROOT/tests/tsan.supp"

build() {  # name, cmake args...
  local dir="$ROOT/build/ci-$1"; shift
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDRIX_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$JOBS"
}

echo "== plain build =="
build plain
(cd "$ROOT/build/ci-plain" && ctest --output-on-failure -j"$JOBS")

echo "== AddressSanitizer + UndefinedBehaviorSanitizer =="
build asan -DONDRIX_SANITIZE=address,undefined -DONDRIX_BUILD_BENCH=OFF
(cd "$ROOT/build/ci-asan" && ctest --output-on-failure -j"$JOBS" -LE nosan)

echo "== ThreadSanitizer (threaded tests) =="
build tsan -DONDRIX_SANITIZE=thread -DONDRIX_BUILD_BENCH=OFF
(cd "$ROOT/build/ci-tsan" && ctest --output-on-failure -j"$JOBS" -L threaded -LE nosan)

echo "== benchmarks (short runs, to prove they work) =="
for b in "$ROOT"/build/ci-plain/bench/ondrix_bench_*; do
  [ -x "$b" ] || continue
  "$ROOT/tests/run-with-xvfb.sh" "$b" --benchmark_min_time=0.01 >/dev/null
done
echo "all test stages passed"
