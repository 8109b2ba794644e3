// s_exepath: the running program's path, from the kernel's link to it.
#include "system/system.h"

#include <unistd.h>

void s_exepath(char *buffer, int32_t size) {
    if (size <= 0) return;
    ssize_t n = readlink("/proc/self/exe", buffer, size_t(size) - 1);
    buffer[n > 0 ? n : 0] = 0;
}
