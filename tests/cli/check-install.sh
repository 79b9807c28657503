#!/usr/bin/env bash
# Installs the build into a scratch prefix: the command comes with its
# manual page and every document the manual and the README point to, and runs from there with the installed library, whose version
# it names.
#   check-install.sh BUILD_DIR MAJOR.MINOR
set -euo pipefail
build=$1
expected="ploverdane $2"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
man=$(find "$scratch/prefix" -path '*/man1/ploverdane.1')
if [ -z "$man" ]; then
    echo "check-install: no man1/ploverdane.1 installed" >&2
    exit 1
fi
grep -q '^\.TH PLOVERDANE 1 ' "$man"
grep -q '^\.SH EXIT STATUS' "$man"
# The manual lists the installed documents by name; the README links them,
# and also those for whoever builds or changes the code, which stay in the
# source tree.
docs=$(find "$scratch/prefix" -type d -path '*/doc/ploverdane')
named=$( { grep -o '[a-z][a-z-]*\.md' "$man"; grep -o '(docs/[a-z-]*\.md)' "$docs/README.md" | sed 's|(docs/||; s|)||'; } |
    grep -v -e '^building.md$' -e '^testing.md$' -e '^architecture.md$' | sort -u)
for doc in $named; do
    if [ ! -f "$docs/$doc" ]; then
        echo "check-install: $doc is pointed to but not installed in $docs" >&2
        exit 1
    fi
done
version=$(env -u LD_LIBRARY_PATH "$scratch/prefix/bin/ploverdane" --version)
if [ "$version" != "$expected" ]; then
    echo "check-install: the installed ploverdane --version says \"$version\", not \"$expected\"" >&2
    exit 1
fi
