#!/usr/bin/env bash
# A classification walk-through on one of FANN's example sets (Debian's libfann-doc), from its own
# files to the held-out accuracy: the training and test files, in FANN's format (a count line,
# then alternating lines of inputs and of 0/1 class indicators), become CSV files with a column of
# class labels (class1, class2, ...: the indicator that is 1); RuvoData fits the scaling on the
# training rows and records the classes; the network is trained on the rows in their own units
# with that scaling, which it then carries; RecallRuvo reports the accuracy, the error rate per
# class and the confusion matrix on the test rows, and ShowRuvo the strongest rules.
#
#   bench/fann_classes.sh SET [FUNCTIONS] [RULES] [EPOCHS]
#       SET: thyroid, diabetes or mushroom (any FANN set of 0/1 outputs works); defaults 2
#       functions per input, 20 rules, 300 epochs. build/ must hold the programs; the work
#       files stay in the folder named on the last line.
set -euo pipefail
root=$(cd -- "$(dirname -- "$0")/.." && pwd)
set_name=${1:?usage: bench/fann_classes.sh SET [FUNCTIONS] [RULES] [EPOCHS]}
functions=${2:-2}
rules=${3:-20}
epochs=${4:-300}
fann=/usr/share/doc/libfann-dev/examples/datasets
apps=$root/build/src/apps
work=$(mktemp -d)
cd -- "$work"

# FANN's format to CSV: the inputs x1..xN, then the label of the indicator that is 1.
to_csv() {
    awk 'NR == 1 { inputs = $2; outputs = $3
                   header = ""
                   for (i = 1; i <= inputs; i++) header = header "x" i ","
                   print header "class"; next }
         (NR % 2) == 0 { line = $1; for (i = 2; i <= NF; i++) line = line "," $i; next }
         { best = 1; for (i = 2; i <= NF; i++) if ($i > $best) best = i
           print line ",class" best }' "$1"
}
to_csv "$fann/$set_name.train" >train_labels.csv
to_csv "$fann/$set_name.test" >test_labels.csv
inputs=$(head -n 1 "$fann/$set_name.train" | awk '{ print $2 }')
classes=$(head -n 1 "$fann/$set_name.train" | awk '{ print $3 }')

"$apps/RuvoData" scale --classes class train_labels.csv train_scaled.csv --fit scaling.txt
"$apps/RuvoData" convert --classes class train_labels.csv train.csv
"$apps/RuvoData" scale --classes class test_labels.csv test_scaled.csv --use scaling.txt \
    2>/dev/null
"$apps/RuvoData" convert --classes class test_labels.csv test_all.csv
"$apps/CreateRuvo" --inputs "$inputs" --input-mfs "$functions" --rules "$rules" \
    --outputs "$classes" --output-mfs 2 --output start.wgt
cat >train.params <<END
WeightFile      = start.wgt
TrainingFile    = train.csv
Scaling         = scaling.txt
Algorithm       = iRprop-
Objective       = Output
Epochs          = $epochs
DestinationFile = trained.wgt
END
start=$(date +%s.%N)
"$apps/TrainRuvo" train.params 2>/dev/null | tail -n 1
end=$(date +%s.%N)
echo "training: $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }') s"
# The test rows take the training scaling's classes (convert would sort the test file's own).
"$apps/RuvoData" scale --classes class test_labels.csv test_scaled.csv --use scaling.txt \
    2>/dev/null
"$apps/RecallRuvo" --scaled trained.wgt test_scaled.csv
"$apps/ShowRuvo" --rules trained.wgt | head -n 3
echo "work files: $work"
