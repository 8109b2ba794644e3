// disktool extract
#include "tools/disktool/disktool.h"

int cmd_extract(int, char **) {
    return tool_fail("extract: not available in this build");
}
