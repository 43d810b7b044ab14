# What the picture scripts share; sourced by tools/plot-*.sh, not run.
#
# root is the project's folder. need_gnuplot stops the script (status 1) when gnuplot is missing,
# naming the Debian package that has it with the pngcairo terminal (gnuplot-nox); drawing a
# picture never installs anything. need_showruvo sets showruvo to ShowRuvo from $SHOWRUVO, else
# build/src/apps/ShowRuvo, built when missing; need_ruvodata sets ruvodata to RuvoData the same
# way ($RUVODATA). wants_help is true when an argument asks for the usage (--help or -h). quote
# prints its argument as a gnuplot string in single quotes, where gnuplot expands nothing: a
# quote is written twice, and each control character (a newline would end the command) becomes
# a question mark. csv_header_fields prints the fields of a CSV file's first line, one a line.
#
# File names never reach gnuplot: the scripts copy their inputs into a private temporary folder
# under fixed names and run gnuplot there, so a name that holds quotes, newlines or gnuplot's
# special file names ('<command', '|command', '-') is only ever data to cp and mv. Names given to
# the other tools follow -- or a redirection, so a name starting with - or holding = is a name.
root=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)

need_gnuplot() {
    if ! command -v gnuplot >/dev/null 2>&1; then
        echo "$name: gnuplot is not installed; install the Debian package gnuplot-nox" >&2
        exit 1
    fi
}

# The path of the program $1: the environment variable named $2 when set, else
# build/src/apps/$1, built when missing.
program_path() {
    local path=${!2:-$root/build/src/apps/$1}
    if [ ! -x "$path" ]; then
        cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
        cmake --build "$root/build" --target "$1" >/dev/null
    fi
    printf '%s' "$path"
}

need_showruvo() {
    showruvo=$(program_path ShowRuvo SHOWRUVO)
}

need_ruvodata() {
    ruvodata=$(program_path RuvoData RUVODATA)
}

# Prints the fields of the first line of the CSV file $1, one a line: a quoted field ("a,b",
# "say ""x""") without its quotes, its doubled quotes single.
csv_header_fields() {
    awk 'NR == 1 {
        line = $0
        while (line != "") {
            if (substr(line, 1, 1) == "\"") {
                field = ""
                line = substr(line, 2)
                while (line != "") {
                    at = index(line, "\"")
                    if (at == 0) { field = field line; line = ""; break }
                    field = field substr(line, 1, at - 1)
                    line = substr(line, at + 1)
                    if (substr(line, 1, 1) != "\"") break
                    field = field "\""
                    line = substr(line, 2)
                }
                line = substr(line, 2)
            } else {
                at = index(line, ",")
                field = at ? substr(line, 1, at - 1) : line
                line = at ? substr(line, at + 1) : ""
            }
            print field
        }
        exit
    }' "$1"
}

wants_help() {
    local arg
    for arg in "$@"; do
        if [ "$arg" = --help ] || [ "$arg" = -h ]; then
            return 0
        fi
    done
    return 1
}

quote() {
    local text=${1//[[:cntrl:]]/?}
    printf "'%s'" "${text//\'/\'\'}"
}
