# check -q judges a set whose files are all new as consistent, though an interrupted fix kept old contents under recovery names.
# file: cli/check_command.cpp
# tests: ^cli_tests\.CliCrash\.
/if (interrupted && saysAllByExitStatus(options)) return EXIT_WOULD_CHANGE;/d
