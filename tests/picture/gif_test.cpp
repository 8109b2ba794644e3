// The GIF decoder on hand-made code streams: table growth, clear codes, the sub-block quirk,
// damaged data and the size limits.
#include "picture/picture.h"
#include "tests/picture/picture_files.h"
#include "tests/support/panic_throw.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

struct Decoded {
    int32_t result;
    uint8_t *address;
    Bytes pixels;
};

Decoded load(const Bytes &file, int32_t type = 0, int32_t heap = 0,
             const std::string &name = "t.gif") {
    std::string path = write_temp(name, file);
    uint8_t *pixels = nullptr;
    int32_t result = l_loadpic(path.c_str(), &pixels, type, heap);
    size_t n = size_t(l_picwidth) * size_t(l_picheight);
    Decoded d{result, pixels, Bytes(pixels, pixels + n)};
    if (heap == 0) std::free(pixels);
    return d;
}

Bytes pixels_of(int width, int height, int m, const std::vector<int> &codes, int heap = 0) {
    return load(gif_of_codes(width, height, m, codes), 2, heap).pixels;
}

std::string panic_of(const Bytes &file, int32_t type = 0, int32_t heap = 0) {
    std::string path = write_temp("p.gif", file);
    std::string text = panic_text([&] {
        uint8_t *pixels = nullptr;
        l_loadpic(path.c_str(), &pixels, type, heap);
        if (heap == 0) std::free(pixels);
    });
    size_t at = text.find(path);
    if (at != std::string::npos) text.replace(at, path.size(), "NAME");
    return text;
}

struct StreamCase {
    const char *what;
    int width, height, m;
    std::vector<int> codes;
    Bytes expected;
};

const StreamCase stream_cases[] = {
    {"a string added to the table", 4, 1, 8, {256, 1, 2, 258, 257}, {1, 2, 1, 2}},
    {"a code that arrives before its slot", 3, 1, 8, {256, 1, 258, 257}, {1, 1, 1}},
    {"a run of clear codes is one clear", 4, 1, 8, {256, 256, 256, 1, 2, 258, 257}, {1, 2, 1, 2}},
    {"a clear code empties the table",
     7,
     1,
     8,
     {256, 1, 2, 258, 256, 256, 3, 258, 257},
     {1, 2, 1, 2, 3, 3, 3}},
    {"no leading clear: previous code 0", 4, 1, 8, {1, 2, 258, 257}, {1, 2, 0, 1}},
    {"a first code past the table becomes 0", 4, 1, 8, {256, 300, 7, 258, 257}, {0, 7, 0, 7}},
    {"minimum code size 9 writes the low 8 bits",
     4,
     1,
     9,
     {512, 300, 301, 514, 513},
     {44, 45, 44, 45}},
    {"minimum code size 2", 6, 1, 2, {4, 3, 0, 6, 7, 5}, {3, 0, 3, 0, 0, 3}},
    {"an end code at once leaves zeros", 3, 1, 8, {256, 257}, {0, 0, 0}},
    // Damage: a code beyond the next free slot is that slot; the following slot's prefix
    // points at it, not at the unfilled slot 300.
    {"a code above the next free slot", 7, 1, 8, {256, 1, 300, 2, 259, 257}, {1, 1, 1, 2, 1, 1, 2}},
    {"more pixels than the picture holds", 2, 1, 8, {256, 1, 2, 258, 258, 258, 257}, {1, 2}},
};

TEST(Gif, CodeStreams) {
    for (const StreamCase &c : stream_cases)
        EXPECT_EQ(pixels_of(c.width, c.height, c.m, c.codes), c.expected) << c.what;
}

TEST(Gif, CodeSizeGrowsRightAfterTheLastSlotOfAWidth) {
    // m = 2: codes are 3 bits until slot 7 is filled by the code 2, then 4 bits.
    CodePacker p;
    for (int code : {4, 0, 1, 2}) p.put(code, 3);
    p.put(7, 4);
    p.put(5, 4);
    Bytes palette(12, 9);
    Bytes file = gif_file(5, 1, 1, palette, 2, sub_blocks(p.finish()));
    EXPECT_EQ(load(file).pixels, (Bytes{0, 1, 2, 1, 2}));

    // m = 8: slot 511 is filled by the 254th code after the first; the next code is 10 bits.
    p = CodePacker();
    p.put(256, 9);
    Bytes expected;
    for (int i = 0; i < 255; i++) {
        p.put(i, 9);
        expected.push_back(uint8_t(i));
    }
    p.put(511, 10); // slot 511: 253, 254
    p.put(257, 10);
    expected.push_back(253);
    expected.push_back(254);
    file = gif_file(257, 1, 7, Bytes(768), 8, sub_blocks(p.finish()));
    EXPECT_EQ(load(file).pixels, expected);
}

