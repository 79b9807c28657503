# Power cuts during a fix: a record of every file-system call of the real
# program (strace), every state two models of the file system allow built
# from it, and each state checked (tests/crash/). Label "crash":
# ctest -L crash runs them on their own.
if(TARGET ploverdane-cli AND NOT WIN32)
  add_executable(crash_tests
    crash/fs_model.cpp
    crash/strace_record.cpp
    crash/crash_states.cpp
    crash/state_checker.cpp
    crash/crash_tooling_test.cpp
    crash/crash_power_cut_test.cpp
    cli/cli_runner.cpp
    cli/mount.cpp)
  # The tests digest with OpenSSL, not with the command's Nettle, so the two
  # agree only when both are right.
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  target_link_libraries(crash_tests PRIVATE ploverdane_test_support GTest::gtest_main OpenSSL::Crypto)
  if(PLOVERDANE_SANITIZE)
    # Under the sanitizers the samples' odd states are what counts; the
    # builder set only adds size, and time.
    target_compile_definitions(crash_tests PRIVATE PLOVERDANE_CRASH_SAMPLES_ONLY)
  endif()
  target_compile_definitions(crash_tests PRIVATE
    PLOVERDANE_CLI_PATH="$<TARGET_FILE:ploverdane-cli>"
    PLOVERDANE_FAULT_SHIM_PATH="$<TARGET_FILE:cli_fault_shim>"
    PLOVERDANE_LIBRARY_PATH="$<TARGET_SONAME_FILE:ploverdane>"
    PLOVERDANE_INSTALL_LIBDIR="${CMAKE_INSTALL_LIBDIR}")
  add_dependencies(crash_tests ploverdane-cli cli_fault_shim)
  ploverdane_warnings(crash_tests)
  gtest_discover_tests(crash_tests TEST_PREFIX "crash_tests." DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS crash TIMEOUT 600)
endif()
