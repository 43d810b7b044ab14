#!/usr/bin/env bash
# Builds the programs and trains the shipped example: a fuzzy network (examples/start.wgt) on the
# Mackey-Glass series (examples/mackey_glass.dat), checked after every epoch on the next 500
# points of the series (examples/mackey_glass_check.dat), as set in examples/mackey_glass.params.
# Prints one line per epoch (epoch, training error, check error), writes the network with the
# lowest check error to examples/trained.wgt, then evaluates it on the check set with RecallRuvo.
# Last it draws the learning curve (examples/curve.csv) as examples/curve.png and the trained
# network's membership functions as examples/mfs.png with gnuplot. Installs Debian's gnuplot-nox
# first when gnuplot is missing, since the picture scripts never install anything.
set -euo pipefail
cd -- "$(dirname -- "$0")/.."
if ! command -v gnuplot >/dev/null 2>&1; then
    tools/install-package.sh gnuplot-nox
fi
jobs=$(nproc 2>/dev/null || echo 2)
# The same configuration as the test command's, so that testing afterwards compiles nothing again.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
cmake --build build -j"$jobs" --target TrainRuvo CreateRuvo RecallRuvo ShowRuvo >/dev/null
cd examples
../build/src/apps/TrainRuvo mackey_glass.params
echo "Trained network written to examples/trained.wgt; its error on the check set:"
../build/src/apps/RecallRuvo trained.wgt mackey_glass_check.dat
../tools/plot-curve.sh curve.csv curve.png
../tools/plot-mfs.sh trained.wgt mfs.png
echo "Pictures: examples/curve.png (training and check error per epoch) and examples/mfs.png" \
     "(the trained network's membership functions)."
