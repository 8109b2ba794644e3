// The GIF and RIX decoders on bytes in memory give what their loaders give for the same bytes in
// a file: the result, the picture, its size and palette, or the same failure.
#include "picture/picture.h"
#include "tests/picture/picture_files.h"
#include "tests/support/panic_throw.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using Loader = int32_t (*)(const char *, uint8_t **, int32_t, int32_t);
using Decoder = int32_t (*)(const uint8_t *, int32_t, const char *, uint8_t **, int32_t, int32_t);

// What one decode left behind: the result and registers, or the failure's text.
struct Outcome {
    int32_t result = 0;
    int32_t width = 0, height = 0;
    Bytes pixels, palette;
    std::string failure;
    // Compares every member, so a field added here joins the file-against-memory check by itself.
    bool operator==(const Outcome &) const = default;
};

// Runs one decode and copies what it left in the shared registers, because the next decode
// overwrites them. After a panic the registers may still describe an earlier picture, so they are
// not read and the outcome keeps its zeros and the failure text.
template <typename Fn> Outcome run(Fn &&decode) {
    Outcome o;
    uint8_t *pixels = nullptr;
    o.failure = panic_text([&] { o.result = decode(&pixels); });
    if (o.failure.empty()) {
        o.width = l_picwidth;
        o.height = l_picheight;
        o.pixels.assign(pixels, pixels + size_t(l_picwidth) * size_t(l_picheight));
        o.palette.assign(l_palette, l_palette + 768);
        // Both callers ask for heap 0, the general allocator, so the pixels are released here once
        // copied.
        std::free(pixels);
    }
    return o;
}

struct Case {
    const char *what;
    Loader load;
    Decoder decode;
    Bytes file;
    int32_t type;
};

Bytes palette6() {
    Bytes p(768);
    // The remainder keeps components within the 6-bit range 0 to 63: byte 9 is 63, byte 10 is 70 -
    // 64 = 6.
    for (size_t i = 0; i < p.size(); i++) p[i] = uint8_t(i * 7 % 64);
    return p;
}

TEST(FromBytes, DecodersMatchTheirLoaders) {
    Bytes gif = gif_of_codes(4, 2, 8, {256, 1, 2, 258, 3, 260, 257});
    // Seven 9-bit codes fill 63 bits, or 8 bytes. Dropping the trailer, the terminator and two
    // data bytes leaves 48 bits, while the end code starts at bit 54.
    Bytes cut_gif(gif.begin(), gif.end() - 4);
    Bytes rix = rix_file(3, 2, palette6(), {0, 1, 2, 63, 64, 255});
    Bytes long_rix = rix;
    long_rix.push_back(0);
    const Case cases[] = {
        {"a GIF, palettized", l_loadgif, l_decodegif, gif, 0},
        {"a GIF, grey", l_loadgif, l_decodegif, gif, 1},
        {"a GIF cut before its end code", l_loadgif, l_decodegif, cut_gif, 2},
        {"a GIF asked for 5-6-5", l_loadgif, l_decodegif, gif, 3},
        {"not a GIF", l_loadgif, l_decodegif, rix, 0},
        {"a RIX, palettized", l_loadrix, l_decoderix, rix, 2},
        {"a RIX, grey", l_loadrix, l_decoderix, rix, 1},
        {"a RIX one byte too long", l_loadrix, l_decoderix, long_rix, 0},
        {"not a RIX", l_loadrix, l_decoderix, gif, 0},
        {"a RIX shorter than its header", l_loadrix, l_decoderix, {0x52, 0x49, 0x58, 0x33, 1}, 0},
    };
    for (const Case &c : cases) {
        std::string path = write_temp("p.pic", c.file);
        Outcome from_file =
            run([&](uint8_t **out) { return c.load(path.c_str(), out, c.type, 0); });
        Outcome from_bytes = run([&](uint8_t **out) {
            // The decoder gets the same path as the loader, since failure texts can name the
            // picture and must match exactly.
            return c.decode(c.file.data(), int32_t(c.file.size()), path.c_str(), out, c.type, 0);
        });
        EXPECT_EQ(from_file, from_bytes)
            << c.what << ": " << from_file.failure << " / " << from_bytes.failure;
    }
}

} // namespace
