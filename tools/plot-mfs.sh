#!/usr/bin/env bash
# Draws the membership functions of a fuzzy network, one panel per input and output, as a PNG;
# with a second network the two are overlaid (the second dashed), for example the networks before
# and after a training run that moves the centres. The shapes are those ShowRuvo --mfs writes: an
# input's triangles between neighbouring centres, flat beyond the first and the last centre, and
# an output's functions as spikes at their centres, which is all the defuzzification uses.
# With --data, grey bars behind each panel show where the rows of DATA lie: a histogram of the
# column, its tallest bar at 1, so that one sees which functions cover many rows and which few.
#
#   tools/plot-mfs.sh [--data DATA] NETWORK [SECOND] OUT.png
#
# DATA is CSV (a header line is skipped) or a data-set file, its columns the inputs and then the
# targets of the first network, in the units of its panels: the data's own units for a network
# that carries its scaling, else scaled to [0, 1]. Uses ShowRuvo from $SHOWRUVO, else
# build/src/apps/ShowRuvo, and for a data-set file RuvoData from $RUVODATA, else
# build/src/apps/RuvoData (built when missing). Needs gnuplot with the pngcairo terminal
# (Debian's gnuplot-nox); says so when it is missing.
set -euo pipefail
source "$(dirname -- "$0")/plot-common.sh"
name=plot-mfs.sh
usage="Usage: $name [--data DATA] NETWORK [SECOND] OUT.png"
if wants_help "$@"; then
    echo "$usage"
    echo "Draws the membership functions of a fuzzy network as a PNG, one panel per input and"
    echo "output; a second network is drawn dashed over the first. With --data, grey bars show"
    echo "where the rows of DATA (CSV or a data-set file, the inputs and then the targets, in"
    echo "the units of the panels) lie."
    echo "Needs gnuplot (Debian package gnuplot-nox)."
    exit 0
fi
# --data may stand anywhere; the other arguments are the networks and the picture, in order.
data=
given=()
while [ $# -gt 0 ]; do
    case $1 in
        --data)
            if [ $# -lt 2 ]; then
                echo "$name: --data needs a value" >&2
                echo "$usage" >&2
                exit 1
            fi
            data=$2
            shift 2
            ;;
        --data=*)
            data=${1#--data=}
            shift
            ;;
        *)
            given+=("$1")
            shift
            ;;
    esac
done
set -- "${given[@]+"${given[@]}"}"
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "$usage" >&2
    exit 1
fi
if [ -n "$data" ] && { [ ! -f "$data" ] || [ ! -r "$data" ]; }; then
    echo "$name: cannot read the data file $data (not a readable file)" >&2
    exit 1
fi
networks=("${@:1:$#-1}")
png=${!#}
need_gnuplot
need_showruvo

tmp=$(mktemp -d)
trap 'rm -rf -- "$tmp"' EXIT
for k in "${!networks[@]}"; do
    "$showruvo" --mfs "$tmp/mfs$k.csv" -- "${networks[$k]}" >/dev/null
done
case $data in
    "") ;;
    *.csv | *.CSV) cp -- "$data" "$tmp/rows.csv" ;;
    *)
        need_ruvodata
        "$ruvodata" convert -- "$data" "$tmp/rows.csv" >/dev/null
        ;;
esac

