# The cell table's cell count drops the 3 bytes its end address leaves out.
# file: src/engine/cell_address_table.cpp
# tests: ^reallocation_pass_tests\.|^robustness_host_tests\.
s/(uint64_t{endAddress} + 3) \/ c_adt::CELL_BYTES/uint64_t{endAddress} \/ c_adt::CELL_BYTES/
