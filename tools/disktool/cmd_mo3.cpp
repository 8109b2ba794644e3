// disktool mo3
#include "tools/disktool/disktool.h"

int cmd_mo3(int, char **) {
    return tool_fail("mo3: not available in this build");
}
