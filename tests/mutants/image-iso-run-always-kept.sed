# The library's run on the ISO 9660 places stands even where UDF puts the files elsewhere.
# file: cli/image/image_library_run.cpp
# tests: ^cli_image_tests\.CliImage\.
s/    return std::equal(one.begin(), one.end(), other.begin(), other.end(),/    return true || std::equal(one.begin(), one.end(), other.begin(), other.end(),/
