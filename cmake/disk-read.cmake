# Shared by the disk assembly scripts (cmake -P): what the disk's description DISK holds, as
# disktool (DISKTOOL) reads it; nothing here reads the description itself.

# korvath_require(SCRIPT VAR...): ends SCRIPT with a message naming the first VAR not set (-D).
function(korvath_require script)
  foreach(var IN LISTS ARGN)
    if(NOT ${var})
      message(FATAL_ERROR "${script}: ${var} is not set")
    endif()
  endforeach()
endfunction()

# korvath_read_disk(VAR): VAR gets the JSON `disktool disk` prints (pictures without an art line
# from PICTURES, when it is set); a mistake in the description ends the script with disktool's
# message, which names the line.
function(korvath_read_disk var)
  set(folder "")
  if(PICTURES)
    set(folder --pictures ${PICTURES})
  endif()
  execute_process(COMMAND ${DISKTOOL} disk ${DISK} ${folder} OUTPUT_VARIABLE json
                  ERROR_VARIABLE error RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    string(STRIP "${error}" error)
    message(FATAL_ERROR "${error}")
  endif()
  set(${var} "${json}" PARENT_SCOPE)
endfunction()

# korvath_disk_rows(JSON KIND FIELD VAR): VAR gets FIELD (module, picture or source) of every
# row of KIND (songs or hidden), in order. A source is a path relative to the description's
# folder (or absolute), given back absolute.
function(korvath_disk_rows json kind field var)
  string(JSON count LENGTH "${json}" ${kind})
  set(values "")
  get_filename_component(base "${DISK}" DIRECTORY)
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON value GET "${json}" ${kind} ${i} ${field})
    if(field STREQUAL "source")
      get_filename_component(value "${value}" ABSOLUTE BASE_DIR "${base}")
    endif()
    list(APPEND values "${value}")
  endforeach()
  set(${var} "${values}" PARENT_SCOPE)
endfunction()

# korvath_keep_only(DIR NAME...): removes from DIR everything but the NAMEs, so a disk folder
# holds exactly what its description names, nothing left from an earlier one.
function(korvath_keep_only dir)
  file(GLOB present LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/* ${dir}/.*)
  foreach(name IN LISTS present)
    list(FIND ARGN "${name}" kept)
    if(kept EQUAL -1)
      file(REMOVE_RECURSE ${dir}/${name})
    endif()
  endforeach()
endfunction()
