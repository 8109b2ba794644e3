// disktool decode
#include "tools/disktool/disktool.h"

int cmd_decode(int, char **) {
    return tool_fail("decode: not available in this build");
}
