#!/usr/bin/env bash
# Checks the shipped form of PLOVERDANE.DLL from outside, with binutils only:
# the export table, the imported DLLs and the version record.
#
#   tests/windows/check-dll.sh path/to/PLOVERDANE.DLL
#
# Exits 0 when every check passes, 1 otherwise (2 on a usage error).
set -uo pipefail

objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
windres=${WINDRES:-i686-w64-mingw32-windres}

[[ $# -eq 1 ]] || { echo "usage: check-dll.sh PLOVERDANE.DLL" >&2; exit 2; }
dll=$1
[[ -f $dll ]] || { echo "check-dll: no such file: $dll" >&2; exit 2; }

failures=0
pass() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

headers=$("$objdump" -p "$dll") || { echo "check-dll: $objdump cannot read $dll" >&2; exit 1; }

check_file_name() {
    local name
    name=$(basename "$dll")
    if [[ $name == PLOVERDANE.DLL ]]; then pass "file name is PLOVERDANE.DLL"
    else fail "file name is $name, hosts load PLOVERDANE.DLL"; fi
    if grep -q 'file format pei-i386$' <<<"$headers" && grep -Eq '^[[:space:]]+DLL$' <<<"$headers"; then
        pass "32-bit x86 DLL"
    else
        fail "not a 32-bit x86 DLL: $(grep -m1 'file format' <<<"$headers")"
    fi
}

# The names in the export name table, one a line, sorted.
export_names() {
    sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$headers" |
        sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\] //p' | sort
}

check_exports() {
    local expected actual
    expected=$(printf '%s\n' Mirvalen MirvalenGetLastErrorInfo MirvalenGetVersion)
    actual=$(export_names)
    if [[ $actual == "$expected" ]]; then
        pass "exports exactly: $(paste -sd' ' <<<"$actual")"
    else
        fail "exports differ from Mirvalen MirvalenGetLastErrorInfo MirvalenGetVersion:"
        diff <(echo "$expected") <(echo "$actual") | sed -n 's/^[<>]/     &/p'
    fi
}

imported_dlls() {
    sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers"
}

check_imports() {
    local dlls compiler_dlls
    dlls=$(imported_dlls)
    if [[ -z $dlls ]]; then fail "no import table found"; return; fi
    compiler_dlls=$(grep -Ei '^(libgcc|libstdc\+\+|libwinpthread|libssp|libatomic)' <<<"$dlls")
    if [[ -z $compiler_dlls ]]; then
        pass "imports only: $(paste -sd' ' <<<"$dlls")"
    else
        fail "imports compiler runtime DLLs: $(paste -sd' ' <<<"$compiler_dlls")"
    fi
}

# Decompiled by windres; the strings are checked in the block that the
# Translation entry names, which is the one Windows' VerQueryValue reads.
check_version_record() {
    local rc expected_block
    rc=$("$windres" -i "$dll" -O rc 2>&1) || { fail "windres cannot read the resources: $rc"; return; }
    if ! grep -q 'VERSIONINFO' <<<"$rc"; then fail "no version resource"; return; fi

    if grep -Eq '^[[:space:]]*FILEVERSION 1, 14, 0, 0$' <<<"$rc"; then pass "FILEVERSION 1.14.0.0"
    else fail "FILEVERSION is '$(sed -n 's/^[[:space:]]*FILEVERSION //p' <<<"$rc")', expected 1, 14, 0, 0"; fi

    expected_block=$(sed -n 's/.*VALUE "Translation", 0x\([0-9a-fA-F]*\), \([0-9]*\).*/\1 \2/p' <<<"$rc" |
        { read -r language codepage && printf '%04X%04X' "0x$language" "$codepage"; })
    if [[ -z $expected_block ]]; then fail "no Translation entry"; return; fi

    local block
    block=$(awk -v name="\"$expected_block\"" '
        $1 == "BLOCK" && toupper($2) == toupper(name) { inside = 1; next }
        inside && $1 == "END" { exit }
        inside && $1 == "VALUE" { print }' <<<"$rc")
    if [[ -z $block ]]; then fail "no string block $expected_block matching the Translation entry"; return; fi

    local field value actual
    while IFS='=' read -r field value; do
        actual=$(sed -n "s/^[[:space:]]*VALUE \"$field\", \"\(.*\)\"\$/\1/p" <<<"$block")
        if [[ $actual == "$value" ]]; then pass "$field \"$value\""
        else fail "$field is \"$actual\", expected \"$value\""; fi
    done <<'FIELDS'
FileVersion=1.14
FileDescription=Ploverdane DLL
InternalName=Mirvalen
OriginalFilename=PLOVERDANE.DLL
ProductName=Ploverdane
FIELDS
}

check_file_name
check_exports
check_imports
check_version_record

if [[ $failures -ne 0 ]]; then
    echo "check-dll: $failures check(s) failed for $dll"
    exit 1
fi
echo "check-dll: all checks passed for $dll"
