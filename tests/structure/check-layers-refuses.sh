#!/bin/sh
# check-layers.sh must catch what it is for: on a small tree with an include
# upward (common -> engine), one from an unknown folder, one without a folder
# and a source outside the layers, it fails and names exactly those four;
# the allowed includes (engine -> files, engine -> common, the SDK header)
# pass unremarked.
set -u
here=$(cd "$(dirname "$0")" && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/common" "$tree/engine" "$tree/other"
printf '#include "engine/pass.h"\n#include "ploverdane.h"\n' >"$tree/common/field.h"
printf '#include "common/field.h"\n#include "files/handle.h"\n#include "pass.h"\n' >"$tree/engine/pass.h"
printf '#include "common/field.h"\n#include "tools/helper.h"\n' >"$tree/engine/pass.cpp"
printf '#include "common/field.h"\n' >"$tree/other/extra.cpp"

if output=$("$here/check-layers.sh" "$tree"); then
    echo "check-layers.sh passed a tree with an upward include:"
    echo "$output"
    exit 1
fi
expected='common/field.h: includes "engine/pass.h": common may not depend on engine
engine/pass.cpp: includes "tools/helper.h" from no known layer
engine/pass.h: includes "pass.h" without its layer'"'"'s folder
other/extra.cpp: not in a known layer (common files engine report interface)'
[ "$output" = "$expected" ] && { echo "$output"; exit 0; }
echo "check-layers.sh said:"
echo "$output"
echo "expected exactly:"
echo "$expected"
exit 1
