# The folder is never synced: its new names may be lost in a power cut.
# file: cli/platform/posix_commit_folder.cpp
# tests: ^cli_tests\.CliCommit\.
s/if (::fsync(held_->folder.get()) != 0) return lastFailure();/if (false) return lastFailure();/