TEST(Gif, FullTableKeepsTwelveBitCodesUntilAClear) {
    // Root codes only: slot 6 + j holds the roots j and j + 1. After 4090 slots the table is
    // full; codes stay 12 bits, add nothing, and a clear code starts again at 3 bits.
    const int m = 2;
    std::vector<int> codes{4};
    Bytes expected;
    for (int j = 0; j <= 4090; j++) {
        codes.push_back(j % 4);
        expected.push_back(uint8_t(j % 4));
    }
    for (int k : {4095, 6, 4095, 3}) codes.push_back(k);
    for (int b : {1, 2, 0, 1, 1, 2, 3}) expected.push_back(uint8_t(b));
    for (int k : {4, 2, 6, 5}) codes.push_back(k); // 6 is not in the new table yet: 2, 2
    for (int b : {2, 2, 2}) expected.push_back(uint8_t(b));
    Bytes palette(24, 1);
    Bytes file = gif_file(int(expected.size()), 1, 2, palette, m, sub_blocks(lzw_pack(m, codes)));
    EXPECT_EQ(load(file).pixels, expected);
}

TEST(Gif, PrefixChainsNeverReachSlotsFromBeforeAClear) {
    // Fill slots 258-306, clear, then a damaged code 300: it stands for slot 258 (5, 5), so slot
    // 259 is 5, 5, 6 rather than a string built on the stale slot 300.
    std::vector<int> codes{256};
    Bytes expected;
    for (int i = 0; i < 50; i++) {
        codes.push_back(100 + i);
        expected.push_back(uint8_t(100 + i));
    }
    for (int k : {256, 5, 300, 6, 259, 257}) codes.push_back(k);
    for (int b : {5, 5, 5, 6, 5, 5, 6}) expected.push_back(uint8_t(b));
    EXPECT_EQ(pixels_of(int(expected.size()), 1, 8, codes), expected);
}

TEST(Gif, EmptySubBlockRetakesTheFirstByteOfThePreviousOne) {
    // 256, 1, 2, 32, 257 in 9-bit codes packs to bytes whose fourth equals the first (0): the
    // empty sub-block stands in for it, and the next byte comes from a new sub-block.
    Bytes data = lzw_pack(8, {256, 1, 2, 32, 257});
    ASSERT_EQ(data[3], data[0]);
    Bytes blocks{3, data[0], data[1], data[2], 0, uint8_t(data.size() - 4)};
    for (size_t i = 4; i < data.size(); i++) blocks.push_back(data[i]);
    blocks.push_back(0);
    Bytes file = gif_file(3, 1, 7, Bytes(768), 8, blocks);
    EXPECT_EQ(load(file).pixels, (Bytes{1, 2, 32}));

    // Sub-blocks of one byte each decode like one block.
    Bytes codes = lzw_pack(8, {256, 1, 2, 258, 257});
    EXPECT_EQ(load(gif_file(4, 1, 7, Bytes(768), 8, sub_blocks(codes, 1))).pixels,
              (Bytes{1, 2, 1, 2}));
}

TEST(Gif, NothingAfterTheEndCodeIsRead) {
    // The file stops right after the sub-block holding the end code: no terminator, no trailer.
    Bytes file = gif_of_codes(4, 1, 8, {256, 1, 2, 258, 257});
    file.pop_back();
    file.pop_back();
    EXPECT_EQ(load(file).pixels, (Bytes{1, 2, 1, 2}));
}

TEST(Gif, PixelsTheStreamNeverWroteAreZero) {
    Decoded d = load(gif_of_codes(4, 2, 8, {256, 1, 2, 257}), 2, 2);
    EXPECT_EQ(d.pixels, (Bytes{1, 2, 0, 0, 0, 0, 0, 0}));
}

TEST(Gif, Signatures) {
    const struct {
        const char *signature;
        bool accepted;
    } cases[] = {
        {"GIF89a", true},  {"GIF87a", true},  {"F& \x01\x02\x03", true},
        {"gif87a", false}, {"F&_87a", false}, {"GIX89a", false},
    };
    Bytes blocks = sub_blocks(lzw_pack(8, {256, 7, 257}));
    for (const auto &c : cases) {
        Bytes file = gif_file(1, 1, 7, Bytes(768), 8, blocks, c.signature);
        EXPECT_EQ(panic_of(file), c.accepted ? "" : "l_loadgif: NAME is not a GIF file")
            << c.signature;
    }
}

TEST(Gif, TwoEntryColourTableClearsTheRest) {
    std::memset(l_palette, 0x55, sizeof l_palette);
    Bytes file = gif_file(1, 1, 0, {10, 20, 30, 40, 50, 60}, 2, sub_blocks(lzw_pack(2, {4, 1, 5})));
    EXPECT_EQ(load(file).pixels, Bytes{1});
    Bytes expected(768);
    for (int k = 0; k < 6; k++) expected[size_t(k)] = uint8_t(10 * (k + 1));
    EXPECT_EQ(Bytes(l_palette, l_palette + 768), expected);
}

