# The library's layers depend one way (src/CMakeLists.txt): every quoted
# include between src/ folders is checked against the order, and the check
# itself is shown to refuse an upward include.
add_test(NAME structure.layers
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/structure/check-layers.sh ${PROJECT_SOURCE_DIR}/src)
add_test(NAME structure.layers_check_refuses_upward_includes
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/structure/check-layers-refuses.sh)
# The command's folders depend one way too, in the order given below, the
# commands and the main files on top of them.
add_test(NAME structure.cli_layers
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/structure/check-layers.sh ${PROJECT_SOURCE_DIR}/cli --top
          base platform folder run judge screen image commit batch)
add_test(NAME structure.cli_layers_check_refuses_upward_includes
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/structure/check-cli-layers-refuses.sh)
# One setting, PLOVERDANE_JOBS, bounds the cores every script uses.
add_test(NAME structure.script_jobs
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/structure/check-script-jobs.sh ${PROJECT_SOURCE_DIR}/scripts)
