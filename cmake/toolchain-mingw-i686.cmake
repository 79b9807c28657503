# Cross build for 32-bit Windows with Debian's mingw-w64 (g++-mingw-w64-i686).
#
# The win32 threads variant is the default: its libstdc++ has no winpthread
# underneath, so nothing of the compiler's can end up as a DLL import. It
# lacks std::thread and std::mutex in GCC 12; the library starts no threads.
# -DPLOVERDANE_MINGW_THREADS=posix selects the other variant (for a new build
# directory: the compiler is fixed at the first configure); WindowsDll.cmake
# links statically either way.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(PLOVERDANE_MINGW_TRIPLE i686-w64-mingw32)
set(PLOVERDANE_MINGW_THREADS win32 CACHE STRING "mingw-w64 threads variant: win32 or posix")
set_property(CACHE PLOVERDANE_MINGW_THREADS PROPERTY STRINGS win32 posix)
# try_compile projects see the choice too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PLOVERDANE_MINGW_THREADS)

set(CMAKE_C_COMPILER ${PLOVERDANE_MINGW_TRIPLE}-gcc-${PLOVERDANE_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${PLOVERDANE_MINGW_TRIPLE}-g++-${PLOVERDANE_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${PLOVERDANE_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${PLOVERDANE_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${PLOVERDANE_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${PLOVERDANE_MINGW_TRIPLE}-objdump CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${PLOVERDANE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows executables built here run under wine when CMake or CTest needs to
# run one (test discovery, try_run).
find_program(PLOVERDANE_WINE_RUN wine-run PATHS ${CMAKE_CURRENT_LIST_DIR}/../scripts NO_DEFAULT_PATH)
if(PLOVERDANE_WINE_RUN)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PLOVERDANE_WINE_RUN})
endif()
