# An image cut inside its last sector counts that sector as whole.
# file: cli/image/disc_image.cpp
# tests: ^cli_image_tests\.CliImage\.
s|sectors_ = \*size / SECTOR_BYTES;|sectors_ = (*size + SECTOR_BYTES - 1) / SECTOR_BYTES;|
