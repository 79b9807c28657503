# The folder lock is never taken: two fixes may commit at once.
# file: cli/platform/posix_folder_lock.cpp
# tests: ^cli_tests\.CliLock\.
s/if (::flock(fd, operation | LOCK_NB) == 0) return/if (::flock(fd, LOCK_UN) == 0 || operation == 0) return/
