#!/usr/bin/env bash
# Installs the library into a scratch prefix and builds a host outside the
# tree against it twice: with find_package(Ploverdane) and with pkg-config.
set -euo pipefail
build=$1
consumer=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
cmake -S "$consumer" -B "$scratch/cmake-build" -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
cmake --build "$scratch/cmake-build" >/dev/null
LD_LIBRARY_PATH="$scratch/prefix/lib" "$scratch/cmake-build/consumer"

export PKG_CONFIG_PATH="$scratch/prefix/lib/pkgconfig"
c++ -std=c++17 -Wall -Wextra -Werror "$consumer/main.cpp" -o "$scratch/pkg-consumer" $(pkg-config --cflags --libs ploverdane)
LD_LIBRARY_PATH="$scratch/prefix/lib" "$scratch/pkg-consumer"
