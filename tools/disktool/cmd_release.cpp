// disktool release DISK: every download of a disk, from its description and the four prebuilt
// engines, without a compiler: NAME-VERSION-linux-x86_64.tar.gz, -windows-x64.zip,
// -windows-x86.zip and -web.zip, each a folder of the assembled disk with README.txt and
// LICENSES/ (the Linux one also with install.sh and the icons drawn from the disk's dial), the
// engine's source beside them, and SHA256SUMS. The bytes are a function of the description, the
// files it names and the engines folder (its version, commit and time): the same wherever it runs.
//
// The engines folder (the maker's kit's engines/; scripts/engines.sh stages it):
//   linux-x86_64/  korvath and lib/       windows-x64/korvath.exe   windows-x86/korvath.exe
//   web/           index.html, korvath.js, korvath.wasm and what else the page loads
//   release/       engines.txt (version, commit, epoch, source), the engine's source archive,
//                  install.sh, pieces-PLATFORM.txt (the platform's licences: FILE | WHAT | FROM)
//                  and licences/ (their texts, korvath.txt and the full GPL and LGPL texts)
#include "tools/disktool/assemble.h"
#include "tools/disktool/disktool.h"
#include "tools/release/release.h"

#include "system/panic.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {

const char usage[] = "usage: disktool release DISK [--out DIR] [--engines DIR] [--pictures DIR] "
                     "[--version V] [--epoch SECONDS]";

// A whole file of at most LIMIT bytes, read only when it is a regular file (a FIFO would block).
std::string read_whole(const std::string &path, uintmax_t limit = 64u << 20) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) s_panic("release: %s: not a file", path.c_str());
    if (fs::file_size(path, ec) > limit) s_panic("release: %s: too large", path.c_str());
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in.good() && !in.eof()) s_panic("release: %s: cannot be read", path.c_str());
    return text.str();
}

std::string trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t\r"), e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// The lines of TEXT that are neither empty nor comments.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        line = trim(line);
        if (!line.empty() && line[0] != '#') out.push_back(line);
    }
    return out;
}

// What the engines are: release/engines.txt, "KEY VALUE" lines.
struct Engines {
    std::string folder, version, commit, source;
    int64_t epoch = 0;
};

Engines read_engines(const std::string &folder) {
    Engines e;
    e.folder = folder;
    std::string about = folder + "/release/engines.txt";
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        s_panic("release: no engines folder at %s (--engines DIR names one)", folder.c_str());
    std::map<std::string, std::string> keys;
    for (const std::string &line : lines(read_whole(about))) {
        size_t gap = line.find_first_of(" \t");
        if (gap != std::string::npos) keys[line.substr(0, gap)] = trim(line.substr(gap));
    }
    for (const char *key : {"version", "commit", "epoch", "source"})
        if (keys[key].empty()) s_panic("release: %s names no %s", about.c_str(), key);
    e.version = keys["version"], e.commit = keys["commit"], e.source = keys["source"];
    char *end = nullptr;
    e.epoch = std::strtoll(keys["epoch"].c_str(), &end, 10);
    if (*end || e.epoch < 0) s_panic("release: %s: the epoch is not a number", about.c_str());
    if (e.source.find('/') != std::string::npos)
        s_panic("release: %s: the source is a file name", about.c_str());
    return e;
}

