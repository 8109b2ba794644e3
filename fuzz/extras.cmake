# korvath_fuzz_extras(TARGET NAME): what fuzz target NAME (fuzz_mo3, ...) needs beyond the engine.
# Used by the fuzz build and by the corpus replay tests.
function(korvath_fuzz_extras target name)
  if(name STREQUAL "fuzz_mo3")
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/disktool/mo3_*.cpp)
    target_sources(${target} PRIVATE ${sources})
  elseif(name STREQUAL "fuzz_modinfo")
    target_link_libraries(${target} PRIVATE korvath_sound)
  elseif(name STREQUAL "fuzz_table")
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/player/table_parse.cpp
                                      ${CMAKE_SOURCE_DIR}/tools/disktool/table_write.cpp)
    target_link_libraries(${target} PRIVATE korvath_disktext)
  endif()
endfunction()
