# Robustness: every host answer and every C runtime file operation failed in
# turn, objects the host does not hand out, sets no authoring tool writes,
# and the fuzz target.
ploverdane_host_test(robustness_host_tests
  robustness/host_fault_sweep_test.cpp
  robustness/malformed_sets_test.cpp
  robustness/missing_host_objects_test.cpp)
# White-box: the C runtime's table of file operations is replaced.
ploverdane_unit_test(robustness_crt_tests robustness/crt_fault_sweep_test.cpp)

# The fuzz target's logic, replayed on its seeds and kept inputs by CTest.
set(PLOVERDANE_FUZZ_LOGIC fuzz/fuzz_input.cpp fuzz/fuzz_entry.cpp)
ploverdane_host_test(fuzz_replay_tests fuzz/fuzz_replay_test.cpp fuzz/fuzz_seeds.cpp ${PLOVERDANE_FUZZ_LOGIC})
target_compile_definitions(fuzz_replay_tests PRIVATE
  PLOVERDANE_FUZZ_REGRESSIONS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fuzz/regressions")

# The libFuzzer target itself (scripts/run-fuzz): clang only. The library's
# sources are built once more, with coverage for the fuzzer.
option(PLOVERDANE_FUZZ "Build the libFuzzer target fuzz_run (clang)" OFF)
if(PLOVERDANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "PLOVERDANE_FUZZ needs clang (-fsanitize=fuzzer)")
  endif()
  set(PLOVERDANE_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  file(GLOB PLOVERDANE_FUZZ_LIBRARY_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*/*.cpp)
  add_library(ploverdane_fuzzable STATIC ${PLOVERDANE_FUZZ_LIBRARY_SOURCES})
  target_include_directories(ploverdane_fuzzable
    PUBLIC ${PROJECT_SOURCE_DIR}/include PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(ploverdane_fuzzable PRIVATE PLOVERDANE_BUILDING_LIBRARY)
  target_compile_options(ploverdane_fuzzable PRIVATE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  ploverdane_warnings(ploverdane_fuzzable)

  add_executable(fuzz_run fuzz/fuzz_run.cpp fuzz/fuzz_target.cpp ${PLOVERDANE_FUZZ_LOGIC})
  target_compile_options(fuzz_run PRIVATE ${PLOVERDANE_FUZZ_FLAGS})
  target_link_options(fuzz_run PRIVATE ${PLOVERDANE_FUZZ_FLAGS})
  target_link_libraries(fuzz_run PRIVATE ploverdane_fuzzable ploverdane_test_support)
  ploverdane_warnings(fuzz_run)

  # The second target: the command's image code (the ISO 9660 reads, the
  # navigation packs, the judge's walk and verdict) over disc images, with libdvdread
  # linked as it is, uninstrumented: a crash inside it still counts.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(FUZZ_DVDREAD REQUIRED IMPORTED_TARGET dvdread)
  set(PLOVERDANE_CLI_DIR ${PROJECT_SOURCE_DIR}/cli)
  file(GLOB PLOVERDANE_FUZZ_IMAGE_SOURCES CONFIGURE_DEPENDS ${PLOVERDANE_CLI_DIR}/image/*.cpp
    ${PLOVERDANE_CLI_DIR}/judge/set_model.cpp ${PLOVERDANE_CLI_DIR}/judge/finding.cpp
    ${PLOVERDANE_CLI_DIR}/judge/navigation_pack.cpp ${PLOVERDANE_CLI_DIR}/judge/player_walk.cpp
    ${PLOVERDANE_CLI_DIR}/judge/verdict.cpp ${PLOVERDANE_CLI_DIR}/judge/bup_agreement.cpp)
  list(REMOVE_ITEM PLOVERDANE_FUZZ_IMAGE_SOURCES
    ${PLOVERDANE_CLI_DIR}/image/image_host.cpp ${PLOVERDANE_CLI_DIR}/image/image_report.cpp
    ${PLOVERDANE_CLI_DIR}/image/image_library_run.cpp)
  add_executable(image_fuzz_run fuzz/image_fuzz_run.cpp fuzz/fuzz_target.cpp fuzz/image_fuzz_entry.cpp ${PLOVERDANE_FUZZ_IMAGE_SOURCES}
    ${PLOVERDANE_CLI_DIR}/platform/posix_read_only_file.cpp
    ${PLOVERDANE_CLI_DIR}/platform/reader_child.cpp
    ${PLOVERDANE_CLI_DIR}/platform/posix_held_folder.cpp
    ${PLOVERDANE_CLI_DIR}/platform/posix_reader_child.cpp
    ${PLOVERDANE_CLI_DIR}/platform/posix_child.cpp
    ${PLOVERDANE_CLI_DIR}/platform/posix_descriptor.cpp
    ${PLOVERDANE_CLI_DIR}/platform/posix_terminal.cpp
    ${PLOVERDANE_CLI_DIR}/base/host_error.cpp
    ${PLOVERDANE_CLI_DIR}/base/screen_numbers.cpp)
  target_include_directories(image_fuzz_run PRIVATE ${PLOVERDANE_CLI_DIR})
  target_compile_options(image_fuzz_run PRIVATE ${PLOVERDANE_FUZZ_FLAGS})
  target_link_options(image_fuzz_run PRIVATE ${PLOVERDANE_FUZZ_FLAGS})
  target_link_libraries(image_fuzz_run PRIVATE ploverdane_test_support PkgConfig::FUZZ_DVDREAD)
  ploverdane_warnings(image_fuzz_run)

  add_executable(make_fuzz_seeds fuzz/make_fuzz_seeds.cpp fuzz/fuzz_seeds.cpp fuzz/fuzz_input.cpp)
  target_link_libraries(make_fuzz_seeds PRIVATE ploverdane_test_support)
  ploverdane_warnings(make_fuzz_seeds)
endif()
