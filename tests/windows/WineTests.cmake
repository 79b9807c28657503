# The test suite in a Windows build (included from tests/CMakeLists.txt):
# GoogleTest built from source with the cross compiler, and every test
# program run under wine (scripts/wine-run) as one CTest test each. Listing
# the cases under wine (gtest_discover_tests) would start wine once more per
# program at every build, for nothing a single run does not show.

# Debian's googletest package ships the sources; the libraries of
# libgtest-dev are Linux ones.
set(PLOVERDANE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources, built for Windows")
if(NOT EXISTS ${PLOVERDANE_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${PLOVERDANE_GOOGLETEST_SOURCE}: install the googletest package")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${PLOVERDANE_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Its one use of std::mutex, which the win32 threads variant of GCC 12
# lacks, replaced for GoogleTest and everything that includes its headers.
target_compile_options(gtest PUBLIC -include ${CMAKE_CURRENT_SOURCE_DIR}/windows/gtest_notification.h)
# Its headers are third-party code, as /usr/include's are natively: no -Werror on them.
foreach(gtest_target gtest gtest_main)
  get_target_property(gtest_includes ${gtest_target} INTERFACE_INCLUDE_DIRECTORIES)
  set_target_properties(${gtest_target} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${gtest_includes}")
endforeach()

set(PLOVERDANE_WINE_RUN_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/wine-run)
# A whole program of a few hundred cases, wine's start included.
set(PLOVERDANE_WINE_TEST_TIMEOUT 600)

# The exports as the host-level tests reach them: from the DLL this build
# makes, loaded at run time (support/library_loader.cpp).
add_library(ploverdane_library_loader STATIC ${CMAKE_CURRENT_SOURCE_DIR}/support/library_loader.cpp)
target_link_libraries(ploverdane_library_loader PRIVATE ploverdane_test_support)
target_compile_definitions(ploverdane_library_loader PRIVATE
  WIN32_LEAN_AND_MEAN NOMINMAX PLOVERDANE_DLL_PATH="$<TARGET_FILE:ploverdane>")
ploverdane_warnings(ploverdane_library_loader)

# The test programs carry their whole runtime, as the DLL does, so wine
# needs no DLL of the compiler to start them.
function(ploverdane_wine_test name)
  target_link_options(${name} PRIVATE -static)
  add_test(NAME ${name} COMMAND ${PLOVERDANE_WINE_RUN_SCRIPT} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${PLOVERDANE_WINE_TEST_TIMEOUT} LABELS wine)
endfunction()

function(ploverdane_windows_host_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE ploverdane_library_loader ploverdane_test_support GTest::gtest_main)
  # Loaded, not linked: the build must still make the DLL before the test runs.
  add_dependencies(${name} ploverdane)
  ploverdane_warnings(${name})
  ploverdane_wine_test(${name})
endfunction()

function(ploverdane_windows_unit_test name)
  add_executable(${name} ${ARGN} ${PLOVERDANE_WHITEBOX_SUPPORT})
  target_link_libraries(${name} PRIVATE ploverdane_testable ploverdane_test_support GTest::gtest_main)
  ploverdane_warnings(${name})
  ploverdane_wine_test(${name})
endfunction()
