// disktool pack
#include "tools/disktool/disktool.h"

int cmd_pack(int, char **) {
    return tool_fail("pack: not available in this build");
}
