#!/usr/bin/env bash
# Builds and runs every test: a plain build with warnings as errors, the same
# suite under AddressSanitizer + UndefinedBehaviorSanitizer, and the threaded
# tests under ThreadSanitizer. GUI tests start their own Xvfb. Last, the
# Debian package is built, checked with lintian, installed and removed.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
JOBS="$(nproc)"
bash "$ROOT/scripts/install-deps.sh" test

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

echo "== fuzzer (one minute over the simulated strips) =="
FUZZ="$ROOT/build/ci-fuzz"
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$FUZZ" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDRIX_WERROR=ON \
  -DONDRIX_FUZZ=ON -DONDRIX_BUILD_APP=OFF -DONDRIX_BUILD_TESTS=OFF >/dev/null
cmake --build "$FUZZ" -j"$JOBS" --target fuzz_replies
rm -rf "$FUZZ/corpus" "$FUZZ/seeds" && mkdir -p "$FUZZ/corpus"
bash "$ROOT/tests/fuzz/make-seeds.sh" "$FUZZ/seeds"
"$FUZZ/tests/fuzz/fuzz_replies" -max_total_time=60 -timeout=10 -max_len=512 -rss_limit_mb=4096 \
  -artifact_prefix="$FUZZ/" -print_final_stats=1 "$FUZZ/corpus" "$FUZZ/seeds" 2>"$FUZZ/fuzz.log" ||
  { tail -n 60 "$FUZZ/fuzz.log"; exit 1; }
grep -E "^(Done|stat::number_of_executed_units)" "$FUZZ/fuzz.log"

echo "== Debian package (contents, lintian, desktop entry; as root, install and removal) =="
bash "$ROOT/tests/install/check_package.sh" "$ROOT"
echo "all test stages passed"
