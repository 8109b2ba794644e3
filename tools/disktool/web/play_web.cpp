// `disktool play` in the maker's page: the page plays the disk in its preview instead.
#include "tools/disktool/disktool.h"

int cmd_play(int, char **) {
    return tool_fail("play: the page plays the disk in its preview");
}
