# Shared by the cross builds. KORVATH_HOST_BUILD: the Linux build whose disktool packs the archive and
# whose disk/ gives the archive and the songs. -DKORVATH_HOST_BUILD, else the folder BUILD_DIR
# names (as scripts/build.sh uses it, relative to the source), else build/.
set(host_build build)
if(DEFINED ENV{BUILD_DIR} AND NOT "$ENV{BUILD_DIR}" STREQUAL "")
  set(host_build $ENV{BUILD_DIR})
endif()
get_filename_component(host_build ${host_build} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
set(KORVATH_HOST_BUILD ${host_build} CACHE PATH
    "The Linux build: its disktool packs the archive, its disk/ gives the archive and songs")
# korvath_cached_openmpt(PREFIX WHAT HOW): korvath_openmpt from the static libopenmpt the cross
# build's cache holds in PREFIX (built for WHAT by HOW).
function(korvath_cached_openmpt prefix what how)
  if(NOT EXISTS ${prefix}/lib/libopenmpt.a)
    message(FATAL_ERROR "No libopenmpt for ${what} in ${prefix}: run ${how}")
  endif()
  add_library(korvath_openmpt INTERFACE)
  target_include_directories(korvath_openmpt INTERFACE ${prefix}/include)
  target_link_libraries(korvath_openmpt INTERFACE ${prefix}/lib/libopenmpt.a)
endfunction()

# KORVATH_HOST_DISK: the Linux disk whose archive and songs the cross build ships: the Linux
# build's disk/, or the disk folder scripts/disk.sh built for a description of its own.
set(KORVATH_HOST_DISK ${KORVATH_HOST_BUILD}/disk CACHE PATH
    "The Linux disk folder the cross build takes the archive and the songs from")

# The disktool that reads the disk's description for the build: the Linux build's.
set(KORVATH_DISKTOOL ${KORVATH_HOST_BUILD}/tools/disktool/disktool)