TEST(Gif, TypeOneGivesGreyValuesAndARamp) {
    Bytes palette{255, 0, 0, 0, 255, 0, 0, 0, 255, 200, 100, 50};
    Bytes file = gif_file(4, 1, 1, palette, 2, sub_blocks(lzw_pack(2, {4, 0, 1, 2, 3, 5})));
    Decoded d = load(file, 1);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.pixels, (Bytes{76, 149, 29, 124}));
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(l_palette[3 * i], i);
        EXPECT_EQ(l_palette[3 * i + 2], i);
    }
    EXPECT_EQ(load(file, 0).result, 2);
    EXPECT_EQ(load(file, 2).result, 2);
}

TEST(Gif, Failures) {
    Bytes good = gif_of_codes(4, 1, 8, {256, 1, 2, 258, 257});
    const std::string eof = "gif.getb: unexpected end of gif file";
    const struct {
        const char *what;
        Bytes file;
        int32_t type;
        std::string message;
    } cases[] = {
        {"type 3", good, 3, "l_loadgif: NAME cannot be converted"},
        {"type -1", good, -1, "l_loadgif: NAME cannot be converted"},
        {"shorter than the signature", Bytes(good.begin(), good.begin() + 5), 0, eof},
        {"ends in the colour table", Bytes(good.begin(), good.begin() + 300), 0, eof},
        {"ends before the code size", Bytes(good.begin(), good.begin() + 13 + 768 + 10), 0, eof},
        {"ends in the LZW data", Bytes(good.begin(), good.end() - 4), 0, eof},
        {"no end code", gif_of_codes(4, 1, 8, {256, 1, 2}), 0, eof},
        {"code size 1", gif_file(1, 1, 7, Bytes(768), 1, {0}), 0,
         "l_loadgif: NAME has size problems"},
        {"code size 10", gif_file(1, 1, 7, Bytes(768), 10, {0}), 0,
         "l_loadgif: NAME has size problems"},
        {"empty picture from the general allocator", gif_of_codes(0, 5, 8, {256, 257}), 0,
         "Unable to allocate 0 bytes"},
        {"above the general allocator's limit", gif_of_codes(8192, 8193, 8, {256, 257}), 0,
         "l_loadgif: NAME is too large (8192 x 8193 pixels)"},
        {"largest size", gif_of_codes(65535, 65535, 8, {256, 257}), 0,
         "l_loadgif: NAME is too large (65535 x 65535 pixels)"},
    };
    for (const auto &c : cases) EXPECT_EQ(panic_of(c.file, c.type), c.message) << c.what;
    EXPECT_EQ(panic_text([] {
                  uint8_t *p;
                  l_loadgif("no such file.gif", &p, 3, 0);
              }),
              "l_loadgif: no such file.gif cannot be converted");
}

TEST(Gif, PictureSizesAgainstTheInternalHeap) {
    EXPECT_EQ(panic_of(gif_of_codes(65535, 65535, 8, {256, 257}), 0, 2),
              "h_alloc: internal heap is full.");
    EXPECT_EQ(panic_of(gif_of_codes(8192, 8192, 8, {256, 257}), 0, 2),
              "h_alloc: internal heap is full.");
    // An empty picture in the internal heap is a success.
    EXPECT_EQ(load(gif_of_codes(0, 0, 8, {256, 257}), 0, 2).pixels, Bytes{});
    // The largest picture the general allocator takes: 64 MiB.
    Decoded d = load(gif_of_codes(8192, 8192, 8, {256, 7, 257}));
    EXPECT_EQ(d.pixels.size(), size_t{8192} * 8192);
    EXPECT_EQ(d.pixels[0], 7);
    EXPECT_EQ(d.pixels.back(), 0);
}

TEST(Gif, InternalHeapAlignment) {
    Bytes file = gif_of_codes(3, 3, 8, {256, 1, 257});
    EXPECT_EQ(reinterpret_cast<uintptr_t>(load(file, 0, 16).address) % 65536, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(load(file, 0, 2).address) % 4, 0u);
}

TEST(Gif, RegistersDescribeTheLastPicture) {
    Bytes palette(12, 0);
    palette[3] = 77;
    load(gif_of_codes(5, 3, 8, {256, 1, 257}));
    load(gif_file(2, 7, 1, palette, 2, sub_blocks(lzw_pack(2, {4, 1, 5}))));
    EXPECT_EQ(l_picwidth, 2);
    EXPECT_EQ(l_picheight, 7);
    EXPECT_EQ(l_palette[3], 77);
    EXPECT_EQ(l_palette[5 * 3], 0);
}

} // namespace
