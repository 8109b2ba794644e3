// Test helpers: writing files and hand-made archives, including damaged ones.
#pragma once

#include "archive/format.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Replaces a file already at `path`; empty `bytes` leave an empty file.
inline void write_file(const std::string &path, const Bytes &bytes) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Takes the fields as given, without checking them, so that tests can describe impossible entries.
// At most 13 bytes of the name are copied; the zeroed entry pads a shorter one.
inline ArchiveEntry entry(const std::string &name, uint8_t type, uint32_t offset, uint32_t unpacked,
                          uint32_t stored) {
    ArchiveEntry e{};
    std::memcpy(e.name, name.data(), name.size() < 13 ? name.size() : 13);
    e.type = type;
    e.offset = offset;
    e.unpacked_size = unpacked;
    e.stored_size = stored;
    return e;
}

// host + data + scrambled directory + trailer. `count` and `data_size` default to the truth.
inline Bytes craft_archive(const Bytes &host, const Bytes &data,
                           const std::vector<ArchiveEntry> &dir, int64_t count = -1,
                           int64_t data_size = -1) {
    Bytes out = host;
    out.insert(out.end(), data.begin(), data.end());
    // Where the directory starts: right behind the data, at host size + data size.
    size_t at = out.size();
    out.resize(at + dir.size() * ARCHIVE_ENTRY_SIZE);
    for (size_t i = 0; i < dir.size(); i++)
        archive_encode_entry(dir[i], out.data() + at + i * ARCHIVE_ENTRY_SIZE);
    // The directory is scrambled as one block, so all entries must be encoded before this.
    archive_scramble(out.data() + at, dir.size() * ARCHIVE_ENTRY_SIZE);
    uint8_t trailer[ARCHIVE_TRAILER_SIZE];
    // A negative argument means the true value. The parameters are 64 bits wide so that 0xFFFFFFFF
    // can be passed as a false count without being taken for -1.
    archive_put32(trailer, uint32_t(count >= 0 ? count : int64_t(dir.size())));
    archive_put32(trailer + 4, uint32_t(data_size >= 0 ? data_size : int64_t(data.size())));
    std::memcpy(trailer + 8, ARCHIVE_MAGIC, 8);
    out.insert(out.end(), trailer, trailer + sizeof trailer);
    return out;
}
