#!/bin/sh
# Converts a data file in FANN's own format (a line "rows inputs outputs", then each row as a line
# of inputs and a line of outputs) to CSV with the header in0,...,target0,... that every program
# here reads: fann_to_csv.sh IN.train OUT.csv
set -eu
if [ "$#" -ne 2 ]; then
    echo "Usage: fann_to_csv.sh FANN_FILE OUT.csv" >&2
    exit 1
fi
awk 'NR == 1 {
         rows = $1; inputs = $2; outputs = $3
         header = ""
         for (i = 0; i < inputs; i++) header = header (i ? "," : "") "in" i
         for (o = 0; o < outputs; o++) header = header ",target" o
         print header
         next
     }
     NF == 0 { next }
     {
         line = ""
         for (f = 1; f <= NF; f++) line = line (f > 1 ? "," : "") $f
         if (want == "") { want = line; count = NF; next }
         if (count != inputs || NF != outputs) {
             printf "fann_to_csv.sh: line %d: expected %d inputs and %d outputs\n", NR, inputs, outputs > "/dev/stderr"
             exit 1
         }
         print want "," line
         want = ""
         written++
     }
     END {
         if (written != rows) {
             printf "fann_to_csv.sh: %d rows, but the first line says %d\n", written, rows > "/dev/stderr"
             exit 1
         }
     }' "$1" > "$2.tmp"
mv "$2.tmp" "$2"
