# KORVATH_HOST_BUILD for the cross builds: the Linux build whose disktool packs the archive and
# whose disk/ gives the archive and the songs. -DKORVATH_HOST_BUILD, else the folder BUILD_DIR
# names (as scripts/build.sh uses it, relative to the source), else build/.
set(host_build build)
if(DEFINED ENV{BUILD_DIR} AND NOT "$ENV{BUILD_DIR}" STREQUAL "")
  set(host_build $ENV{BUILD_DIR})
endif()
get_filename_component(host_build ${host_build} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
set(KORVATH_HOST_BUILD ${host_build} CACHE PATH
    "The Linux build: its disktool packs the archive, its disk/ gives the archive and songs")
# The disktool that reads the disk's description for the build: the Linux build's.
set(KORVATH_DISKTOOL ${KORVATH_HOST_BUILD}/tools/disktool/disktool)
