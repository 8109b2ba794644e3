// Cross-check with giflib: pictures written by giflib's encoder in the decoder's subset decode to
// the pixels and colour table giflib wrote, and giflib's own decoder agrees on the reference.
#include "picture/picture.h"
#include "tests/picture/picture_files.h"
#include "tests/support/giflib_peer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

namespace {

// Noise, runs of one colour and a smooth pattern, all within `colours`.
Bytes make_pixels(int width, int height, int colours, int pattern, std::mt19937 &random) {
    Bytes p(size_t(width) * size_t(height));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            int v;
            switch (pattern) {
            case 0: v = int(random() % unsigned(colours)); break;
            case 1: v = (x / 7 + y / 3) % colours; break;
            default: v = random() % 8 == 0 ? int(random() % unsigned(colours)) : (x * y / 5);
            }
            p[size_t(y * width + x)] = uint8_t(v % colours);
        }
    return p;
}

TEST(Giflib, PicturesWrittenByGiflibDecodeIdentically) {
    const int sizes[][2] = {{1, 1},   {2, 1},    {1, 2},     {3, 5},     {17, 13},
                            {64, 64}, {100, 37}, {160, 230}, {350, 250}, {400, 300}};
    std::mt19937 random(1234);
    int checked = 0;
    for (int bits = 1; bits <= 8; bits++) {
        int colours = 1 << bits;
        Bytes palette(768);
        for (int k = 0; k < 3 * colours; k++) palette[size_t(k)] = uint8_t(random());
        for (const auto &size : sizes)
            for (int pattern = 0; pattern < 3; pattern++) {
                int w = size[0], h = size[1];
                Bytes pixels = make_pixels(w, h, colours, pattern, random);
                Bytes file = giflib_encode(w, h, colours, palette, pixels);
                ASSERT_FALSE(file.empty());
                ASSERT_EQ(file[10] & 7, bits - 1);
                ASSERT_EQ(file[13 + 3 * colours + 10], std::max(2, bits)); // minimum code size
                ASSERT_EQ(giflib_decode(file), pixels);

                std::string path = write_temp("x.gif", file);
                uint8_t *out = nullptr;
                ASSERT_EQ(l_loadpic(path.c_str(), &out, 0, 0), 2);
                ASSERT_EQ(l_picwidth, w);
                ASSERT_EQ(l_picheight, h);
                Bytes decoded(out, out + pixels.size());
                std::free(out);
                ASSERT_EQ(decoded, pixels)
                    << w << "x" << h << ", " << colours << " colours, pattern " << pattern;
                Bytes expected_palette(palette.begin(), palette.begin() + 3 * colours);
                expected_palette.resize(768);
                ASSERT_EQ(Bytes(l_palette, l_palette + 768), expected_palette);
                checked++;
            }
    }
    EXPECT_EQ(checked, 8 * 10 * 3);
}

// Counts the clear codes in the LZW data of a giflib file, walking the codes as a decoder
// sizes them.
int count_clear_codes(const Bytes &file, int colours) {
    size_t pos = 13 + 3 * size_t(colours) + 9;
    pos++; // image flags
    int m = file[pos++];
    Bytes data;
    while (file[pos] != 0) {
        data.insert(data.end(), file.begin() + long(pos) + 1,
                    file.begin() + long(pos) + 1 + file[pos]);
        pos += 1 + file[pos];
    }
    const int clear = 1 << m;
    int width = m + 1, next_free = clear + 2, clears = 0;
    bool after_clear = false;
    size_t bit = 0;
    while (bit + size_t(width) <= data.size() * 8) {
        int code = 0;
        for (int i = 0; i < width; i++, bit++) code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
        if (code == clear) {
            clears++;
            width = m + 1;
            next_free = clear + 2;
            after_clear = true;
        } else if (code == clear + 1) {
            break;
        } else if (after_clear) {
            after_clear = false;
        } else if (next_free < 4096 && ++next_free == 1 << width && width < 12) {
            width++;
        }
    }
    return clears;
}

TEST(Giflib, FullStringTableAndClearCodes) {
    // Noise in 256 colours fills the 4096-slot table again and again; giflib then writes a
    // clear code and starts over at 9 bits.
    std::mt19937 random(99);
    const int w = 400, h = 300;
    Bytes palette(768);
    for (auto &b : palette) b = uint8_t(random());
    Bytes pixels = make_pixels(w, h, 256, 0, random);
    Bytes file = giflib_encode(w, h, 256, palette, pixels);
    ASSERT_FALSE(file.empty());
    ASSERT_GT(count_clear_codes(file, 256), 10);

    std::string path = write_temp("full.gif", file);
    uint8_t *out = nullptr;
    ASSERT_EQ(l_loadpic(path.c_str(), &out, 2, 0), 2);
    Bytes decoded(out, out + pixels.size());
    std::free(out);
    EXPECT_EQ(decoded, pixels);
    EXPECT_EQ(Bytes(l_palette, l_palette + 768), palette);
}

} // namespace
