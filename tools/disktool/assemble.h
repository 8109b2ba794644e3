// A disk assembled by packing, never by compiling: the engine (the program that is the same bytes
// for every disk of a platform) with the disk's archive appended, and the song modules beside it.
// `disktool assemble` and `disktool play` use it, and so does whatever makes a disk's downloads.
//
// What a disk folder holds, by platform (and nothing else):
//   linux    korvath      the engine with the archive appended (mode 755)
//   windows  korvath.exe  the same
//   web      index.html   the engine's page with @TITLE@ (the title as HTML text) and @FILES@ (the
//                         files it fetches, as JavaScript strings: "korvath.dat", then the songs)
//                         filled in; every other file of the engine's folder as it is (korvath.js,
//                         korvath.wasm, ...) but service-worker.js, filled in too (web_app_files);
//                         korvath.dat, the archive alone; manifest.webmanifest and its icons
//   all         the 13 song modules under their 8.3 names
// The archive holds every picture (PNG art converted as `disktool art` does), both hidden tracks
// converted to MO3 and the song table (player/table.h).
#pragma once

#include "tools/disktext/disk_text.h"

#include <cstdint>
#include <string>
#include <vector>

enum class DiskPlatform { Linux, Windows, Web };

// What every platform's folder of one disk shares, made once.
struct DiskParts {
    DiskText disk;
    std::string description;
    std::vector<uint8_t> archive; // appended to the engine (the web: korvath.dat)
    struct Module {
        std::string name; // its 8.3 name in the folder
        std::string path; // the file it is copied from
    };
    std::vector<Module> songs;       // one per name, in programme order
    std::vector<std::string> inputs; // every file read: the description, the art, the modules
};

// Checks DESCRIPTION's disk (its art and modules, as `disktool disk --check` does) and makes its
// archive. Pictures without an art line come from PICTURES, or "" for the folder 'pictures' beside
// the description. Mistakes are one line each on standard error; returns the exit code, 0 when
// PARTS is made.
int disk_parts(const std::string &description, const std::string &pictures, DiskParts &parts);

// Writes the disk folder OUT for PLATFORM from PARTS and ENGINE: the engine's program file
// (korvath, korvath.exe; an archive it already carries is left out) or the folder holding it (the
// web: the folder of index.html, korvath.js and korvath.wasm). OUT is made anew beside its old
// self and then takes its place, so it holds exactly the disk; an OUT that exists must be empty
// or a disk folder (holding korvath, korvath.exe or korvath.dat), and may hold none of the files
// the disk is made from. Failures end through s_panic ("assemble: ..."); run under tool_guard.
void disk_write(const DiskParts &parts, DiskPlatform platform, const std::string &engine,
                const std::string &out);

// A file of a disk folder: its name there and its bytes.
struct DiskFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

// What makes a web disk (FOLDER: the files of its folder so far; ARCHIVE: the path of its
// korvath.dat) an app a browser installs and keeps for playing offline: icon-192.png and
// icon-512.png drawn from the disk's dial, manifest.webmanifest (TITLE, the icons), and, when
// the engine has one, its service-worker.js with @FILES@ (every file of the folder, and "./")
// and @VERSION@ (a hash of their names and bytes) filled in. Fatal (s_panic) when the archive
// has no dial or the engine's service worker lacks either mark.
std::vector<DiskFile> web_app_files(const std::string &title, const std::string &archive,
                                    const std::vector<DiskFile> &folder);

// The platform ENGINE is built for: a folder holding index.html is the web's; a file whose name
// ends in .exe, or a folder holding korvath.exe, is Windows'; anything else is Linux's.
DiskPlatform disk_engine_platform(const std::string &engine);
// "linux", "windows" or "web"; false for another name.
bool disk_platform_named(const std::string &name, DiskPlatform &platform);
// The file a disk folder is started by: "korvath", "korvath.exe" or "index.html".
const char *disk_program(DiskPlatform platform);