# In the temporary folder, which the names below are relative to: one data file per network and
# variable, a block of points per function; the panel's x range covers [0, 1] and every centre of
# both networks, with a margin. panels lists "variable number xmin xmax [name]". A network that
# carries a scaling gives its values in the data's own units and a last column, the variable's
# name (quoted as CSV when needed): its panels are titled by name and cover its centres alone.
(
    cd -- "$tmp"
    awk -F, '
        FNR == 1 { net++; named = NF >= 8; next }
        {
            key = $1 " " $2
            if (!(key in low)) {
                order[++panels] = key; low[key] = named ? $6 + 0 : 0; high[key] = named ? $6 + 0 : 1
                if (named) {
                    # The name is the rest of the line after the seventh comma.
                    rest = $0
                    for (c = 0; c < 7; c++) rest = substr(rest, index(rest, ",") + 1)
                    if (rest ~ /^".*"$/) { rest = substr(rest, 2, length(rest) - 2); gsub(/""/, "\"", rest) }
                    title[key] = rest
                }
            }
            for (f = 5; f <= 7; f++) {
                if ($f != "" && $f + 0 < low[key]) low[key] = $f + 0
                if ($f != "" && $f + 0 > high[key]) high[key] = $f + 0
            }
            rows[++n] = net SUBSEP key SUBSEP $4 SUBSEP $5 SUBSEP $6 SUBSEP $7
        }
        END {
            # A margin, so that spikes and shoulders at the ends stand clear of the frame.
            for (key in low) { pad = (high[key] - low[key]) / 20; low[key] -= pad; high[key] += pad }
            for (i = 1; i <= n; i++) {
                split(rows[i], r, SUBSEP)
                key = r[2]; file = r[1] "_" key ".dat"; gsub(" ", "_", file)
                lo = low[key]; hi = high[key]
                if (r[3] == "left")          printf "%s 1\n%s 1\n%s 0\n\n", lo, r[5], r[6] > file
                else if (r[3] == "right")    printf "%s 0\n%s 1\n%s 1\n\n", r[4], r[5], hi > file
                else if (r[3] == "triangle") printf "%s 0\n%s 1\n%s 0\n\n", r[4], r[5], r[6] > file
                else                         printf "%s 0\n%s 1\n\n", r[5], r[5] > file
            }
            for (p = 1; p <= panels; p++) {
                print order[p], low[order[p]], high[order[p]], title[order[p]] > "panels"
            }
        }' mfs*.csv

    # The rows' histograms, one file per panel: the inputs are the first columns, the outputs
    # the ones after them. A line with a field that is not a number (the header) is skipped, and
    # values outside the panel's range are left out. rows.info says what was read: the rows of
    # numbers, the other lines after the first, the columns of the first row, and the panels'
    # inputs and outputs.
    if [ -f rows.csv ]; then
        awk -F, -v bins=30 '
            FNR == NR {
                split($0, panel, " ")
                key = panel[1] "_" panel[2]; low[key] = panel[3] + 0; high[key] = panel[4] + 0
                column[key] = panel[1] == "input" ? panel[2] + 1 : -(panel[2] + 1)
                if (panel[1] == "input") inputs++
                keys[++panels] = key
                next
            }
            {
                for (f = 1; f <= NF; f++) {
                    if ($f !~ /^[ \t]*[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?[ \t\r]*$/) {
                        if (FNR > 1) skipped++
                        next
                    }
                }
                if (rows++ == 0) columns = NF
                for (p = 1; p <= panels; p++) {
                    key = keys[p]; c = column[key] > 0 ? column[key] : inputs - column[key]
                    if (c > NF) continue
                    x = $c + 0; width = (high[key] - low[key]) / bins
                    if (width <= 0 || x < low[key] || x > high[key]) continue
                    b = int((x - low[key]) / width); if (b >= bins) b = bins - 1
                    count[key, b]++
                    if (count[key, b] > most[key]) most[key] = count[key, b]
                }
            }
            END {
                print rows + 0, skipped + 0, columns + 0, inputs + 0, panels - inputs > "rows.info"
                for (p = 1; p <= panels; p++) {
                    key = keys[p]
                    if (!(key in most)) continue
                    width = (high[key] - low[key]) / bins
                    for (b = 0; b < bins; b++) {
                        printf "%.17g %.17g\n", low[key] + (b + 0.5) * width, count[key, b] / most[key] > ("rows_" key ".dat")
                    }
                }
            }' panels rows.csv
    fi

    if [ -f rows.info ]; then
        read -r rows skipped columns inputs outputs <rows.info
        if [ "$rows" -eq 0 ]; then
            echo "$name: warning: $data holds no rows of numbers; no bars are drawn" >&2
        elif [ "$columns" -ne $((inputs + outputs)) ]; then
            echo "$name: warning: $data has $columns columns, the network $inputs inputs and" \
                 "$outputs outputs; the bars follow the columns by position" >&2
        fi
        if [ "$skipped" -gt 0 ]; then
            echo "$name: warning: $data: left out $skipped line(s) holding a value that is not" \
                 "a number" >&2
        fi
    fi

    count=$(wc -l <panels)
    columns=$((count < 3 ? count : 3))
    rows=$(((count + columns - 1) / columns))
    {
        echo "set terminal pngcairo noenhanced size $((420 * columns)),$((300 * rows)) font ',9'"
        echo "set output 'mfs.png'"
        echo "set multiplot layout $rows,$columns"
        echo "set yrange [-0.05:1.15]"
        echo "set grid"
        echo "set boxwidth 0.9 relative"
        echo "set key top center horizontal font ',8'"
        while read -r variable number low high name; do
            if [ -n "$name" ]; then
                echo "set title $(quote "$name")"
            else
                echo "set title '$variable $number'"
            fi
            echo "set xrange [$low:$high]"
            plot="plot"
            rows="rows_${variable}_$number.dat"
            if [ -f "$rows" ]; then
                plot+=" '$rows' with boxes fs solid 0.25 noborder lc rgb '#808080' title 'rows',"
            fi
            for k in "${!networks[@]}"; do
                data="$((k + 1))_${variable}_$number.dat"
                # Two networks of different layouts: a variable only one of them has.
                [ -f "$data" ] || continue
                title=$(basename -- "${networks[$k]}")
                [ "$plot" = "plot" ] || [ "${plot: -1}" = "," ] || plot+=","
                plot+=" '$data' with lines lw 2 dt $((k + 1)) lc $((k + 1))"
                plot+=" title $(quote "$title")"
            done
            echo "$plot"
        done <panels
        echo "unset multiplot"
    } >plot.gp
    gnuplot plot.gp
)
mv -- "$tmp/mfs.png" "$png"
