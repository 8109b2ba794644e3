# The sdl platform: SDL2 for the window, input, threads' wake-ups and the audio device, and the
# system's libopenmpt. libdbus-1 (MPRIS, system/mpris_sdl.cpp) is loaded at run time, as SDL
# loads it (system/dbus_sdl.cpp): nothing to link, and the program starts without it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)
add_library(korvath_platform_libs INTERFACE)
target_link_libraries(korvath_platform_libs INTERFACE PkgConfig::SDL2 ${CMAKE_DL_LIBS})
add_library(korvath_openmpt INTERFACE)
target_link_libraries(korvath_openmpt INTERFACE PkgConfig::OPENMPT)

# The program's target: a plain executable.
set(KORVATH_PROGRAM korvath)
set(KORVATH_PROGRAM_KIND "")

# The released program carries libopenmpt and the libraries it needs in lib/ beside itself
# (scripts/release.sh); the loader looks there before the system's folders. DT_RPATH rather than
# RUNPATH: it also serves those libraries' own dependencies (libopenmpt's libmpg123).
set(CMAKE_BUILD_RPATH "\$ORIGIN/lib")
add_link_options(LINKER:--disable-new-dtags)
