// Loading named files: from the archive appended to the executable, else from the disk.
#pragma once

#include "archive/format.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

// Looks for an archive at the end of `path` and loads its directory if there is one.
void open_archive(const char *path);
// Index of the first entry named `name` (A-Z folded to lower case), or -1.
int32_t l_findentry(const char *name);
// Loads `name` into a buffer from l_alloc(size, heap); stores its address through `out` and
// returns the number of bytes.
int32_t l_loadfile(const char *name, uint8_t **out, int32_t heap);
// heap 0: the general allocator (fatal "Unable to allocate %d bytes", 0 bytes included);
// otherwise h_alloc(size, heap).
uint8_t *l_alloc(int32_t size, int32_t heap);

// Files outside the archive are looked for beside the program first, then in the working
// folder. `path` is the program's own path (its folder is what counts); "" when unknown.
void l_setprogrampath(const char *path);
// The program's folder with its trailing separator, "" when unknown.
const char *l_programdir();
// The path to open for `name`: the program's folder and `name` when anything of that name lies
// there, else `name` as it is (relative to the working folder).
void l_findfile(const char *name, char *path, size_t size);
// Paths are UTF-8 text throughout (on Windows too, where the platform opens them with its wide
// calls, s_fopen): this is `path` for the standard library's file system calls. A narrow string
// would be read in the system's code page there, and a name outside it would not convert.
std::filesystem::path l_path(const char *path);
// Opens `path` for binary reading, if it is a regular file: a folder, a pipe or a device is
// refused, as it would block or mean nothing. On failure returns nullptr with the reason (the
// system's error text or "not a regular file") in `why`.
std::FILE *l_openfile(const char *path, char *why, size_t why_size);
// The length of an open file in bytes, from the file itself (not its name), or -1.
int64_t l_filelength(std::FILE *f);
// Leaves the reason for the fatal error that follows a failed l_openfile of l_findfile(name):
// the path tried and `why`, and where else the name was looked for.
void l_reason(const char *name, const char *path, const char *why);

// Directory access for tools and tests: the number of entries and entry i (no bounds beyond N).
int32_t l_entrycount();
const ArchiveEntry *l_entry(int32_t index);
// The path of the file the open archive is appended to, "" when no archive is open.
const char *l_archivepath();
// Forgets the open archive (for tests and tools that open several hosts in one process).
void l_closearchive();

// Owners that give temporary buffers and files back even when a failure unwinds (tests turn
// s_panic into an exception).
struct l_free_deleter {
    void operator()(void *p) const { std::free(p); }
};
using l_owned = std::unique_ptr<uint8_t, l_free_deleter>;
struct l_file_closer {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using l_file = std::unique_ptr<std::FILE, l_file_closer>;
