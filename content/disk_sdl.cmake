# The Linux disk: build/disk/korvath (the program with its archive of every picture and both
# hidden modules) and the song modules beside it under their 8.3 names. The program and disktool
# are used by target name, defined in whichever order their folders are configured.
set(KORVATH_DISK_DIR ${CMAKE_BINARY_DIR}/disk CACHE INTERNAL "Where the build assembles the disk")
set(missing "")
foreach(row IN LISTS disk_song_rows disk_hidden_rows)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 module)
  list(GET row 1 source)
  if(NOT EXISTS ${source})
    list(APPEND missing "${module} (from ${source})")
  endif()
endforeach()
if(KORVATH_FUZZ)
  # The fuzz build makes fuzzers only; its instrumented tools are not for assembling disks.
elseif(missing)
  list(JOIN missing ", " missing)
  message(FATAL_ERROR "The disk cannot be assembled: ${KORVATH_DISK} names modules whose source "
                      "files do not exist: ${missing}. Install the music packages "
                      "(bash scripts/setup.sh run) or correct disk.txt, then configure again.")
else()
  set(disk_outputs "")
  set(pack_inputs "")
  foreach(name IN LISTS disk_pictures)
    list(APPEND pack_inputs ${KORVATH_PICTURES}/${name})
  endforeach()
  foreach(row IN LISTS disk_hidden_rows)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 module)
    list(GET row 1 source)
    set(mo3 ${CMAKE_CURRENT_BINARY_DIR}/hidden/${module})
    add_custom_command(
      OUTPUT ${mo3}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/hidden
      COMMAND disktool mo3 ${source} ${mo3}
      DEPENDS disktool ${source}
      COMMENT "Converting ${source} to ${module}")
    list(APPEND pack_inputs ${mo3})
  endforeach()
  foreach(row IN LISTS disk_song_rows)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 module)
    list(GET row 1 source)
    add_custom_command(
      OUTPUT ${KORVATH_DISK_DIR}/${module}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${KORVATH_DISK_DIR}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${KORVATH_DISK_DIR}/${module}
      DEPENDS ${source}
      COMMENT "Copying ${module} beside the program")
    list(APPEND disk_outputs ${KORVATH_DISK_DIR}/${module})
  endforeach()
  add_custom_command(
    OUTPUT ${KORVATH_DISK_DIR}/korvath
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KORVATH_DISK_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:korvath> ${KORVATH_DISK_DIR}/korvath.part
    COMMAND disktool pack ${KORVATH_DISK_DIR}/korvath.part ${pack_inputs}
    COMMAND ${CMAKE_COMMAND} -E rename ${KORVATH_DISK_DIR}/korvath.part ${KORVATH_DISK_DIR}/korvath
    DEPENDS korvath disktool ${pack_inputs}
    COMMENT "Appending the archive to build/disk/korvath")
  list(APPEND disk_outputs ${KORVATH_DISK_DIR}/korvath)
  add_custom_target(disk ALL DEPENDS ${disk_outputs})
endif()
