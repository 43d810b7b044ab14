#!/usr/bin/env bash
# Checks the formatting of the sources, builds and runs the whole test suite in a normal optimised
# build (build/) and in a build with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/), then builds the tests of threaded code with ThreadSanitizer (build-tsan/) and
# runs them. The suite includes the replay of the fuzz corpora (tests Fuzz<Name>Corpus); the
# fuzzing itself is tools/fuzz.sh.
#
#   tools/test.sh            everything, as CI runs it
#   tools/test.sh --quick    the normal build and every test once, for everyday work
set -euo pipefail
cd -- "$(dirname -- "$0")/.."
quick=0
case ${1:-} in
    --quick) quick=1 ;;
    "") ;;
    -h|--help)
        sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
        exit 0 ;;
    *) echo "Usage: tools/test.sh [--quick]" >&2; exit 1 ;;
esac
jobs=$(nproc 2>/dev/null || echo 2)
configure=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
           -DPython3_EXECUTABLE=/usr/bin/python3)

# Marks the start of a stage with the seconds spent so far, so a slow stage shows in the log.
stage() {
    echo "==> $1 (at ${SECONDS} s)"
}

# The tests of the picture scripts draw with gnuplot's pngcairo terminal; they never skip. The
# install check builds a consumer with pkg-config.
for package in gnuplot:gnuplot-nox pkg-config:pkg-config; do
    if ! command -v "${package%%:*}" >/dev/null 2>&1; then
        tools/install-package.sh "${package#*:}"
    fi
done
# The Python package is built for and tested with Debian's own interpreter, into which Debian's
# packages install (another python3 may come first on PATH); its tests need these packages.
tools/python-packages.sh

if [ "$quick" -eq 0 ]; then
    stage "formatting check"
    # The house style holds by itself: every tracked C++ source must be clang-format clean.
    if ! command -v clang-format >/dev/null 2>&1; then
        tools/install-package.sh clang-format
    fi
    git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
fi

stage "normal build and tests"
# The normal build: everything, the benchmarks included.
cmake -S . -B build "${configure[@]}"
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

if [ "$quick" -eq 1 ]; then
    echo "All tests passed in the normal build (quick run: no sanitizers, no install check)."
    stage "done"
    exit 0
fi

stage "install check"
# The installed package, as a program that embeds the library meets it: the static library of the
# normal build, then a shared one of its own build (build-shared/).
tools/check-install.sh build
tools/check-install.sh --shared

stage "sanitizer build and tests"
# The sanitizer build: what the tests run, no benchmarks.
cmake -S . -B build-asan "${configure[@]}" -DRUVO_SANITIZE=ON -DRUVO_BUILD_BENCH=OFF
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs"

stage "ThreadSanitizer build and tests"
# The ThreadSanitizer build: only the executables of ruvo_add_thread_tests (target
# RuvoThreadTests) and what they link, and only their tests (label "threads").
cmake -S . -B build-tsan "${configure[@]}" -DRUVO_SANITIZE=thread -DRUVO_BUILD_BENCH=OFF
cmake --build build-tsan -j"$jobs" --target RuvoThreadTests
threaded=$(ctest --test-dir build-tsan -N -L '^threads$' | sed -n 's/^Total Tests: //p')
if [ "${threaded:-0}" -eq 0 ]; then
    echo "ThreadSanitizer build: no test carries the label threads yet; skipped."
    echo "All tests passed in the normal and the sanitizer build."
else
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L '^threads$'
    echo "All tests passed in the normal, the sanitizer and the ThreadSanitizer build."
fi
stage "done"
