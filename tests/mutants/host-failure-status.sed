# The command's own failures end with the status of a refused set.
# file: cli/base/command_refusal.h
# tests: ^cli_tests\.
s/HOST_FAILURE = 100,/HOST_FAILURE = 2,/
