// The archive writer: lays out entries as the reader (archive/archive.cpp) expects them.
#include "tools/disktool/archive_write.h"

#include "archive/archive.h"
#include "archive/format.h"
#include "archive/lzss.h"
#include "system/panic.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Builds an archive image in memory and puts it behind a host file's own bytes. pack_archive lays
// out the data, then the scrambled directory, then a plain trailer that says how long the other
// two are. pack_host_length reads such a trailer from the end of a file to find where the host
// stops, and pack_write keeps that much and appends the new image through a temporary file.
// Compressed entries are remembered from one pack to the next in s_packed_last, which has no lock,
// so packs must run one at a time.
constexpr size_t NAME_MAX_CHARS = 12;

// Folds A-Z alone, independent of the locale; other bytes, such as those above 127, must match
// exactly.
unsigned char fold(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

bool same_name(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void copy_bytes(std::FILE *from, std::FILE *to, int64_t count, const char *host) {
    uint8_t chunk[65536];
    while (count > 0) {
        // Asks for a full chunk until less remains: 150000 bytes go as 65536, 65536 and 18928. The
        // host must still hold `count` bytes, as a short read is fatal; a count of 0 copies
        // nothing.
        size_t want = count < int64_t(sizeof chunk) ? size_t(count) : sizeof chunk;
        if (std::fread(chunk, 1, want, from) != want) s_panic("pack: %s: short read", host);
        if (std::fwrite(chunk, 1, want, to) != want) s_panic("pack: %s: write failed", host);
        count -= int64_t(want);
    }
}

// Entries compressed by this process's last pack, as (bytes, compressed): the maker's page packs
// a disk again after one of its files changed, and an entry of the same bytes is not compressed
// again.
using Packed = std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>>;
Packed s_packed_last;

std::vector<uint8_t> compressed(const std::vector<uint8_t> &bytes, Packed &now) {
    for (const auto &[in, out] : s_packed_last)
        if (in == bytes) {
            // A hit is carried over into `now` too, because pack_archive replaces the old list by
            // this one. Entries that the current pack did not use drop out that way, so the memory
            // held does not grow from pack to pack.
            now.push_back({in, out});
            return out;
        }
    now.push_back({bytes, lzss_encode(bytes.data(), bytes.size())});
    return now.back().second;
}

} // namespace

std::string pack_entry_name(const std::string &path) {
    // Takes both kinds of slash as separators. "mods/A.XM" gives "A.XM", while "mods/" gives an
    // empty name, which is fatal below.
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        s_panic("pack: %s: not a file name", path.c_str());
    if (name.size() > NAME_MAX_CHARS)
        s_panic("pack: %s: entry name '%s' is longer than 12 characters", path.c_str(),
                name.c_str());
    return name;
}

std::vector<uint8_t> pack_archive(const std::vector<PackEntry> &entries) {
    if (entries.empty()) s_panic("pack: no files to pack");
    std::vector<uint8_t> out;
    std::vector<ArchiveEntry> dir;
    Packed packed_now;
    for (size_t i = 0; i < entries.size(); i++) {
        const PackEntry &in = entries[i];
        if (in.name.empty() || in.name.size() > NAME_MAX_CHARS)
            s_panic("pack: entry name '%s' must have 1 to 12 characters", in.name.c_str());
        // Compares with the earlier entries only, so each pair is looked at once.
        for (size_t j = 0; j < i; j++)
            if (same_name(entries[j].name, in.name))
                s_panic("pack: duplicate entry name '%s' (same as '%s')", in.name.c_str(),
                        entries[j].name.c_str());
        if (in.bytes.size() > size_t(INT32_MAX))
            s_panic("pack: %s is too large for an archive entry", in.name.c_str());

        // The braces zero the entry, and memcpy brings no terminator of its own: the bytes after
        // the name are zero because of them.
        ArchiveEntry e{};
        std::memcpy(e.name, in.name.data(), in.name.size());
        // Offsets count from the start of the data region, not of the final file, so the same
        // image fits behind a host of any length.
        e.offset = static_cast<uint32_t>(out.size());
        e.unpacked_size = static_cast<uint32_t>(in.bytes.size());
        std::vector<uint8_t> packed = compressed(in.bytes, packed_now);
        // A tie goes to the stored form: 100 bytes packed to 99 are kept as LZSS, packed to 100
        // they are stored as they are. An empty entry is stored too.
        const std::vector<uint8_t> &stored = packed.size() < in.bytes.size() ? packed : in.bytes;
        // `stored` is a reference to one of the two vectors, not a copy, so its address tells
        // which one was chosen.
        e.type = &stored == &packed ? ARCHIVE_TYPE_LZSS : ARCHIVE_TYPE_STORED;
        e.stored_size = static_cast<uint32_t>(stored.size());
        if (out.size() + stored.size() > size_t(INT32_MAX))
            s_panic("pack: the archive would exceed 2 GiB");
        out.insert(out.end(), stored.begin(), stored.end());
        dir.push_back(e);
    }

    // Done after the last entry, so a pack that stops halfway leaves the earlier results in place.
    s_packed_last.swap(packed_now);
    // Taken before the directory is appended, since the trailer gives the length of the data
    // alone.
    const uint32_t data_size = static_cast<uint32_t>(out.size());
    size_t dir_at = out.size();
    out.resize(dir_at + dir.size() * ARCHIVE_ENTRY_SIZE);
    for (size_t i = 0; i < dir.size(); i++)
        archive_encode_entry(dir[i], out.data() + dir_at + i * ARCHIVE_ENTRY_SIZE);
    // Scrambles the directory as one block once its entries are encoded. The trailer stays plain,
    // because a reader needs its count and data size to find the directory.
    archive_scramble(out.data() + dir_at, dir.size() * ARCHIVE_ENTRY_SIZE);

    uint8_t trailer[ARCHIVE_TRAILER_SIZE];
    archive_put32(trailer, static_cast<uint32_t>(dir.size()));
    archive_put32(trailer + 4, data_size);
    std::memcpy(trailer + 8, ARCHIVE_MAGIC, sizeof ARCHIVE_MAGIC);
    out.insert(out.end(), trailer, trailer + sizeof trailer);
    return out;
}

int64_t pack_host_length(const char *host) {
    std::error_code ec;
    if (!fs::is_regular_file(host, ec)) s_panic("pack: %s: no such file", host);
    l_file file(std::fopen(host, "rb"));
    if (!file) s_panic("pack: %s: cannot open", host);
    int64_t size = static_cast<int64_t>(fs::file_size(host, ec));
    if (ec) s_panic("pack: %s: cannot read its size", host);
    uint8_t trailer[ARCHIVE_TRAILER_SIZE];
    // Too short to hold a trailer, so the whole file is host; seeking back from its end would
    // fail.
    if (size < ARCHIVE_TRAILER_SIZE) return size;
    if (std::fseek(file.get(), -ARCHIVE_TRAILER_SIZE, SEEK_END) != 0 ||
        std::fread(trailer, 1, sizeof trailer, file.get()) != sizeof trailer)
        s_panic("pack: %s: short read", host);
    uint32_t count = archive_get32(trailer);
    uint32_t data_size = archive_get32(trailer + 4);
    // The reader ignores a trailer whose magic differs or that counts no entry; so does this.
    if (std::memcmp(trailer + 8, ARCHIVE_MAGIC, sizeof ARCHIVE_MAGIC) != 0 || count == 0)
        return size;
    // Computed in 64 bits, as a count taken from arbitrary bytes could overflow 32 bits when
    // multiplied. A result of 0 is valid: the file is an archive with no host in front.
    int64_t base =
        size - ARCHIVE_TRAILER_SIZE - int64_t{count} * ARCHIVE_ENTRY_SIZE - int64_t{data_size};
    if (base < 0)
        s_panic("pack: %s carries a damaged archive (%u entries, %u data bytes in a file of "
                "%lld bytes); not replacing it",
                host, count, data_size, static_cast<long long>(size));
    return base;
}

void pack_write(const char *host, const std::vector<uint8_t> &archive) {
    int64_t keep = pack_host_length(host);
    // In the host's own folder, and so normally on the same file system, which the rename below
    // needs.
    std::string temp = std::string(host) + ".disktool-tmp";
    {
        l_file in(std::fopen(host, "rb"));
        if (!in) s_panic("pack: %s: cannot open", host);
        l_file out(std::fopen(temp.c_str(), "wb"));
        if (!out) s_panic("pack: %s: cannot create", temp.c_str());
        try {
            copy_bytes(in.get(), out.get(), keep, host);
            // The flush brings out buffered bytes here, so a full disk is noticed while the catch
            // block can still remove the temporary file.
            if (std::fwrite(archive.data(), 1, archive.size(), out.get()) != archive.size() ||
                std::fflush(out.get()) != 0)
                s_panic("pack: %s: write failed", temp.c_str());
        } catch (...) {
            // Closed before it is removed, because Windows does not delete a file that is open.
            out.reset();
            std::remove(temp.c_str());
            throw;
        }
        // release() gives up ownership first, so the file is not closed twice. Closing can still
        // report a failed write, and the host is untouched at this point.
        if (std::fclose(out.release()) != 0) {
            std::remove(temp.c_str());
            s_panic("pack: %s: write failed", temp.c_str());
        }
    }
    std::error_code ec;
    // A failure here is passed over: the rename sets `ec` anew, and only its result is tested.
    fs::permissions(temp, fs::status(host, ec).permissions(), ec);
    fs::rename(temp, host, ec);
    if (ec) {
        std::remove(temp.c_str());
        s_panic("pack: cannot replace %s: %s", host, ec.message().c_str());
    }
}
