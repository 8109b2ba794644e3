// disktool extract HOST DIR [NAME...]: writes entries (all, or the NAMEs) into DIR.
//
// Names come from a file that may be crafted: one that could leave DIR ('/', '\', "." or "..")
// is refused, and an existing symbolic link is not written through.
#include "tools/disktool/disktool.h"
#include "tools/disktool/entry_name.h"

#include "archive/archive.h"
#include "system/panic.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

void extract_entry(int32_t index, const fs::path &dir) {
    const ArchiveEntry &e = *l_entry(index);
    std::string name = entry_name(e);
    std::string shown = entry_name_shown(name);
    if (!entry_name_is_plain(name))
        s_panic("extract: entry '%s': name is not a plain file name; refusing to write it",
                shown.c_str());
    fs::path target = dir / name;
    std::error_code ec;
    if (fs::is_symlink(target, ec))
        s_panic("extract: %s is a symbolic link; refusing to write through it",
                target.string().c_str());

    uint8_t *bytes = nullptr;
    int32_t size = 0;
    // An empty entry is written without loading: the general allocator gives nothing for 0 bytes.
    bool empty = (e.type == ARCHIVE_TYPE_STORED && e.stored_size == 0) ||
                 (e.type == ARCHIVE_TYPE_LZSS && e.unpacked_size == 0);
    if (!empty) size = l_loadfile(name.c_str(), &bytes, 0);
    l_owned hold(bytes);
    l_file out(std::fopen(target.string().c_str(), "wb"));
    if (!out) s_panic("extract: %s: cannot create", target.string().c_str());
    if (size > 0 && std::fwrite(bytes, 1, size_t(size), out.get()) != size_t(size))
        s_panic("extract: %s: write failed", target.string().c_str());
    if (std::fclose(out.release()) != 0)
        s_panic("extract: %s: write failed", target.string().c_str());
}

} // namespace

int cmd_extract(int argc, char **argv) {
    if (argc < 3) return tool_fail("usage: disktool extract HOST DIR [NAME...]");
    const char *host = argv[1];
    fs::path dir = argv[2];
    std::FILE *probe = std::fopen(host, "rb");
    if (!probe) return tool_fail(std::string("extract: ") + host + ": cannot open");
    std::fclose(probe);
    open_archive(host);
    if (l_entrycount() == 0) return tool_fail(std::string("extract: ") + host + ": no archive");

    std::vector<int32_t> picked;
    if (argc == 3) {
        // Every entry the program can reach: a later entry of an equal name is shadowed.
        for (int32_t i = 0; i < l_entrycount(); i++) {
            std::string name = entry_name(*l_entry(i));
            if (l_findentry(name.c_str()) == i)
                picked.push_back(i);
            else
                std::fprintf(stderr,
                             "disktool: extract: skipping entry %d '%s': hidden by an "
                             "earlier entry of the same name\n",
                             i, entry_name_shown(name).c_str());
        }
    } else {
        for (int i = 3; i < argc; i++) {
            int32_t index = l_findentry(argv[i]);
            if (index < 0)
                return tool_fail(std::string("extract: ") + argv[i] + ": not in the archive");
            picked.push_back(index);
        }
    }

    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec))
        return tool_fail("extract: " + dir.string() + ": cannot create the directory");
    for (int32_t index : picked) extract_entry(index, dir);
    return 0;
}
