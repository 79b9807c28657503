# The example host as a Windows host builds it: linked to PLOVERDANE.lib,
# started under wine with the DLL beside it. On Linux package.example_host
# builds it against the installed library (package.cmake).
if(WIN32)
  add_executable(example_host ${PROJECT_SOURCE_DIR}/examples/host/main.cpp)
  target_link_libraries(example_host PRIVATE ploverdane)
  target_link_options(example_host PRIVATE -static)
  ploverdane_warnings(example_host)
  add_custom_command(TARGET example_host POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:ploverdane> $<TARGET_FILE_DIR:example_host>
    VERBATIM)
  add_test(NAME windows.example_host
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/check-example-host.sh
            ${PROJECT_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:example_host> ${PROJECT_SOURCE_DIR}/samples)
  set_tests_properties(windows.example_host PROPERTIES LABELS wine TIMEOUT 300)
  # The C host as C89, on the same import library.
  add_executable(example_version ${PROJECT_SOURCE_DIR}/examples/host/version.c)
  set_target_properties(example_version PROPERTIES C_STANDARD 90 C_EXTENSIONS OFF)
  target_compile_options(example_version PRIVATE -Wall -Wextra -pedantic -Werror)
  target_link_libraries(example_version PRIVATE ploverdane)
  target_link_options(example_version PRIVATE -static)
  add_custom_command(TARGET example_version POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:ploverdane> $<TARGET_FILE_DIR:example_version>
    VERBATIM)
  add_test(NAME windows.example_version COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:example_version>)
  set_tests_properties(windows.example_version PROPERTIES LABELS wine TIMEOUT 300
    PASS_REGULAR_EXPRESSION "^Ploverdane ${PROJECT_VERSION_MAJOR}\\.${PROJECT_VERSION_MINOR}\r?\nLast error: OK \\(succeeded\\)")
endif()
