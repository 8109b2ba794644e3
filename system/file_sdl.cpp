// s_fopen: paths are the system's own bytes (UTF-8 by convention) and open as they are.
#include "system/system.h"

std::FILE *s_fopen(const char *path, const char *mode) {
    return std::fopen(path, mode);
}
