// Loading named files: from the archive appended to the executable, else from the disk.
#pragma once

#include "archive/format.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// Directory access for tools and tests: the number of entries and entry i (no bounds beyond N).
int32_t l_entrycount();
const ArchiveEntry *l_entry(int32_t index);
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
