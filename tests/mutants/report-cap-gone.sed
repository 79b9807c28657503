# The library's report is read whatever its size.
# file: cli/platform/posix_library_log.cpp
# tests: ^cli_tests\.CliReport\.
s/if (text.size() + static_cast<size_t>(got) > MAX_BYTES)/if (false)/
