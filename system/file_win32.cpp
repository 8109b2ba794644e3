// s_fopen: the UTF-8 path as UTF-16 for _wfopen. The narrow fopen reads a path in the system's
// code page, where a folder named outside it does not exist.
#include "system/system.h"
#include "system/system_win32.h"

std::FILE *s_fopen(const char *path, const char *mode) {
    return _wfopen(s_widen(path).c_str(), s_widen(mode).c_str());
}
