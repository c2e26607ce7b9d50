#!/usr/bin/env bash
# Sets up the machine, builds every target and runs all tests:
#   1. the layout check (the sources match .clang-format), then the checked
#      build (gcc, Debug, -Werror, with the benchmarks and the check that
#      every header compiles alone, given the common standard headers): the
#      suites under CTest, then each test executable as one process running
#      every test twice in shuffled orders, so order dependencies and
#      leftover state show; each benchmark executable once, its benchmarks
#      a few iterations each in a random interleaved order;
#   2. the sanitizer build (clang 19, AddressSanitizer and UBSan, -O1), which
#      also holds the fuzz targets: each test executable as one process
#      running all its tests, then every fuzz target for VELKA_FUZZ_SECONDS
#      (20) on the fixture writer's corpus;
#   3. the thread sanitizer build: the threaded suites (tsan-suites.txt);
# On one or two cores, where a cold run must keep in its time, there is no
# checked build: the thread sanitizer build, also gcc with -Werror, compiles
# the player and the fixture writers beside its suites, and with them every
# engine library (the test executables, benchmarks and header check are left
# to runs on more cores); the tests run once, under the sanitizers,
# shuffled; the engine libraries go without the fuzzers' coverage and the
# fuzz targets run 2 seconds each;
# and at the end, each stage's wall and CPU time.
# A build error stops the run; a failed suite is reported and the run goes
# on, failing at the end. VELKA_TEST_SEED repeats a shuffled order.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
# Test processes wait (for child processes, X servers, timers) about as much
# as they compute, so on few cores twice as many as there are cores keep the
# cores busy; on many, the waits of some already overlap the work of others
# and a few more suffice (each sanitized process holds its own shadow
# memory). Fuzz targets, which compute for a fixed time each, run one a core.
test_jobs=$((jobs < 8 ? jobs * 2 : jobs + 8))
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/velka-ccache}"
# Paths below the checkout hash alike, so another clone reuses the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
# Twenty seconds a target; on one or two cores, where the targets run one or
# two at a time, two: a cold two-core run spends its last minutes there.
fuzz_seconds="${VELKA_FUZZ_SECONDS:-$((jobs > 2 ? 20 : 2))}"
# On one or two cores, where a cold run must keep in its time, the checked
# build goes (its engine and player compile is the thread sanitizer build's
# too, the rest is test executables, header check and benchmarks) and the
# tests run under the sanitizers only, shuffled there. The fuzzers' coverage
# of the engine libraries, a fifth of their sanitizer compile, goes too: two
# seconds of fuzzing gain little from it.
if [ "$jobs" -gt 2 ]; then
  checked_build=1
  fuzz_coverage=ON
else
  checked_build=0
  fuzz_coverage=OFF
fi
# Two shuffled passes show state a test leaves for its own second run. On one
# or two cores there is no checked test run: the sanitizer run goes in a
# shuffled order instead.
shuffle_repeat=$((jobs > 2 ? 2 : 0))
seed="${VELKA_TEST_SEED:-$(( (RANDOM * 32768 + RANDOM) % 99999 + 1 ))}"
# Line tables only: enough for sanitizer reports and stack traces, a fraction
# of the debug info to write and link.
debug_flags=(-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)

failed=()
stage() { echo "run-tests: [$(date +%T)] $*"; }

