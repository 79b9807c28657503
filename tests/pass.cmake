ploverdane_host_test(reallocation_pass_tests
  engine/reallocation_pass_test.cpp
  engine/pass_failures_test.cpp
  engine/real_sets_test.cpp
  engine/navigation_files_test.cpp)
# A reader that is not ours checks the repaired real sets (a Linux program,
# which the Windows build neither makes nor could start).
if(NOT WIN32)
  target_compile_definitions(reallocation_pass_tests PRIVATE PLOVERDANE_DVDREAD_LAYOUT="$<TARGET_FILE:dvdread_layout>")
  add_dependencies(reallocation_pass_tests dvdread_layout)
endif()
