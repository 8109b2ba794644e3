// libjpeg-turbo as the peer of our JPEG decoder: files made by its encoder, and its reference
// decode (float IDCT, no fancy upsampling).
#pragma once

#include <cstdint>
#include <vector>

// Encodes w x h pixels (3 bytes R, G, B or 1 grey byte each, as `channels` says) from memory;
// `hs`, `vs` the luma sampling factors of a colour file (2 x 2 is libjpeg's default).
std::vector<uint8_t> encode_jpeg(const std::vector<uint8_t> &pixels, int w, int h, int channels,
                                 int quality, int hs = 2, int vs = 2);

// Decodes from memory: `channels` 1 asks for grey (the luma of a colour file), 3 for R, G, B.
std::vector<uint8_t> libjpeg_decode(const std::vector<uint8_t> &file, int channels,
                                    int *w = nullptr, int *h = nullptr);
