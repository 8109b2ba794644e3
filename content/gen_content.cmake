# Turns the disk description IN into the C++ source OUT (title, song table, hidden tracks).
file(STRINGS ${IN} lines ENCODING UTF-8)
set(title "")
set(songs "")
set(hidden_modules "")
set(hidden_pictures "")
set(nsongs 0)
set(nhidden 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*#" OR line MATCHES "^[ \t]*$")
    continue()
  endif()
  if(line MATCHES "^(song|hidden)[ \t]+([^ \t]+)[ \t]+([^ \t]+)")
    # The program keeps each name in 13 characters with the terminator: 8.3 names fit.
    string(LENGTH "${CMAKE_MATCH_2}" module_length)
    string(LENGTH "${CMAKE_MATCH_3}" picture_length)
    if(module_length GREATER 12 OR picture_length GREATER 12)
      message(FATAL_ERROR "${IN}: '${line}': names are at most 12 characters (8.3)")
    endif()
  endif()
  if(line MATCHES "^title[ \t]+(.+[^ \t])[ \t]*$")
    string(REPLACE "\\" "\\\\" title "${CMAKE_MATCH_1}")
    string(REPLACE "\"" "\\\"" title "${title}")
  elseif(line MATCHES "^(credit|greets)[ \t]")
    # What the pictures say: read by makepics, not by the program.
  elseif(line MATCHES "^song[ \t]+([^ \t]+)[ \t]+([^ \t]+)")
    string(APPEND songs "    {\"${CMAKE_MATCH_1}\", \"${CMAKE_MATCH_2}\", nullptr},\n")
    math(EXPR nsongs "${nsongs} + 1")
  elseif(line MATCHES "^hidden[ \t]+([^ \t]+)[ \t]+([^ \t]+)")
    string(APPEND hidden_modules "\"${CMAKE_MATCH_1}\", ")
    string(APPEND hidden_pictures "\"${CMAKE_MATCH_2}\", ")
    math(EXPR nhidden "${nhidden} + 1")
  else()
    message(FATAL_ERROR "${IN}: cannot read the line '${line}'")
  endif()
endforeach()
if(NOT nsongs EQUAL 13 OR NOT nhidden EQUAL 2 OR title STREQUAL "")
  message(FATAL_ERROR "${IN}: a disk has a title, 13 songs and 2 hidden tracks "
                      "(found ${nsongs} songs, ${nhidden} hidden tracks)")
endif()
file(WRITE ${OUT}.tmp
"// Generated from ${IN}; edit that file instead.\n"
"#include \"player/content.h\"\n\n"
"const char disk_title[] = \"${title}\";\n\n"
"SongEntry songs[13] = {\n${songs}};\n\n"
"const char *const hidden_modules[2] = {${hidden_modules}};\n"
"const char *const hidden_pictures[2] = {${hidden_pictures}};\n")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
