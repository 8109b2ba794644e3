// The archive reader and l_loadfile: names are looked up in the appended archive first, then
// read from the working directory.
//
// The directory comes from a file a user may have damaged or crafted, so nothing read from it
// sizes an allocation or a read before it has been checked against the file: the directory and
// the data region must lie inside the host file, every entry inside the data region, and an
// LZSS entry cannot claim more output than its stored bytes can yield.
#include "archive/archive.h"

#include "archive/lzss.h"
#include "memory/heap.h"
#include "system/panic.h"

#include <cstring>

namespace {

bool absent = true;
char *archive_path;
ArchiveEntry *directory;
int32_t entry_count;
int64_t data_base;
int64_t data_size;

// Largest output an LZSS stream of `stored` bytes can give: a flag byte and eight references
// of 18 bytes each make 144 bytes from 17.
int64_t lzss_max_output(int64_t stored) { return (stored + 16) / 17 * 144; }

int fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

bool same_name(const char *a, const char *b) {
    for (;; a++, b++) {
        if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b)))
            return false;
        if (!*a) return true;
    }
}

// 64-bit file positions on every platform.
int64_t file_tell(std::FILE *f) {
#if defined(_WIN32)
    return _ftelli64(f);
#else
    return ftello(f);
#endif
}
int file_seek(std::FILE *f, int64_t pos, int whence) {
#if defined(_WIN32)
    return _fseeki64(f, pos, whence);
#else
    return fseeko(f, pos, whence);
#endif
}

// Reads exactly `size` bytes or ends the program naming the file.
void read_exact(std::FILE *f, uint8_t *dest, int32_t size, const char *name) {
    if (size > 0 && std::fread(dest, 1, static_cast<size_t>(size), f) != static_cast<size_t>(size))
        s_panic("l_loadfile: %s: short read", name);
}

} // namespace

void open_archive(const char *path) {
    absent = true;
    l_file file(std::fopen(path, "rb"));
    if (!file) return;

    uint8_t trailer[ARCHIVE_TRAILER_SIZE];
    if (file_seek(file.get(), 0, SEEK_END) != 0) return;
    int64_t file_size = file_tell(file.get());
    if (file_size < ARCHIVE_TRAILER_SIZE) return;
    if (file_seek(file.get(), -ARCHIVE_TRAILER_SIZE, SEEK_END) != 0 ||
        std::fread(trailer, 1, sizeof trailer, file.get()) != sizeof trailer)
        return;
    uint32_t count = archive_get32(trailer);
    uint32_t dsize = archive_get32(trailer + 4);
    if (std::memcmp(trailer + 8, ARCHIVE_MAGIC, sizeof ARCHIVE_MAGIC) != 0 || count == 0) return;

    int64_t dir_bytes = int64_t{count} * ARCHIVE_ENTRY_SIZE;
    int64_t dir_pos = file_size - ARCHIVE_TRAILER_SIZE - dir_bytes;
    if (count > INT32_MAX / ARCHIVE_ENTRY_SIZE || dir_pos < 0 || dsize > dir_pos)
        s_panic("open_archive: %s: damaged archive (%u entries, %u data bytes in a file of %lld "
                "bytes)",
                path, count, dsize, static_cast<long long>(file_size));

    size_t path_len = std::strlen(path);
    l_owned path_copy(static_cast<uint8_t *>(std::malloc(path_len + 1)));
    l_owned raw(static_cast<uint8_t *>(std::malloc(static_cast<size_t>(dir_bytes))));
    auto *entries = static_cast<ArchiveEntry *>(std::malloc(count * sizeof(ArchiveEntry)));
    if (!path_copy || !raw || !entries) {
        std::free(entries);
        s_panic("open_archive: memory!");
    }
    std::memcpy(path_copy.get(), path, path_len + 1);

    if (file_seek(file.get(), dir_pos, SEEK_SET) != 0 ||
        std::fread(raw.get(), 1, static_cast<size_t>(dir_bytes), file.get()) !=
            static_cast<size_t>(dir_bytes)) {
        std::free(entries);
        s_panic("open_archive: %s: short read", path);
    }
    archive_scramble(raw.get(), static_cast<size_t>(dir_bytes));
    for (uint32_t i = 0; i < count; i++)
        entries[i] = archive_decode_entry(raw.get() + size_t{i} * ARCHIVE_ENTRY_SIZE);

    // Kept for the rest of the run (a second open replaces them).
    std::free(directory);
    std::free(archive_path);
    directory = entries;
    archive_path = reinterpret_cast<char *>(path_copy.release());
    entry_count = static_cast<int32_t>(count);
    data_base = dir_pos - dsize;
    data_size = dsize;
    absent = false;
}

