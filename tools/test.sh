#!/usr/bin/env bash
# Checks the formatting of the sources, builds everything and runs the whole test suite twice: in
# a normal optimised build (build/) and in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/). The suite includes the replay of the fuzz corpora
# (tests Fuzz<Name>Corpus); the fuzzing itself is tools/fuzz.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

# The house style holds by itself: every tracked C++ source must be clang-format clean.
if ! command -v clang-format >/dev/null 2>&1; then
    tools/install-package.sh clang-format
fi
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

# The tests of the picture scripts draw with gnuplot's pngcairo terminal; they never skip.
if ! command -v gnuplot >/dev/null 2>&1; then
    tools/install-package.sh gnuplot-nox
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
      -DRUVO_SANITIZE=ON -DRUVO_BUILD_BENCH=OFF
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs"
echo "All tests passed in the normal and the sanitizer build."
