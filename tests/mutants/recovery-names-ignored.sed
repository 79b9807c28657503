# The names a killed run keeps the old contents under are never looked for.
# file: cli/commit/recovery_names.cpp
# tests: ^cli_tests\.CliCrash\.|^cli_tests\.CliCommit\.
s/if (name.compare(0, RECOVERY_PREFIX.size(), RECOVERY_PREFIX) == 0)/if (name.compare(0, RECOVERY_PREFIX.size(), RECOVERY_PREFIX) == 0 \&\& false)/
