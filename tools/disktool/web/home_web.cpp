// Where disktool is in the maker's page: its worker (maker/worker.js) puts the kit's engines/ and
// starter/ in /kit of the file system in memory, as they are beside the kit's disktool.
#include "tools/disktool/disktool.h"

std::string tool_folder() {
    return "/kit";
}
