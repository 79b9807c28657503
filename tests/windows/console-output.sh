# Sourced by the scripts that run ploverdane.exe on a pseudo-terminal.
# shown FILE: what wine's console wrote there, without its cursor and
# spacing sequences.
shown() { sed -e 's/\x1b\[K\x1b\[1C/ /g' -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$1" | tr -d '\r'; }
