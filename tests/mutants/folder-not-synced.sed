# The folder is never synced: its new names may be lost in a power cut.
# file: cli/platform/posix_commit_files.cpp
# tests: ^cli_tests\.CliCommit\.
/^Failure syncFolder(/s/return [^;]*;/(void)folder; return std::nullopt;/
