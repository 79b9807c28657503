#!/usr/bin/env bash
# Every script bounds its parallel work by PLOVERDANE_JOBS: each build or
# test it starts names a job count, and every count comes from that
# variable (the machine's cores when it is unset).
#   check-script-jobs.sh SCRIPTS_DIR
set -uo pipefail
status=0
complain() { echo "check-script-jobs: $1: $2" >&2; status=1; }
for script in "$1"/*; do
    while IFS= read -r numbered; do
        number=${numbered%%:*} text=${numbered#*:}
        [[ $text =~ ^[[:space:]]*# ]] && continue
        where="${script##*/}:$number"
        if [[ $text =~ (cmake\ --build|(^|[[:space:]\(;&|])(ctest|make)[[:space:]]) && ! $text =~ -j ]]; then
            complain "$where" "builds or tests without a job count: $text"
        fi
        if [[ $text =~ -j(\"|\$|[0-9]) && ! $text =~ (-j\"?\$jobs|PLOVERDANE_JOBS) ]]; then
            complain "$where" "a job count not from PLOVERDANE_JOBS: $text"
        fi
        if [[ $text =~ (^|[[:space:]])(jobs|parallel)= && ! $text =~ PLOVERDANE_JOBS ]]; then
            complain "$where" "a job count not from PLOVERDANE_JOBS: $text"
        fi
    done < <(grep -n '' "$script")
done
exit $status
