# The player's walk follows the IFO files only, never their BUP copies.
# file: cli/judge/player_walk.cpp
# tests: ^cli_image_tests\.CliImage\.
s/if (files_.count(bupName(titleSet)) == 0) return;/return;/
