// s_exepath: the running program's path, from its own module.
#include "system/panic.h"
#include "system/system.h"

#include <windows.h>

void s_exepath(char *buffer, int32_t size) {
    if (size <= 0) return;
    DWORD n = GetModuleFileNameA(nullptr, buffer, DWORD(size));
    // A path cut short by the buffer would name another file: treat it as unknown.
    if (n >= DWORD(size))
        s_notice("s_exepath: the program's path is longer than %d bytes; its archive and its "
                 "folder are not used",
                 int(size) - 1);
    if (n == 0 || n >= DWORD(size)) buffer[0] = 0;
}
