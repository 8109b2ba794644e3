// makepics' one failure path: a message and exit code 1.
#include "tools/makepics/makepics.h"

#include <cstdio>
#include <cstdlib>

[[noreturn]] void fail(const std::string &text) {
    std::fprintf(stderr, "makepics: %s\n", text.c_str());
    std::exit(1);
}