// A name inside LICENSES/ that stays inside it.
bool plain(const std::string &name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The licence pieces of one platform: release/pieces-PLATFORM.txt, "FILE | WHAT | FROM" lines,
// each FILE in release/licences/.
std::vector<ReleaseLicence> read_pieces(const Engines &e, const char *platform) {
    std::string index = e.folder + "/release/pieces-" + platform + ".txt";
    std::vector<ReleaseLicence> out;
    for (const std::string &line : lines(read_whole(index))) {
        size_t a = line.find('|'), b = a == std::string::npos ? a : line.find('|', a + 1);
        if (b == std::string::npos)
            s_panic("release: %s: a line is FILE | WHAT | FROM", index.c_str());
        ReleaseLicence p{trim(line.substr(0, a)), trim(line.substr(a + 1, b - a - 1)),
                         trim(line.substr(b + 1)), ""};
        if (!plain(p.file))
            s_panic("release: %s: '%s' is not a file name", index.c_str(), p.file.c_str());
        p.text = read_whole(e.folder + "/release/licences/" + p.file);
        out.push_back(p);
    }
    return out;
}

// Every file under FOLDER, by its path inside it, in no particular order (the archive sorts).
// The platform's program is the one executable.
std::vector<ReleaseFile> collect(const std::string &folder, const char *program) {
    std::vector<ReleaseFile> out;
    for (const fs::directory_entry &d : fs::recursive_directory_iterator(folder)) {
        if (!d.is_regular_file()) continue;
        std::string path = d.path().lexically_relative(folder).generic_string();
        std::string text = read_whole(d.path().string(), uintmax_t(1) << 30);
        out.push_back({path, path == program, std::vector<uint8_t>(text.begin(), text.end())});
    }
    return out;
}

// TEXT as one word for the shell: as it is when it is made of safe characters, else in single
// quotes (a quote inside as '"'"').
std::string shell_word(const std::string &text) {
    if (text.empty()) return "''";
    bool safe = true;
    for (unsigned char c : text)
        safe = safe && (std::isalnum(c) || std::strchr("@%+=:,./_-", c)) && c < 0x80;
    if (safe) return text;
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\"'\"'") : std::string(1, c);
    return out + "'";
}

// The Linux download's install.sh: the engines' install script with the disk's title written in.
std::string install_script(const Engines &e, const std::string &title) {
    std::string text = read_whole(e.folder + "/release/install.sh");
    const std::string marker = "\ntitle=''";
    size_t at = text.find(marker);
    if (at == std::string::npos)
        s_panic("release: %s/release/install.sh has no title='' line", e.folder.c_str());
    size_t end = text.find('\n', at + 1);
    return text.substr(0, at + 1) + "title=" + shell_word(title) + text.substr(end);
}

struct TempDir {
    std::string path;
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "korvath-release-XXXXXX").string();
        if (!mkdtemp(pattern.data())) s_panic("release: cannot make a temporary folder");
        path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

void write_whole(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::string part = path + ".part";
    std::FILE *f = std::fopen(part.c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok || std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        s_panic("release: cannot write %s", path.c_str());
    }
}

struct Download {
    ReleasePlatform platform;
    std::string file; // its name in the output folder
    std::vector<ReleaseFile> files;
    std::vector<uint8_t> bytes;
    std::string error;
};

// Packs each download, the four at once where threads can be had (the bytes are the same either
// way: each archive depends only on its own files).
void pack_all(std::vector<Download> &downloads, int64_t epoch) {
    auto pack = [epoch](Download &d) {
        try {
            std::string top =
                d.file.substr(0, d.file.size() - std::strlen(release_platform(d.platform).suffix));
            d.bytes = d.platform == RELEASE_LINUX ? release_tar_gz(top, d.files, epoch)
                                                  : release_zip(top, d.files, epoch);
        } catch (const std::exception &x) {
            d.error = x.what();
        }
    };
    std::vector<std::thread> threads;
    for (Download &d : downloads) {
        try {
            threads.emplace_back(pack, std::ref(d));
        } catch (const std::system_error &) {
            pack(d);
        }
    }
    for (std::thread &t : threads) t.join();
    for (Download &d : downloads)
        if (!d.error.empty()) s_panic("%s", d.error.c_str());
}

} // namespace

