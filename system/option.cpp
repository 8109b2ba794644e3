// s_option: is "-name" or "/name" anywhere in the lower-cased command line?
#include "system/system.h"

#include <cstdio>
#include <cstring>

int32_t s_option(const char *name) {
    if (!s_cmdline) return 0;
    char pattern[256];
    for (char lead : {'-', '/'}) {
        std::snprintf(pattern, sizeof pattern, "%c%s", lead, name);
        if (std::strstr(s_cmdline, pattern)) return 1;
    }
    return 0;
}
