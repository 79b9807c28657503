# End-to-end tests of the command-line host: the built program run on copies
# of the shipped sample sets and on sets made by the set builder. Failures,
# crashes and signals inside a run come from an interposer put under the
# program with LD_PRELOAD (cli/fault_shim.cpp), never from the program.
if(TARGET ploverdane-cli)
  add_library(cli_fault_shim MODULE cli/fault_shim.cpp)
  # Left out of the sanitizer build: it only forwards calls, and an
  # instrumented library preloaded before the sanitizer's runtime would not load.
  set_property(TARGET cli_fault_shim PROPERTY COMPILE_OPTIONS "")
  set_property(TARGET cli_fault_shim PROPERTY LINK_OPTIONS "")
  target_link_libraries(cli_fault_shim PRIVATE ${CMAKE_DL_LIBS})
  ploverdane_warnings(cli_fault_shim)

  ploverdane_host_test(cli_tests
    cli/cli_runner.cpp
    cli/fix_scenario.cpp
    cli/cli_check_test.cpp
    cli/cli_fix_test.cpp
    cli/cli_commit_test.cpp
    cli/cli_crash_test.cpp
    cli/cli_lock_test.cpp
    cli/cli_signal_test.cpp
    cli/cli_permission_test.cpp)
  target_compile_definitions(cli_tests PRIVATE
    PLOVERDANE_CLI_PATH="$<TARGET_FILE:ploverdane-cli>"
    PLOVERDANE_FAULT_SHIM_PATH="$<TARGET_FILE:cli_fault_shim>")
  add_dependencies(cli_tests ploverdane-cli cli_fault_shim)
endif()
