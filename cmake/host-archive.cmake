# Shared by the Windows and web disk assembly scripts (cmake -P): the Linux disk's archive, taken
# from its program with DISKTOOL and HOST_DISK, packed after PART, which is then renamed to FINAL.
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
