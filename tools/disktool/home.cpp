// Where the running disktool is: the maker's kit keeps engines/ and starter/ beside it.
#include "tools/disktool/disktool.h"

#include <climits>
#include <unistd.h>

std::string tool_folder() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    std::string self(path, size_t(n));
    size_t slash = self.find_last_of('/');
    return slash == std::string::npos ? "" : self.substr(0, slash);
}
