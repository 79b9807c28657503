#!/bin/sh
# Folders of a tree depend one way: a file under SRC/<layer>/ includes
# (#include "...") only the SDK header and headers of its own layer or of a
# layer before it, in the order given (by default the library's:
#   common <- files <- engine <- report <- interface).
# With --top, the files directly in SRC (the commands and main files) are
# the last layer: they may include any layer and each other, and nothing in
# a layer may include them.
# Prints every include that breaks the order, and fails if there is one, or
# if a source lies outside the known layers.
# Usage: check-layers.sh SRC [--top] [LAYER...]
set -u
src=${1:?usage: check-layers.sh SRC [--top] [LAYER...]}
shift
top=0
if [ "${1:-}" = "--top" ]; then
    top=1
    shift
fi
layers=${*:-common files engine report interface}

rank() {
    i=0
    for layer in $layers; do
        [ "$layer" = "$1" ] && { echo $i; return; }
        i=$((i + 1))
    done
    echo -1
}
top_rank=$(set -- $layers; echo $#)

sources() {
    if [ "$top" -eq 1 ]; then
        find "$src" -type f \( -name '*.h' -o -name '*.cpp' \)
    else
        find "$src" -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' \)
    fi
}

failed=0
count=0
for file in $(sources | sort); do
    relative=${file#"$src"/}
    layer=${relative%%/*}
    if [ "$layer" = "$relative" ]; then
        layer="(top)"
        own=$top_rank
    else
        own=$(rank "$layer")
    fi
    if [ "$own" -lt 0 ]; then
        echo "$relative: not in a known layer ($layers)"
        failed=1
        continue
    fi
    # The quoted includes, one per line.
    for included in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
        count=$((count + 1))
        [ "$included" = "ploverdane.h" ] && continue
        target=${included%%/*}
        if [ "$target" = "$included" ]; then
            if [ "$top" -eq 1 ] && [ -f "$src/$included" ]; then
                [ "$own" -eq "$top_rank" ] && continue
                echo "$relative: includes \"$included\": $layer may not depend on the commands above it"
            else
                echo "$relative: includes \"$included\" without its layer's folder"
            fi
            failed=1
            continue
        fi
        theirs=$(rank "$target")
        if [ "$theirs" -lt 0 ]; then
            echo "$relative: includes \"$included\" from no known layer"
            failed=1
        elif [ "$theirs" -gt "$own" ]; then
            echo "$relative: includes \"$included\": $layer may not depend on $target"
            failed=1
        fi
    done
done
[ "$count" -gt 0 ] || { echo "no includes found under $src"; exit 1; }
[ "$failed" -eq 0 ] && echo "$count includes, all in layer order: $layers"
exit "$failed"
