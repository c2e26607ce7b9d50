#!/usr/bin/env bash
# Sets up the machine, builds every target and runs all tests: first the
# checked build, then the same suites under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash Tools/setup.sh

jobs=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/velka-ccache}"

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELKA_WERROR=ON
cmake --build build/test -j "$jobs"
ctest --test-dir build/test -j "$jobs" --output-on-failure --no-tests=error

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELKA_WERROR=ON \
      -DVELKA_SANITIZE=ON -DVELKA_BUILD_BENCHMARKS=OFF
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan -j "$jobs" --output-on-failure --no-tests=error
# Every fuzz target for a short bounded time on the corpus the fixture writer
# makes (clang's libFuzzer); a crash, hang or leak fails the run.
fuzz_seconds="${VELKA_FUZZ_SECONDS:-20}"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DVELKA_BUILD_TESTS=OFF -DVELKA_BUILD_BENCHMARKS=OFF
targets=$(cmake --build build/fuzz --target help | sed -n 's/^\(Velka[A-Za-z]*\(Fuzzer\|Seeds\)\):.*/\1/p')
fuzzers=$(echo "$targets" | grep 'Fuzzer$' || true)
cmake --build build/fuzz -j "$jobs" --target $targets
# VelkaFuzzSeeds fills a folder per target; VelkaXSeeds, where present, adds
# the corpus of VelkaXFuzzer.
rm -rf build/fuzz/corpus && build/fuzz/Fuzz/VelkaFuzzSeeds build/fuzz/corpus
for f in $fuzzers; do
  mkdir -p "build/fuzz/corpus/$f"
  seeds="build/fuzz/Fuzz/${f%Fuzzer}Seeds"
  if [ -x "$seeds" ]; then "$seeds" "build/fuzz/corpus/$f"; fi
  echo "run-tests: fuzzing $f for ${fuzz_seconds}s"
  "build/fuzz/Fuzz/$f" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 "build/fuzz/corpus/$f" 2>&1 | tail -n 12
done
echo "run-tests: all suites passed (checked build, sanitizer build, fuzz targets: $(echo $fuzzers))"
