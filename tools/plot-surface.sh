#!/usr/bin/env bash
# Draws a fuzzy network's response surface as a PNG: one output over two inputs, each running over
# the span of its membership centres, every other input held at the middle of its span. The grid
# is recalled by the network's own forward pass (ShowRuvo --surface).
#
#   tools/plot-surface.sh NETWORK OUT.png [--inputs I,J] [--output K] [--steps N]
#
# The options are ShowRuvo's (defaults: inputs 0,1, output 0, 21 steps). Uses ShowRuvo from
# $SHOWRUVO, else build/src/apps/ShowRuvo (built when missing). Needs gnuplot with the pngcairo
# terminal (Debian's gnuplot-nox); says so when it is missing.
set -euo pipefail
source "$(dirname -- "$0")/plot-common.sh"
name=plot-surface.sh
usage="Usage: $name NETWORK OUT.png [--inputs I,J] [--output K] [--steps N]"
if wants_help "$@"; then
    echo "$usage"
    echo "Draws output K of a fuzzy network over inputs I and J as a PNG surface, the other inputs"
    echo "held at the middle of their span (defaults: inputs 0,1, output 0, 21 steps)."
    echo "Needs gnuplot (Debian package gnuplot-nox)."
    exit 0
fi
if [ $# -lt 2 ]; then
    echo "$usage" >&2
    exit 1
fi
network=$1
png=$2
shift 2
need_gnuplot
need_showruvo

tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT
"$showruvo" --surface "$tmp/surface.csv" "$@" -- "$network" >/dev/null
# The header names the columns: inI,inJ,outK, or, for a network that carries a scaling, the
# data's names of the two inputs and the output (whose values are then in the data's own units).
# A name that holds a comma or a quote comes quoted, as CSV quotes it.
{
    read -r x
    read -r y
    read -r z
} < <(csv_header_fields "$tmp/surface.csv")
if [[ "$x,$y,$z" =~ ^in[0-9]+,in[0-9]+,out[0-9]+$ ]]; then
    title="$(basename -- "$network"): output ${z#out} over inputs ${x#in} and ${y#in}"
    x="input ${x#in}" y="input ${y#in}" z="output ${z#out}"
else
    title="$(basename -- "$network"): $z over $x and $y"
fi
title=$(quote "$title")
(
    cd -- "$tmp"
    gnuplot <<GNUPLOT
set terminal pngcairo noenhanced size 800,600 font ',10'
set output 'surface.png'
set datafile separator ','
set title $title
set xlabel $(quote "$x")
set ylabel $(quote "$y")
set zlabel $(quote "$z") rotate parallel
set ticslevel 0
set hidden3d
set pm3d
set palette rgbformulae 33,13,10
splot 'surface.csv' skip 1 with lines lc rgb '#404040' notitle
GNUPLOT
)
mv -- "$tmp/surface.png" "$png"
