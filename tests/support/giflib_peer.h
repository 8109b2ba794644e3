// giflib as the peer of our GIF decoder: pictures written and read in memory.
#pragma once

#include <gif_lib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// One global colour table of `colours` entries (R, G, B from `palette`), one image right after
// it, no extension, no local table, no interlace; giflib picks the minimum code size from the
// table: max(2, bits per entry). Empty when giflib fails.
std::vector<uint8_t> giflib_encode(int width, int height, int colours,
                                   const std::vector<uint8_t> &palette,
                                   const std::vector<uint8_t> &pixels);

// giflib's input call-back over bytes in memory: DGifOpen(&input, giflib_read_memory, &error).
struct GifMemoryInput {
    const std::vector<uint8_t> *bytes;
    size_t pos;
};
int giflib_read_memory(GifFileType *gif, GifByteType *data, int length);

// The first image's pixels as giflib's DGifSlurp decodes them; empty when giflib fails.
std::vector<uint8_t> giflib_decode(const std::vector<uint8_t> &file);
