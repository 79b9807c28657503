# A table that starts at the first sector past the IFO's end passes as inside.
# file: src/files/table_bounds.cpp
# tests: ^reallocation_pass_tests\.|^robustness_host_tests\.
s/if (sector >= ifoSectors) return false;/if (sector > ifoSectors) return false;/
