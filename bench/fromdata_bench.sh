#!/bin/sh
# Networks made from data against FANN's multilayer perceptrons on FANN's example sets (Debian's
# libfann-doc; libfann-dev for the perceptrons), with one recipe for every set:
#
#   CreateRuvo --from-data train.csv --outputs K --mfs auto       (functions per input and the
#                                                                  spacing of their centres
#                                                                  chosen on a validation split
#                                                                  of the training rows)
#   TrainRuvo: Algorithm = iRprop-, Objective = Output, InitialStep = 0.001, MaxStep = 0.05,
#              300 epochs on all the training rows
#
# then bench/CompareFann computes the test RMSE of both. The test rows are used for nothing else.
# With VALIDATE=1 the test rows are not read at all: the recipe is run on 80 % of the training
# rows (RuvoData split --test-fraction 0.2 --seed 1) and the network's RMSE on the other 20 % is
# printed; the recipe was chosen that way.
# Usage: bench/fromdata_bench.sh [SET...]  (default: building kin32fm abelone census-house);
# the environment variable BUILD names the build folder (default build), WORK the folder of the
# files written (default a new temporary folder). Run it with nice: it keeps one core busy.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
sets=${*:-building kin32fm abelone census-house}
datasets=/usr/share/doc/libfann-dev/examples/datasets
[ -d "$datasets" ] || datasets=/usr/share/doc/libfann-doc/examples/datasets
work=${WORK:-$(mktemp -d)}
mkdir -p "$work"
cd "$work"
printf '%-13s %-9s %8s %10s %8s\n' set model weights test_rmse seconds
for set in $sets; do
    targets=$(head -1 "$datasets/$set.train" | awk '{print $3}')
    if [ "${VALIDATE:-0}" = 1 ]; then
        "$root/bench/fann_to_csv.sh" "$datasets/$set.train" "$set-all.csv"
        "$build/src/apps/RuvoData" split "$set-all.csv" --test-fraction 0.2 --seed 1 \
            --prefix "$set-v"
        mv "$set-v-train.csv" "$set-train.csv"
        mv "$set-v-test.csv" "$set-validation.csv"
    else
        "$root/bench/fann_to_csv.sh" "$datasets/$set.train" "$set-train.csv"
        "$root/bench/fann_to_csv.sh" "$datasets/$set.test" "$set-test.csv"
    fi
    start=$(date +%s.%N)
    "$build/src/apps/CreateRuvo" --from-data "$set-train.csv" --outputs "$targets" --mfs ${MFS:-auto} \
        --output "$set-start.wgt"
    cat > "$set.params" <<PARAMS
WeightFile = $set-start.wgt
TrainingFile = $set-train.csv
DestinationFile = $set-trained.wgt
Epochs = ${EPOCHS:-300}
Algorithm = iRprop-
Objective = Output
InitialStep = ${INITIAL:-0.001}
MaxStep = ${MAX:-0.05}
PARAMS
    "$build/src/apps/TrainRuvo" "$set.params" > "$set-epochs.txt"
    seconds=$(echo "$(date +%s.%N) - $start" | bc)
    if [ "${VALIDATE:-0}" = 1 ]; then
        weights=$("$build/src/apps/ShowRuvo" "$set-start.wgt" | awk '/^weights:/ {print $2}')
        rmse=$("$build/src/apps/RecallRuvo" "$set-trained.wgt" "$set-validation.csv" 2>/dev/null |
            awk '/^rmse/ {print $2}')
        printf '%-13s %-9s %8s %10s %8.1f\n' "$set" validated "$weights" "$rmse" "$seconds"
        continue
    fi
    "$build/bench/CompareFann" "$set-train.csv" "$set-test.csv" "$targets" "$set-trained.wgt" |
        awk -v set="$set" -v seconds="$seconds" 'NR > 1 {
            printf "%-13s %-9s %8s %10s %8.1f\n", set, $1, $2, $3, ($4 == "-" ? seconds : $4)
        }'
done
