// Builds small GIF and RIX files for the picture tests and writes them where the loaders find
// them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// LZW codes packed least significant bit first, each with the width given.
struct CodePacker {
    Bytes bytes;
    uint32_t bits = 0;
    int count = 0;
    void put(int code, int width);
    Bytes finish(); // pads the last byte with zero bits
};

// Packs `codes` with the widths a GIF decoder expects for minimum code size m: m + 1 bits after
// a clear code, one more each time the table reaches the next power of two, at most 12.
Bytes lzw_pack(int m, const std::vector<int> &codes);

// Frames data as sub-blocks of at most `chunk` bytes, then the zero-length terminator.
Bytes sub_blocks(const Bytes &data, size_t chunk = 255);

// A GIF in the decoder's subset: `palette` holds 3 x 2^(n+1) bytes; `blocks` is the framed LZW
// data (see sub_blocks); the trailer byte follows.
Bytes gif_file(int width, int height, int n, const Bytes &palette, int m, const Bytes &blocks,
               const char *signature = "GIF89a");
// A GIF of codes for minimum code size m with a 256-entry palette whose entry i is (i, 2i, 3i).
Bytes gif_of_codes(int width, int height, int m, const std::vector<int> &codes);

// A RIX file: "RIX3", width, height, 2 bytes, the 6-bit palette and the pixels.
Bytes rix_file(int width, int height, const Bytes &palette6, const Bytes &pixels,
               const char *signature = "RIX3");

// Size of the internal heap the tests run with (filled with 0xAA at start).
constexpr int32_t TEST_HEAP_BYTES = 48 << 20;

// Writes `bytes` to a file named `name` in this test process's own temporary folder (removed
// when the process ends) and returns its path.
std::string write_temp(const std::string &name, const Bytes &bytes);
