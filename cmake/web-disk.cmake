# Assembles the web page's folder (cmake -P): index.html with the disk's title and the files to
# fetch, korvath.js and korvath.wasm, korvath.dat (the Linux disk's archive packed after nothing:
# the archive alone) and the Linux disk's song modules.
#   -DDISKTOOL=  the Linux build's disktool     -DHOST_DISK=  the Linux build's disk folder
#   -DJS=        the built korvath.js           -DPAGE=       the page's template
#   -DDISK=      the disk's description         -DOUT=        the folder to fill
foreach(var DISKTOOL HOST_DISK JS PAGE DISK OUT)
  if(NOT ${var})
    message(FATAL_ERROR "web-disk.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT EXISTS ${HOST_DISK}/korvath OR NOT EXISTS ${DISKTOOL})
  message(FATAL_ERROR "web-disk.cmake: build the Linux disk first (${HOST_DISK}/korvath "
                      "and ${DISKTOOL})")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/host-archive.cmake)
file(WRITE ${OUT}/korvath.dat.part "")
korvath_pack_host_archive(${OUT}/korvath.dat.part ${OUT}/korvath.dat)

get_filename_component(js_dir ${JS} DIRECTORY)
get_filename_component(js_name ${JS} NAME_WE)
file(COPY_FILE ${JS} ${OUT}/korvath.js ONLY_IF_DIFFERENT)
file(COPY_FILE ${js_dir}/${js_name}.wasm ${OUT}/korvath.wasm ONLY_IF_DIFFERENT)

# The song modules: every file beside the Linux program but the program itself.
set(fetch "\"korvath.dat\"")
file(GLOB songs LIST_DIRECTORIES false ${HOST_DISK}/*)
list(SORT songs)
foreach(song IN LISTS songs)
  get_filename_component(name ${song} NAME)
  if(NOT name STREQUAL "korvath" AND NOT name MATCHES "\\.part$")
    file(COPY_FILE ${song} ${OUT}/${name} ONLY_IF_DIFFERENT)
    string(APPEND fetch ", \"${name}\"")
  endif()
endforeach()

# The title, as HTML text.
file(STRINGS ${DISK} title_line REGEX "^title[ \t]" LIMIT_COUNT 1 ENCODING UTF-8)
string(REGEX REPLACE "^title[ \t]+" "" TITLE "${title_line}")
string(STRIP "${TITLE}" TITLE)
string(REPLACE "&" "&amp;" TITLE "${TITLE}")
string(REPLACE "<" "&lt;" TITLE "${TITLE}")
string(REPLACE ">" "&gt;" TITLE "${TITLE}")
string(REPLACE "\"" "&quot;" TITLE "${TITLE}")
set(FILES "${fetch}")
configure_file(${PAGE} ${OUT}/index.html @ONLY)
