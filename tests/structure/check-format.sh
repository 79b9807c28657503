#!/bin/sh
# The sources keep the house style (.clang-format at the root): every C and
# C++ file under src/, cli/, tests/, examples/, include/ and bench/ is what
# clang-format makes of it. Prints the first differences and fails on any.
# Usage: check-format.sh ROOT CLANG_FORMAT
set -u
root=${1:?usage: check-format.sh ROOT CLANG_FORMAT}
format=${2:?usage: check-format.sh ROOT CLANG_FORMAT}
cd "$root" || exit 1
files=$(find src cli tests examples include bench -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) ! -path 'tests/data/*' | sort)
[ -n "$files" ] || { echo "no sources found under $root"; exit 1; }
# shellcheck disable=SC2086
if ! out=$("$format" --dry-run --Werror $files 2>&1); then
    echo "$out" | head -40
    echo "reformat with: $format -i FILE (the style is .clang-format)"
    exit 1
fi
echo "$(echo "$files" | wc -l) files in the house style"
