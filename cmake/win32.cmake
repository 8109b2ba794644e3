# The win32 platform: the Win32 libraries and libopenmpt for mingw-w64 from the cache that
# cmake/build-libopenmpt-mingw.sh fills. The engine is player/korvath.exe.
if(NOT KORVATH_MINGW_ARCH)
  message(FATAL_ERROR "KORVATH_PLATFORM=win32 needs a mingw-w64 toolchain file: "
                      "-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake (or mingw-i686.cmake)")
endif()

# The scripts' KORVATH_MINGW_CACHE (a scratch cache) when it is set.
set(mingw_cache /var/cache/korvath-mingw)
if(DEFINED ENV{KORVATH_MINGW_CACHE})
  set(mingw_cache $ENV{KORVATH_MINGW_CACHE})
endif()
set(KORVATH_MINGW_CACHE ${mingw_cache} CACHE PATH
    "Where cmake/build-libopenmpt-mingw.sh keeps libopenmpt for each architecture")
include(${CMAKE_CURRENT_LIST_DIR}/cross-openmpt.cmake)
korvath_cached_openmpt(${KORVATH_MINGW_CACHE}/${KORVATH_MINGW_ARCH} ${KORVATH_MINGW_ARCH}
                       "cmake/build-libopenmpt-mingw.sh (scripts/setup.sh does)")
add_library(korvath_platform_libs INTERFACE)
target_link_libraries(korvath_platform_libs INTERFACE ddraw gdi32 user32 winmm)

# The program's target: korvath.exe, a GUI program entered at WinMain.
set(KORVATH_PROGRAM korvath_exe)
set(KORVATH_PROGRAM_KIND WIN32)


# Every program is a static GUI executable that needs no mingw DLLs beside it.
add_link_options(-static -static-libgcc -static-libstdc++)
# No link time in the PE header: the same sources give the same bytes (scripts/release.sh).
add_link_options(LINKER:--no-insert-timestamp)
