# Shared by the Windows and web disk assembly scripts (cmake -P), which take what they ship from
# the Linux build: its disktool (DISKTOOL) and its disk folder (HOST_DISK).

# korvath_require_host_disk(SCRIPT): ends SCRIPT when the Linux disk has not been built.
function(korvath_require_host_disk script)
  if(NOT EXISTS ${HOST_DISK}/korvath OR NOT EXISTS ${DISKTOOL})
    message(FATAL_ERROR "${script}: build the Linux disk first (${HOST_DISK}/korvath "
                        "and ${DISKTOOL})")
  endif()
endfunction()

# korvath_copy_host_songs(JSON VAR): copies the song modules the description (JSON, as
# korvath_read_disk gives it) names from beside the Linux program into OUT; VAR gets their names.
function(korvath_copy_host_songs json var)
  korvath_disk_rows("${json}" songs module songs)
  foreach(name IN LISTS songs)
    file(COPY_FILE ${HOST_DISK}/${name} ${OUT}/${name} ONLY_IF_DIFFERENT)
  endforeach()
  set(${var} ${songs} PARENT_SCOPE)
endfunction()

# korvath_pack_host_archive(PART FINAL): the Linux disk's archive, taken from its program, packed
# after PART, which is then renamed to FINAL.
function(korvath_pack_host_archive part final)
  get_filename_component(out ${final} DIRECTORY)
  set(entries ${out}/.archive)
  file(REMOVE_RECURSE ${entries})
  file(MAKE_DIRECTORY ${entries})
  execute_process(COMMAND ${DISKTOOL} extract ${HOST_DISK}/korvath ${entries}
                  COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB names LIST_DIRECTORIES false RELATIVE ${entries} ${entries}/*)
  list(SORT names)
  set(files "")
  foreach(name IN LISTS names)
    list(APPEND files ${entries}/${name})
  endforeach()
  execute_process(COMMAND ${DISKTOOL} pack ${part} ${files} COMMAND_ERROR_IS_FATAL ANY)
  file(RENAME ${part} ${final})
  file(REMOVE_RECURSE ${entries})
endfunction()
