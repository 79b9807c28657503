#!/usr/bin/env bash
# Installs the build into a scratch prefix: the command comes with its
# manual page, and runs from there.
set -euo pipefail
build=$1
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
"$scratch/prefix/bin/ploverdane" --version
