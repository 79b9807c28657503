# An address that is not set is written as 0 in the JSON document, not null.
# file: cli/screen/json_report.cpp
# tests: ^cli_tests\.CliReport\.
s/^Json address(uint32_t value) { return isSet(value) ? Json(value) : Json(nullptr); }/Json address(uint32_t value) { return isSet(value) ? Json(value) : Json(0); }/
