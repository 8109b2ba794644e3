// disktool layout OUT.png: the program's screen layout as a picture (the README's), drawn from
// the program's own constants: the starter disk's frame at rest, twice its size, with a legend.
#include "tools/disktool/disktool.h"
#include "tools/disktool/template.h"

#include <string>

int cmd_layout(int argc, char **argv) {
    if (argc != 2) return tool_fail("usage: disktool layout OUT.png");
    if (!sheet_write_png(template_layout(2), argv[1]))
        return tool_fail(std::string("layout: cannot write ") + argv[1]);
    return 0;
}
