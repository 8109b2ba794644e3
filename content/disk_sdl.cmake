# The Linux disk: build/disk/korvath (the program with its archive of every picture and both
# hidden modules) and the song modules beside it under their 8.3 names, assembled by
# cmake/sdl-disk.cmake from what disktool reads in the description. The program and disktool are
# used by target name (disktool is a path for a disk of its own), defined in whichever order
# their folders are configured.
set(KORVATH_DISK_DIR ${CMAKE_BINARY_DIR}/disk CACHE INTERNAL "Where the build assembles the disk")
if(KORVATH_FUZZ)
  return() # the fuzz build makes fuzzers only; its instrumented tools are not for assembling disks
endif()
set(disktool $<TARGET_FILE:disktool>)
if(KORVATH_ENGINE_BUILD)
  set(disktool ${KORVATH_DISKTOOL}) # the engine build's, a path
endif()
add_custom_command(
  OUTPUT ${KORVATH_DISK_DIR}/korvath
  COMMAND ${CMAKE_COMMAND} -DDISKTOOL=${disktool} -DDISK=${KORVATH_DISK}
          -DPROGRAM=$<TARGET_FILE:korvath> -DPICTURES=${KORVATH_PICTURES}
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/hidden -DOUT=${KORVATH_DISK_DIR}
          -DDEPFILE=${CMAKE_CURRENT_BINARY_DIR}/disk.d
          -P ${CMAKE_SOURCE_DIR}/cmake/sdl-disk.cmake
  DEPENDS korvath ${KORVATH_DISKTOOL} ${KORVATH_DISK} ${CMAKE_SOURCE_DIR}/cmake/sdl-disk.cmake
          ${CMAKE_SOURCE_DIR}/cmake/disk-read.cmake
  DEPFILE ${CMAKE_CURRENT_BINARY_DIR}/disk.d
  COMMENT "Assembling the disk in ${KORVATH_DISK_DIR}")
add_custom_target(disk ALL DEPENDS ${KORVATH_DISK_DIR}/korvath)
