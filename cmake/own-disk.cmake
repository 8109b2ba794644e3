# A disk of its own (included by the top CMakeLists.txt when KORVATH_ENGINE_BUILD is set): the
# program for the description KORVATH_DISK, linked with the engine a Linux build of this clone
# made (its libraries, exported there as engine:: targets), and its disk folder disk/, assembled
# by the same steps as the clone's own disk with that build's disktool. Only the song table and
# the program's entry are compiled here, so a disk of its own builds in seconds once the engine
# is built. scripts/disk.sh configures and builds it; the engine build must be built first.
if(NOT KORVATH_PLATFORM STREQUAL "sdl")
  message(FATAL_ERROR "A disk of its own is built for Linux (KORVATH_PLATFORM sdl); the Windows "
                      "and web builds take the description as KORVATH_DISK")
endif()
get_filename_component(KORVATH_ENGINE_BUILD ${KORVATH_ENGINE_BUILD} ABSOLUTE)
foreach(file korvath-engine.cmake korvath-engine-tools.cmake)
  if(NOT EXISTS ${KORVATH_ENGINE_BUILD}/${file})
    message(FATAL_ERROR "${KORVATH_ENGINE_BUILD} is not a configured Linux build of korvath (no "
                        "${file}): configure and build it first (bash scripts/disk.sh does)")
  endif()
endforeach()
include(${KORVATH_ENGINE_BUILD}/korvath-engine-tools.cmake)
if(NOT "${KORVATH_ENGINE_SANITIZE}" STREQUAL "${KORVATH_SANITIZE}")
  message(FATAL_ERROR "The engine build uses KORVATH_SANITIZE='${KORVATH_ENGINE_SANITIZE}', "
                      "this one '${KORVATH_SANITIZE}': they must be the same")
endif()
include(${KORVATH_ENGINE_BUILD}/korvath-engine.cmake)
set(KORVATH_DISKTOOL ${KORVATH_ENGINE_DISKTOOL})
add_subdirectory(content)
