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
echo "run-tests: all suites passed (checked build and sanitizer build)"
