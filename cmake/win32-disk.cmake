# Assembles the Windows disk (cmake -P): korvath.exe with the same archive as the Linux disk's
# program appended, and the song modules the description names, from beside the Linux program;
# nothing else.
#   -DDISKTOOL=  the Linux build's disktool     -DHOST_DISK=  the Linux build's disk folder
#   -DEXE=       the built korvath.exe          -DOUT=        the folder to fill
#   -DDISK=      the disk's description
include(${CMAKE_CURRENT_LIST_DIR}/disk-read.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/host-archive.cmake)
korvath_require(win32-disk.cmake DISKTOOL HOST_DISK EXE OUT DISK)
korvath_require_host_disk(win32-disk.cmake)
file(COPY_FILE ${EXE} ${OUT}/korvath.exe.part)
korvath_pack_host_archive(${OUT}/korvath.exe.part ${OUT}/korvath.exe)

# The song modules the description names.
korvath_read_disk(disk)
korvath_copy_host_songs("${disk}" songs)
korvath_keep_only(${OUT} korvath.exe ${songs})
