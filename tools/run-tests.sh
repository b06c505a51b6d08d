#!/usr/bin/env bash
# Command 2: installs the packages, builds and runs the whole test suite: the normal build with the plug-in
# validators on its bundles, then the same tests in an address + undefined-behaviour sanitizer build, the
# threading tests in a thread-sanitizer build, and the state fuzzers for a bounded time. K307_QUICK=1 runs only
# the normal build. K307_VALIDATORS names the validators' folder (default: ../shared/validators beside the
# project, whose tests are skipped when it is missing).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${K307_BUILD_DIR:-$root/build}"
jobs="$(nproc)"

"$root/tools/install-packages.sh"

echo "== Release build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs" -LE validators

# pluginval and the VST 3 validator on the built bundles (tests/validators.cmake), in parallel: each run has a
# home folder and a virtual display of its own. Their logs stay in $build/tests/validators.
echo "== Plug-in validators"
ctest --test-dir "$build" --output-on-failure -j"$jobs" -L validators

if [ "${K307_QUICK:-0}" = "1" ]; then
    exit 0
fi

# The sanitizer builds run the unit tests; the bundle checks and the Standalone start need no second look.
unit_tests_only='^(bundles_exist|standalone_starts|standalone_shows_editor|lv2_loads_in_jalv)$'

# clang builds this one, so that the state fuzzers (libFuzzer) are part of it and run for a bounded time.
echo "== Address and undefined-behaviour sanitizer build, with the state fuzzers"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
cmake -S "$root" -B "$build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DK307_SANITIZE=address \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DK307_FUZZ_INSTRUMENT=ON
cmake --build "$build-asan" -j"$jobs"
ctest --test-dir "$build-asan" --output-on-failure -j"$jobs" -E "$unit_tests_only" -LE fuzz

# Alone, so that their processes have the machine to themselves; verbose, so that the log shows how many
# inputs they ran.
echo "== Fuzzers (state and settings file)"
ctest --test-dir "$build-asan" --output-on-failure -V -L fuzz

echo "== Thread sanitizer build (threading tests)"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp"
cmake -S "$root" -B "$build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DK307_SANITIZE=thread
cmake --build "$build-tsan" -j"$jobs"
ctest --test-dir "$build-tsan" --output-on-failure -j"$jobs" -R "Thread|Concurren|Stress|Race" \
      -E "$unit_tests_only|^fuzz_"
