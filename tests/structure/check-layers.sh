#!/bin/sh
# The library's layers depend one way: a file under SRC/<layer>/ includes
# (#include "...") only the SDK header and headers of its own layer or of a
# layer before it, in this order:
#   common <- files <- engine <- report <- interface
# Prints every include that breaks the order, and fails if there is one, or
# if a source lies outside the known layers.
# Usage: check-layers.sh SRC
set -u
src=${1:?usage: check-layers.sh SRC}
layers="common files engine report interface"

rank() {
    i=0
    for layer in $layers; do
        [ "$layer" = "$1" ] && { echo $i; return; }
        i=$((i + 1))
    done
    echo -1
}

failed=0
count=0
for file in $(find "$src" -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' \) | sort); do
    relative=${file#"$src"/}
    layer=${relative%%/*}
    own=$(rank "$layer")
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
            echo "$relative: includes \"$included\" without its layer's folder"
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
