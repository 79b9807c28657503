#!/bin/sh
# check-layers.sh --top must catch what it is for in the command's tree: a
# platform file that includes a folder above it, one that includes a command
# file from the top, and a bare include inside a folder fail, named exactly;
# the top's includes of any folder and of its own headers pass unremarked.
set -u
here=$(cd "$(dirname "$0")" && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/base" "$tree/platform" "$tree/commit"
printf '#include "commit/commit.h"\n#include "base/error.h"\n' >"$tree/platform/lock.cpp"
printf '#include "program.h"\n' >"$tree/platform/main_hook.cpp"
printf '#include "error.h"\n' >"$tree/base/error.cpp"
printf '#include "platform/lock.h"\n#include "ploverdane.h"\n' >"$tree/commit/commit.h"
printf '#include "commit/commit.h"\n#include "program.h"\n' >"$tree/posix_main.cpp"
printf '#include "base/error.h"\n' >"$tree/program.h"

if output=$("$here/check-layers.sh" "$tree" --top base platform commit); then
    echo "check-layers.sh --top passed a tree with an upward include:"
    echo "$output"
    exit 1
fi
expected='base/error.cpp: includes "error.h" without its layer'"'"'s folder
platform/lock.cpp: includes "commit/commit.h": platform may not depend on commit
platform/main_hook.cpp: includes "program.h": platform may not depend on the commands above it'
[ "$output" = "$expected" ] && { echo "$output"; exit 0; }
echo "check-layers.sh said:"
echo "$output"
echo "expected exactly:"
echo "$expected"
exit 1
