#!/usr/bin/env bash
# No program or library that the build makes, or that it installs, has an
# RPATH or RUNPATH entry that is empty or relative: the loader resolves such
# an entry against the current folder, so a library planted there would be
# loaded. Arguments: the build tree, then files that must be among those
# checked, so that a search that finds nothing cannot pass.
set -euo pipefail
build=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null

bad=0
checked=$scratch/checked
: >"$checked"
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || continue
  realpath "$file" >>"$checked"
  readelf -d "$file" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]$/\2/p' | while IFS= read -r path; do
    if [[ -z "$path" || "$path" == :* || "$path" == *: || "$path" == *::* ]]; then
      echo "$file: empty entry in '$path'"
    fi
    tr ':' '\n' <<<"$path" | grep -v -e '^$' -e '^/' -e '^\$ORIGIN' | sed "s|^|$file: relative entry |" || true
  done
done < <(find "$build" "$scratch/prefix" -type f \( -perm -u+x -o -name '*.so*' \) -not -path '*/CMakeFiles/*' -print0) \
  | tee "$scratch/faults" >&2
[ -s "$scratch/faults" ] && bad=1

for required in "$@" "$scratch/prefix/bin/ploverdane"; do
  grep -qxF "$(realpath "$required")" "$checked" || { echo "not checked: $required" >&2; bad=1; }
done
[ "$bad" -eq 0 ] && echo "$(wc -l <"$checked") files checked: no empty or relative RPATH/RUNPATH entry"
exit "$bad"
