# PLOVERDANE.DLL: the Windows form of target ploverdane (included from
# src/CMakeLists.txt). Hosts look the DLL up by this exact name and its
# exports by their plain names, and must not need any DLL of the compiler.
enable_language(RC)

configure_file(${CMAKE_CURRENT_SOURCE_DIR}/ploverdane.rc.in
  ${CMAKE_CURRENT_BINARY_DIR}/ploverdane.rc @ONLY)

# The .def file, not __declspec(dllexport) alone, fixes the export table:
# exactly these names, undecorated, nothing that leaks in from the runtime.
target_sources(ploverdane PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/ploverdane.def
  ${CMAKE_CURRENT_BINARY_DIR}/ploverdane.rc)

set_target_properties(ploverdane PROPERTIES
  PREFIX ""
  OUTPUT_NAME PLOVERDANE
  SUFFIX ".DLL"
  # PLOVERDANE.lib: mingw's ld finds it for -lPLOVERDANE, MSVC's link takes it too.
  IMPORT_PREFIX ""
  IMPORT_SUFFIX ".lib")

# Keep <windows.h> from defining min/max and pulling in what we never call.
target_compile_definitions(ploverdane_objects PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
if(TARGET ploverdane_testable)
  target_compile_definitions(ploverdane_testable PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
endif()

# The compiler's runtime goes inside the DLL, so that it imports Windows' own
# DLLs only. -static covers libgcc and libstdc++ and, with the posix threads
# variant of mingw-w64, winpthread, which -static-libstdc++ alone would still
# import as libwinpthread-1.dll. Windows' import libraries are archives, so
# the system DLLs stay imported as before.
target_link_options(ploverdane PRIVATE -static)

# The DLL's own checks: its file and a host that loads it by name. Testing
# is enabled here as well so that CTest reaches them from the top directory
# when the test suite is on, and from tests/windows when it is off.
enable_testing()
add_subdirectory(${PROJECT_SOURCE_DIR}/tests/windows ${PROJECT_BINARY_DIR}/tests/windows)
