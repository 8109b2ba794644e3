// What `disktool release` makes of a disk besides the disk itself: the downloads' archives
// (tar.gz and zip, byte for byte a function of their files and one time), their SHA-256 sums,
// the name a title gives the files, README.txt and LICENSES/. Nothing here reads the machine:
// every text and licence comes in as an argument, so the command line, the maker's kit and a web
// page make the same bytes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One file of a download, by its path inside the download's folder ("LICENSES/README.txt").
// Folders are not listed: each file's parent folders are made as entries of their own.
struct ReleaseFile {
    std::string path;
    bool executable = false; // mode 755, else 644
    std::vector<uint8_t> bytes;
};

// A tar archive (GNU format) of FILES under the folder TOP, gzip-compressed: entries in byte
// order of their paths after TOP itself, every time EPOCH (seconds since 1970), owners 0 without
// names, modes 755 (folders, executables) or 644; gzip at level 9 with no name, EPOCH as its time.
std::vector<uint8_t> release_tar_gz(const std::string &top, const std::vector<ReleaseFile> &files,
                                    int64_t epoch);
// A zip archive of the same entries (deflated at level 9, folders stored, Unix modes, EPOCH as
// every entry's time; zip cannot hold a time before 1980, which is then taken).
std::vector<uint8_t> release_zip(const std::string &top, const std::vector<ReleaseFile> &files,
                                 int64_t epoch);

// The SHA-256 of DATA in lower-case hex.
std::string release_sha256(const uint8_t *data, size_t size);

// The file name a title gives: letters and digits in lower case (accented Latin letters without
// their accents; other characters dropped), each run of anything else one '-', none at either
// end; "disk" when nothing is left. "Tlorin Lights" is "tlorin-lights".
std::string release_name(const std::string &title);

// The number of characters (code points) in UTF-8 TEXT.
size_t release_length(const std::string &text);

struct DiskText;

// The four downloads: the name their files and engine folders carry, what they are for.
enum ReleasePlatform { RELEASE_LINUX, RELEASE_WIN64, RELEASE_WIN32, RELEASE_WEB };
constexpr int RELEASE_PLATFORMS = 4;
struct ReleasePlatformInfo {
    const char *name;   // "linux-x86_64": NAME-VERSION-<name>.<kind>, engines/<name>/
    const char *suffix; // ".tar.gz" or ".zip"
    const char *what;   // "Linux (x86_64)"
};
const ReleasePlatformInfo &release_platform(ReleasePlatform p);

// README.txt of a download: the title, what it is and how to run it on PLATFORM, how to use
// it, the options, the songs with their credits and the licences. KORVATH_VERSION and COMMIT
// name the engine it was built with.
std::string release_readme(const DiskText &disk, ReleasePlatform platform,
                           const std::string &korvath_version, const std::string &commit);

// A licence text a download carries in LICENSES/, and what the index says of it.
struct ReleaseLicence {
    std::string file; // its name in LICENSES/ ("libopenmpt.txt")
    std::string what; // what it covers ("libopenmpt, which plays the modules: BSD-3-Clause")
    std::string from; // where the text was taken from
    std::string text;
};

// What LICENSES/ is made of besides the disk's description.
struct ReleaseLicences {
    std::string commit, source;         // the engine's commit, its source archive's file name
    std::string korvath;                // korvath's licence (GPL-3.0-or-later)
    std::vector<ReleaseLicence> pieces; // the platform's: libopenmpt, run-times, carried libraries
    std::map<std::string, std::string> full;    // "GPL-3", "GPL-2", "LGPL-2.1": the licences' texts
    std::map<std::string, std::string> modules; // a licence line's FROM: its FILE's text
};

// LICENSES/ of a download: korvath.txt, each piece, each module's licence (the text its licence
// line names, as modules/FROM.txt; without one, modules/MODULE.txt saying what the credit says),
// GPL-3.txt and the other full texts the files name, and README.txt saying which is which and
// where each module's source is. Paths start with "LICENSES/".
std::vector<ReleaseFile> release_licences(const DiskText &disk, const ReleaseLicences &in);
