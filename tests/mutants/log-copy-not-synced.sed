# The --log copy is renamed onto the report's name unsynced: a power cut may leave it empty.
# file: cli/platform/posix_log_target.cpp
# tests: ^cli_tests\.CliLog\.
s/if (::fchmod(temporary.fd(), exists ? (old.st_mode \& 07777) : modeForNewFile()) != 0 ||/if (::fchmod(temporary.fd(), exists ? (old.st_mode \& 07777) : modeForNewFile()) != 0) failToWrite(target, errno);\n    if (false \&\&/
