# A stale BUP field is taken to hold what its IFO holds, and never patched.
# file: src/engine/reallocation_pass.cpp
# tests: ^reallocation_pass_tests\.|^cli_tests\.CliCheck\.
s/const StoredValues stored{values\[0\], domain.bup.readU32(offset)};/const StoredValues stored{values[0], values[0]};/
