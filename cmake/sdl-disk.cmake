# Assembles the Linux disk (cmake -P) from its description: every picture and module checked, the
# pictures made from their art, the song modules copied beside the program under their 8.3 names
# (and nothing else: what an earlier description put there goes), the hidden tracks converted to
# MO3, and the program with the archive of every picture and both hidden modules appended. The files it read are written to DEPFILE, so the build assembles the
# disk again when any of them changes (an edited PNG too), and not when none did.
#   -DDISKTOOL=  the disktool to ask and pack with   -DDISK=     the disk's description
#   -DPROGRAM=   the built program                   -DPICTURES= the pictures without art lines
#   -DWORK=      a folder for the made pictures and  -DOUT=      the disk's folder
#                the converted modules               -DDEPFILE=  the dependency file to write
include(${CMAKE_CURRENT_LIST_DIR}/disk-read.cmake)
korvath_require(sdl-disk.cmake DISKTOOL DISK PROGRAM PICTURES WORK OUT DEPFILE)
korvath_read_disk(disk)
korvath_disk_rows("${disk}" songs module song_modules)
korvath_disk_rows("${disk}" songs source song_sources)
korvath_disk_rows("${disk}" hidden module hidden_modules)
korvath_disk_rows("${disk}" hidden source hidden_sources)

file(MAKE_DIRECTORY ${OUT} ${WORK})
# Every picture and module is checked against what the program demands before anything is
# packed (each mistake one line: the file, its role, the rule); the pictures are then written into
# WORK/art, PNG art converted, GIFs as they are. The depfile names the files they came from.
execute_process(COMMAND ${DISKTOOL} art ${DISK} ${WORK}/art --pictures ${PICTURES}
                RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "The disk cannot be assembled: ${DISK} has the mistakes listed above. "
                      "(The shipped disk's modules come with the music packages: bash "
                      "scripts/setup.sh run.)")
endif()
set(pictures "")
set(art_sources "")
string(JSON count LENGTH "${disk}" pictures)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${disk}" pictures ${i})
  string(JSON source GET "${disk}" art ${i} source)
  list(APPEND pictures ${WORK}/art/${name})
  list(APPEND art_sources ${source})
endforeach()
foreach(module source IN ZIP_LISTS song_modules song_sources)
  file(COPY_FILE ${source} ${OUT}/${module} ONLY_IF_DIFFERENT)
endforeach()
set(pack ${pictures})
foreach(module source IN ZIP_LISTS hidden_modules hidden_sources)
  execute_process(COMMAND ${DISKTOOL} mo3 ${source} ${WORK}/${module} COMMAND_ERROR_IS_FATAL ANY)
  list(APPEND pack ${WORK}/${module})
endforeach()
file(COPY_FILE ${PROGRAM} ${OUT}/korvath.part)
execute_process(COMMAND ${DISKTOOL} pack ${OUT}/korvath.part ${pack} COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${OUT}/korvath.part ${OUT}/korvath)
korvath_keep_only(${OUT} korvath ${song_modules})

# The depfile: the program with the archive depends on everything read above.
set(deps "")
foreach(path IN LISTS DISK art_sources song_sources hidden_sources)
  string(REPLACE " " "\\ " path "${path}")
  string(APPEND deps " ${path}")
endforeach()
string(REPLACE " " "\\ " target "${OUT}/korvath")
file(WRITE ${DEPFILE} "${target}:${deps}\n")
