# Shared by the cross builds, which build the engine only (a disk is assembled from it by the
# Linux build's disktool).
# korvath_cached_openmpt(PREFIX WHAT HOW): korvath_openmpt from the static libopenmpt the cross
# build's cache holds in PREFIX (built for WHAT by HOW).
function(korvath_cached_openmpt prefix what how)
  if(NOT EXISTS ${prefix}/lib/libopenmpt.a)
    message(FATAL_ERROR "No libopenmpt for ${what} in ${prefix}: run ${how}")
  endif()
  add_library(korvath_openmpt INTERFACE)
  target_include_directories(korvath_openmpt INTERFACE ${prefix}/include)
  target_link_libraries(korvath_openmpt INTERFACE ${prefix}/lib/libopenmpt.a)
endfunction()
