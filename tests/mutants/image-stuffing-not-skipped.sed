# The stuffing bytes after a pack header are not skipped: the system header is looked for right after it.
# file: cli/judge/navigation_pack.cpp
# tests: ^cli_image_tests\.CliImage\.
s/const size_t system = MPEG2_PACK_HEADER + (sector\[13\] \& 0x07);/const size_t system = MPEG2_PACK_HEADER;/
