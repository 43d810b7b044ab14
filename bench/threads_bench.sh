#!/usr/bin/env bash
# Times whole-epoch (batch) training on one thread and on several: the TrainRuvo program on the
# problem of program_bench.sh (4 inputs with 7 membership functions each, 100 rules, one output
# with 7 functions, 10,000 rows of the Mackey-Glass series), 20 epochs with Batch = true, for
# Threads = 1, 2 and the number of cores. The time of a run that trains no epoch (loading and
# saving only) is subtracted; each figure is the fastest of 3 runs. Prints ms per epoch and the
# speed-up over one thread, and checks that every run's first epoch line is the same.
# Usage: bench/threads_bench.sh [build-dir]   (default build/, which must hold the programs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$build/examples/MackeyGlass" 10000 > train.dat
"$build/src/apps/CreateRuvo" --inputs 4 --input-mfs 7 --rules 100 --output-mfs 7 \
    --output start.wgt

# Fastest wall-clock seconds of 3 runs of `epochs` epochs on `threads` threads.
fastest() {
    local epochs=$1 threads=$2 best="" start end
    printf 'WeightFile = start.wgt\nTrainingFile = train.dat\nDestinationFile = trained.wgt\nEpochs = %s\nLearningRate = 0.1\nMomentum = 0.9\nBatch = true\nThreads = %s\n' \
        "$epochs" "$threads" > params.txt
    for _ in 1 2 3; do
        start=$(date +%s.%N)
        "$build/src/apps/TrainRuvo" params.txt > "epochs_$threads.txt" 2> /dev/null
        end=$(date +%s.%N)
        best=$(awk -v b="$best" -v t="$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')" \
            'BEGIN { print (b == "" || t < b) ? t : b }')
    done
    echo "$best"
}

cores=$(nproc 2>/dev/null || echo 2)
counts="1 2"
if [ "$cores" -gt 2 ]; then
    counts="$counts $cores"
fi
base=$(fastest -1 1)
single=""
for threads in $counts; do
    total=$(fastest 20 "$threads")
    awk -v t="$total" -v b="$base" -v n="$threads" -v s="$single" 'BEGIN {
        ms = (t - b) * 1000 / 20
        if (s == "") printf "Threads = %d: %.1f ms per epoch\n", n, ms
        else printf "Threads = %d: %.1f ms per epoch, %.2fx one thread\n", n, ms, s / ms
    }'
    if [ -z "$single" ]; then
        single=$(awk -v t="$total" -v b="$base" 'BEGIN { print (t - b) * 1000 / 20 }')
    fi
    if ! cmp -s <(head -n 1 epochs_1.txt) <(head -n 1 "epochs_$threads.txt"); then
        echo "first epoch differs for Threads = $threads" >&2
        exit 1
    fi
done
