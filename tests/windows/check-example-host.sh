#!/usr/bin/env bash
# Runs the example host under wine on copies of the stale and the consistent
# sample: the changes it prints, its exit status, and that it wrote nothing.
#   check-example-host.sh WINE-RUN EXAMPLE-HOST.exe SAMPLES-DIR
set -euo pipefail
wine_run=$1
host=$2
samples=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-example-host: $*" >&2; exit 1; }

cp -r "$samples/stale" "$samples/consistent" "$work/"
status=0
"$wine_run" "$host" "$work/stale/VIDEO_TS" | tr -d '\r' >"$work/stale.out" || status=$?
cat "$work/stale.out"
[ "$status" -eq 1 ] || fail "exit status $status on the stale sample, not 1"
grep -qx "Ploverdane 1.14" "$work/stale.out" || fail "no version line"
grep -qx "VIDEO_TS.IFO at byte 2100: 186 -> 212" "$work/stale.out" || fail "the change of title 4 is missing"
grep -qx "A fix would change 6 fields." "$work/stale.out" || fail "not six changes"
diff -r "$samples/stale" "$work/stale" >/dev/null || fail "the stale set was changed"
"$wine_run" "$host" "$work/consistent/VIDEO_TS" | tr -d '\r' >"$work/consistent.out"
grep -qx "The set is consistent." "$work/consistent.out" || fail "$(cat "$work/consistent.out")"
