#!/usr/bin/env bash
# The library's dynamic symbol table defines exactly the three exports.
set -euo pipefail
library=$1
expected=$'Mirvalen\nMirvalenGetLastErrorInfo\nMirvalenGetVersion'
actual=$(nm -D --defined-only "$library" | awk '{print $3}' | sort)
if [ "$actual" != "$expected" ]; then
  echo "unexpected exports in $library:" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi
soname=$(objdump -p "$library" | awk '/SONAME/ {print $2}')
[ "$soname" = "libploverdane.so.1" ] || { echo "SONAME is '$soname'" >&2; exit 1; }
echo "exports and SONAME as expected"
