# A table whose last byte is one byte past the end of its IFO passes as inside.
# file: src/files/table_bounds.cpp
# tests: ^reallocation_pass_tests\.
s/return tableOffset + endAddress < uint64_t{ifoSectors} \* SECTOR_BYTES;/return tableOffset + endAddress <= uint64_t{ifoSectors} * SECTOR_BYTES;/
