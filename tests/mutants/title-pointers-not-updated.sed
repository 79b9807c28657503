# The title search pointers keep their stale VTS_SA.
# file: src/engine/reallocation_pass.cpp
# tests: ^reallocation_pass_tests\.|^cli_tests\.CliFix\.
s/^        updateTitleSearchPointers();/        if (false) updateTitleSearchPointers();/
