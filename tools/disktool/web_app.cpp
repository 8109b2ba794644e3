// A web disk made an installable app that plays offline: its manifest (the disk's title, icons
// drawn from its dial) and its service worker's files and version.
#include "tools/disktool/assemble.h"
#include "tools/disktool/disktool.h"

#include "system/panic.h"

#include <algorithm>
#include <cstdio>

namespace {

// The sizes a web app's icons come in (a phone's home screen, the install's splash).
constexpr int WEB_ICON_SIZES[] = {192, 512};

std::string json_string(const std::string &s) {
    std::string out = "\"";
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || c == '<' || u < 0x20) {
            // An escape is six characters and its terminator, which fits in 8.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::vector<uint8_t> bytes_of(const std::string &text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The search resumes after the inserted text, so a TO that contains FROM is not replaced again.
// FROM must not be empty, or the loop would never end.
std::string replace_all(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

// Returns only the files to add: the icons, the manifest and, when FOLDER holds a
// service-worker.js to fill in, the finished worker under the same name.
std::vector<DiskFile> web_app_files(const std::string &title, const std::string &archive,
                                    const std::vector<DiskFile> &folder) {
    std::vector<DiskFile> made;
    std::vector<std::vector<uint8_t>> icons =
        disk_icons(disk_dial_gif(archive.c_str()), WEB_ICON_SIZES);
    std::string list;
    // Icon k is named after entry k of WEB_ICON_SIZES, so the pictures must come back in the order
    // of the sizes.
    for (size_t k = 0; k < icons.size(); k++) {
        std::string size = std::to_string(WEB_ICON_SIZES[k]);
        made.push_back({"icon-" + size + ".png", icons[k]});
        list += std::string(k ? ",\n    " : "") + "{\"src\": \"icon-" + size + ".png\", " +
                "\"sizes\": \"" + size + "x" + size + "\", \"type\": \"image/png\"}";
    }
    made.push_back(
        {"manifest.webmanifest", bytes_of("{\n  \"name\": " + json_string(title) +
                                          ",\n  \"short_name\": " + json_string(title) +
                                          ",\n  \"start_url\": \"./\",\n  \"scope\": \"./\",\n"
                                          "  \"display\": \"standalone\",\n"
                                          "  \"background_color\": \"#000000\",\n"
                                          "  \"theme_color\": \"#000000\",\n  \"icons\": [\n    " +
                                          list + "\n  ]\n}\n")});

    // The service worker keeps every file of the folder (and the page's own address, "./"); its
    // version changes with any of their names or bytes.
    const DiskFile *worker = nullptr;
    std::vector<const DiskFile *> kept;
    for (const DiskFile &f : folder) {
        if (f.name == "service-worker.js")
            worker = &f;
        else
            kept.push_back(&f);
    }
    // Without a worker template the icons and the manifest are still returned.
    if (!worker) return made;
    std::string text(worker->bytes.begin(), worker->bytes.end());
    if (text.find("@FILES@") == std::string::npos || text.find("@VERSION@") == std::string::npos)
        s_panic("assemble: the engine's service-worker.js has no @FILES@ or @VERSION@");
    // These pointers go into MADE, so nothing may be added to it until the loop over KEPT is done;
    // a push_back could move its elements.
    for (const DiskFile &f : made) kept.push_back(&f);
    // Sorting by name makes the list and the version independent of the order in which FOLDER was
    // given.
    std::sort(kept.begin(), kept.end(),
              [](const DiskFile *a, const DiskFile *b) { return a->name < b->name; });
    uint64_t hash = 0xCBF29CE484222325ull; // FNV-1a
    auto mix = [&hash](const uint8_t *p, size_t n) {
        for (size_t i = 0; i < n; i++) hash = (hash ^ p[i]) * 0x100000001B3ull;
    };
    std::string files = json_string("./");
    for (const DiskFile *f : kept) {
        files += ", " + json_string(f->name);
        uint8_t size[8];
        for (int i = 0; i < 8; i++) size[i] = uint8_t(uint64_t(f->bytes.size()) >> (8 * i));
        // The name goes in with its terminating zero and the size as 8 bytes, low byte first (300
        // gives 2C 01 and six zeros). This marks where each part ends: name "ab" with bytes "c"
        // feeds the hash differently from name "a" with bytes "bc".
        mix(reinterpret_cast<const uint8_t *>(f->name.c_str()), f->name.size() + 1);
        mix(size, sizeof size);
        mix(f->bytes.data(), f->bytes.size());
    }
    char version[20];
    std::snprintf(version, sizeof version, "%016llx", static_cast<unsigned long long>(hash));
    // The version is filled in first, so a file name that happens to contain @VERSION@ stays as it
    // is in the list.
    text = replace_all(replace_all(text, "@VERSION@", version), "@FILES@", files);
    made.push_back({"service-worker.js", bytes_of(text)});
    return made;
}
