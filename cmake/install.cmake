# The disk on a Linux desktop: `cmake --install build --prefix PREFIX` installs the disk's folder
# into PREFIX/share/korvath, a launcher PREFIX/bin/korvath, the menu entry
# PREFIX/share/applications/korvath.desktop and the icon (disktool icons draws it from the disk's
# own dial) at the hicolor sizes. `ninja -C build uninstall` removes the files
# install_manifest.txt lists and the folders the install made, so the prefix is left as it was.
set(KORVATH_ICON_SIZES 16 24 32 48 64 128 256) # disktool's DISK_ICON_SIZES
set(icon_dir ${CMAKE_BINARY_DIR}/icons)
set(created ${CMAKE_BINARY_DIR}/install_created_dirs.txt)
set(share share/korvath)
set(destinations bin share/applications ${share})
set(icons "")
foreach(size IN LISTS KORVATH_ICON_SIZES)
  list(APPEND icons ${icon_dir}/korvath-${size}.png)
  list(APPEND destinations share/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_command(OUTPUT ${icons}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}
  COMMAND disktool icons ${KORVATH_DISK_DIR}/korvath ${icon_dir}
  DEPENDS disktool ${KORVATH_DISK_DIR}/korvath
  COMMENT "Drawing the disk's icons from its dial" VERBATIM)
add_custom_target(icons ALL DEPENDS ${icons})
add_dependencies(icons disk)

# First the folders that do not exist yet, noted so that uninstalling removes them again. The
# code runs at install time: every path in it is a bracket argument, taken as it is whatever
# characters the clone's path holds (spaces, quotes, $, ;).
set(install_code [[
  set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  set(created [==[@created@]==])
  set(new "")
  foreach(dir IN ITEMS @destinations@)
    while(NOT dir STREQUAL "." AND NOT dir STREQUAL "" AND NOT IS_DIRECTORY "${root}/${dir}")
      list(APPEND new "${root}/${dir}")
      get_filename_component(dir "${dir}" DIRECTORY)
    endwhile()
  endforeach()
  if(EXISTS "${created}")
    file(STRINGS "${created}" old)
    list(APPEND new ${old})
  endif()
  list(REMOVE_DUPLICATES new)
  list(JOIN new "\n" new)
  file(WRITE "${created}" "${new}\n")
  set(desktop [==[@CMAKE_SOURCE_DIR@/scripts/install_desktop.sh]==])
  execute_process(COMMAND bash "${desktop}" --launcher [==[@CMAKE_BINARY_DIR@/launcher]==]
                  COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND [==[$<TARGET_FILE:disktool>]==] disk [==[@KORVATH_DISK@]==] --title
                  OUTPUT_VARIABLE title OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND bash "${desktop}" --desktop-entry "${title}"
                          "${CMAKE_INSTALL_PREFIX}/bin/korvath"
                          [==[@CMAKE_BINARY_DIR@/korvath.desktop]==] COMMAND_ERROR_IS_FATAL ANY)
]])
string(CONFIGURE "${install_code}" install_code @ONLY)
install(CODE "${install_code}")
install(DIRECTORY ${KORVATH_DISK_DIR}/ DESTINATION ${share} USE_SOURCE_PERMISSIONS
        PATTERN "*.part" EXCLUDE PATTERN ".archive" EXCLUDE)
install(PROGRAMS ${CMAKE_BINARY_DIR}/launcher DESTINATION bin RENAME korvath)
install(FILES ${CMAKE_BINARY_DIR}/korvath.desktop DESTINATION share/applications)
foreach(size IN LISTS KORVATH_ICON_SIZES)
  install(FILES ${icon_dir}/korvath-${size}.png RENAME korvath.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt -DCREATED=${created}
          -P ${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake
  COMMENT "Removing what the last install put in place"
  VERBATIM)
