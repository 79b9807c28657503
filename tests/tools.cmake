# dvdread_layout: prints what libdvdread reads from a set's address fields,
# so tests can check a patched set with a reader that is not ours.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(DVDREAD IMPORTED_TARGET dvdread)
endif()

if(NOT DVDREAD_FOUND)
  message(STATUS "libdvdread not found (pkg-config dvdread): dvdread_layout is not built")
  return()
endif()

add_executable(dvdread_layout ${CMAKE_CURRENT_SOURCE_DIR}/tools/dvdread_layout.c)
set_target_properties(dvdread_layout PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_link_libraries(dvdread_layout PRIVATE PkgConfig::DVDREAD)
ploverdane_warnings(dvdread_layout)
