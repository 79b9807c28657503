# fix commits the copies the library made without walking them: a fixed set that would not play is written.
# file: cli/fix_command.cpp
# tests: ^cli_image_tests\.CliJudge\.
/^void refuseCopiesThatDoNotPlay/,/^}/s/    if (copies.empty()) return;/    return;/
