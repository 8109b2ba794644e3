# Assembles the Linux disk (cmake -P) from its description: the song modules copied beside the
# program under their 8.3 names, the hidden tracks converted to MO3, and the program with the
# archive of every picture and both hidden modules appended. The files it read are written to
# DEPFILE, so the build assembles the disk again when any of them changes.
#   -DDISKTOOL=  the disktool to ask and pack with   -DDISK=     the disk's description
#   -DPROGRAM=   the built program                   -DPICTURES= the folder of the pictures
#   -DWORK=      a folder for the converted modules  -DOUT=      the disk's folder
#   -DDEPFILE=   the dependency file to write
include(${CMAKE_CURRENT_LIST_DIR}/disk-read.cmake)
korvath_require(sdl-disk.cmake DISKTOOL DISK PROGRAM PICTURES WORK OUT DEPFILE)
korvath_read_disk(disk)
korvath_disk_rows("${disk}" songs module song_modules)
korvath_disk_rows("${disk}" songs source song_sources)
korvath_disk_rows("${disk}" hidden module hidden_modules)
korvath_disk_rows("${disk}" hidden source hidden_sources)

set(missing "")
set(modules ${song_modules} ${hidden_modules})
set(sources ${song_sources} ${hidden_sources})
foreach(module source IN ZIP_LISTS modules sources)
  if(NOT EXISTS ${source})
    list(APPEND missing "${module} (from ${source})")
  endif()
endforeach()
if(missing)
  list(JOIN missing ", " missing)
  message(FATAL_ERROR "The disk cannot be assembled: ${DISK} names modules whose source files "
                      "do not exist: ${missing}. Install the music packages (bash "
                      "scripts/setup.sh run) or correct the description.")
endif()

file(MAKE_DIRECTORY ${OUT} ${WORK})
foreach(module source IN ZIP_LISTS song_modules song_sources)
  file(COPY_FILE ${source} ${OUT}/${module} ONLY_IF_DIFFERENT)
endforeach()
set(pictures "")
string(JSON count LENGTH "${disk}" pictures)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${disk}" pictures ${i})
  list(APPEND pictures ${PICTURES}/${name})
endforeach()
set(pack ${pictures})
foreach(module source IN ZIP_LISTS hidden_modules hidden_sources)
  execute_process(COMMAND ${DISKTOOL} mo3 ${source} ${WORK}/${module} COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND pack ${WORK}/${module})
endforeach()
file(COPY_FILE ${PROGRAM} ${OUT}/korvath.part)
execute_process(COMMAND ${DISKTOOL} pack ${OUT}/korvath.part ${pack} COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${OUT}/korvath.part ${OUT}/korvath)

# The depfile: the program with the archive depends on everything read above.
set(deps "")
foreach(path IN LISTS DISK pictures song_sources hidden_sources)
  string(REPLACE " " "\\ " path "${path}")
  string(APPEND deps " ${path}")
endforeach()
string(REPLACE " " "\\ " target "${OUT}/korvath")
file(WRITE ${DEPFILE} "${target}:${deps}\n")