# Per-stage figures: wall time and the CPU time (user + system) of the
# children the stage waited for, printed at the end of the run, also when a
# build error ends it early.
figures=()
run_start=$(date +%s.%N)
times_file=$(mktemp)
# What failed, repeated after the figures at the very end, where a reader of
# only the run's last lines finds it.
failures_file=$(mktemp)
children_cpu() {
  # `times` in this shell (not in a command substitution, whose children are
  # its own): its second line holds the children's user and system time.
  times > "$times_file"
  awk 'NR == 2 { total = 0; for (i = 1; i <= 2; i++) { split($i, p, "m"); sub("s", "", p[2]); total += p[1] * 60 + p[2] } print total }' "$times_file"
}
timed() {
  local name=$1 start rc=0
  shift
  start=$(date +%s.%N)
  children_cpu > "$times_file.before"
  "$@" || rc=$?
  children_cpu > "$times_file.after"
  figures+=("$(awk -v n="$name" -v s="$start" -v e="$(date +%s.%N)" -v c0="$(cat "$times_file.before")" -v c1="$(cat "$times_file.after")" -v rc="$rc" \
    'BEGIN { printf "run-tests: %-34s wall %7.1f s  cpu %8.1f s%s", n, e - s, c1 - c0, rc == 0 ? "" : "  (failed)" }')")
  return $rc
}
print_figures() {
  local line
  children_cpu > "$times_file.after"
  echo "run-tests: stage figures (wall time; CPU time of the stage's processes)"
  for line in "${figures[@]}"; do echo "$line"; done
  awk -v n="whole run" -v s="$run_start" -v e="$(date +%s.%N)" -v c="$(cat "$times_file.after")" \
    'BEGIN { printf "run-tests: %-34s wall %7.1f s  cpu %8.1f s\n", n, e - s, c }'
  if [ -s "$failures_file" ]; then
    echo "run-tests: what failed (whole logs above):"
    cat "$failures_file"
  fi
  rm -f "$times_file" "$times_file.before" "$times_file.after" "$failures_file"
}
trap print_figures EXIT
timed "set-up" bash Tools/setup.sh

check() {
  local name=$1
  shift
  if ! timed "$name" "$@"; then
    echo "run-tests: FAILED: $name"
    failed+=("$name")
  fi
}

# Runs "<function> <fields of the line>" for every line of a list, <at once>
# ($jobs unless given) at a time (the test processes of a stage are
# independent, as under CTest), each into a log of its own; prints the logs in
# the list's order once all have ended and fails when one of them failed.
in_parallel() {
  local list=$1 logs=$2 run=$3 at_once=${4:-$jobs} ok=0 count=0 n line
  rm -rf "$logs" && mkdir -p "$logs"
  if [ ! -s "$list" ]; then
    echo "run-tests: nothing to run in $list"
    return 1
  fi
  while read -r line; do
    count=$((count + 1))
    (
      rc=0
      set -f # the fields are passed as they are: no file names for a '*'
      # shellcheck disable=SC2086 # one field per word
      "$run" $line > "$logs/$count.log" 2>&1 < /dev/null || rc=$?
      echo "$rc" > "$logs/$count.rc"
    ) &
    # Counted anew each time: wait -n also returns for a child of the shell
    # that ended before this call, so counting its returns let a third
    # process run beside two.
    while [ "$(jobs -pr | wc -l)" -ge "$at_once" ]; do
      wait -n || true
    done
  done < "$list"
  wait
  for ((n = 1; n <= count; n++)); do
    cat "$logs/$n.log"
    if [ "$(cat "$logs/$n.rc")" != 0 ]; then
      ok=1
      # The test framework's and the sanitizers' failure lines with what
      # follows them, a bounded amount per process.
      grep -E -A8 'Failure$|\[  FAILED  \]|ERROR: [A-Za-z]+Sanitizer|runtime error:|WARNING: ThreadSanitizer|^run-tests: .* failed' "$logs/$n.log" |
        head -n 80 >> "$failures_file" || true
    fi
  done
  return $ok
}

# Each test executable as one process that runs every test twice, each
# time in another shuffled order: an order dependency or a test that leans
# on state left by its first run (a static, a file) fails. Side by side, as
# under CTest.
shuffled_one() {
  local name=$1 exe=$2
  echo "run-tests: $name --gtest_shuffle --gtest_random_seed=$seed --gtest_repeat=$shuffle_repeat"
  if ! timeout 900 "$exe" --gtest_shuffle --gtest_random_seed="$seed" --gtest_repeat="$shuffle_repeat" --gtest_brief=1; then
    echo "run-tests: $name failed shuffled and repeated (repeat with VELKA_TEST_SEED=$seed)"
    return 1
  fi
}
shuffled() { in_parallel "$1" "$(dirname "$1")/run-logs/shuffled" shuffled_one "$test_jobs"; }

