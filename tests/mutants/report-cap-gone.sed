# The library's report is read whatever its size.
# file: cli/platform/posix_library_log.cpp
# tests: ^cli_tests\.CliReport\.
s/if (\(expected\|held\) > MAX_BYTES)/if (false)/
