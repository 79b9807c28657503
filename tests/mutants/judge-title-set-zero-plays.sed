# A title in title set 0 is no longer damage: the walk goes on as if its title set were listed.
# file: cli/judge/player_walk.cpp
# tests: ^cli_image_tests\.CliJudge\.
s/if (titleSet == 0 || titleSet > titleSets) {/if (titleSet > titleSets) {/
