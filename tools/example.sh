#!/usr/bin/env bash
# Builds the programs and trains the shipped example: a fuzzy network (examples/start.wgt) on the
# Mackey-Glass series (examples/mackey_glass.dat), checked after every epoch on the next 500
# points of the series (examples/mackey_glass_check.dat), as set in examples/mackey_glass.params.
# Prints one line per epoch (epoch, training error, check error), writes the network with the
# lowest check error to examples/trained.wgt, then evaluates it on the check set with RecallRuvo.
# Then it trains a second network of no more weights, made from the training rows themselves
# (examples/from_data.wgt, CreateRuvo --from-data --max-weights 289), with the README's recipe
# for such networks (examples/mackey_glass_from_data.params) into examples/trained_from_data.wgt
# and evaluates it too. Last it draws the learning curve (examples/curve.csv) as
# examples/curve.png and the two trained networks' membership functions, overlaid on a histogram
# of the training rows, as examples/mfs.png with gnuplot. Installs Debian's gnuplot-nox first when gnuplot is missing,
# since the picture scripts never install anything.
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
# The network made from the rows: 500 epochs, one line each; the last ones show where it ends.
../build/src/apps/TrainRuvo mackey_glass_from_data.params | tail -n 3
echo "Network made from the data, trained, written to examples/trained_from_data.wgt; its error" \
     "on the check set:"
../build/src/apps/RecallRuvo trained_from_data.wgt mackey_glass_check.dat
../tools/plot-curve.sh curve.csv curve.png
../tools/plot-mfs.sh --data mackey_glass.dat trained.wgt trained_from_data.wgt mfs.png
echo "Pictures: examples/curve.png (training and check error per epoch) and examples/mfs.png" \
     "(the membership functions of both trained networks, the one made from the data dashed," \
     "over where the training rows lie)."
