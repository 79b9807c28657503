# The shipped library as its users get it: exactly three exports, no search
# path that reaches the current folder, and an installed package the example
# host builds against from outside the tree.
if(NOT WIN32)
  add_test(NAME package.exports
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package/check-exports.sh $<TARGET_FILE:ploverdane>)
  # Every program and library of the build and of the installed tree.
  set(PLOVERDANE_RUNPATH_REQUIRED $<TARGET_FILE:ploverdane>)
  if(TARGET ploverdane-cli)
    list(APPEND PLOVERDANE_RUNPATH_REQUIRED $<TARGET_FILE:ploverdane-cli>)
  endif()
  add_test(NAME package.runpath
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package/check-runpath.sh ${PROJECT_BINARY_DIR} ${PLOVERDANE_RUNPATH_REQUIRED})
  # A sanitized library needs a sanitized host; the plain build checks this.
  if(NOT PLOVERDANE_SANITIZE)
    add_test(NAME package.example_host
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package/check-example-host.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  endif()
endif()
