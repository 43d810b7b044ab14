#!/usr/bin/env bash
# Fuzzes the readers with libFuzzer: builds the targets of tests/fuzz/ with clang, AddressSanitizer
# and UndefinedBehaviorSanitizer in build-fuzz/, then runs them one after another, each for the
# given number of seconds (default 60), starting from its seed corpus tests/fuzz/corpus/<Name>/.
#
#   tools/fuzz.sh [seconds] [Name...]      Names: ParameterFile NetworkFile DataSetFile StructureText
#                                                 CsvFile ScalingFile CommandLines
#                                                 DataFileDetection
#
# New interesting inputs go to a scratch corpus in build-fuzz/corpus/<Name>/ (kept between runs),
# so the tree never changes by itself. A finding (crash, sanitizer report, leak, timeout, memory
# blow-up) stops its target; it is saved in build-fuzz/findings/<Name>/, minimised next to it, and
# listed in the summary. Fix it, then copy the minimised input into tests/fuzz/corpus/<Name>/ so
# the test command replays it from then on. Exit status 1 when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
# Paths handed to the targets are absolute: the CommandLines target runs the programs in a folder
# of its own, and libFuzzer may save a finding while the target is in there.
root=$(pwd)
seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(ParameterFile NetworkFile DataSetFile StructureText CsvFile ScalingFile CommandLines
             DataFileDetection)
fi
jobs=$(nproc 2>/dev/null || echo 2)

# Longest input each target is given: a little above its largest seed.
declare -A max_len=([ParameterFile]=2048 [NetworkFile]=16384 [DataSetFile]=8192 [StructureText]=1024
                    [CsvFile]=4096 [ScalingFile]=2048 [CommandLines]=512 [DataFileDetection]=4096)

# libFuzzer comes with clang's runtime libraries, which Debian packages apart from clang.
if ! command -v clang++ >/dev/null 2>&1; then
    tools/install-package.sh clang
fi
if ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q 'ok installed'; then
    tools/install-package.sh libclang-rt-14-dev
fi

CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUVO_FUZZ=ON \
    -DRUVO_BUILD_TESTS=OFF -DRUVO_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target "${targets[@]/#/Fuzz}"

# The data-set targets write each input to a scratch file, and CommandLines runs the programs in a
# scratch folder: keep those in memory when possible.
scratch_files=${TMPDIR:-/tmp}
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    scratch_files=/dev/shm
fi
# Every file the readers open gets a 64 KB read buffer; a smaller quarantine lets AddressSanitizer
# reuse freed buffers sooner instead of faulting in fresh pages for each (five times the speed).
asan_options=detect_leaks=1:quarantine_size_mb=16

# The findings saved in a folder, minimised copies left out, one per line.
list_findings() {
    find "$1" -maxdepth 1 -type f ! -name 'minimized-*' -printf '%f\n' | sort
}

summary=()
found=0
for name in "${targets[@]}"; do
    program=$root/build-fuzz/tests/fuzz/Fuzz$name
    scratch=$root/build-fuzz/corpus/$name
    findings=$root/build-fuzz/findings/$name
    log=$root/build-fuzz/logs/$name.log
    mkdir -p "$scratch" "$findings" "$root/build-fuzz/logs"
    earlier=$(list_findings "$findings")
    echo "== $name: fuzzing for $seconds s (log: $log)"
    status=0
    TMPDIR=$scratch_files ASAN_OPTIONS=$asan_options UBSAN_OPTIONS=print_stacktrace=1 \
        "$program" -max_total_time="$seconds" -max_len="${max_len[$name]}" -rss_limit_mb=2048 \
        -timeout=25 -dict="$root/tests/fuzz/$name.dict" -artifact_prefix="$findings/" \
        -print_final_stats=1 "$scratch" "$root/tests/fuzz/corpus/$name" >"$log" 2>&1 || status=$?
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    coverage=$(grep -a -o 'cov: [0-9]*' "$log" | tail -n 1 || true)
    new=$(comm -13 <(echo "$earlier") <(list_findings "$findings") | sed '/^$/d')
    count=0
    for artifact in $new; do
        count=$((count + 1))
        echo "   finding: $findings/$artifact"
        TMPDIR=$scratch_files ASAN_OPTIONS=$asan_options "$program" -minimize_crash=1 \
            -max_total_time=30 -rss_limit_mb=2048 \
            -exact_artifact_path="$findings/minimized-$artifact" "$findings/$artifact" \
            >"$log.minimize" 2>&1 || true
    done
    if [ "$status" -ne 0 ] && [ "$count" -eq 0 ]; then
        echo "   $name ended with status $status without saving an input; see $log"
        count=1
    fi
    found=$((found + count))
    summary+=("$(printf '%-18s %12s executions  %-10s %d finding(s)' "$name" "${executions:-?}" \
        "${coverage:-}" "$count")")
done

echo
echo "Fuzzing summary ($seconds s per target):"
printf '  %s\n' "${summary[@]}"
if [ "$found" -ne 0 ]; then
    echo "Findings are in build-fuzz/findings/ (minimised copies start with minimized-)."
    exit 1
fi
