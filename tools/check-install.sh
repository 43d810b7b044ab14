#!/usr/bin/env bash
# Checks the installed package as a user of the library meets it: installs a build into a
# temporary prefix, builds examples/embed against it with find_package(Ruvo CONFIG) and runs it
# from the repository's root, then builds and runs a one-file program with
# `pkg-config --cflags --libs ruvo`. With --shared it first makes a build of its own with
# -DBUILD_SHARED_LIBS=ON (in build-shared/) and also checks that the shared library exports
# nothing but the public interface. The shared build makes the library alone and installs the
# component Development (library, headers, package files).
#
#   tools/check-install.sh [BUILD_DIR] [--shared]
set -euo pipefail
cd -- "$(dirname -- "$0")/.."
build=build
shared=0
for arg in "$@"; do
    case $arg in
        --shared) shared=1 ;;
        *) build=$arg ;;
    esac
done
jobs=$(nproc 2>/dev/null || echo 2)
if [ "$shared" -eq 1 ]; then
    build=build-shared
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
        -DBUILD_SHARED_LIBS=ON -DRUVO_BUILD_TESTS=OFF -DRUVO_BUILD_BENCH=OFF >/dev/null
    # The library alone: the programs are the normal build's.
    cmake --build "$build" -j"$jobs" --target RuvoShared >/dev/null
fi

scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT
prefix=$scratch/prefix
if [ "$shared" -eq 1 ]; then
    cmake --install "$build" --prefix "$prefix" --component Development >/dev/null
else
    cmake --install "$build" --prefix "$prefix" >/dev/null
fi

# The CMake package: the example finds it, builds, and runs from the repository's root.
cmake -S examples/embed -B "$scratch/embed" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$scratch/embed" >/dev/null
(cd "$scratch" && mkdir run && cd run && ln -s "$OLDPWD/examples" examples &&
    "$scratch/embed/embed" >"$scratch/embed.out")
grep -q '^kept the network of epoch ' "$scratch/embed.out"
grep -q '^row 2: predicted ' "$scratch/embed.out"

# The pkg-config file: a one-file consumer.
cat >"$scratch/consumer.cpp" <<'CPP'
#include <ruvo/ruvo.h>

#include <cstdio>

int main() {
    ruvo::NetworkLayout layout;
    layout.inputFunctions = {2, 3};
    layout.rules = 4;
    layout.outputFunctions = {3};
    const ruvo::Network network = ruvo::Network::Create(layout);
    const double rows[] = {0.25, 0.75, 1.0, 0.0};
    const std::vector<double> outputs = network.Predict(rows, 2);
    try {
        ruvo::Network::Load("no such file.wgt");
    } catch (const ruvo::Error& e) {
        std::printf("%zu outputs; %s\n", outputs.size(),
                    e.kind() == ruvo::Error::Kind::kFile ? "caught" : "wrong kind");
        return 0;
    }
    return 1;
}
CPP
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# shellcheck disable=SC2046  # the flags are words
c++ -o "$scratch/consumer" "$scratch/consumer.cpp" $(pkg-config --cflags --libs ruvo) \
    -Wl,-rpath,"$prefix/lib"
[ "$("$scratch/consumer")" = "2 outputs; caught" ]

if [ "$shared" -eq 1 ]; then
    # Only the public interface (and its exception's type information) is exported.
    leaked=$(nm -DC --defined-only "$prefix"/lib/libruvo.so | awk '$2 != "A"' | grep -v ' ruvo::' |
        grep -v 'for ruvo::Error' || true)
    if [ -n "$leaked" ]; then
        echo "libruvo.so exports more than the public interface:" >&2
        echo "$leaked" | head -20 >&2
        exit 1
    fi
fi
echo "The installed package ($([ "$shared" -eq 1 ] && echo shared || echo static)) builds" \
     "and runs the embedding example and a pkg-config consumer."
