#!/usr/bin/env bash
# Checks that the library folders include in one direction only: a source under src/<Folder>/
# includes the project's headers of its own folder and of the folders before it in
#   KQmessage DataObject NeuralNets Ruvo FileHandler Engine apps
# and the public headers (ruvo/...) belong to the engine's level. The public headers include only
# each other; the programs (src/apps) include only their own headers and the public ones, so they
# reach the library through its public interface alone; and the Python module (python/src/)
# includes only the public headers. Prints each include that runs the wrong way and exits 1 when
# there is one.
#
#   tools/check-layers.sh
set -euo pipefail
cd -- "$(dirname -- "$0")/.."
order=(KQmessage DataObject NeuralNets Ruvo FileHandler Engine apps)
declare -A level
for i in "${!order[@]}"; do
    level[${order[$i]}]=$i
done
level[ruvo]=${level[Engine]}
bad=0
check() {  # check FILE LEVEL NAME
    local file=$1 own=$2 name=$3 target
    while IFS= read -r target; do
        local folder=${target%%/*}
        if [ -z "${level[$folder]+set}" ]; then
            continue  # a header of the same folder named without one, or not the project's
        fi
        if [ "${level[$folder]}" -gt "$own" ]; then
            echo "$file includes $target: $name may not include from $folder" >&2
            bad=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' -- "$file")
}
for folder in "${order[@]}"; do
    while IFS= read -r -d '' file; do
        check "$file" "${level[$folder]}" "src/$folder"
    done < <(find "src/$folder" -name '*.h' -print0 -o -name '*.cpp' -print0)
done
# only FOLDER ALLOWED REASON: every source under FOLDER includes only headers whose first path
# part is one of ALLOWED (a |-separated list), else says REASON.
only() {
    local folder=$1 allowed=$2 reason=$3 file target
    while IFS= read -r -d '' file; do
        while IFS= read -r target; do
            if [[ "|$allowed|" != *"|${target%%/*}|"* ]]; then
                echo "$file includes $target: $reason" >&2
                bad=1
            fi
        done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' -- "$file")
    done < <(find "$folder" -name '*.h' -print0 -o -name '*.cpp' -print0)
}
only include/ruvo ruvo "a public header includes only public headers"
only src/apps "apps|ruvo" "a program uses only the public headers"
# The Python module binds the public interface and nothing below it.
only python/src ruvo "the Python module includes only public headers"
if [ "$bad" -ne 0 ]; then
    exit 1
fi
echo "The layers include in one direction: ${order[*]} (public headers: ruvo/, at Engine's level;" \
     "apps and the Python module use only them)."
