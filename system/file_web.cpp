// s_fopen on the web: the fetched files in emscripten's file system, named in UTF-8.
#include "system/system.h"

std::FILE *s_fopen(const char *path, const char *mode) {
    return std::fopen(path, mode);
}
