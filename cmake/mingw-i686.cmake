# Cross build for Windows (i686) with Debian's mingw-w64 (POSIX threading variant), for
# -DKORVATH_PLATFORM=win32. libopenmpt comes from cmake/build-libopenmpt-mingw.sh's cache.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KORVATH_MINGW_ARCH i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
# The JPEG decoder uses SSE2 intrinsics; plain double arithmetic goes through SSE2 as well, not
# the x87 at extended precision, so results match the 64-bit builds bit for bit.
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
