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
#include "system/system.h"

#include <cstdarg>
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
int64_t lzss_max_output(int64_t stored) {
    return (stored + 16) / 17 * 144;
}

int fold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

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

// The host's tail looked like an archive's but is not one: says why on standard error. The
// program then reads its files from the folder, where it may still find them.
void damaged(const char *path, const char *format, ...) __attribute__((format(printf, 2, 3)));
void damaged(const char *path, const char *format, ...) {
    char why[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(why, sizeof why, format, args);
    va_end(args);
    s_notice("open_archive: %s: the archive is damaged (%s); files are read from the folder "
             "instead",
             path, why);
}

int wrong_magic_bytes(const uint8_t *trailer) {
    int wrong = 0;
    for (int i = 0; i < 8; i++) wrong += trailer[8 + i] != uint8_t(ARCHIVE_MAGIC[i]);
    return wrong;
}

// A file cut short by 1 to 3 bytes ends in the first 5 to 7 bytes of the magic: the count cut.
int cut_short(const uint8_t *trailer) {
    for (int cut = 1; cut <= 3; cut++)
        if (std::memcmp(trailer + ARCHIVE_TRAILER_SIZE - (8 - cut), ARCHIVE_MAGIC, 8 - cut) == 0)
            return cut;
    return 0;
}

// A name the archive writer could have stored: text up to its terminator (or the field's end),
// not empty.
bool plain_name(const char *field) {
    if (!field[0]) return false;
    for (int i = 0; i < 13 && field[i]; i++) {
        auto c = static_cast<unsigned char>(field[i]);
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

} // namespace

void open_archive(const char *path) {
    absent = true;
    l_file file(s_fopen(path, "rb"));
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
    if (std::memcmp(trailer + 8, ARCHIVE_MAGIC, sizeof ARCHIVE_MAGIC) != 0) {
        if (int cut = cut_short(trailer))
            damaged(path, "the file ends %d bytes early, inside the trailer's magic", cut);
        else if (int wrong = wrong_magic_bytes(trailer); wrong <= 3)
            damaged(path, "%d of the trailer's 8 magic bytes are wrong", wrong);
        return;
    }
    if (count == 0) return;

    int64_t dir_bytes = int64_t{count} * ARCHIVE_ENTRY_SIZE;
    int64_t dir_pos = file_size - ARCHIVE_TRAILER_SIZE - dir_bytes;
    if (count > INT32_MAX / ARCHIVE_ENTRY_SIZE || dir_pos < 0 || dsize > dir_pos) {
        damaged(path, "%u entries and %u data bytes do not fit in a file of %lld bytes", count,
                dsize, static_cast<long long>(file_size));
        return;
    }

    size_t path_len = std::strlen(path);
    l_owned path_copy(static_cast<uint8_t *>(std::malloc(path_len + 1)));
    l_owned raw(static_cast<uint8_t *>(std::malloc(static_cast<size_t>(dir_bytes))));
    l_owned entries_block(static_cast<uint8_t *>(std::malloc(count * sizeof(ArchiveEntry))));
    if (!path_copy || !raw || !entries_block) s_panic("open_archive: memory!");
    auto *entries = reinterpret_cast<ArchiveEntry *>(entries_block.get());
    std::memcpy(path_copy.get(), path, path_len + 1);

    if (file_seek(file.get(), dir_pos, SEEK_SET) != 0 ||
        std::fread(raw.get(), 1, static_cast<size_t>(dir_bytes), file.get()) !=
            static_cast<size_t>(dir_bytes)) {
        damaged(path, "its directory cannot be read");
        return;
    }
    archive_scramble(raw.get(), static_cast<size_t>(dir_bytes));
    for (uint32_t i = 0; i < count; i++) {
        entries[i] = archive_decode_entry(raw.get() + size_t{i} * ARCHIVE_ENTRY_SIZE);
        // A wrong count or a damaged directory unscrambles into garbage: names that are no
        // text, entries outside the data region.
        const ArchiveEntry &e = entries[i];
        if (!plain_name(e.name)) {
            damaged(path, "directory entry %u of %u has no valid name", i, count);
            return;
        }
        if (int64_t{e.offset} + e.stored_size > dsize) {
            damaged(path, "directory entry %u of %u (%.13s) lies outside the data region", i, count,
                    e.name);
            return;
        }
    }

    // Kept for the rest of the run (a second open replaces them).
    std::free(directory);
    std::free(archive_path);
    directory = reinterpret_cast<ArchiveEntry *>(entries_block.release());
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

int32_t l_entrycount() {
    return absent ? 0 : entry_count;
}

const ArchiveEntry *l_entry(int32_t index) {
    return (absent || index < 0 || index >= entry_count) ? nullptr : &directory[index];
}

const char *l_archivepath() {
    return absent ? "" : archive_path;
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
        char path[1100], why[256];
        l_findfile(name, path, sizeof path);
        l_file file(l_openfile(path, why, sizeof why));
        if (!file) {
            l_reason(name, path, why);
            s_panic("l_loadfile: %s not found", name);
        }
        int64_t length = -1;
        if (file_seek(file.get(), 0, SEEK_END) == 0) length = file_tell(file.get());
        if (length < 0 || length > INT32_MAX) {
            s_reason("%s: %lld bytes, more than a file loaded whole may have", path,
                     static_cast<long long>(length));
            s_panic("l_loadfile: %s cannot be read", name);
        }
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
    // A stored entry's unpacked-size field is not used, so it is not checked either.
    if (end > data_size || e.stored_size > INT32_MAX ||
        (lzss && (e.unpacked_size > INT32_MAX || e.unpacked_size > lzss_max_output(e.stored_size))))
        s_panic("l_loadfile: %s: damaged archive entry (offset %u, %u bytes stored, %u unpacked)",
                name, e.offset, e.stored_size, e.unpacked_size);

    int32_t size = static_cast<int32_t>(lzss ? e.unpacked_size : e.stored_size);
    uint8_t *buffer = l_alloc(size, heap);
    l_owned hold(heap == 0 ? buffer : nullptr);
    l_file file(s_fopen(archive_path, "rb"));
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
