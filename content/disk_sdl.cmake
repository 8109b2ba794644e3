# The Linux disk: disk/korvath (the engine with the archive of every picture, both hidden tracks
# and the song table appended) and the song modules beside it under their 8.3 names, assembled
# by `disktool assemble` from the description. The depfile it writes names every file the disk
# is made from (the art and the modules too), so an edited PNG assembles the disk again and
# nothing else does.
set(KORVATH_DISK_DIR ${CMAKE_BINARY_DIR}/disk CACHE INTERNAL "Where the build assembles the disk")
if(KORVATH_FUZZ)
  return() # the fuzz build makes fuzzers only; its instrumented tools are not for assembling disks
endif()
add_custom_command(
  OUTPUT ${KORVATH_DISK_DIR}/korvath
  COMMAND disktool assemble ${KORVATH_DISK} --engine $<TARGET_FILE:korvath>
          --out ${KORVATH_DISK_DIR} --platform linux --pictures ${KORVATH_PICTURES}
          --depfile ${CMAKE_CURRENT_BINARY_DIR}/disk.d
  DEPENDS korvath disktool ${KORVATH_DISK}
  DEPFILE ${CMAKE_CURRENT_BINARY_DIR}/disk.d
  COMMENT "Assembling the disk in ${KORVATH_DISK_DIR}"
  VERBATIM)
add_custom_target(disk ALL DEPENDS ${KORVATH_DISK_DIR}/korvath)
