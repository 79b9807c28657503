#!/usr/bin/env bash
# The Debian packages as a user gets them, without installing them on this
# machine: unpacks libploverdane1, libploverdane-dev and ploverdane into a
# scratch root (dpkg-deb -x), runs the command from there, finds the
# documents its manual names, and builds the
# example host against the unpacked -dev package with find_package and with
# pkg-config (PKG_CONFIG_SYSROOT_DIR).
#   check-debian-packages.sh DEB-FOLDER SOURCE-DIR
set -euo pipefail
debs=$1
source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "check-debian-packages: $*" >&2; exit 1; }

root=$scratch/root
for package in libploverdane1 libploverdane-dev ploverdane; do
    deb=$(find "$debs" -maxdepth 1 -name "${package}_*.deb" | head -n 1)
    [ -n "$deb" ] || fail "no ${package}_*.deb in $debs"
    dpkg-deb -x "$deb" "$root"
done

program=$root/usr/bin/ploverdane
version=$("$program" --version) || fail "ploverdane --version failed"
[ "$version" = "ploverdane 1.14" ] || fail "ploverdane --version says: $version"
# The program's RUNPATH finds the library of the unpacked package, not one
# installed on this machine.
ldd "$program" | grep -q "libploverdane.so.1 => $root/usr/" || fail "$(ldd "$program")"
[ -s "$root/usr/share/man/man1/ploverdane.1.gz" ] || fail "no manual page"
# Every document the manual names, where the manual says they are.
for doc in $(zcat "$root/usr/share/man/man1/ploverdane.1.gz" | grep -o '[a-z][a-z-]*\.md' | sort -u); do
    [ -e "$root/usr/share/doc/ploverdane/$doc" ] || [ -e "$root/usr/share/doc/ploverdane/$doc.gz" ] ||
        fail "the manual names $doc, which is not in /usr/share/doc/ploverdane"
done

"$source/tests/package/build-example-host.sh" "$root/usr" "$root" "$source" "$scratch/work"
echo "check-debian-packages: the command runs from the unpacked packages, and the example host builds against them with find_package and pkg-config"
