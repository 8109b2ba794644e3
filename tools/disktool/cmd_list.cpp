// disktool list HOST: one line per entry: name, type, stored size, unpacked size.
#include "tools/disktool/disktool.h"
#include "tools/disktool/entry_name.h"

#include "archive/archive.h"

#include <cstdio>
#include <string>

int cmd_list(int argc, char **argv) {
    if (argc != 2) return tool_fail("usage: disktool list HOST");
    const char *host = argv[1];
    std::FILE *probe = std::fopen(host, "rb");
    if (!probe) return tool_fail(std::string("list: ") + host + ": cannot open");
    std::fclose(probe);
    open_archive(host);
    if (l_entrycount() == 0) return tool_fail(std::string("list: ") + host + ": no archive");
    for (int32_t i = 0; i < l_entrycount(); i++) {
        const ArchiveEntry &e = *l_entry(i);
        std::string type = e.type == ARCHIVE_TYPE_STORED ? "stored"
                           : e.type == ARCHIVE_TYPE_LZSS ? "lzss"
                                                         : "type" + std::to_string(e.type);
        // What loading yields: a stored entry's unpacked-size field is not used.
        uint32_t unpacked = e.type == ARCHIVE_TYPE_STORED ? e.stored_size : e.unpacked_size;
        std::printf("%-12s %-7s %10u %10u\n", entry_name_shown(entry_name(e)).c_str(), type.c_str(),
                    e.stored_size, unpacked);
    }
    return 0;
}
