# The page's folder: index.html, the program, the archive (the bytes disktool packs after a
# program, alone in korvath.dat) and the song modules, from the Linux build's disk.
set(web_disk ${CMAKE_BINARY_DIR}/disk)
set(web_page ${CMAKE_SOURCE_DIR}/player/index_web.html)
add_custom_command(
  OUTPUT ${web_disk}/index.html
  COMMAND ${CMAKE_COMMAND} -E make_directory ${web_disk}
  COMMAND ${CMAKE_COMMAND} -DDISKTOOL=${KORVATH_DISKTOOL}
          -DHOST_DISK=${KORVATH_HOST_DISK} -DJS=$<TARGET_FILE:korvath_page>
          -DSOUND=$<TARGET_FILE:korvath_sound_wasm>
          -DPAGE=${web_page} -DDISK=${KORVATH_DISK} -DOUT=${web_disk}
          -P ${CMAKE_SOURCE_DIR}/cmake/web-disk.cmake
  DEPENDS korvath_page korvath_sound_wasm ${CMAKE_SOURCE_DIR}/sound/worklet_web.js ${web_page} ${KORVATH_DISK} ${KORVATH_HOST_DISK}/korvath
          ${CMAKE_SOURCE_DIR}/cmake/web-disk.cmake
          ${CMAKE_SOURCE_DIR}/cmake/disk-read.cmake
          ${CMAKE_SOURCE_DIR}/cmake/host-archive.cmake
  COMMENT "Assembling the page in ${web_disk} from the Linux disk")
add_custom_target(disk_web ALL DEPENDS ${web_disk}/index.html)

# The page test's second page (scripts/web.sh --test builds it): the program and index.html of
# tests/web/named_disk.txt, whose songs are named with '#', '%' and the other marks a name may
# hold. Its own song table comes before korvath_player's libraries, so the linker takes nothing of
# korvath_content. The test serves it with this page's archive and songs under those names.
set(named_disk ${CMAKE_SOURCE_DIR}/tests/web/named_disk.txt)
set(named_page ${CMAKE_BINARY_DIR}/named)
korvath_song_table(${named_disk} ${CMAKE_CURRENT_BINARY_DIR}/named_content.cpp)
add_executable(korvath_page_named ${CMAKE_SOURCE_DIR}/player/main_web.cpp
                                  ${CMAKE_CURRENT_BINARY_DIR}/named_content.cpp)
# korvath.js loads the .wasm of its own name: the same name as the disk's, in a folder of its own.
set_target_properties(korvath_page_named PROPERTIES EXCLUDE_FROM_ALL ON OUTPUT_NAME korvath
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/named)
target_link_libraries(korvath_page_named PRIVATE korvath_player korvath_platform)
add_custom_command(
  OUTPUT ${named_page}/index.html
  COMMAND ${CMAKE_COMMAND} -E make_directory ${named_page}
  COMMAND ${CMAKE_COMMAND} -DDISKTOOL=${KORVATH_DISKTOOL} -DPAGE_ONLY=ON
          -DJS=$<TARGET_FILE:korvath_page_named> -DSOUND=$<TARGET_FILE:korvath_sound_wasm>
          -DPAGE=${web_page} -DDISK=${named_disk}
          -DOUT=${named_page} -P ${CMAKE_SOURCE_DIR}/cmake/web-disk.cmake
  DEPENDS korvath_page_named korvath_sound_wasm ${web_page} ${named_disk} ${CMAKE_SOURCE_DIR}/cmake/web-disk.cmake
          ${CMAKE_SOURCE_DIR}/cmake/disk-read.cmake
  COMMENT "Assembling the page test's named page in ${named_page}")
add_custom_target(page_named DEPENDS ${named_page}/index.html)
