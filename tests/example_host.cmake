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
endif()
