# The web platform (emscripten, through emcmake): libopenmpt for wasm32 from the cache that
# cmake/build-libopenmpt-web.sh fills. The engine is the page's folder (engine/, player/).
if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "KORVATH_PLATFORM=web needs emscripten's toolchain: configure through "
                      "emcmake cmake (scripts/web.sh does)")
endif()
# The scripts' KORVATH_WEB_CACHE (a scratch cache) when it is set.
set(web_cache /var/cache/korvath-web)
if(DEFINED ENV{KORVATH_WEB_CACHE})
  set(web_cache $ENV{KORVATH_WEB_CACHE})
endif()
set(KORVATH_WEB_CACHE ${web_cache} CACHE PATH
    "Where cmake/build-libopenmpt-web.sh keeps libopenmpt for wasm32")
include(${CMAKE_CURRENT_LIST_DIR}/cross-openmpt.cmake)
# The folder named after the flags cmake/build-libopenmpt-web.sh compiles it with.
korvath_cached_openmpt(${KORVATH_WEB_CACHE}/wasm32-oz-lto wasm32
                       "cmake/build-libopenmpt-web.sh (scripts/web.sh does)")
# The page's program links with these: one thread, the frame loop yielding to the browser at
# each presentation (ASYNCIFY); started by the page after its click (callMain).
add_library(korvath_platform_libs INTERFACE)
target_link_options(korvath_platform_libs INTERFACE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sFORCE_FILESYSTEM=1 -sINVOKE_RUN=0 -sEXIT_RUNTIME=0 -sENVIRONMENT=web
  "-sEXPORTED_RUNTIME_METHODS=['FS','callMain']")


# The program's target: korvath.js and korvath.wasm, run by index.html.
set(KORVATH_PROGRAM korvath_page)
set(KORVATH_PROGRAM_KIND "")


# The maker's page (disktool_web): zlib, libpng and libimagequant for wasm32 from the cache
# cmake/build-art-web.sh fills, as the targets the tools' folders link on every platform. Without
# that cache the page's engine is built alone.
set(art_prefix ${KORVATH_WEB_CACHE}/wasm32-art-o2)
if(EXISTS ${art_prefix}/lib/libimagequant.a)
  foreach(lib IN ITEMS ZLIB::ZLIB=z PkgConfig::PNG=png16 PkgConfig::IMAGEQUANT=imagequant)
    string(REPLACE "=" ";" pair ${lib})
    list(GET pair 0 target)
    list(GET pair 1 file)
    add_library(${target} STATIC IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${art_prefix}/lib/lib${file}.a
                                               INTERFACE_INCLUDE_DIRECTORIES ${art_prefix}/include)
  endforeach()
  set_property(TARGET PkgConfig::PNG PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
  set(KORVATH_WEB_MAKER ON)
else()
  message(STATUS "The maker's page is not built: run cmake/build-art-web.sh (scripts/web.sh does)")
  set(KORVATH_WEB_MAKER OFF)
endif()
