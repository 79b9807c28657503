# A digest line of the commit record with a doubled space or a tab is read as a record.
# file: cli/commit/commit_record.cpp
# tests: ^cli_commit_record_tests\.
/if (line != first + " " + size + " " + sha256) return false;/d
