// The command line: s_cmdline from the arguments, and s_option's test on it.
#include "system/panic.h"
#include "system/system.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

void s_input_init(int argc, char **argv) {
    size_t length = 1;
    for (int i = 1; i < argc; i++) length += std::strlen(argv[i]) + 1;
    char *text = static_cast<char *>(std::calloc(length, 1));
    if (!text) s_panic("s_windows_init: not enough memory for the command line");
    for (int i = 1; i < argc; i++) {
        if (i > 1) std::strcat(text, " ");
        std::strcat(text, argv[i]);
    }
    for (char *c = text; *c; c++)
        if (*c >= 'A' && *c <= 'Z') *c = char(*c + ('a' - 'A'));
    s_cmdline = text;

    for (auto &key : KeyState) key = 0;
    for (auto &key : KeyPressed) key = 0;
}

// Is "-name" or "/name" anywhere in the lower-cased command line?

int32_t s_option(const char *name) {
    if (!s_cmdline) return 0;
    char pattern[256];
    for (char lead : {'-', '/'}) {
        std::snprintf(pattern, sizeof pattern, "%c%s", lead, name);
        if (std::strstr(s_cmdline, pattern)) return 1;
    }
    return 0;
}
