// Assembling a disk folder: the description checked and made into an archive once (disk_parts),
// then written beside an engine for a platform (disk_write).
#include "tools/disktool/assemble.h"

#include "tools/disktool/archive_write.h"
#include "tools/disktool/disktool.h"
#include "tools/disktool/mo3.h"
#include "tools/disktool/table_write.h"

#include "archive/archive.h"
#include "player/table.h"
#include "system/panic.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Files read whole (modules, pictures, engines) are at most this large.
constexpr uintmax_t MAX_READ = 256u << 20;

// Checks type and size before it allocates, so a folder or a file over 256 MiB is refused without
// being read. The size is taken once: a file that shrinks before the read ends in "short read".
std::vector<uint8_t> read_whole(const std::string &path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) s_panic("assemble: %s: not a file", path.c_str());
    uintmax_t size = fs::file_size(path, ec);
    if (ec || size > MAX_READ) s_panic("assemble: %s: cannot read its size", path.c_str());
    l_file file(std::fopen(path.c_str(), "rb"));
    if (!file) s_panic("assemble: %s: %s", path.c_str(), std::strerror(errno));
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // An empty file skips the read, since data() of an empty vector may be null, and gives an
    // empty vector.
    if (size && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        s_panic("assemble: %s: short read", path.c_str());
    return bytes;
}

void write_whole(const fs::path &path, const std::vector<uint8_t> &bytes, bool program) {
    l_file file(std::fopen(path.c_str(), "wb"));
    if (!file) s_panic("assemble: cannot write %s: %s", path.c_str(), std::strerror(errno));
    // The file is closed inside the test because buffered bytes may fail to be written only then.
    // If fwrite already fell short, fclose is not reached and l_file still owns the file.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
        std::fclose(file.release()) != 0)
        s_panic("assemble: cannot write %s", path.c_str());
    std::error_code ec;
    // Sets mode 755 for a program and 644 for other files, so the result does not depend on the
    // user's umask.
    fs::permissions(path,
                    program ? fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec
                            : fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read | fs::perms::others_read,
                    ec);
}

// A fresh folder beside PATH, named after it: made with mkdtemp, so never one that exists.
fs::path folder_beside(const fs::path &path, const char *what) {
    std::string name = "."; // appended piecewise: GCC 12's -Wrestrict misreads "." + string&&
    name += path.filename().string();
    name += '.';
    name += what;
    name += "-XXXXXX";
    // With the path /x/disk and "new" the pattern is /x/.disk.new-XXXXXX. mkdtemp writes the
    // chosen letters over the six X's in this string, which is why it must be writable and is also
    // the result. Having the same parent as PATH lets disk_write swap folders by renaming.
    std::string pattern = (path.parent_path() / name).string();
    if (!mkdtemp(pattern.data()))
        s_panic("assemble: cannot make a folder beside %s: %s", path.c_str(), std::strerror(errno));
    return pattern;
}

// OUT may be replaced: it does not exist, is empty, or is a disk folder this routine made.
void check_out(const fs::path &out, const std::vector<std::string> &inputs) {
    std::error_code ec;
    // symlink_status looks at a link itself and does not follow it, so a link that points nowhere
    // counts as existing and is refused below instead of being taken for a free name.
    if (!fs::exists(fs::symlink_status(out, ec))) return;
    if (fs::is_symlink(fs::symlink_status(out, ec)) || !fs::is_directory(out, ec))
        s_panic("assemble: %s exists and is not a folder", out.c_str());
    // An iterator that equals the end iterator from the start has found no entry.
    bool empty = fs::directory_iterator(out, ec) == fs::directory_iterator();
    bool disk = fs::exists(out / "korvath", ec) || fs::exists(out / "korvath.exe", ec) ||
                fs::exists(out / "korvath.dat", ec);
    if (!empty && !disk)
        s_panic("assemble: %s holds files and is not a disk folder (no korvath, korvath.exe or "
                "korvath.dat in it); give an empty or a new folder",
                out.c_str());
    // What the disk is made from must outlive the folder it replaces.
    fs::path within = fs::weakly_canonical(out, ec);
    for (const std::string &input : inputs) {
        fs::path p = fs::weakly_canonical(input, ec);
        // Compares whole path components, so /a/disk/x.xm lies inside /a/disk, but /a/disk2/x.xm
        // does not: "disk2" differs from "disk". Reaching the end of `within` means that the input
        // is the folder itself or lies below it. Both paths were made canonical first, so links
        // and ".." do not hide this.
        if (std::mismatch(within.begin(), within.end(), p.begin(), p.end()).first == within.end())
            s_panic("assemble: %s lies inside %s, which the disk folder replaces", input.c_str(),
                    out.c_str());
    }
}

