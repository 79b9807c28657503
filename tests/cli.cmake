# End-to-end tests of the command-line host: the built program run on copies
# of the shipped sample sets and on sets made by the set builder. Failures,
# crashes and signals inside a run come from an interposer put under the
# program with LD_PRELOAD (cli/fault_shim.cpp), never from the program.
if(TARGET ploverdane-cli AND NOT WIN32)
  find_package(nlohmann_json 3 REQUIRED)
  add_library(cli_fault_shim MODULE cli/fault_shim.cpp)
  # Left out of the sanitizer build: it only forwards calls, and an
  # instrumented library preloaded before the sanitizer's runtime would not load.
  set_property(TARGET cli_fault_shim PROPERTY COMPILE_OPTIONS "")
  set_property(TARGET cli_fault_shim PROPERTY LINK_OPTIONS "")
  target_link_libraries(cli_fault_shim PRIVATE ${CMAKE_DL_LIBS})
  ploverdane_warnings(cli_fault_shim)
  # Its flock() must carry the C library's name, which hides struct flock.
  target_compile_options(cli_fault_shim PRIVATE -Wno-shadow)

  ploverdane_host_test(cli_tests
    cli/cli_runner.cpp
    cli/fix_scenario.cpp
    cli/mount.cpp
    cli/cli_json.cpp
    cli/layout_changes.cpp
    cli/cli_check_test.cpp
    cli/cli_fix_test.cpp
    cli/cli_backup_test.cpp
    cli/cli_commit_test.cpp
    cli/cli_crash_test.cpp
    cli/cli_lock_test.cpp
    cli/cli_signal_test.cpp
    cli/cli_permission_test.cpp
    cli/cli_log_test.cpp
    cli/cli_private_report_test.cpp
    cli/cli_incomplete_set_test.cpp
    cli/cli_report_test.cpp
    cli/cli_recovery_test.cpp
    cli/cli_race_test.cpp
    cli/cli_temporary_files_test.cpp
    cli/cli_image_agreement_test.cpp)
  target_link_libraries(cli_tests PRIVATE nlohmann_json::nlohmann_json)
  target_compile_definitions(cli_tests PRIVATE
    PLOVERDANE_CLI_PATH="$<TARGET_FILE:ploverdane-cli>"
    PLOVERDANE_FAULT_SHIM_PATH="$<TARGET_FILE:cli_fault_shim>"
    PLOVERDANE_LIBRARY_PATH="$<TARGET_SONAME_FILE:ploverdane>"
    PLOVERDANE_INSTALL_LIBDIR="${CMAKE_INSTALL_LIBDIR}")
  add_dependencies(cli_tests ploverdane-cli cli_fault_shim)

  # Several discs in one run, named or found below a folder.
  ploverdane_host_test(cli_batch_tests
    cli/cli_runner.cpp
    cli/cli_batch_test.cpp)
  target_link_libraries(cli_batch_tests PRIVATE nlohmann_json::nlohmann_json)
  target_compile_definitions(cli_batch_tests PRIVATE
    PLOVERDANE_CLI_PATH="$<TARGET_FILE:ploverdane-cli>"
    PLOVERDANE_FAULT_SHIM_PATH="$<TARGET_FILE:cli_fault_shim>"
    PLOVERDANE_LIBRARY_PATH="$<TARGET_SONAME_FILE:ploverdane>"
    PLOVERDANE_INSTALL_LIBDIR="${CMAKE_INSTALL_LIBDIR}")
  add_dependencies(cli_batch_tests ploverdane-cli cli_fault_shim)

  # check of disc images that genisoimage makes in the tests, read back with
  # libdvdread and lsdvd as players' software reads them.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TEST_DVDREAD REQUIRED IMPORTED_TARGET dvdread)
  ploverdane_host_test(cli_image_tests
    cli/cli_runner.cpp
    cli/cli_json.cpp
    cli/layout_changes.cpp
    cli/cli_image_test.cpp)
  target_link_libraries(cli_image_tests PRIVATE nlohmann_json::nlohmann_json PkgConfig::TEST_DVDREAD)
  target_compile_definitions(cli_image_tests PRIVATE
    PLOVERDANE_CLI_PATH="$<TARGET_FILE:ploverdane-cli>"
    PLOVERDANE_FAULT_SHIM_PATH="$<TARGET_FILE:cli_fault_shim>"
    PLOVERDANE_LIBRARY_PATH="$<TARGET_SONAME_FILE:ploverdane>"
    PLOVERDANE_INSTALL_LIBDIR="${CMAKE_INSTALL_LIBDIR}")
  add_dependencies(cli_image_tests ploverdane-cli cli_fault_shim)

  # The reader of an image's UDF file system in its own process, with
  # readers that misbehave on purpose, and libdvdread on crafted images.
  set(PLOVERDANE_CLI_DIR ${PROJECT_SOURCE_DIR}/cli)
  ploverdane_host_test(cli_udf_reader_tests
    cli/cli_runner.cpp
    cli/cli_udf_reader_test.cpp
    ${PLOVERDANE_CLI_DIR}/image/udf_files.cpp
    ${PLOVERDANE_CLI_DIR}/image/udf_answer.cpp
    ${PLOVERDANE_CLI_DIR}/image/image_files.cpp
    ${PLOVERDANE_CLI_DIR}/judge/set_model.cpp
    ${PLOVERDANE_CLI_DIR}/platform/reader_child.cpp
    ${PLOVERDANE_CLI_DIR}/platform/posix_reader_child.cpp
    ${PLOVERDANE_CLI_DIR}/platform/posix_child.cpp
    ${PLOVERDANE_CLI_DIR}/platform/posix_descriptor.cpp
    ${PLOVERDANE_CLI_DIR}/platform/posix_terminal.cpp
    ${PLOVERDANE_CLI_DIR}/base/host_error.cpp)
  target_include_directories(cli_udf_reader_tests PRIVATE ${PLOVERDANE_CLI_DIR})
  target_link_libraries(cli_udf_reader_tests PRIVATE PkgConfig::TEST_DVDREAD)
  target_compile_definitions(cli_udf_reader_tests PRIVATE
    PLOVERDANE_CLI_PATH="$<TARGET_FILE:ploverdane-cli>"
    PLOVERDANE_FAULT_SHIM_PATH="$<TARGET_FILE:cli_fault_shim>"
    PLOVERDANE_LIBRARY_PATH="$<TARGET_SONAME_FILE:ploverdane>"
    PLOVERDANE_INSTALL_LIBDIR="${CMAKE_INSTALL_LIBDIR}")
  add_dependencies(cli_udf_reader_tests ploverdane-cli cli_fault_shim)

  # The host's reading of the library's report and of its copies, on its own:
  # cut and altered reports that no real run gives.
  set(PLOVERDANE_CLI_DIR ${PROJECT_SOURCE_DIR}/cli)
  ploverdane_host_test(cli_report_reading_tests
    cli/cli_report_reading_test.cpp
    ${PLOVERDANE_CLI_DIR}/run/run_report.cpp
    ${PLOVERDANE_CLI_DIR}/run/copy_agreement.cpp
    ${PLOVERDANE_CLI_DIR}/run/change_words.cpp
    ${PLOVERDANE_CLI_DIR}/base/command_refusal.cpp
    ${PLOVERDANE_CLI_DIR}/base/host_error.cpp
    ${PLOVERDANE_CLI_DIR}/platform/posix_read_only_file.cpp
    ${PLOVERDANE_CLI_DIR}/platform/posix_held_folder.cpp
    ${PLOVERDANE_CLI_DIR}/platform/posix_descriptor.cpp)
  target_include_directories(cli_report_reading_tests PRIVATE ${PLOVERDANE_CLI_DIR})

  # The memory the library's copies take, readied beforehand or not.
  ploverdane_host_test(cli_memory_storage_tests
    cli/cli_memory_storage_test.cpp
    ${PLOVERDANE_CLI_DIR}/run/memory_storage.cpp
    ${PLOVERDANE_CLI_DIR}/base/host_error.cpp)
  target_include_directories(cli_memory_storage_tests PRIVATE ${PLOVERDANE_CLI_DIR})

  # A program started beside the command, and the judge's word from there.
  ploverdane_host_test(cli_started_program_tests
    cli/cli_started_program_test.cpp
    ${PLOVERDANE_CLI_DIR}/platform/posix_started_program.cpp
    ${PLOVERDANE_CLI_DIR}/platform/posix_child.cpp
    ${PLOVERDANE_CLI_DIR}/platform/posix_held_folder.cpp
    ${PLOVERDANE_CLI_DIR}/platform/posix_descriptor.cpp
    ${PLOVERDANE_CLI_DIR}/judge/judgement_text.cpp
    ${PLOVERDANE_CLI_DIR}/base/host_error.cpp)
  target_include_directories(cli_started_program_tests PRIVATE ${PLOVERDANE_CLI_DIR})
  target_link_libraries(cli_started_program_tests PRIVATE nlohmann_json::nlohmann_json)

  # The commit record's text on its own: records no real run writes.
  pkg_check_modules(TEST_NETTLE REQUIRED IMPORTED_TARGET nettle)
  ploverdane_host_test(cli_commit_record_tests
    cli/cli_commit_record_test.cpp
    ${PLOVERDANE_CLI_DIR}/commit/commit_record.cpp
    ${PLOVERDANE_CLI_DIR}/base/host_error.cpp
    ${PLOVERDANE_CLI_DIR}/platform/posix_descriptor.cpp
    ${PLOVERDANE_CLI_DIR}/platform/posix_own_file.cpp
    ${PLOVERDANE_CLI_DIR}/platform/posix_sha256.cpp)
  target_include_directories(cli_commit_record_tests PRIVATE ${PLOVERDANE_CLI_DIR})
  target_link_libraries(cli_commit_record_tests PRIVATE PkgConfig::TEST_NETTLE)

  # A step's outcome cannot go unread: the source that reads it compiles,
  # and the same source dropping the outcome, or its ok(), does not.
  set(PLOVERDANE_OUTCOME_COMPILE ${CMAKE_CXX_COMPILER} -std=c++17 -Wall -Wextra -Werror -fsyntax-only
      -I${PLOVERDANE_CLI_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/cli/outcome_unread.cpp)
  add_test(NAME cli.outcome_read COMMAND ${PLOVERDANE_OUTCOME_COMPILE})
  foreach(dropped OUTCOME OK)
    string(TOLOWER ${dropped} name)
    add_test(NAME cli.${name}_unread_fails COMMAND ${PLOVERDANE_OUTCOME_COMPILE} -DPLOVERDANE_DROP_${dropped})
    set_tests_properties(cli.${name}_unread_fails PROPERTIES PASS_REGULAR_EXPRESSION "nodiscard")
  endforeach()
endif()

# ploverdane.exe under wine, on copies of the samples (a Windows build).
if(TARGET ploverdane-cli AND WIN32)
  add_executable(cli_exe_tests windows/cli_exe_test.cpp ${PROJECT_SOURCE_DIR}/cli/platform/windows_text.cpp)
  target_include_directories(cli_exe_tests PRIVATE ${PROJECT_SOURCE_DIR}/cli)
  target_link_libraries(cli_exe_tests PRIVATE GTest::gtest_main bcrypt)
  set(PLOVERDANE_EXE_IMAGES_DIR ${CMAKE_CURRENT_BINARY_DIR}/cli-exe-images)
  target_compile_definitions(cli_exe_tests PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX
    PLOVERDANE_CLI_EXE="$<TARGET_FILE:ploverdane-cli>"
    PLOVERDANE_SAMPLES_DIR="${PROJECT_SOURCE_DIR}/samples"
    PLOVERDANE_IMAGES_DIR="${PLOVERDANE_EXE_IMAGES_DIR}")
  add_dependencies(cli_exe_tests ploverdane-cli)
  ploverdane_warnings(cli_exe_tests)
  # With a drive letter of its own, for the drive-root cases.
  target_link_options(cli_exe_tests PRIVATE -static)
  add_test(NAME cli_exe_tests
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/with-wine-drive.sh ${PLOVERDANE_WINE_RUN_SCRIPT} $<TARGET_FILE:cli_exe_tests>)
  set_tests_properties(cli_exe_tests PROPERTIES TIMEOUT ${PLOVERDANE_WINE_TEST_TIMEOUT} LABELS wine)
  # Alone on a console of its own it waits for a key, and only then: wine
  # gives a console to a program on a terminal only, so on a pseudo-terminal.
  add_test(NAME windows.console_wait
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/console-wait.sh ${PLOVERDANE_WINE_RUN_SCRIPT}
            $<TARGET_FILE:ploverdane-cli> ${PROJECT_SOURCE_DIR}/samples/stale)
  set_tests_properties(windows.console_wait PROPERTIES TIMEOUT ${PLOVERDANE_WINE_TEST_TIMEOUT} LABELS wine)
  # The console's code pages as they were, after a whole run and after Ctrl+C.
  add_executable(code_page_probe windows/code_page_probe.cpp ${PROJECT_SOURCE_DIR}/cli/platform/windows_text.cpp)
  target_include_directories(code_page_probe PRIVATE ${PROJECT_SOURCE_DIR}/cli)
  target_link_options(code_page_probe PRIVATE -static -municode)
  ploverdane_warnings(code_page_probe)
  add_test(NAME windows.console_code_pages
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/console-code-pages.sh ${PLOVERDANE_WINE_RUN_SCRIPT}
            $<TARGET_FILE:code_page_probe> $<TARGET_FILE:ploverdane-cli> ${PROJECT_SOURCE_DIR}/samples/stale)
  set_tests_properties(windows.console_code_pages PROPERTIES TIMEOUT ${PLOVERDANE_WINE_TEST_TIMEOUT} LABELS wine)
  # --json --log CON: refused where CON is standard output, the same way.
  add_test(NAME windows.console_log
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/console-log.sh ${PLOVERDANE_WINE_RUN_SCRIPT}
            $<TARGET_FILE:ploverdane-cli> ${PROJECT_SOURCE_DIR}/samples/stale)
  set_tests_properties(windows.console_log PROPERTIES TIMEOUT ${PLOVERDANE_WINE_TEST_TIMEOUT} LABELS wine)
  # The disc images it checks, made on the build machine with genisoimage.
  add_test(NAME cli_exe_images
    COMMAND sh -c "mkdir -p \"$1\" && genisoimage -quiet -dvd-video -o \"$1/consistent.iso\" \"$2/consistent\" && genisoimage -quiet -udf -o \"$1/stale-name-order.iso\" \"$2/stale\""
            sh ${PLOVERDANE_EXE_IMAGES_DIR} ${PROJECT_SOURCE_DIR}/samples)
  set_tests_properties(cli_exe_images PROPERTIES FIXTURES_SETUP cli_exe_images)
  set_tests_properties(cli_exe_tests PROPERTIES FIXTURES_REQUIRED cli_exe_images)
endif()

# The installed command and its manual page. The sanitized build is left
# out, as for the package test.
if(TARGET ploverdane-cli AND NOT WIN32 AND NOT PLOVERDANE_SANITIZE)
  add_test(NAME cli.installed COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/cli/check-install.sh ${PROJECT_BINARY_DIR}
    ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
endif()
