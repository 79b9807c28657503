#!/usr/bin/env bash
# ploverdane.exe alone on its console, as Explorer starts it (a folder, or
# several, dropped on it): it waits for a key before the window closes; with a
# command before the folder, or with another program on the console (cmd),
# it never waits. Wine gives a program a console of its own only on a
# terminal (a console made by CREATE_NEW_CONSOLE has no input or output
# without a display), so each run gets a pseudo-terminal from script(1).
#
#   console-wait.sh WINE_RUN PLOVERDANE_EXE SAMPLE_DIR
set -uo pipefail

wine_run=$1 exe=$2 sample=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$sample" "$work/set"
windows_exe=Z:${exe//\//\\}
fail() { echo "console-wait: $*" >&2; exit 1; }

. "$(dirname "${BASH_SOURCE[0]}")/console-output.sh"

# run NAME COMMAND...: the command on a terminal of its own; its output in
# $work/NAME.out, its exit status in $work/NAME.status once it has ended.
# Standard input is what the caller pipes in.
run() {
    local name=$1
    shift
    timeout 180 script -qfec "$(printf '%q ' "$@")" /dev/null >"$work/$name.out" 2>&1
    echo $? >"$work/$name.status"
}

# Alone on its console with folders as its only arguments, as one folder or
# several dropped together: the prompt, then no exit until a key comes.
# waits NAME SUMMARY FOLDER...: SUMMARY, when not empty, is a line it must show.
waits() {
    local name=$1 summary=$2
    shift 2
    {
        for _ in $(seq 1200); do
            shown "$work/$name.out" 2>/dev/null | grep -q "Press any key to close this window." && break
            sleep 0.1
        done
        shown "$work/$name.out" | grep -q "Press any key to close this window." || { echo never >"$work/$name.prompt"; exit; }
        sleep 2
        [[ -e $work/$name.status ]] && echo "ended before the key" >"$work/$name.prompt"
        printf ' '
        sleep 5
    } | run "$name" "$wine_run" "$exe" "$@"
    [[ ! -e $work/$name.prompt ]] || fail "$name on its console: $(cat "$work/$name.prompt"); it said: $(shown "$work/$name.out" | tail -5)"
    [[ -e $work/$name.status ]] || fail "$name on its console: still waiting after the key"
    [[ $(cat "$work/$name.status") == 1 ]] || fail "$name on its console: exit status $(cat "$work/$name.status"), not 1 (the stale set): $(shown "$work/$name.out" | tail -5)"
    [[ -z $summary ]] || shown "$work/$name.out" | grep -qF "$summary" || fail "$name on its console: no \"$summary\": $(shown "$work/$name.out" | tail -5)"
}
waits alone "" "$work/set"
cp -r "$sample" "$work/other"
waits dropped "2 discs: 2 need a fix" "$work/set" "$work/other"

# Not alone, or not a single path: over without a key, and no prompt.
run with-command "$wine_run" "$exe" check "$work/set" </dev/null
"$wine_run" --prepare
prefix=${PLOVERDANE_WINEPREFIX:-${TMPDIR:-/tmp}/ploverdane-wine-$(id -u)}
run under-cmd "$wine_run" "$prefix/drive_c/windows/system32/cmd.exe" /c "$windows_exe" "$work/set" </dev/null
for name in with-command under-cmd; do
    [[ -e $work/$name.status ]] || fail "$name: did not end without a key"
    [[ $(cat "$work/$name.status") == 1 ]] || fail "$name: exit status $(cat "$work/$name.status"): $(shown "$work/$name.out" | tail -5)"
    if shown "$work/$name.out" | grep -q "Press any key"; then fail "$name: asked for a key"; fi
done
echo "console-wait: waits alone on its console, for one folder or several, not with a command or under cmd"
