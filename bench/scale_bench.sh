#!/usr/bin/env bash
# How TrainRuvo's cost grows with the data: generates ROWS rows of INPUTS inputs in [0, 1] and one
# target (their mean) as a CSV file, makes a network of INPUTS x FUNCTIONS membership functions,
# RULES rules and 5 output functions, and trains it in batch for EPOCHS epochs with each thread
# count given. For each run it reports the CSV file's size, the loading time (the run's wall clock
# before its first epoch began, from the learning curve), the peak memory (maximum resident set)
# against the values' own size (8 bytes a value), and the wall-clock time of every epoch.
#
#   bench/scale_bench.sh [ROWS] [INPUTS] [RULES] [FUNCTIONS] [EPOCHS] [THREADS...]
#                        (defaults: 1000000 8 256 3 3 1 2; build/ must hold the programs)
set -euo pipefail
root=$(cd -- "$(dirname -- "$0")/.." && pwd)
rows=${1:-1000000}
inputs=${2:-8}
rules=${3:-256}
functions=${4:-3}
epochs=${5:-3}
shift $(($# < 5 ? $# : 5))
threads=("$@")
[ ${#threads[@]} -gt 0 ] || threads=(1 2)
apps=$root/build/src/apps
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
cd -- "$work"

# The rows: a fixed linear congruential generator, so every run gets the same file.
awk -v rows="$rows" -v inputs="$inputs" 'BEGIN {
    seed = 12345
    for (r = 0; r < rows; r++) {
        line = ""; sum = 0
        for (i = 0; i < inputs; i++) {
            seed = (seed * 1103515245 + 12345) % 2147483648
            x = seed / 2147483648
            sum += x
            line = line sprintf("%.6f,", x)
        }
        print line sprintf("%.6f", sum / inputs)
    }
}' >data.csv
"$apps/CreateRuvo" --inputs "$inputs" --input-mfs "$functions" --rules "$rules" \
    --output-mfs 5 --output start.wgt
values=$((rows * (inputs + 1)))
echo "rows $rows, inputs $inputs, rules $rules, functions $functions: $(du -m data.csv | cut -f1) MB" \
     "of CSV, $((values * 8 / 1000000)) MB of values"
for t in "${threads[@]}"; do
    cat >params.txt <<PARAMS
WeightFile = start.wgt
TrainingFile = data.csv
DestinationFile = out.wgt
Epochs = $epochs
Batch = true
Threads = $t
CurveFile = curve.csv
PARAMS
    start=$(date +%s.%N)
    /usr/bin/time -f '%M' -o rss.txt "$apps/TrainRuvo" params.txt >epochs.txt 2>warnings.txt
    end=$(date +%s.%N)
    awk -F, -v t="$t" -v start="$start" -v end="$end" -v rss="$(cat rss.txt)" \
        -v values="$values" 'NR > 1 { s[NR - 1] = $4; n = NR - 1 }
        END {
            printf "Threads = %d: loading %.2f s, peak memory %d MB (%.2fx the values), epochs (s):",
                t, (end - start) - s[n], rss / 1000, rss * 1000 / (values * 8)
            for (e = 1; e <= n; e++) printf " %.2f", s[e] - (e > 1 ? s[e - 1] : 0)
            printf "\n"
        }' curve.csv
done
