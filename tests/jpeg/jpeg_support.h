// Test support for the JPEG module: test pictures, libjpeg-turbo as the peer (encode_jpeg,
// libjpeg_decode), segment surgery and temporary files.
#pragma once

#include "tests/support/libjpeg_peer.h"

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A test picture of w x h pixels: gradients, edges and noise. 3 bytes (R, G, B) or 1 per pixel.
Bytes test_picture(int w, int h, int channels, unsigned seed = 1);

// A file cut at its segments: everything before the scan as (marker, payload) pairs, the start
// of scan included as the last pair, then the entropy-coded data and what follows it.
struct Segments {
    std::vector<std::pair<int, Bytes>> list;
    Bytes scan;
};
Segments split_jpeg(const Bytes &file);
Bytes join_jpeg(const Segments &s); // SOI, the segments, the scan
Bytes segment(int marker, const Bytes &payload);

// Writes `bytes` to a fresh file in the temporary folder; removed when the owner goes.
struct TempFile {
    explicit TempFile(const Bytes &bytes, const char *ext = ".jpg");
    ~TempFile();
    std::string path;
};

// Largest difference and PSNR (dB; 99 when equal) between two sample arrays.
int max_difference(const Bytes &a, const Bytes &b);
double psnr(const Bytes &a, const Bytes &b);

// The internal heap, fresh for each test.
void fresh_heap(int32_t size = 32 << 20);
