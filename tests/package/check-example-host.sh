#!/usr/bin/env bash
# Installs the library into a scratch folder and builds the example host
# outside the tree against it, with find_package(Ploverdane) and with
# pkg-config, then runs both builds on the samples. A relocatable pkg-config
# file is installed into a scratch prefix; one that names its prefix (as in
# a Debian build) under a scratch DESTDIR, read through pkg-config's sysroot.
#   check-example-host.sh BUILD-DIR SOURCE-DIR
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

pc_prefix=$(sed -n 's/^prefix=//p' "$build/ploverdane.pc")
case "$pc_prefix" in
'${pcfiledir}'*)
    cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
    "$source/tests/package/build-example-host.sh" "$scratch/prefix" "" "$source" "$scratch/work" ;;
*)
    DESTDIR=$scratch/root cmake --install "$build" >/dev/null
    "$source/tests/package/build-example-host.sh" "$scratch/root$pc_prefix" "$scratch/root" "$source" "$scratch/work" ;;
esac
