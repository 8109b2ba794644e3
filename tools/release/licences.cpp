// LICENSES/ of a download: every licence text it carries and README.txt, the index saying which
// is which and where each module's source is. The texts come in as arguments: the engine's
// pieces from the engines folder, the modules' from the files the description's licence lines
// name.
#include "tools/disktext/disk_text.h"
#include "tools/release/release.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace {

// A licence line's FROM as a file name: letters, digits and '-' (release_name's folding), so no
// credit can name a path.
std::string module_file(const DiskLicence &l) {
    return "modules/" + release_name(l.from) + ".txt";
}

const DiskLicence *licence_of(const DiskText &disk, const DiskTrack &t) {
    for (const DiskLicence &l : disk.licences)
        if (l.from == t.package) return &l;
    return nullptr;
}

} // namespace

std::vector<ReleaseFile> release_licences(const DiskText &disk, const ReleaseLicences &in) {
    std::vector<ReleaseFile> out;
    std::set<std::string> written;
    auto put = [&](const std::string &name, const std::string &text) {
        if (!written.insert(name).second) return;
        out.push_back({"LICENSES/" + name, false, std::vector<uint8_t>(text.begin(), text.end())});
    };
    std::string joined; // every text and licence named, to find the full texts they refer to
    std::string index = "The licences of everything in this download\n\n"
                        "korvath (the engine and the program), GPL-3.0-or-later: korvath.txt\n"
                        "  (built from commit " +
                        in.commit + "; its source is\n  " + in.source +
                        ", published beside this download)\n";
    put("korvath.txt", in.korvath);
    for (const ReleaseLicence &p : in.pieces) {
        put(p.file, p.text);
        index += p.what + ": " + p.file + "\n  (" + p.from + ")\n";
        joined += p.text + "\n";
    }
    index += "\nThe modules (the songs), their licences and where their sources are:\n";
    for (const std::vector<DiskTrack> *rows : {&disk.songs, &disk.hidden})
        for (const DiskTrack &t : *rows) {
            std::string name, where;
            if (const DiskLicence *l = licence_of(disk, t)) {
                name = module_file(*l);
                where = "from " + l->origin + " (file " + t.source + "); its source: " + l->source;
                if (rows == &disk.hidden) where += ", converted to MO3 by disktool";
                auto text = in.modules.find(l->from);
                if (text == in.modules.end())
                    throw std::runtime_error("release: no licence text for " + l->from);
                put(name, text->second);
                joined += text->second + "\n";
            } else {
                name = "modules/" + t.module + ".txt";
                where = t.package.empty() ? "not named in the disk's description" : t.package;
                put(name, t.module + " (" + t.title + ")\nLicence: " + t.licence +
                              "\nSource: " + where + "\n");
            }
            index +=
                t.module + " (" + t.title + "): " + t.licence + ", " + name + "; " + where + "\n\n";
            joined += t.licence + "\n";
        }
    // GPL-3 always (korvath's); the others when a text above names them.
    std::vector<std::string> full = {"GPL-3"};
    for (const auto &[key, text] : std::vector<std::pair<std::string, std::string>>{
             {"GPL-2", "GPL-2"}, {"LGPL-2.1", "LGPL-2.1"}, {"LGPL-2", "LGPL-2.1"}})
        if (joined.find(key) != std::string::npos &&
            std::find(full.begin(), full.end(), text) == full.end())
            full.push_back(text);
    std::string names;
    for (const std::string &f : full) {
        auto text = in.full.find(f);
        if (text == in.full.end())
            throw std::runtime_error("release: the engines carry no text of " + f);
        put(f + ".txt", text->second);
        names += (names.empty() ? "" : ", ") + f + ".txt";
    }
    index += "The full texts of the licences the files above name: " + names + "\n";
    put("README.txt", index);
    return out;
}
