// disktool assemble: a disk's folder for one platform, packed from its description and an engine.
#include "tools/disktool/assemble.h"
#include "tools/disktool/disktool.h"

#include "archive/archive.h"
#include "system/panic.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A path in a depfile: what make and ninja read back as the path (a blank, '#' and '$' escaped).
std::string depfile_path(const std::string &path) {
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#')
            out += '\\';
        else if (c == '$')
            out += '$';
        out += c;
    }
    return out;
}

// Writes DEPFILE: TARGET depends on every input. A depfile cannot name every path ninja may meet
// (no escape gives it a quote, '&' or ';', which a maker's folder may hold), so each input is
// named through a symbolic link of its own, DEPFILE.inputs/N, which ninja follows to the file.
void write_depfile(const std::string &depfile, const std::string &target,
                   const std::vector<std::string> &inputs) {
    std::error_code ec;
    fs::path links = fs::absolute(depfile + ".inputs", ec);
    fs::remove_all(links, ec);
    fs::create_directories(links, ec);
    if (ec) s_panic("assemble: cannot make %s: %s", links.c_str(), ec.message().c_str());
    std::string text = depfile_path(fs::absolute(target, ec).string()) + ":";
    for (size_t i = 0; i < inputs.size(); i++) {
        fs::path link = links / std::to_string(i);
        fs::create_symlink(fs::absolute(inputs[i], ec), link, ec);
        if (ec) s_panic("assemble: cannot link %s: %s", link.c_str(), ec.message().c_str());
        text += " \\\n  " + depfile_path(link.string());
    }
    text += "\n";
    l_file file(std::fopen(depfile.c_str(), "wb"));
    if (!file || std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() ||
        std::fclose(file.release()) != 0)
        s_panic("assemble: cannot write %s", depfile.c_str());
}

} // namespace

int cmd_assemble(int argc, char **argv) {
    const char *usage = "usage: disktool assemble DISK --engine FILE_OR_FOLDER --out DIR "
                        "[--platform linux|windows|web] [--pictures DIR] [--depfile FILE]";
    std::string engine, out, pictures, depfile, platform_name;
    if (argc < 2 || argv[1][0] == '-') return tool_fail(usage);
    for (int i = 2; i < argc; i++) {
        std::string *value = !std::strcmp(argv[i], "--engine")     ? &engine
                             : !std::strcmp(argv[i], "--out")      ? &out
                             : !std::strcmp(argv[i], "--pictures") ? &pictures
                             : !std::strcmp(argv[i], "--depfile")  ? &depfile
                             : !std::strcmp(argv[i], "--platform") ? &platform_name
                                                                   : nullptr;
        if (!value || i + 1 == argc) return tool_fail(usage);
        *value = argv[++i];
    }
    if (engine.empty() || out.empty()) return tool_fail(usage);
    DiskPlatform platform = disk_engine_platform(engine);
    if (!platform_name.empty() && !disk_platform_named(platform_name, platform))
        return tool_fail(usage);
    DiskParts parts;
    if (int code = disk_parts(argv[1], pictures, parts)) return code;
    disk_write(parts, platform, engine, out);
    tool_mark("folder written");
    if (!depfile.empty()) {
        // The engine's files: its program, or every file of the web's folder.
        std::vector<std::string> inputs = parts.inputs;
        std::error_code ec;
        if (platform == DiskPlatform::Web) {
            for (const fs::directory_entry &e : fs::recursive_directory_iterator(engine, ec))
                if (e.is_regular_file()) inputs.push_back(e.path().string());
        } else {
            inputs.push_back(fs::is_directory(engine, ec)
                                 ? (fs::path(engine) / disk_program(platform)).string()
                                 : engine);
        }
        write_depfile(depfile, (fs::path(out) / disk_program(platform)).string(), inputs);
    }
    return 0;
}
