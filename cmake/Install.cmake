# Installed layout: the library, the SDK header, a CMake package and a
# pkg-config file, so a host needs nothing else.
include(CMakePackageConfigHelpers)

install(TARGETS ploverdane EXPORT PloverdaneTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(PLOVERDANE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Ploverdane)
install(EXPORT PloverdaneTargets NAMESPACE Ploverdane:: DESTINATION ${PLOVERDANE_CMAKE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/PloverdaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/PloverdaneConfig.cmake
  INSTALL_DESTINATION ${PLOVERDANE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/PloverdaneConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/PloverdaneConfig.cmake
  ${PROJECT_BINARY_DIR}/PloverdaneConfigVersion.cmake
  DESTINATION ${PLOVERDANE_CMAKE_DIR})

# Relocatable by default: the prefix is found from where the file lies, so
# an install into any prefix works. A distribution's package names its
# prefix instead, the form pkg-config's sysroot (PKG_CONFIG_SYSROOT_DIR)
# applies to.
option(PLOVERDANE_RELOCATABLE_PKGCONFIG "Write the pkg-config file's prefix relative to the file" ON)
if(PLOVERDANE_RELOCATABLE_PKGCONFIG)
  file(RELATIVE_PATH PLOVERDANE_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" PLOVERDANE_PC_TO_PREFIX "${PLOVERDANE_PC_TO_PREFIX}")
  set(PLOVERDANE_PC_PREFIX "\${pcfiledir}/${PLOVERDANE_PC_TO_PREFIX}")
else()
  set(PLOVERDANE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/ploverdane.pc.in ${PROJECT_BINARY_DIR}/ploverdane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/ploverdane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The host developer's guide and the example host beside the header.
install(FILES ${PROJECT_SOURCE_DIR}/docs/host-guide.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/host DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
