# Assembles the web page's folder (cmake -P): index.html with the disk's title and the files to
# fetch, korvath.js and korvath.wasm (the program), korvath-sound.js and korvath-sound.wasm (its
# sound thread), korvath.dat (the Linux disk's archive packed after nothing: the archive alone)
# and the song modules the description names, from beside the Linux program; nothing else.
#   -DDISKTOOL=  the Linux build's disktool     -DHOST_DISK=  the Linux build's disk folder
#   -DJS=        the built korvath.js           -DPAGE=       the page's template
#   -DSOUND=     the built korvath-sound.wasm, korvath-sound.js beside it
#   -DDISK=      the disk's description         -DOUT=        the folder to fill
#   -DPAGE_ONLY=ON  only index.html and the engine's four files: the page test serves them with
#                   another page's archive and songs (HOST_DISK is not needed)
include(${CMAKE_CURRENT_LIST_DIR}/disk-read.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/host-archive.cmake)
korvath_require(web-disk.cmake DISKTOOL JS SOUND PAGE DISK OUT)
if(NOT PAGE_ONLY)
  korvath_require(web-disk.cmake HOST_DISK)
  korvath_require_host_disk(web-disk.cmake)
  file(WRITE ${OUT}/korvath.dat.part "")
  korvath_pack_host_archive(${OUT}/korvath.dat.part ${OUT}/korvath.dat)
endif()

get_filename_component(js_dir ${JS} DIRECTORY)
get_filename_component(js_name ${JS} NAME_WE)
file(COPY_FILE ${JS} ${OUT}/korvath.js ONLY_IF_DIFFERENT)
file(COPY_FILE ${js_dir}/${js_name}.wasm ${OUT}/korvath.wasm ONLY_IF_DIFFERENT)
get_filename_component(sound_dir ${SOUND} DIRECTORY)
file(COPY_FILE ${SOUND} ${OUT}/korvath-sound.wasm ONLY_IF_DIFFERENT)
file(COPY_FILE ${sound_dir}/korvath-sound.js ${OUT}/korvath-sound.js ONLY_IF_DIFFERENT)

# The song modules, and the title as HTML text.
korvath_read_disk(disk)
if(PAGE_ONLY)
  korvath_disk_rows("${disk}" songs module songs)
else()
  korvath_copy_host_songs("${disk}" songs)
endif()
set(fetch "\"korvath.dat\"")
foreach(name IN LISTS songs)
  string(APPEND fetch ", \"${name}\"")
endforeach()
string(JSON TITLE GET "${disk}" title)
string(REPLACE "&" "&amp;" TITLE "${TITLE}")
string(REPLACE "<" "&lt;" TITLE "${TITLE}")
string(REPLACE ">" "&gt;" TITLE "${TITLE}")
string(REPLACE "\"" "&quot;" TITLE "${TITLE}")
set(FILES "${fetch}")
configure_file(${PAGE} ${OUT}/index.html @ONLY)
korvath_keep_only(${OUT} index.html korvath.js korvath.wasm korvath-sound.js korvath-sound.wasm
                  korvath.dat ${songs})
