#!/bin/sh
# docs/architecture.md keeps one table row per folder of a tree, in the
# order the layer check is given: this compares the two, so that the map
# cannot fall behind a folder added, removed or moved.
# Usage: check-architecture-doc.sh DOC PREFIX LAYER...   (PREFIX: src or cli)
set -u
doc=${1:?usage: check-architecture-doc.sh DOC PREFIX LAYER...}
prefix=${2:?usage: check-architecture-doc.sh DOC PREFIX LAYER...}
shift 2
expected=$*
listed=$(sed -n "s/^| \`$prefix\/\([a-z_]*\)\/\` |.*/\1/p" "$doc" | tr '\n' ' ' | sed 's/ $//')
if [ "$listed" != "$expected" ]; then
    echo "$doc lists the folders of $prefix/ as: $listed"
    echo "the layer check knows them as:       $expected"
    exit 1
fi
echo "$doc lists the $# folders of $prefix/ in layer order"
