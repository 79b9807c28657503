#!/bin/sh
# check-format.sh must fail on a source out of the house style and name it,
# and pass the same tree once the file is formatted.
set -u
here=$(cd "$(dirname "$0")" && pwd)
format=${1:?usage: check-format-refuses.sh CLANG_FORMAT}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cp "$here/../../.clang-format" "$tree/"
mkdir -p "$tree/src" "$tree/cli"
printf 'int  twice(int x){return 2*x;}\n' >"$tree/src/twice.cpp"
printf '#include <string>\n\nint one() { return 1; }\n' >"$tree/cli/one.cpp"

if output=$("$here/check-format.sh" "$tree" "$format" 2>&1); then
    echo "check-format.sh passed a file out of style:"
    echo "$output"
    exit 1
fi
case $output in
*src/twice.cpp*) ;;
*) echo "check-format.sh did not name src/twice.cpp:"; echo "$output"; exit 1 ;;
esac
case $output in
*cli/one.cpp*) echo "check-format.sh named a file in style:"; echo "$output"; exit 1 ;;
esac
"$format" -i "$tree/src/twice.cpp"
"$here/check-format.sh" "$tree" "$format" || { echo "check-format.sh failed a formatted tree"; exit 1; }
