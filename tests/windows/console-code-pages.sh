#!/usr/bin/env bash
# The console's code pages after ploverdane.exe, as the next program in the
# window finds them: code_page_probe sets its own, runs the program on the
# same console, and reads them back, after a run to its end and after runs
# cut by Ctrl+C. Wine gives a program a console only on a terminal, so each
# run gets a pseudo-terminal from script(1).
#
#   console-code-pages.sh WINE_RUN CODE_PAGE_PROBE PLOVERDANE_EXE SAMPLE_DIR
set -uo pipefail

wine_run=$1 probe=$2 exe=$3 sample=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$sample" "$work/set"
windows_exe=Z:${exe//\//\\}
fail() { echo "console-code-pages: $*" >&2; exit 1; }

. "$(dirname "${BASH_SOURCE[0]}")/console-output.sh"

# run NAME PROBE-ARGS...: the probe on a terminal of its own; what the
# terminal showed in $work/NAME.out, its exit status in $work/NAME.status.
run() {
    local name=$1
    shift
    timeout 600 script -qfec "$(printf '%q ' "$wine_run" "$probe" "$@")" /dev/null </dev/null >"$work/$name.out" 2>&1
    echo $? >"$work/$name.status"
}

run whole "$windows_exe" check "$work/set"
[[ $(cat "$work/whole.status") == 0 ]] ||
    fail "a whole run: $(shown "$work/whole.out" | grep -a "code page" | tail -3)"
run interrupted --interrupt "$windows_exe" check "$work/set"
[[ $(cat "$work/interrupted.status") == 0 ]] ||
    fail "runs cut by Ctrl+C (status $(cat "$work/interrupted.status")): $(shown "$work/interrupted.out" | grep -a "code page" | tail -5)"
echo "console-code-pages: $(shown "$work/interrupted.out" | grep -ac "code pages") runs, the console's code pages as they were after each"
