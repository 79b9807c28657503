#!/usr/bin/env bash
# Builds examples/host against an installed Ploverdane twice, with
# find_package(Ploverdane) and with pkg-config, and runs each build on copies
# of the stale and the consistent sample: the changes it prints, its exit
# status, and that it wrote nothing. The C host of the same folder, built
# both ways as C89, names the library's version.
#   build-example-host.sh PREFIX SYSROOT SOURCE-DIR WORK-DIR
# With a SYSROOT (a package unpacked into a folder), PREFIX lies inside it
# and pkg-config is asked through PKG_CONFIG_SYSROOT_DIR, its .pc naming the
# prefix as installed.
set -euo pipefail
prefix=$1
sysroot=$2
source=$3
work=$4
mkdir -p "$work"
fail() { echo "build-example-host: $*" >&2; exit 1; }

library=$(find "$prefix" -name libploverdane.so | head -n 1)
[ -n "$library" ] || fail "no libploverdane.so under $prefix"
libdir=$(dirname "$library")

cmake -S "$source/examples/host" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" -DCMAKE_C_FLAGS="-Wall -Wextra -pedantic -Werror" >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "find_package build failed"; }
cmake --build "$work/cmake-build" >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "find_package build failed"; }

if [ -n "$sysroot" ]; then
    flags=$(PKG_CONFIG_SYSROOT_DIR="$sysroot" PKG_CONFIG_LIBDIR="$libdir/pkgconfig" pkg-config --cflags --libs ploverdane)
else
    flags=$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs ploverdane)
fi
case " $flags " in *" -I$prefix/"*) ;; *) fail "pkg-config gave $flags, not the headers under $prefix" ;; esac
# shellcheck disable=SC2086
c++ -std=c++17 -Wall -Wextra -Werror "$source/examples/host/main.cpp" -o "$work/pkg-config-build" $flags
# shellcheck disable=SC2086
cc -std=c89 -pedantic -Wall -Wextra -Werror "$source/examples/host/version.c" -o "$work/pkg-config-version" $flags
version=$(sed -n 's/^Version: *//p' "$libdir/pkgconfig/ploverdane.pc")
for host in "$work/cmake-build/version" "$work/pkg-config-version"; do
    shown=$(LD_LIBRARY_PATH="$libdir" "$host") || fail "$host failed"
    [ "$shown" = "Ploverdane ${version%.*}"$'\n'"Last error: OK (succeeded)" ] || fail "$host says: $shown"
done

for host in "$work/cmake-build/example-host" "$work/pkg-config-build"; do
    rm -rf "$work/sets" && mkdir "$work/sets"
    cp -r "$source/samples/stale" "$source/samples/consistent" "$work/sets/"
    status=0
    LD_LIBRARY_PATH="$libdir" "$host" "$work/sets/stale/VIDEO_TS" >"$work/stale.out" || status=$?
    [ "$status" -eq 1 ] || fail "$host on the stale sample: exit status $status, not 1"
    grep -qx "Ploverdane 1.14" "$work/stale.out" || fail "$host: no version line"
    grep -qx "VIDEO_TS.BUP at byte 2088: 129 -> 155" "$work/stale.out" || fail "$host: $(cat "$work/stale.out")"
    grep -qx "A fix would change 6 fields." "$work/stale.out" || fail "$host: $(cat "$work/stale.out")"
    status=0
    LD_LIBRARY_PATH="$libdir" "$host" "$work/sets/consistent/VIDEO_TS" >"$work/consistent.out" || status=$?
    [ "$status" -eq 0 ] || fail "$host on the consistent sample: exit status $status, not 0"
    grep -qx "The set is consistent." "$work/consistent.out" || fail "$host: $(cat "$work/consistent.out")"
    diff -r "$source/samples/stale" "$work/sets/stale" >/dev/null || fail "$host changed the stale set"
done
