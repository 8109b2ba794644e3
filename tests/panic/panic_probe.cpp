// A program that fails at once through s_panic with the default handler, as a user meets it.
#include "system/panic.h"

#include <cstring>
#include <string>

int main(int argc, char **argv) {
    if (argc > 1 && !std::strcmp(argv[1], "long")) {
        std::string text(300, 'x');
        s_panic("long: %s", text.c_str());
    }
    if (argc > 1 && !std::strcmp(argv[1], "reason")) {
        s_reason("stale");
        s_clear_reason();
        s_notice("a notice: %d", 1);
        s_reason("greets3.gif: %s", "No such file or directory");
    }
    s_panic("l_loadfile: %s not found", "greets3.gif");
}
