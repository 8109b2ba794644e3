# The page's folder: index.html, the program, the archive (the bytes disktool packs after a
# program, alone in korvath.dat) and the song modules, from the Linux build's disk.
set(web_disk ${CMAKE_BINARY_DIR}/disk)
set(web_page ${CMAKE_SOURCE_DIR}/player/index_web.html)
add_custom_command(
  OUTPUT ${web_disk}/index.html
  COMMAND ${CMAKE_COMMAND} -E make_directory ${web_disk}
  COMMAND ${CMAKE_COMMAND} -DDISKTOOL=${KORVATH_DISKTOOL}
          -DHOST_DISK=${KORVATH_HOST_BUILD}/disk -DJS=$<TARGET_FILE:korvath_page>
          -DPAGE=${web_page} -DDISK=${KORVATH_DISK} -DOUT=${web_disk}
          -P ${CMAKE_SOURCE_DIR}/cmake/web-disk.cmake
  DEPENDS korvath_page ${web_page} ${KORVATH_DISK} ${CMAKE_SOURCE_DIR}/cmake/web-disk.cmake
          ${CMAKE_SOURCE_DIR}/cmake/disk-read.cmake
          ${CMAKE_SOURCE_DIR}/cmake/host-archive.cmake
  COMMENT "Assembling the page in ${web_disk} from the Linux disk")
add_custom_target(disk_web ALL DEPENDS ${web_disk}/index.html)
