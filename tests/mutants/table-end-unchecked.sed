# A table whose end address reaches past the IFO's end passes as inside.
# file: src/files/table_bounds.cpp
# tests: ^reallocation_pass_tests\.|^robustness_host_tests\.
s/if (!table.hasEndAddress) return true;/return true;/
