// The resource archive appended to a host file (the executable), as laid out on disk.
//
//   [host file ........][data region: D bytes][directory: N x 28 bytes, scrambled][trailer: 16]
//                       ^ data base
//
// Trailer (little-endian): u32 N, u32 D, 8 bytes magic "korvath,".
// Directory entry (28 bytes, little-endian, after unscrambling):
//   0  char[13] name, zero-terminated within the field
//   13 u8       compression type: 0 stored, 1 LZSS
//   14 u8[2]    not read
//   16 u32      offset of the stored bytes from the data base
//   20 u32      unpacked size
//   24 u32      stored size
// Shared by the reader (archive.cpp) and the writer (disktool pack): change both together.
#pragma once

#include <cstddef>
#include <cstdint>

struct ArchiveEntry {
    char name[13];
    uint8_t type;
    uint8_t unused[2];
    uint32_t offset;
    uint32_t unpacked_size;
    uint32_t stored_size;
};
static_assert(sizeof(ArchiveEntry) == 28, "ArchiveEntry is 28 bytes on disk");

constexpr int ARCHIVE_ENTRY_SIZE = 28;
constexpr int ARCHIVE_TRAILER_SIZE = 16;
constexpr char ARCHIVE_MAGIC[8] = {'k', 'o', 'r', 'v', 'a', 't', 'h', ','};
constexpr uint8_t ARCHIVE_TYPE_STORED = 0;
constexpr uint8_t ARCHIVE_TYPE_LZSS = 1;

// Directory scrambling: byte i is XORed with a key that starts at ARCHIVE_KEY_START and grows by
// ARCHIVE_KEY_STEP (mod 256) after every byte. The same call scrambles and unscrambles.
constexpr uint8_t ARCHIVE_KEY_START = 0xA7;
constexpr uint8_t ARCHIVE_KEY_STEP = 0x3B;

inline void archive_scramble(uint8_t *bytes, size_t count) {
    uint8_t key = ARCHIVE_KEY_START;
    for (size_t i = 0; i < count; i++) {
        bytes[i] ^= key;
        key = static_cast<uint8_t>(key + ARCHIVE_KEY_STEP);
    }
}

inline uint32_t archive_get32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void archive_put32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Entry fields from / to the 28 on-disk bytes (byte order independent of the host).
inline ArchiveEntry archive_decode_entry(const uint8_t *raw) {
    ArchiveEntry e{};
    for (int i = 0; i < 13; i++) e.name[i] = static_cast<char>(raw[i]);
    e.type = raw[13];
    e.offset = archive_get32(raw + 16);
    e.unpacked_size = archive_get32(raw + 20);
    e.stored_size = archive_get32(raw + 24);
    return e;
}

inline void archive_encode_entry(const ArchiveEntry &e, uint8_t *raw) {
    for (int i = 0; i < 13; i++) raw[i] = static_cast<uint8_t>(e.name[i]);
    raw[13] = e.type;
    raw[14] = raw[15] = 0;
    archive_put32(raw + 16, e.offset);
    archive_put32(raw + 20, e.unpacked_size);
    archive_put32(raw + 24, e.stored_size);
}
