#!/usr/bin/env bash
# Measures the training methods on the Mackey-Glass example: for each network and method, the
# training error after 100, 500 and 2000 epochs and the check error after 500 and 2000 epochs, as
# TrainRuvo prints them, plus the lowest check error of the first 500 epochs (what KeepBest
# keeps). Prints a Markdown table.
#
#   tools/compare-methods.sh [build-dir]     (default: build; the programs are built there)
#
# The networks: examples/start.wgt (16 rules), and two made by CreateRuvo with its default
# weights: 4 inputs x 3 functions, 81 rules, 5 output functions; 4 inputs x 5 functions, 625
# rules, 7 output functions. Every run is deterministic, so the table is the same on every
# machine.
set -euo pipefail
usage="Usage: compare-methods.sh [BUILD-DIR]"
case ${1-} in
    --help | -h)
        echo "$usage"
        echo "Trains the Mackey-Glass example's networks with each training method and prints a"
        echo "Markdown table of their errors (BUILD-DIR: the build folder, default build)."
        exit 0
        ;;
esac
if [ $# -gt 1 ]; then
    echo "$usage" >&2
    exit 1
fi
cd -- "$(dirname -- "$0")/.."
build=${1:-build}
# A build folder whose name starts with - goes as ./-name, which cmake and cd take as a folder.
case $build in -*) build=./$build ;; esac
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs" --target TrainRuvo CreateRuvo >/dev/null
bin=$(cd -- "$build/src/apps" && pwd)
examples=$(pwd)/examples
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
cd -- "$work"
cp "$examples"/mackey_glass.dat "$examples"/mackey_glass_check.dat .
cp "$examples"/start.wgt rules16.wgt
"$bin"/CreateRuvo --inputs 4 --input-mfs 3 --rules 81 --output-mfs 5 --output rules81.wgt
"$bin"/CreateRuvo --inputs 4 --input-mfs 5 --rules 625 --output-mfs 7 --output rules625.wgt

# One row: network, method name, method keys (one per line).
row() {
    local network=$1 name=$2 keys=$3
    printf 'WeightFile = %s\nTrainingFile = mackey_glass.dat\nValidationFile = mackey_glass_check.dat\nEpochs = 2000\nDestinationFile = out.wgt\n%b\n' \
        "$network.wgt" "$keys" >params.txt
    "$bin"/TrainRuvo params.txt >epochs.txt 2>/dev/null
    awk -v net="${network#rules} rules" -v name="$name" '
        $1 == 100 { t100 = $2 }
        $1 == 500 { t500 = $2; c500 = $3 }
        $1 == 2000 { t2000 = $2; c2000 = $3 }
        $1 <= 500 && (best == "" || $3 + 0 < best + 0) { best = $3 }
        END {
            printf "| %s | %s | %s / %s / %s | %s / %s | %s |\n", net, name, t100, t500,
                t2000, c500, c2000, best
        }' epochs.txt
}

echo "| network | method | train RMSE at 100 / 500 / 2000 epochs | check RMSE at 500 / 2000 | lowest check RMSE in 500 epochs |"
echo "|---|---|---|---|---|"
for network in rules16 rules81 rules625; do
    row "$network" "Backprop, shipped settings" "LearningRate = 0.5\nMomentum = 0.5"
    row "$network" "Backprop, output objective" "Objective = Output\nLearningRate = 0.5\nMomentum = 0.5"
    row "$network" "iRprop-" "Algorithm = iRprop-"
    row "$network" "iRprop+" "Algorithm = iRprop+"
    row "$network" "iRprop-, output objective" "Algorithm = iRprop-\nObjective = Output"
    row "$network" "iRprop-, output objective, small steps" \
        "Algorithm = iRprop-\nObjective = Output\nInitialStep = 0.001\nMaxStep = 0.05"
    row "$network" "iRprop-, output objective, centres" \
        "Algorithm = iRprop-\nObjective = Output\nTrainCentres = true"
    row "$network" "iRprop-, output objective, centres, small steps" \
        "Algorithm = iRprop-\nObjective = Output\nTrainCentres = true\nInitialStep = 0.001\nMaxStep = 0.05"
done
