// LZSS streams: 4096-byte ring, start position 4078, positions 0-4077 pre-filled with spaces,
// flag bytes LSB first (1 = literal, 0 = reference of two bytes: 12-bit absolute ring position,
// length 3-18).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

constexpr int LZSS_RING = 4096;
constexpr int LZSS_START = 4078;
constexpr int LZSS_MIN = 3;
constexpr int LZSS_MAX = 18;

// Reads at most `stored` bytes from `file` and writes exactly `unpacked` bytes to `dest`.
// Fatal "lzss_decode: premature end of input file (%d bytes left)" when the input runs out.
void lzss_decode(std::FILE *file, uint8_t *dest, int32_t unpacked, int32_t stored);

// Encodes `size` bytes as a stream lzss_decode turns back into them (for the archive writer; the
// program itself only decodes). References only reach ring positions whose content the decoder
// knows: the space fill and bytes already produced, never the 18 bytes a previous decode left at
// 4078-4095.
std::vector<uint8_t> lzss_encode(const uint8_t *data, size_t size);
