// disktool list
#include "tools/disktool/disktool.h"

int cmd_list(int, char **) {
    return tool_fail("list: not available in this build");
}