# "<name> <seconds>" for every test executable of a list: the time its tests
# took under CTest (the cost file CTest keeps), so that the stages running
# whole executables side by side start the longest first and no long one
# runs alone at the end.
test_weights() {
  local list=$1 costs=$2 name exe
  # Without costs (CTest did not get to run) every weight is 0.
  [ -f "$costs" ] || costs=/dev/null
  while read -r name exe; do
    # Suites start in the first column, their tests below them indented.
    "$exe" --gtest_list_tests < /dev/null 2> /dev/null | awk -v n="$name" '/^[^ ]/ { suite = $1; next } /^  / { print n, suite $1 }' || true
  done < "$list" | awk -v costs="$costs" '
    FILENAME == costs { if ($0 == "---") ended = 1; else if (!ended) cost[$1] = $3; next }
    { weight[$1] += cost[$2] }
    END { for (n in weight) print n, weight[n] }' "$costs" -
}
# The lines of a test-binaries list, heaviest first (the rest in list order).
longest_first() {
  local list=$1 weights=$2
  awk 'FILENAME == ARGV[1] { weight[$1] += $2; next } { print weight[$1] + 0, $0 }' "$weights" "$list" |
    sort -s -g -r -k1,1 | cut -d' ' -f2-
}

# Each sanitizer test executable as one process running all its tests (their
# isolation from each other is the checked run's): one start and one leak
# check per executable instead of per test, and the tests share the heap's
# layout, so an overrun can reach memory that another test's objects left
# behind.
# A part of an executable (<shard> of <shards>) is every shards-th test by
# name, not the framework's own sharding, whose variables would reach the
# tests that start this executable again.
sanitized_one() {
  local name=$1 exe=$2 shard=${3:-0} shards=${4:-1} order=() part=() what=$1
  [ "$shuffle_repeat" -gt 0 ] || order=(--gtest_shuffle --gtest_random_seed="$seed")
  if [ "$shards" -gt 1 ]; then
    what="$name, part $((shard + 1)) of $shards,"
    part=(--gtest_filter="$("$exe" --gtest_list_tests < /dev/null | awk -v k="$shard" -v n="$shards" '
      /^[^ ]/ { suite = $1; next } /^  / { if (count++ % n == k) { printf "%s%s%s", sep, suite, $1; sep = ":" } }')")
  fi
  echo "run-tests: $what under AddressSanitizer and UBSan ${order[*]}"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 timeout 900 "$exe" "${part[@]}" "${order[@]}" --gtest_brief=1 || {
    echo "run-tests: $what failed under the sanitizers (a shuffled order repeats with VELKA_TEST_SEED=$seed)"
    return 1
  }
}
# Without the checked run's weights (one or two cores), the executables that
# took longest in past runs (the player runs, the scene stress tests) start
# first, so none of them runs alone at the end; the rest follow in list
# order. The player runs, a third of the stage on their own, go in two parts
# side by side.
known_long=(VelkaPlatformTests:2 VelkaSceneTests VelkaFilesLoadingTests VelkaGfxDeviceOpenGLTests)
known_long_first() {
  awk -v first="$(printf '%s\n' "${known_long[@]}")" '
    BEGIN { n = split(first, f, "\n"); for (i = 1; i <= n; i++) { split(f[i], p, ":"); rank[p[1]] = n - i + 1; parts[p[1]] = p[2] + 0 } }
    { k = parts[$1] > 1 ? parts[$1] : 1; for (i = 0; i < k; i++) print rank[$1] + 0, $0, i, k }' "$1" |
    sort -s -g -r -k1,1 | cut -d' ' -f2-
}
sanitized() { in_parallel "$1" "$(dirname "$1")/run-logs/sanitized" sanitized_one "$test_jobs"; }

# Seeds the corpus, then fuzzes every target, $jobs at a time (a libFuzzer
# run is one thread); a crash, hang or leak fails the run, and the input
# that caused it is kept beside the target's log.
fuzz_one() {
  local name=$1 exe=$2 rc=0
  shift 2
  # The target's own flags follow its executable.
  "$exe" "$@" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$fuzz_logs/$name-" "$fuzz_corpus/$name" > "$fuzz_logs/$name.log" 2>&1 || rc=$?
  echo "run-tests: $name, fuzzed for ${fuzz_seconds}s:"
  tail -n 12 "$fuzz_logs/$name.log"
  if [ "$rc" != 0 ]; then
    echo "run-tests: $name failed (full log: $fuzz_logs/$name.log)"
    return 1
  fi
}
fuzz() {
  local dir=$1 kind name exe seeds
  local names=()
  declare -A exes=() options=()
  fuzz_corpus=$dir/corpus fuzz_logs=$dir/fuzz-logs
  rm -rf "$fuzz_corpus" "$fuzz_logs" && mkdir -p "$fuzz_corpus" "$fuzz_logs"
  while read -r kind name exe seeds; do
    case $kind in
      corpus) "$name" "$fuzz_corpus" < /dev/null ;;
      fuzzer)
        mkdir -p "$fuzz_corpus/$name"
        if [ -n "${seeds:-}" ]; then "$seeds" "$fuzz_corpus/$name" < /dev/null; fi
        names+=("$name")
        exes[$name]=$exe
        ;;
      options) options[$name]="$exe ${seeds:-}" ;;
    esac
  done < "$dir/fuzz-targets.txt"
  if [ ${#names[@]} -eq 0 ]; then
    echo "run-tests: no fuzz targets in $dir/fuzz-targets.txt"
    return 1
  fi
  for name in "${names[@]}"; do
    echo "$name ${exes[$name]} ${options[$name]:-}"
  done > "$dir/fuzz-runs.txt"
  in_parallel "$dir/fuzz-runs.txt" "$dir/run-logs/fuzz" fuzz_one
}

echo "run-tests: $jobs jobs ($test_jobs test processes at a time); shuffle seed $seed"

stage "checked build"
check "checked: format" bash Tools/check-format.sh
if [ "$checked_build" = 1 ]; then
  timed "checked: configure" cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELKA_WERROR=ON \
        -DVELKA_BUILD_TESTS=ON -DVELKA_HEADER_CHECK=ON -DVELKA_BUILD_BENCHMARKS=ON "${debug_flags[@]}"
  timed "checked: build" cmake --build build/test -j "$jobs"
fi
if [ "$shuffle_repeat" -gt 0 ]; then
  check "checked tests" ctest --test-dir build/test -j "$test_jobs" --output-on-failure --no-tests=error
  if [ "${failed[*]:-}" = "checked tests" ] && [ -s build/test/Testing/Temporary/LastTestsFailed.log ]; then
    sed 's/^/run-tests: failed under CTest: /' build/test/Testing/Temporary/LastTestsFailed.log >> "$failures_file"
  fi
  test_weights build/test/test-binaries.txt build/test/Testing/Temporary/CTestCostData.txt > build/test/test-weights.txt
  longest_first build/test/test-binaries.txt build/test/test-weights.txt > build/test/test-binaries-longest-first.txt
  check "checked tests, shuffled" shuffled build/test/test-binaries-longest-first.txt
fi

# Each benchmark executable once, every benchmark a few iterations in a
# random interleaved order, as a smoke test: a crash, a hang or a benchmark
# that leans on state another one left fails like a suite. Figures are not
# looked at. The benchmarks are built with more than two cores only.
# Executables whose rows take many minutes unoptimised (rows with a fixed
# iteration count keep it) run in parts side by side, "<name>:<parts>": a
# part is every parts-th benchmark family, interleaved among themselves.
benchmark_parts=(VelkaPhysics2DBenchmarks:6)
benchmark_one() {
  local name=$1 exe=$2 index=${3:-0} parts=${4:-1} only=() what=$1
  if [ "$parts" -gt 1 ]; then
    what="$name, part $((index + 1)) of $parts,"
    only=(--benchmark_filter="^($("$exe" --benchmark_list_tests < /dev/null 2> /dev/null | cut -d/ -f1 | awk -v k="$index" -v n="$parts" '
      !seen[$0]++ { if (count++ % n == k) { printf "%s%s", sep, $0; sep = "|" } }'))(/|\$)")
  fi
  echo "run-tests: $what --benchmark_min_time=0.001 --benchmark_enable_random_interleaving=true ${only[*]}"
  if ! timeout 600 "$exe" --benchmark_min_time=0.001 --benchmark_enable_random_interleaving=true "${only[@]}"; then
    echo "run-tests: $what failed its interleaved smoke run"
    return 1
  fi
}
benchmark_list() {
  awk -v parts="$(printf '%s\n' "${benchmark_parts[@]}")" '
    BEGIN { n = split(parts, p, "\n"); for (i = 1; i <= n; i++) { split(p[i], q, ":"); count[q[1]] = q[2] + 0 } }
    { k = count[$1] > 1 ? count[$1] : 1; for (i = 0; i < k; i++) print $0, i, k }' "$1"
}
benchmarks() {
  benchmark_list build/test/benchmark-binaries.txt > build/test/benchmark-runs.txt
  in_parallel build/test/benchmark-runs.txt build/test/run-logs/benchmarks benchmark_one
}
if [ "$jobs" -gt 2 ]; then
  check "checked benchmarks, interleaved" benchmarks
fi

stage "sanitizer build (tests and fuzz targets)"
# Without the engine libraries' precompiled standard headers (a few per cent
# of this build), so a source that misses a standard include fails here.
timed "sanitizer: configure" env CC=clang-19 CXX=clang++-19 cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELKA_WERROR=ON \
      -DVELKA_SANITIZE=ON -DVELKA_FUZZ=ON -DVELKA_FUZZ_COVERAGE="$fuzz_coverage" -DVELKA_ENGINE_PCH=OFF -DVELKA_BUILD_BENCHMARKS=OFF "${debug_flags[@]}"
timed "sanitizer: build" cmake --build build/asan -j "$jobs"
if [ "$shuffle_repeat" -gt 0 ]; then
  longest_first build/asan/test-binaries.txt build/test/test-weights.txt > build/asan/test-binaries-longest-first.txt
else
  known_long_first build/asan/test-binaries.txt > build/asan/test-binaries-longest-first.txt
fi
check "sanitizer tests" sanitized build/asan/test-binaries-longest-first.txt
check "fuzz targets" fuzz build/asan

stage "thread sanitizer build"
timed "thread sanitizer: configure" env CC=gcc CXX=g++ cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELKA_WERROR=ON \
      -DVELKA_TSAN=ON -DVELKA_BUILD_BENCHMARKS=OFF "${debug_flags[@]}"
tsan_targets=$(cut -d' ' -f1 build/tsan/tsan-suites.txt)
# Without a checked build, this gcc build compiles the player and the fixture
# writers too, and so every engine library they link.
[ "$checked_build" = 1 ] || tsan_targets="$tsan_targets VelkaPlayer VelkaDemoWriter"
# shellcheck disable=SC2086 # one target per word
timed "thread sanitizer: build" cmake --build build/tsan -j "$jobs" --target $tsan_targets
tsan_one() {
  local name=$1 exe=$2 filter=$3
  echo "run-tests: $name --gtest_filter=$filter under ThreadSanitizer"
  # A report ends the process at once: a test that runs in a child process
  # of its own ends it with _exit, which would drop the sanitizer's exit code.
  TSAN_OPTIONS="second_deadlock_stack=1 halt_on_error=1 suppressions=$PWD/Tools/tsan.supp" \
    timeout 900 "$exe" --gtest_filter="$filter" --gtest_brief=1 || {
    echo "run-tests: $name failed under ThreadSanitizer"
    return 1
  }
}
# One at a time: the scripting runtime's thread suspension under the
# sanitizer is timing-sensitive enough without other processes beside it.
tsan_suites() { in_parallel build/tsan/tsan-suites.txt build/tsan/run-logs/tsan tsan_one 1; }
check "thread sanitizer suites" tsan_suites

# With more than two cores, the test executables are also linked once in
# Release (not run): optimisation may inline away a template instance that a
# test calls by name, which only a link of the optimised build shows.
if [ "$jobs" -gt 2 ]; then
  stage "release build of the tests (link only)"
  timed "release tests: configure" cmake -S . -B build/release-tests -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVELKA_BUILD_TESTS=ON -DVELKA_HEADER_CHECK=OFF -DVELKA_BUILD_BENCHMARKS=OFF
  release_test_targets=$(cut -d' ' -f1 build/release-tests/test-binaries.txt)
  # shellcheck disable=SC2086 # one target per word
  check "release tests: link" cmake --build build/release-tests -j "$jobs" --target $release_test_targets
fi

stage "done"
if [ ${#failed[@]} -gt 0 ]; then
  echo "run-tests: FAILED: ${failed[*]}"
  exit 1
fi
fuzzers=$(awk '$1 == "fuzzer" { print $2 }' build/asan/fuzz-targets.txt | tr '\n' ' ')
echo "run-tests: all suites passed (checked build, shuffled, repeated, sanitizer build, thread sanitizer, fuzz targets: $fuzzers)"
