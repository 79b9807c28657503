# The ISO 9660 records of a file in pieces are not joined: the last stands for the file.
# file: cli/image/iso9660_files.cpp
# tests: ^cli_image_tests\.CliImage\.
s/if (!(continues \&\& record.name == previous)) extents.clear();/if (!(continues \&\& record.name == previous) || true) extents.clear();/
