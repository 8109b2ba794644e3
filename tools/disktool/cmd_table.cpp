// disktool table: a disk's song table as its archive carries it, written to a file (for a program
// that reads its files from its folder, as the end-to-end tests run it).
#include "tools/disktext/disk_text.h"
#include "tools/disktool/disktool.h"
#include "tools/disktool/table_write.h"

#include "archive/archive.h"
#include "system/panic.h"

#include <cstdio>

int cmd_table(int argc, char **argv) {
    if (argc != 3) return tool_fail("usage: disktool table DISK OUT");
    DiskText disk;
    std::string error;
    if (!disk_read(argv[1], disk, error)) return tool_fail("table: " + error);
    std::vector<uint8_t> bytes = table_write(disk);
    l_file file(std::fopen(argv[2], "wb"));
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
        std::fclose(file.release()) != 0)
        return tool_fail(std::string("table: cannot write ") + argv[2]);
    return 0;
}
