# The web platform (emscripten, through emcmake): libopenmpt for wasm32 from the cache that
# cmake/build-libopenmpt-web.sh fills, and the Linux build whose disktool and disk the web disk
# is assembled from.
if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "KORVATH_PLATFORM=web needs emscripten's toolchain: configure through "
                      "emcmake cmake (scripts/web.sh does)")
endif()
set(KORVATH_WEB_CACHE /var/cache/korvath-web CACHE PATH
    "Where cmake/build-libopenmpt-web.sh keeps libopenmpt for wasm32")
set(openmpt_prefix ${KORVATH_WEB_CACHE}/wasm32)
if(NOT EXISTS ${openmpt_prefix}/lib/libopenmpt.a)
  message(FATAL_ERROR "No libopenmpt for wasm32 in ${openmpt_prefix}: "
                      "run cmake/build-libopenmpt-web.sh (scripts/web.sh does)")
endif()
add_library(korvath_openmpt INTERFACE)
target_include_directories(korvath_openmpt INTERFACE ${openmpt_prefix}/include)
target_link_libraries(korvath_openmpt INTERFACE ${openmpt_prefix}/lib/libopenmpt.a)

set(KORVATH_HOST_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH
    "The Linux build: its disktool packs the archive, its disk/ gives the archive and songs")
set(KORVATH_FONT_DIR /usr/share/fonts/truetype/dejavu CACHE PATH "DejaVu fonts (host)")
# Read by the page's assembly (player/) before content/ declares it.
set(KORVATH_DISK ${CMAKE_SOURCE_DIR}/content/disk.txt CACHE FILEPATH "The disk's description")
