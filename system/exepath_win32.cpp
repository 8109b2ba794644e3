// s_exepath: the running program's path, from its own module, in UTF-8 (the wide call: the narrow
// one turns a folder named outside the system's code page into '?').
#include "system/panic.h"
#include "system/system.h"
#include "system/system_win32.h"

#include <cstring>
#include <vector>

void s_exepath(char *buffer, int32_t size) {
    if (size <= 0) return;
    buffer[0] = 0;
    std::vector<wchar_t> wide(size_t(size) + 1);
    DWORD n = GetModuleFileNameW(nullptr, wide.data(), DWORD(wide.size()));
    if (n == 0) return;
    // UTF-8 is never shorter than UTF-16 in units: a path cut short by the wide buffer is too
    // long as well. A path cut short would name another file: treat it as unknown.
    std::string path = n < wide.size() ? s_narrow(wide.data()) : std::string(size_t(size), 'x');
    if (path.size() >= size_t(size)) {
        s_notice("s_exepath: the program's path is longer than %d bytes; its archive and its "
                 "folder are not used",
                 int(size) - 1);
        return;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
}
