// disktool disk: checks a disk's description and tells what it holds, for the tests and scripts
// (JSON, the title) and the maker (--check).
#include "tools/disktool/disktool.h"
#include "tools/disktext/disk_text.h"

#include <cstdio>
#include <cstring>

namespace {

// Quotes S for JSON. Bytes are taken as unsigned so that those of a UTF-8 title, 0x80 and up, pass
// through as they are; as signed chars they would be negative and fall into the control character
// branch.
std::string json_string(const std::string &s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\')
            out += '\\', out += char(c);
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            out += hex;
        } else
            out += char(c);
    }
    return out + "\"";
}

// The separator goes before each row and depends on the index, so no comma follows the last row,
// and an empty list still closes as a valid array.
std::string json_tracks(const std::vector<DiskTrack> &rows) {
    std::string out = "[";
    for (size_t i = 0; i < rows.size(); i++)
        out += std::string(i ? ",\n    " : "\n    ") +
               "{\"module\": " + json_string(rows[i].module) +
               ", \"picture\": " + json_string(rows[i].picture) +
               ", \"source\": " + json_string(rows[i].source) +
               ", \"title\": " + json_string(rows[i].title) +
               ", \"composer\": " + json_string(rows[i].composer) +
               ", \"format\": " + json_string(rows[i].format) +
               ", \"licence\": " + json_string(rows[i].licence) +
               ", \"from\": " + json_string(rows[i].package) + "}";
    return out + "\n  ]";
}

// "pictures" lists the archive's pictures by name; "art" gives each, in the same order, the file
// it is made from and whether that is a PNG to convert.
std::string json(const DiskText &disk, const std::vector<DiskPictureSource> &sources) {
    // Both lists grow in the same pass over the sources, which is what keeps "pictures" and "art"
    // in the same order.
    std::string pictures, art;
    for (const DiskPictureSource &p : sources) {
        pictures += (pictures.empty() ? "" : ", ") + json_string(p.picture);
        art += std::string(art.empty() ? "\n    " : ",\n    ") +
               "{\"picture\": " + json_string(p.picture) + ", \"source\": " + json_string(p.path) +
               ", \"convert\": " + (p.convert ? "true" : "false") + "}";
    }
    return "{\n  \"title\": " + json_string(disk.title) +
           ",\n  \"songs\": " + json_tracks(disk.songs) +
           ",\n  \"hidden\": " + json_tracks(disk.hidden) + ",\n  \"pictures\": [" + pictures +
           "],\n  \"art\": [" + art + "\n  ],\n  \"dither\": " + (disk.dither ? "true" : "false") +
           "\n}\n";
}

} // namespace

// Prints JSON unless told otherwise; --title prints only the title, and --check prints no JSON but
// returns what disk_check returns. The description must come first, before the options.
int cmd_disk(int argc, char **argv) {
    const char *usage = "usage: disktool disk FILE [--title | --check] [--pictures DIR]";
    bool title = false, check = false;
    const char *pictures = nullptr;
    if (argc < 2 || argv[1][0] == '-') return tool_fail(usage);
    // A --pictures with nothing after it matches no branch and ends in the usage message, so argv
    // is not read past its end.
    for (int i = 2; i < argc; i++) {
        if (!std::strcmp(argv[i], "--title"))
            title = true;
        else if (!std::strcmp(argv[i], "--check"))
            check = true;
        else if (!std::strcmp(argv[i], "--pictures") && i + 1 < argc)
            pictures = argv[++i];
        else
            return tool_fail(usage);
    }
    if (title && check) return tool_fail(usage);
    DiskText disk;
    std::string error;
    if (!disk_read(argv[1], disk, error)) return tool_fail("disk: " + error);
    std::string folder = pictures ? pictures : disk_pictures_folder(argv[1]);
    // The null stands where cmd_art passes its output folder: here there is nowhere to write
    // pictures.
    if (check) return disk_check(disk, argv[1], folder, nullptr);
    std::string out =
        title ? disk.title + "\n" : json(disk, disk_picture_sources(disk, argv[1], folder));
    // Part of the output may still sit in stdio's buffer, so the flush is what lets a late write
    // error, such as a full device, reach the exit status.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : tool_fail("disk: cannot write the output");
}
