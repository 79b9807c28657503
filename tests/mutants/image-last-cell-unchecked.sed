# The last cell of a cell table is never checked for its navigation pack.
# file: cli/image/player_walk.cpp
# tests: ^cli_image_tests\.CliImage\.
/const size_t count = std::min(claimed,/,/for (size_t index/s/for (size_t index = 0; index < count; ++index) {/for (size_t index = 0; index + 1 < count; ++index) {/
