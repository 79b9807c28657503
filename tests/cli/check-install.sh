#!/usr/bin/env bash
# Installs the build into a scratch prefix: the command comes with its
# manual page, and runs from there with the installed library, whose version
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
version=$(env -u LD_LIBRARY_PATH "$scratch/prefix/bin/ploverdane" --version)
if [ "$version" != "$expected" ]; then
    echo "check-install: the installed ploverdane --version says \"$version\", not \"$expected\"" >&2
    exit 1
fi
