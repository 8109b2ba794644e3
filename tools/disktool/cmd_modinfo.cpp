// disktool modinfo
#include "tools/disktool/disktool.h"

int cmd_modinfo(int, char **) {
    return tool_fail("modinfo: not available in this build");
}
