# The last error code has no name in the table of error texts.
# file: include/ploverdane.h
# tests: ^common_|^interface_host_tests\.|^cli_tests\.CliReport\.
/^    {ERR_TABLE_OUTSIDE_FILE, "ERR_TABLE_OUTSIDE_FILE"/d
