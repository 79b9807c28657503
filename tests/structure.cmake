# The library's layers depend one way (src/CMakeLists.txt): every quoted
# include between src/ folders is checked against the order, and the check
# itself is shown to refuse an upward include.
set(PLOVERDANE_LIBRARY_LAYERS common files engine report interface)
add_test(NAME structure.layers
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/structure/check-layers.sh ${PROJECT_SOURCE_DIR}/src ${PLOVERDANE_LIBRARY_LAYERS})
add_test(NAME structure.layers_check_refuses_upward_includes
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/structure/check-layers-refuses.sh)
# The command's folders depend one way too, in the order given below, the
# commands and the main files on top of them.
set(PLOVERDANE_CLI_LAYERS base platform commit folder run judge screen image batch)
add_test(NAME structure.cli_layers
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/structure/check-layers.sh ${PROJECT_SOURCE_DIR}/cli --top
          ${PLOVERDANE_CLI_LAYERS})
add_test(NAME structure.cli_layers_check_refuses_upward_includes
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/structure/check-cli-layers-refuses.sh)
# The map of the folders for newcomers lists the folders these checks know,
# in their order.
add_test(NAME structure.architecture_doc_library
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/structure/check-architecture-doc.sh ${PROJECT_SOURCE_DIR}/docs/architecture.md
          src ${PLOVERDANE_LIBRARY_LAYERS})
add_test(NAME structure.architecture_doc_command
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/structure/check-architecture-doc.sh ${PROJECT_SOURCE_DIR}/docs/architecture.md
          cli ${PLOVERDANE_CLI_LAYERS})
# One setting, PLOVERDANE_JOBS, bounds the cores every script uses.
add_test(NAME structure.script_jobs
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/structure/check-script-jobs.sh ${PROJECT_SOURCE_DIR}/scripts)
# The sources keep the house style of .clang-format.
find_program(PLOVERDANE_CLANG_FORMAT NAMES clang-format-14 clang-format)
if(PLOVERDANE_CLANG_FORMAT)
  add_test(NAME structure.format
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/structure/check-format.sh ${PROJECT_SOURCE_DIR} ${PLOVERDANE_CLANG_FORMAT})
  add_test(NAME structure.format_check_refuses_unformatted_sources
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/structure/check-format-refuses.sh ${PLOVERDANE_CLANG_FORMAT})
else()
  message(WARNING "clang-format not found: the style check is left out (scripts/install-deps installs it)")
endif()
