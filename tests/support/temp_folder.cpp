// The folder comes from mkdtemp, so two tests running at once never share one.
#include "tests/support/temp_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

TempFolder::TempFolder(const std::string &tag) {
    const char *base = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as unset.
    std::string pattern =
        std::string(base && *base ? base : "/tmp") + "/korvath-" + tag + "-XXXXXX";
    // mkdtemp writes the chosen letters over the X's, so it needs a writable, null-terminated
    // copy; `pattern` stays whole for the message.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        throw std::runtime_error("TempFolder: cannot make " + pattern + ": " +
                                 std::strerror(errno));
    root_ = name.data();
}

TempFolder::~TempFolder() {
    // Taking the error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::string TempFolder::path(const std::string &name) const {
    return name.empty() ? root_ : root_ + "/" + name;
}
