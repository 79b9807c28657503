#!/usr/bin/env bash
# --json with --log CON: on a console that standard output writes to, CON
# is standard output and is refused as "-" is; with standard output sent to
# a file, CON is only the console, and the JSON document stays whole. Wine
# gives a program a console only on a terminal, so each run gets a
# pseudo-terminal from script(1).
#
#   console-log.sh WINE_RUN PLOVERDANE_EXE SAMPLE_DIR
set -uo pipefail

wine_run=$1 exe=$2 sample=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$sample" "$work/set"
fail() { echo "console-log: $*" >&2; exit 1; }

. "$(dirname "${BASH_SOURCE[0]}")/console-output.sh"
# The console's output on one line: the console wraps long ones.
flat() { shown "$1" | tr -d '\n'; }

# run NAME COMMAND-LINE: on a terminal of its own; what the terminal showed
# in $work/NAME.out, the exit status in $work/NAME.status.
run() {
    local name=$1
    timeout 180 script -qfec "$2" /dev/null </dev/null >"$work/$name.out" 2>&1
    echo $? >"$work/$name.status"
}

command="$(printf '%q ' "$wine_run" "$exe" check --json --log CON "$work/set")"
run on-console "$command"
[[ $(cat "$work/on-console.status") == 2 ]] ||
    fail "on its console: exit status $(cat "$work/on-console.status"), not 2: $(flat "$work/on-console.out")"
flat "$work/on-console.out" | grep -q "cannot go together: standard output carries the JSON alone" ||
    fail "on its console: no refusal: $(flat "$work/on-console.out")"

run to-file "$command >$(printf '%q' "$work/out.json")"
[[ $(cat "$work/to-file.status") == 1 ]] ||
    fail "standard output to a file: exit status $(cat "$work/to-file.status"), not 1 (the stale set): $(flat "$work/to-file.out" | tail -c 300)"
[[ $(head -c 1 "$work/out.json") == "{" && $(tr -d "\r\n" <"$work/out.json" | tail -c 1) == "}" ]] ||
    fail "standard output to a file: not one JSON document: $(head -c 200 "$work/out.json")"
flat "$work/to-file.out" | grep -q "BEGIN Ploverdane" || fail "standard output to a file: the report did not reach the console"
echo "console-log: --log CON is refused with --json on the console, and written there with standard output in a file"