// Makes the title fit for HTML text and for attributes in double quotes. It goes through the
// source one character at a time, so the ampersands it writes are not escaped again.
std::string html_text(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

std::string js_string(const std::string &s) {
    std::string out = "\"";
    for (char c : s) {
        // '<' would be legal in a JavaScript string, but the string stands inside an HTML page,
        // where a closing script tag in a name would end the script. As the escape u003c it means
        // the same to JavaScript and nothing to HTML. A quote or a backslash would end or alter
        // the string itself.
        if (c == '"' || c == '\\' || c == '<') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned char>(c));
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string replace_all(std::string text, const std::string &from, const std::string &to) {
    // Goes on behind the inserted text, so a replacement that contains `from` does not make the
    // loop endless. `from` must not be empty, because an empty string is found everywhere.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The web engine's folder copied into STAGE, its page filled in for the disk.
void write_web(const DiskParts &parts, const fs::path &engine, const fs::path &stage) {
    // Names the missing piece before anything is written to STAGE.
    for (const char *name : {"index.html", "korvath.js", "korvath.wasm"})
        if (!fs::is_regular_file(engine / name))
            s_panic("assemble: %s has no %s: the web engine is a folder holding index.html, "
                    "korvath.js and korvath.wasm",
                    engine.c_str(), name);
    std::vector<uint8_t> page = read_whole((engine / "index.html").string());
    std::string text(page.begin(), page.end());
    if (text.find("@FILES@") == std::string::npos)
        s_panic("assemble: %s/index.html is not the web engine's page (it has no @FILES@)",
                engine.c_str());
    // The page gets a list of quoted names: the archive first, then the song modules, which lie
    // beside it as separate files.
    std::string files = js_string("korvath.dat");
    for (const DiskParts::Module &m : parts.songs) files += ", " + js_string(m.name);
    text = replace_all(replace_all(text, "@TITLE@", html_text(parts.disk.title)), "@FILES@", files);
    write_whole(stage / "index.html", std::vector<uint8_t>(text.begin(), text.end()), false);
    std::error_code ec;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(engine, ec)) {
        fs::path rel = e.path().lexically_relative(engine);
        // The page is already written with its marks filled in, and copying the engine's would
        // undo that. An archive in the engine's folder belongs to another disk; this disk's is
        // written after the loop.
        if (rel == "index.html" || rel == "korvath.dat") continue;
        // The iterator gives a folder before its contents, so the target folder exists by the time
        // its files are written.
        if (e.is_directory())
            fs::create_directories(stage / rel, ec);
        else if (e.is_regular_file())
            write_whole(stage / rel, read_whole(e.path().string()), false);
    }
    if (ec) s_panic("assemble: cannot read %s: %s", engine.c_str(), ec.message().c_str());
    write_whole(stage / "korvath.dat", parts.archive, false);
}

// The web folder in STAGE, all its files written, made an installable app (web_app_files).
void write_web_app(const DiskParts &parts, const fs::path &stage) {
    // Reads the finished folder completely before web_app_files is called, so the files made for
    // the app are not in the list it receives. Names are relative to STAGE and use forward slashes
    // on every platform.
    std::vector<DiskFile> folder;
    std::error_code ec;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(stage, ec))
        if (e.is_regular_file())
            folder.push_back({e.path().lexically_relative(stage).generic_string(),
                              read_whole(e.path().string())});
    if (ec) s_panic("assemble: cannot read %s: %s", stage.c_str(), ec.message().c_str());
    for (const DiskFile &f :
         web_app_files(parts.disk.title, (stage / "korvath.dat").string(), folder))
        write_whole(stage / f.name, f.bytes, false);
}

// The engine's program for Linux or Windows, without any archive it carries, then the disk's.
void write_program(const DiskParts &parts, const fs::path &engine, const fs::path &to) {
    std::vector<uint8_t> bytes = read_whole(engine.string());
    int64_t host = pack_host_length(engine.c_str());
    // Cuts off an archive the engine already carries, or nothing if it has none. The cut is made
    // in memory, so the engine file stays as it is.
    bytes.resize(size_t(host));
    bytes.insert(bytes.end(), parts.archive.begin(), parts.archive.end());
    write_whole(to, bytes, true);
}

// The libraries a Linux engine carries in lib/ beside it (found through its run path $ORIGIN/lib:
// libopenmpt and what it needs) go with it into STAGE/lib/, mode 644. An engine in a build has
// none: it finds the system's.
void write_libraries(const fs::path &lib, const fs::path &stage) {
    std::error_code ec;
    if (!fs::is_directory(lib, ec)) return;
    fs::create_directory(stage / "lib", ec);
    if (ec) s_panic("assemble: cannot make %s/lib: %s", stage.c_str(), ec.message().c_str());
    // Looks at the top level of lib/ alone. is_regular_file follows links, so a library that is a
    // link there arrives as a full copy under the link's name.
    for (const fs::directory_entry &e : fs::directory_iterator(lib, ec))
        if (e.is_regular_file())
            write_whole(stage / "lib" / e.path().filename(), read_whole(e.path().string()), false);
    if (ec) s_panic("assemble: cannot read %s: %s", lib.c_str(), ec.message().c_str());
}

} // namespace

