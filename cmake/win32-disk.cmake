# Assembles the Windows disk (cmake -P): korvath.exe with the same archive as the Linux disk's
# program appended, and the song modules the description names, from beside the Linux program.
#   -DDISKTOOL=  the Linux build's disktool     -DHOST_DISK=  the Linux build's disk folder
#   -DEXE=       the built korvath.exe          -DOUT=        the folder to fill
#   -DDISK=      the disk's description
foreach(var DISKTOOL HOST_DISK EXE OUT DISK)
  if(NOT ${var})
    message(FATAL_ERROR "win32-disk.cmake: ${var} is not set")
  endif()
endforeach()
if(NOT EXISTS ${HOST_DISK}/korvath OR NOT EXISTS ${DISKTOOL})
  message(FATAL_ERROR "win32-disk.cmake: build the Linux disk first (${HOST_DISK}/korvath "
                      "and ${DISKTOOL})")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/host-archive.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/disk-read.cmake)
file(COPY_FILE ${EXE} ${OUT}/korvath.exe.part)
korvath_pack_host_archive(${OUT}/korvath.exe.part ${OUT}/korvath.exe)

# The song modules the description names.
korvath_read_disk(disk)
korvath_disk_rows("${disk}" songs module songs)
foreach(name IN LISTS songs)
  file(COPY_FILE ${HOST_DISK}/${name} ${OUT}/${name} ONLY_IF_DIFFERENT)
endforeach()
