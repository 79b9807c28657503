# End-to-end tests of the command-line host: the built program run on copies
# of the shipped sample sets and on sets made by the set builder.
if(TARGET ploverdane-cli)
  ploverdane_host_test(cli_tests
    cli/cli_runner.cpp
    cli/cli_check_test.cpp
    cli/cli_fix_test.cpp
    cli/cli_crash_test.cpp
    cli/cli_log_test.cpp
    cli/cli_incomplete_set_test.cpp)
  target_compile_definitions(cli_tests PRIVATE PLOVERDANE_CLI_PATH="$<TARGET_FILE:ploverdane-cli>")
  add_dependencies(cli_tests ploverdane-cli)
endif()