// Accepts the three lower-case names only; for another name it returns false and leaves `platform`
// unchanged.
bool disk_platform_named(const std::string &name, DiskPlatform &platform) {
    if (name == "linux")
        platform = DiskPlatform::Linux;
    else if (name == "windows")
        platform = DiskPlatform::Windows;
    else if (name == "web")
        platform = DiskPlatform::Web;
    else
        return false;
    return true;
}

// For the web this is the page, not a program, but disk_write does not append it to the engine's
// path there, as the web engine is a whole folder.
const char *disk_program(DiskPlatform platform) {
    switch (platform) {
    case DiskPlatform::Windows: return "korvath.exe";
    case DiskPlatform::Web: return "index.html";
    default: return "korvath";
    }
}

DiskPlatform disk_engine_platform(const std::string &engine) {
    std::error_code ec;
    if (fs::is_directory(engine, ec)) {
        // The page is looked for first, so a folder that holds both it and korvath.exe counts as
        // web.
        if (fs::exists(fs::path(engine) / "index.html", ec)) return DiskPlatform::Web;
        if (fs::exists(fs::path(engine) / "korvath.exe", ec)) return DiskPlatform::Windows;
        return DiskPlatform::Linux;
    }
    std::string name = fs::path(engine).filename().string();
    // Decides by name alone, so the file need not exist; disk_write reports a missing one. The
    // length test keeps a file called just ".exe" from counting as a Windows program.
    bool exe = name.size() > 4 && (name.compare(name.size() - 4, 4, ".exe") == 0 ||
                                   name.compare(name.size() - 4, 4, ".EXE") == 0);
    return exe ? DiskPlatform::Windows : DiskPlatform::Linux;
}

int disk_parts(const std::string &description, const std::string &pictures, DiskParts &parts) {
    std::string error;
    parts = DiskParts();
    parts.description = description;
    // A mistake in the description gives a nonzero code, not a panic; disk_check's code is passed
    // on the same way below. `parts` is then half filled, and disk_write must not be given it.
    if (!disk_read(description, parts.disk, error)) return tool_fail("assemble: " + error);
    const DiskText &disk = parts.disk;
    std::string folder = pictures.empty() ? disk_pictures_folder(description) : pictures;

    // The pictures as `disktool art` writes them, through a folder of its own that goes after.
    fs::path made = folder_beside(fs::temp_directory_path() / "korvath", "art");
    // Its destructor removes the folder on each way out of the function: an early return, an
    // exception or success. The error code form is used because an exception that leaves a
    // destructor would end the program.
    struct Gone {
        fs::path path;
        ~Gone() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } gone{made};
    // Must run before the packing loop, which reads the finished pictures back from `made`, not
    // from their sources.
    if (int code = disk_check(disk, description, folder, made.c_str())) return code;

    std::vector<PackEntry> entries;
    std::map<std::string, bool> packed;
    // `inputs` collects the files the disk is made from. disk_write checks them against the output
    // folder, so that replacing the folder cannot delete one of them.
    parts.inputs.push_back(description);
    for (const DiskPictureSource &p : disk_picture_sources(disk, description, folder)) {
        // operator[] adds a missing name with the value false, so the first visit goes on and a
        // later one is skipped. pack_archive would stop at a name given twice.
        if (packed[p.picture]) continue; // a picture two rows share is packed once
        packed[p.picture] = true;
        entries.push_back({p.picture, read_whole((made / p.picture).string())});
        parts.inputs.push_back(p.path);
    }
    for (const DiskTrack &t : disk.hidden) {
        std::string source = disk_path(description, t.source);
        // Recorded before the check for a repeated name, so the source of a skipped row is
        // protected from replacement as well.
        parts.inputs.push_back(source);
        if (packed[t.module]) continue;
        packed[t.module] = true;
        std::vector<uint8_t> module = read_whole(source);
        entries.push_back({t.module, mo3_convert(module.data(), module.size())});
    }
    // disk_parse has refused this name for modules and pictures in any letter case, so it cannot
    // collide with an entry above.
    entries.push_back({TABLE_ENTRY, table_write(disk)});
    parts.archive = pack_archive(entries);
    tool_mark("archive packed");

    std::map<std::string, bool> copied;
    for (const DiskTrack &t : disk.songs) {
        std::string source = disk_path(description, t.source);
        parts.inputs.push_back(source);
        if (copied[t.module]) continue;
        copied[t.module] = true;
        // Songs stay outside the archive and only their path is kept. disk_write reads the files
        // later, so they must still be there then.
        parts.songs.push_back({t.module, source});
    }
    return 0;
}