void l_closearchive() {
    std::free(directory);
    std::free(archive_path);
    directory = nullptr;
    archive_path = nullptr;
    entry_count = 0;
    absent = true;
}

int32_t l_entrycount() { return absent ? 0 : entry_count; }

const ArchiveEntry *l_entry(int32_t index) {
    return (absent || index < 0 || index >= entry_count) ? nullptr : &directory[index];
}

int32_t l_findentry(const char *name) {
    if (absent) return -1;
    for (int32_t i = 0; i < entry_count; i++) {
        // The name field is 13 bytes; a name without a terminator ends at the field's end.
        char field[14];
        std::memcpy(field, directory[i].name, 13);
        field[13] = 0;
        if (same_name(name, field)) return i;
    }
    return -1;
}

uint8_t *l_alloc(int32_t size, int32_t heap) {
    if (heap != 0) return h_alloc(size, heap);
    void *p = size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr;
    if (!p) s_panic("Unable to allocate %d bytes", size);
    return static_cast<uint8_t *>(p);
}

int32_t l_loadfile(const char *name, uint8_t **out, int32_t heap) {
    int32_t i = l_findentry(name);
    if (i < 0) {
        l_file file(std::fopen(name, "rb"));
        if (!file) s_panic("l_loadfile: %s not found", name);
        int64_t length = -1;
        if (file_seek(file.get(), 0, SEEK_END) == 0) length = file_tell(file.get());
        if (length < 0 || length > INT32_MAX) s_panic("l_loadfile: %s cannot be read", name);
        file_seek(file.get(), 0, SEEK_SET);
        int32_t size = static_cast<int32_t>(length);
        uint8_t *buffer = l_alloc(size, heap);
        l_owned hold(heap == 0 ? buffer : nullptr);
        read_exact(file.get(), buffer, size, name);
        hold.release();
        *out = buffer;
        return size;
    }

    const ArchiveEntry &e = directory[i];
    if (e.type != ARCHIVE_TYPE_STORED && e.type != ARCHIVE_TYPE_LZSS)
        s_panic("l_loadfile: %s: unsupported compression type", name);
    int64_t end = int64_t{e.offset} + e.stored_size;
    bool lzss = e.type == ARCHIVE_TYPE_LZSS;
    if (end > data_size || e.stored_size > INT32_MAX || e.unpacked_size > INT32_MAX ||
        (lzss && e.unpacked_size > lzss_max_output(e.stored_size)))
        s_panic("l_loadfile: %s: damaged archive entry (offset %u, %u bytes stored, %u unpacked)",
                name, e.offset, e.stored_size, e.unpacked_size);

    int32_t size = static_cast<int32_t>(lzss ? e.unpacked_size : e.stored_size);
    uint8_t *buffer = l_alloc(size, heap);
    l_owned hold(heap == 0 ? buffer : nullptr);
    l_file file(std::fopen(archive_path, "rb"));
    if (!file) s_panic("l_loadfile: cannot reopen the archive %s", archive_path);
    if (file_seek(file.get(), data_base + e.offset, SEEK_SET) != 0)
        s_panic("l_loadfile: %s: short read", name);
    if (lzss)
        lzss_decode(file.get(), buffer, size, static_cast<int32_t>(e.stored_size));
    else
        read_exact(file.get(), buffer, size, name);
    hold.release();
    *out = buffer;
    return size;
}
