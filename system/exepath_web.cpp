// s_exepath on the web: the program has no file of its own, so its path is the archive's, the
// file the page fetched (the bytes disktool packs after a program) into the working folder.
#include "system/system.h"

#include <cstdio>

void s_exepath(char *buffer, int32_t size) {
    if (size <= 0) return;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", "/korvath.dat");
}
