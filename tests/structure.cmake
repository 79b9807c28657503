# The library's layers depend one way (src/CMakeLists.txt): every quoted
# include between src/ folders is checked against the order, and the check
# itself is shown to refuse an upward include.
add_test(NAME structure.layers
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/structure/check-layers.sh ${PROJECT_SOURCE_DIR}/src)
add_test(NAME structure.layers_check_refuses_upward_includes
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/structure/check-layers-refuses.sh)
