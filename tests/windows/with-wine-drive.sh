#!/usr/bin/env bash
# Runs a Windows test program under wine (scripts/wine-run) with a drive
# letter of its own, as subst makes one: the first free letter from P: on,
# for a scratch folder, named to the program in PLOVERDANE_TEST_DRIVE
# ("P:"). Wine's drives are the links in the prefix's dosdevices folder
# (DefineDosDevice, which subst uses, makes none there). As root it also
# mounts a small file system, filled up, and names it in
# PLOVERDANE_TEST_FULL_FOLDER ("Z:\tmp\tmp.XXXX") for a full %TEMP%.
#
#   with-wine-drive.sh WINE_RUN PROGRAM.exe [ARGS...]
set -euo pipefail

wine_run=$1
shift
prefix=${PLOVERDANE_WINEPREFIX:-${TMPDIR:-/tmp}/ploverdane-wine-$(id -u)}
"$wine_run" --prepare
folder=$(mktemp -d)
letter=
for candidate in p q r s t u v w x y; do
    if ln -s "$folder" "$prefix/dosdevices/$candidate:" 2>/dev/null; then letter=$candidate; break; fi
done
[[ -n $letter ]] || { echo "with-wine-drive: no free drive letter in $prefix/dosdevices" >&2; rm -rf "$folder"; exit 125; }
full=$(mktemp -d)
if [[ $(id -u) -eq 0 ]] && mount -t tmpfs -o size=64k tmpfs "$full" 2>/dev/null; then
    dd if=/dev/zero of="$full/filler" bs=4k 2>/dev/null || true
    export PLOVERDANE_TEST_FULL_FOLDER="Z:${full//\//\\}"
else
    rmdir "$full"
    full=
fi
trap 'rm -f "$prefix/dosdevices/$letter:"; rm -rf "$folder"; [[ -z $full ]] || { umount "$full"; rmdir "$full"; }' EXIT
status=0
PLOVERDANE_TEST_DRIVE=${letter^^}: "$wine_run" "$@" || status=$?
exit "$status"
