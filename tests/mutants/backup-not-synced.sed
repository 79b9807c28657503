# The copy that keeps a file's old content is put in place unsynced.
# file: cli/commit/commit.cpp
# tests: ^cli_tests\.CliCommit\.
/cannot sync the copy of its old content/d
