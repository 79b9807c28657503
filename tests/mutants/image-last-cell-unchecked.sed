# The last cell of a cell table is never checked for its navigation pack.
# file: cli/judge/player_walk.cpp
# tests: ^cli_image_tests\.CliImage\.
/nav::C_ADT_FIRST_CELL_OFFSET, nav::C_ADT_CELL_BYTES);/,/for (size_t index/s/for (size_t index = 0; index < count; ++index) {/for (size_t index = 0; index + 1 < count; ++index) {/
