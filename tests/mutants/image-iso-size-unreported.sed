# A file the ISO 9660 directory sizes otherwise than UDF, at the same sector, goes unreported.
# file: cli/image/image_layout.cpp
# tests: ^cli_image_tests\.CliImage\.
s/} else if (extents\[0\].bytes != file.bytes) {/} else if (false) {/
