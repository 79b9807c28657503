# dvdread_layout: prints what libdvdread reads from a set's address fields,
# so tests can check a patched set with a reader that is not ours. The tests
# need it: libdvdread is a required test dependency (scripts/install-deps).
find_package(PkgConfig REQUIRED)
pkg_check_modules(DVDREAD REQUIRED IMPORTED_TARGET dvdread)

add_executable(dvdread_layout ${CMAKE_CURRENT_SOURCE_DIR}/tools/dvdread_layout.c)
set_target_properties(dvdread_layout PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_link_libraries(dvdread_layout PRIVATE PkgConfig::DVDREAD)
ploverdane_warnings(dvdread_layout)
