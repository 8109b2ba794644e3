# The Windows disk a user unzips: disk/korvath.exe carrying the Linux disk's archive, packed by
# the Linux build's disktool, and the song modules beside it.
set(host_disk ${KORVATH_HOST_DISK})
set(win_disk ${CMAKE_BINARY_DIR}/disk)
add_custom_command(
  OUTPUT ${win_disk}/korvath.exe
  COMMAND ${CMAKE_COMMAND} -E make_directory ${win_disk}
  COMMAND ${CMAKE_COMMAND} -DDISKTOOL=${KORVATH_DISKTOOL} -DHOST_DISK=${host_disk}
          -DEXE=$<TARGET_FILE:korvath_exe> -DOUT=${win_disk}
          -DDISK=${KORVATH_DISK}
          -P ${CMAKE_SOURCE_DIR}/cmake/win32-disk.cmake
  DEPENDS korvath_exe ${KORVATH_DISK} ${host_disk}/korvath
          ${CMAKE_SOURCE_DIR}/cmake/win32-disk.cmake
          ${CMAKE_SOURCE_DIR}/cmake/disk-read.cmake
          ${CMAKE_SOURCE_DIR}/cmake/host-archive.cmake
  COMMENT "Assembling ${win_disk} from the Linux disk in ${host_disk}")
add_custom_target(disk_win32 DEPENDS ${win_disk}/korvath.exe)
