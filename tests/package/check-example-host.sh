#!/usr/bin/env bash
# Installs the library into a scratch prefix and builds the example host
# outside the tree against it, with find_package(Ploverdane) and with
# pkg-config, then runs both builds on the samples.
#   check-example-host.sh BUILD-DIR SOURCE-DIR
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
"$source/tests/package/build-example-host.sh" "$scratch/prefix" "" "$source" "$scratch/work"
