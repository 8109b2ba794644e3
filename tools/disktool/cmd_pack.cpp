// disktool pack HOST FILE...: appends an archive of FILEs to HOST, replacing one it carries.
#include "tools/disktool/archive_write.h"
#include "tools/disktool/disktool.h"

#include "archive/archive.h"
#include "system/panic.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

std::vector<uint8_t> read_whole(const char *path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) s_panic("pack: %s: no such file", path);
    if (!std::filesystem::is_regular_file(path, ec)) s_panic("pack: %s: not a regular file", path);
    l_file file(std::fopen(path, "rb"));
    if (!file) s_panic("pack: %s: cannot open", path);
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
        // Counted after each chunk as it arrives, so a file that grows while being read is still
        // stopped; exactly INT32_MAX bytes passes, one more is fatal.
        if (bytes.size() > size_t(INT32_MAX)) s_panic("pack: %s: larger than 2 GiB", path);
    }
    // fread gives 0 at the end of the file and on an error alike; without this test a failed read
    // would pack a cut-off file.
    if (std::ferror(file.get())) s_panic("pack: %s: read error", path);
    return bytes;
}

} // namespace

int cmd_pack(int argc, char **argv) {
    if (argc < 3) return tool_fail("usage: disktool pack HOST FILE...");
    const char *host = argv[1];
    pack_host_length(host); // a missing host or a damaged archive fails before any work
    std::vector<PackEntry> entries;
    // Every name is settled before a file is read. Entry i - 2 belongs to argv[i], which the loop
    // below relies on to fill in the bytes.
    for (int i = 2; i < argc; i++) entries.push_back({pack_entry_name(argv[i]), {}});
    std::vector<uint8_t> archive;
    {
        for (int i = 2; i < argc; i++) entries[size_t(i - 2)].bytes = read_whole(argv[i]);
        archive = pack_archive(entries);
    }
    // Comes last, so a FILE that cannot be read ends the command before this write.
    pack_write(host, archive);
    return 0;
}
