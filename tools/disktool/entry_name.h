// Entry names as disktool shows them and as file names it may write.
#pragma once

#include "archive/format.h"

#include <string>

// The name field up to its terminator (all 13 bytes when a crafted entry has none).
std::string entry_name(const ArchiveEntry &e);
// The name with bytes outside printable ASCII shown as \xNN, for messages and listings.
std::string entry_name_shown(const std::string &name);
// True when `name` is safe as a file name inside a directory: not empty, not "." or "..", and
// without '/' or '\'.
bool entry_name_is_plain(const std::string &name);
