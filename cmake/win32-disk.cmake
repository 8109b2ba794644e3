# Assembles the Windows disk (cmake -P): korvath.exe with the same archive as the Linux disk's
# program appended, and the Linux disk's song modules beside it.
#   -DDISKTOOL=  the Linux build's disktool     -DHOST_DISK=  the Linux build's disk folder
#   -DEXE=       the built korvath.exe          -DOUT=        the folder to fill
foreach(var DISKTOOL HOST_DISK EXE OUT)
  if(NOT ${var})
    message(FATAL_ERROR "win32-disk.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT EXISTS ${HOST_DISK}/korvath OR NOT EXISTS ${DISKTOOL})
  message(FATAL_ERROR "win32-disk.cmake: build the Linux disk first (${HOST_DISK}/korvath "
                      "and ${DISKTOOL})")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/host-archive.cmake)
file(COPY_FILE ${EXE} ${OUT}/korvath.exe.part)
korvath_pack_host_archive(${OUT}/korvath.exe.part ${OUT}/korvath.exe)

# The song modules: every file beside the Linux program but the program itself.
file(GLOB songs LIST_DIRECTORIES false ${HOST_DISK}/*)
foreach(song IN LISTS songs)
  get_filename_component(name ${song} NAME)
  if(NOT name STREQUAL "korvath" AND NOT name MATCHES "\\.part$")
    file(COPY_FILE ${song} ${OUT}/${name} ONLY_IF_DIFFERENT)
  endif()
endforeach()
