#!/usr/bin/env bash
# Draws a learning curve: the CurveFile of a TrainRuvo run (epoch,training_error,validation_error,
# seconds) as a PNG of the training and, when the run had a validation file, the validation error
# per epoch, the error on a log scale.
#
#   tools/plot-curve.sh CURVE.csv OUT.png
#
# Needs gnuplot with the pngcairo terminal (Debian's gnuplot-nox); says so when it is missing.
set -euo pipefail
source "$(dirname -- "$0")/plot-common.sh"
name=plot-curve.sh
usage="Usage: $name CURVE.csv OUT.png"
if wants_help "$@"; then
    echo "$usage"
    echo "Draws the learning curve of a TrainRuvo run (its CurveFile) as a PNG: the training error"
    echo "and, when the run had a validation file, the validation error per epoch, on a log scale."
    echo "Needs gnuplot (Debian package gnuplot-nox)."
    exit 0
fi
if [ $# -ne 2 ]; then
    echo "$usage" >&2
    exit 1
fi
curve=$1
png=$2
if [ ! -r "$curve" ] || [ -d "$curve" ]; then
    echo "$name: cannot read $curve" >&2
    exit 1
fi
# The rows after the header; a curve without them, or with another header, has nothing to draw.
if [ "$(head -n 1 <"$curve" | tr -d '\r')" != "epoch,training_error,validation_error,seconds" ]; then
    echo "$name: $curve is not a learning curve (its first line is not the header" \
         "epoch,training_error,validation_error,seconds)" >&2
    exit 1
fi
rows=$(awk -F, 'NR > 1 && $1 != "" { n++ } END { print n + 0 }' <"$curve")
if [ "$rows" -eq 0 ]; then
    echo "$name: $curve holds no epochs" >&2
    exit 1
fi
validated=$(awk -F, 'NR > 1 && $3 != "" { n++ } END { print n + 0 }' <"$curve")

need_gnuplot

tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT
cp -- "$curve" "$tmp/curve.csv"
plot="plot 'curve.csv' using 1:2 skip 1 with lines lw 2 title 'training'"
if [ "$validated" -gt 0 ]; then
    plot+=", '' using 1:3 skip 1 with lines lw 2 title 'validation'"
fi
(
    cd -- "$tmp"
    gnuplot <<GNUPLOT
set terminal pngcairo noenhanced size 800,500 font ',10'
set output 'curve.png'
set datafile separator ','
set logscale y
set grid
set xlabel 'epoch'
set ylabel 'error (root mean square)'
set title 'Learning curve'
set key top right
$plot
GNUPLOT
)
mv -- "$tmp/curve.png" "$png"
