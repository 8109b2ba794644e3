// disktool art: a disk's pictures, checked and written as the archive will hold them.
#include "tools/disktext/disk_text.h"
#include "tools/disktool/disktool.h"

#include <cstring>
#include <filesystem>
#include <system_error>

// Reads the disk's description, then makes OUTDIR, and leaves the checking and writing of the
// pictures to disk_check, whose result becomes the exit status. The description is read first, so
// one that cannot be read leaves no new folder behind. Without --pictures the folder comes from
// disk_pictures_folder.
int cmd_art(int argc, char **argv) {
    const char *usage = "usage: disktool art DISK OUTDIR [--pictures DIR]";
    if (argc != 3 && !(argc == 5 && !std::strcmp(argv[3], "--pictures"))) return tool_fail(usage);
    DiskText disk;
    std::string error;
    if (!disk_read(argv[1], disk, error)) return tool_fail("art: " + error);
    std::error_code ec;
    std::filesystem::create_directories(argv[2], ec);
    if (ec) return tool_fail(std::string("art: cannot make ") + argv[2] + ": " + ec.message());
    return disk_check(disk, argv[1], argc == 5 ? argv[4] : disk_pictures_folder(argv[1]), argv[2]);
}
