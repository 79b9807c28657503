# The reader's answer may name a title set 00, which no player looks up.
# file: cli/image/image_files.cpp
# tests: ^cli_udf_reader_tests\.UdfReaderChild\.
s|    if (name\[4\] == '0' \&\& name\[5\] == '0') return false; // title sets count from 01|    if (false) return false; // title sets count from 01|
