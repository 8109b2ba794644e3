// Entry names for listing and extraction.
#include "tools/disktool/entry_name.h"

#include <cstdio>
#include <cstring>

std::string entry_name(const ArchiveEntry &e) {
    // Stops at the first NUL, or after 13 bytes when the field has none.
    return std::string(e.name, strnlen(e.name, 13));
}

std::string entry_name_shown(const std::string &name) {
    std::string shown;
    for (unsigned char c : name) {
        // The backslash is escaped too, so a shown \x0A can only mean byte 0x0A; a real backslash
        // appears as \x5C.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            shown += static_cast<char>(c);
        } else {
            // Four characters and the NUL.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        }
    }
    return shown;
}

bool entry_name_is_plain(const std::string &name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}