int cmd_release(int argc, char **argv) {
    if (argc < 2 || argv[1][0] == '-') return tool_fail(usage);
    std::string description = argv[1], out, engines_dir, pictures, version;
    const char *epoch_text = nullptr;
    for (int i = 2; i < argc; i++) {
        std::string *value = !std::strcmp(argv[i], "--out")        ? &out
                             : !std::strcmp(argv[i], "--engines")  ? &engines_dir
                             : !std::strcmp(argv[i], "--pictures") ? &pictures
                             : !std::strcmp(argv[i], "--version")  ? &version
                                                                   : nullptr;
        if (i + 1 >= argc) return tool_fail(usage);
        if (value)
            *value = argv[++i];
        else if (!std::strcmp(argv[i], "--epoch"))
            epoch_text = argv[++i];
        else
            return tool_fail(usage);
    }
    if (engines_dir.empty()) {
        std::string home = tool_folder();
        if (home.empty()) return tool_fail("release: where disktool is is unknown: name --engines");
        engines_dir = home + "/engines";
    }
    Engines engines = read_engines(engines_dir);
    if (version.empty()) version = engines.version;
    if (version.find('/') != std::string::npos) return tool_fail("release: --version holds a /");
    int64_t epoch = engines.epoch;
    if (epoch_text) {
        char *end = nullptr;
        epoch = std::strtoll(epoch_text, &end, 10);
        if (*end || epoch < 0) return tool_fail("release: --epoch takes seconds since 1970");
    }

    DiskParts parts;
    if (int code = disk_parts(description, pictures, parts)) return code;
    const DiskText &disk = parts.disk;
    ReleaseLicences licences;
    licences.commit = engines.commit, licences.source = engines.source;
    std::string texts = engines.folder + "/release/licences/";
    licences.korvath = read_whole(texts + "korvath.txt");
    for (const char *full : {"GPL-3", "GPL-2", "LGPL-2.1"})
        licences.full[full] = read_whole(texts + full + ".txt");
    for (const DiskLicence &l : disk.licences)
        licences.modules[l.from] = read_whole(disk_path(description, l.file));

    if (out.empty()) out = disk_path(description, "dist");
    std::error_code ec;
    fs::create_directories(out, ec);
    if (!fs::is_directory(out, ec)) return tool_fail("release: cannot make the folder " + out);
    std::string base = release_name(disk.title) + "-" + version;

    TempDir work;
    std::vector<Download> downloads;
    for (int p = 0; p < RELEASE_PLATFORMS; p++) {
        ReleasePlatform platform = ReleasePlatform(p);
        const ReleasePlatformInfo &info = release_platform(platform);
        DiskPlatform kind = platform == RELEASE_LINUX ? DiskPlatform::Linux
                            : platform == RELEASE_WEB ? DiskPlatform::Web
                                                      : DiskPlatform::Windows;
        std::string engine = engines.folder + "/" + info.name;
        if (kind == DiskPlatform::Windows) engine += "/korvath.exe";
        std::string folder = work.path + "/" + info.name;
        disk_write(parts, kind, engine, folder);
        tool_mark((std::string(info.name) + " folder written").c_str());
        Download d{platform, base + "-" + info.name + info.suffix, {}, {}, {}};
        d.files = collect(folder, kind == DiskPlatform::Web ? "" : disk_program(kind));
        std::string readme = release_readme(disk, platform, engines.version, engines.commit);
        d.files.push_back(
            {"README.txt", false, std::vector<uint8_t>(readme.begin(), readme.end())});
        licences.pieces = read_pieces(engines, info.name);
        for (ReleaseFile &f : release_licences(disk, licences)) d.files.push_back(std::move(f));
        if (platform == RELEASE_LINUX) {
            std::vector<std::vector<uint8_t>> icons =
                disk_icons(disk_dial_gif((folder + "/korvath").c_str()));
            for (size_t k = 0; k < icons.size(); k++)
                d.files.push_back({"icons/korvath-" + std::to_string(DISK_ICON_SIZES[k]) + ".png",
                                   false, icons[k]});
            std::string script = install_script(engines, disk.title);
            d.files.push_back(
                {"install.sh", true, std::vector<uint8_t>(script.begin(), script.end())});
        }
        downloads.push_back(std::move(d));
    }
    pack_all(downloads, epoch);
    tool_mark("downloads packed");

    // The engine's source goes beside the downloads, as their LICENSES/README.txt says.
    std::string source = read_whole(engines.folder + "/release/" + engines.source);
    downloads.push_back({RELEASE_LINUX, engines.source, {}, {source.begin(), source.end()}, {}});
    std::vector<std::pair<std::string, std::string>> sums;
    for (const Download &d : downloads) {
        write_whole(out + "/" + d.file, d.bytes);
        sums.push_back({d.file, release_sha256(d.bytes.data(), d.bytes.size())});
        std::printf("release: %s/%s (%zu bytes)\n", out.c_str(), d.file.c_str(), d.bytes.size());
    }
    std::sort(sums.begin(), sums.end());
    std::string listing;
    for (const auto &[file, sum] : sums) listing += sum + "  " + file + "\n";
    write_whole(out + "/SHA256SUMS", std::vector<uint8_t>(listing.begin(), listing.end()));
    tool_mark("downloads written");
    std::printf("release: %s/SHA256SUMS\n", out.c_str());
    return std::fflush(stdout) == 0 ? 0 : tool_fail("release: cannot write the output");
}
