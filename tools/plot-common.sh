# What the picture scripts share; sourced by tools/plot-*.sh, not run.
#
# root is the project's folder. need_gnuplot installs Debian's gnuplot-nox (gnuplot with the
# pngcairo terminal) when gnuplot is missing. need_showruvo sets showruvo to ShowRuvo from
# $SHOWRUVO, else build/src/apps/ShowRuvo, built when missing. quote prints its argument as a
# gnuplot string in single quotes, where a quote is written twice.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

need_gnuplot() {
    if ! command -v gnuplot >/dev/null 2>&1; then
        "$root/tools/install-package.sh" gnuplot-nox
    fi
}

need_showruvo() {
    showruvo=${SHOWRUVO:-$root/build/src/apps/ShowRuvo}
    if [ ! -x "$showruvo" ]; then
        cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
        cmake --build "$root/build" --target ShowRuvo >/dev/null
    fi
}

quote() { printf "'%s'" "${1//\'/\'\'}"; }
