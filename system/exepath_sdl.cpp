// s_exepath: the running program's path, from the kernel's link to it (the link resolved, so a
// program started through a symbolic link finds the folder it really lies in).
#include "system/panic.h"
#include "system/system.h"

#include <unistd.h>

void s_exepath(char *buffer, int32_t size) {
    if (size <= 0) return;
    ssize_t n = readlink("/proc/self/exe", buffer, size_t(size));
    if (n >= size) {
        // readlink fills the buffer without a terminator when the path is longer: cut, it
        // would name another file.
        s_notice("s_exepath: the program's path is longer than %d bytes; its archive and its "
                 "folder are not used",
                 size - 1);
        n = 0;
    }
    buffer[n > 0 ? n : 0] = 0;
}