void disk_write(const DiskParts &parts, DiskPlatform platform, const std::string &engine,
                const std::string &out_path) {
    std::error_code ec;
    fs::path out = fs::absolute(out_path, ec);
    // absolute("dir/") ends in a slash and so has an empty file name; the step to the parent drops
    // the slash. Without it the stage folder would be made inside the output folder.
    if (out.filename().empty()) out = out.parent_path(); // "dir/" names dir
    fs::path from = engine;
    if (platform != DiskPlatform::Web && fs::is_directory(from, ec)) from /= disk_program(platform);
    if (!fs::exists(from, ec)) s_panic("assemble: there is no engine at %s", from.c_str());
    // Runs before the first folder is made, so a refused output path leaves the disk untouched.
    check_out(out, parts.inputs);
    fs::create_directories(out.parent_path(), ec);
    if (ec)
        s_panic("assemble: cannot make %s: %s", out.parent_path().c_str(), ec.message().c_str());

    // Made whole beside OUT, then put in its place: OUT never holds half a disk.
    fs::path stage = folder_beside(out, "new");
    try {
        if (platform == DiskPlatform::Web)
            write_web(parts, from, stage);
        else
            write_program(parts, from, stage / disk_program(platform));
        // The libraries are looked for beside the engine's program, even when the caller gave its
        // folder, because `from` was extended to the program above.
        if (platform == DiskPlatform::Linux) write_libraries(from.parent_path() / "lib", stage);
        for (const DiskParts::Module &m : parts.songs)
            write_whole(stage / m.name, read_whole(m.path), false);
        // Has to follow the copying of the songs, since it takes in whatever the stage folder
        // holds at this moment.
        if (platform == DiskPlatform::Web) write_web_app(parts, stage);
        // mkdtemp makes a folder that its owner alone can enter; a disk should be readable by
        // others, so it gets mode 755.
        fs::permissions(stage,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec,
                        ec);
        fs::path old;
        if (fs::exists(fs::symlink_status(out, ec))) {
            // Made only to get a free name: the empty folder is removed again, and the present
            // output folder is moved to that name.
            old = folder_beside(out, "old");
            fs::remove(old, ec);
            fs::rename(out, old, ec);
            if (ec) s_panic("assemble: cannot replace %s: %s", out.c_str(), ec.message().c_str());
        }
        fs::rename(stage, out, ec);
        if (ec) {
            // The message is saved first, because moving the old folder back reuses `ec` and would
            // overwrite the reason.
            std::string why = ec.message();
            if (!old.empty()) fs::rename(old, out, ec);
            s_panic("assemble: cannot make %s: %s", out.c_str(), why.c_str());
        }
        // The former disk is deleted only once the new one is in place; until then it can be moved
        // back.
        if (!old.empty()) fs::remove_all(old, ec);
    } catch (...) {
        // Reached by a failure in any step above. The error code form keeps a failed clean-up from
        // replacing the exception that is being passed on.
        fs::remove_all(stage, ec);
        throw;
    }
}
