// Dispatch by extension, the palette helpers and colour tables.
#include "memory/heap.h"
#include "picture/picture.h"
#include "system/panic.h"
#include "tests/picture/picture_files.h"
#include "tests/support/panic_throw.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// Type 3 is refused by the RIX and GIF loaders before they touch the file, so the message names
// the loader a name reaches without any file existing.
std::string reached_by(const char *name) {
    return panic_text([&] {
        uint8_t *p;
        l_loadpic(name, &p, 3, 0);
    });
}

TEST(Dispatch, Extensions) {
    const struct {
        const char *name;
        const char *loader; // nullptr: unidentified
    } cases[] = {
        {"a.gif", "l_loadgif"},
        {"a.Gif", "l_loadgif"},
        {"a.GIF", "l_loadgif"},
        {"GIF", "l_loadgif"},
        {"gif", "l_loadgif"},
        {"a.gif.rix", "l_loadrix"},
        {"a.RIX", "l_loadrix"},
        {"a.scx", "l_loadrix"},
        {"x.rix.Scx", "l_loadrix"},
        {"a.jpeg", nullptr},
        {"a.", nullptr},
        {"a.gif.", nullptr},
        {"dir.gif/picture", nullptr},
        {"a.gi", nullptr},
        {"a.gifs", nullptr},
        {"a.g\xC4\xB1"
         "f",
         nullptr},
        {"", nullptr},
        {"a.rix ", nullptr},
    };
    for (const auto &c : cases) {
        std::string expected = c.loader
                                   ? std::string(c.loader) + ": " + c.name + " cannot be converted"
                                   : std::string("l_loadpic: unidentified picture ") + c.name;
        EXPECT_EQ(reached_by(c.name), expected) << c.name;
    }
    // JPG reaches the JPEG loader: whatever it says, it is not an unidentified picture.
    for (const char *name : {"a.jpg", "a.JPG", "JPG"})
        EXPECT_NE(reached_by(name), std::string("l_loadpic: unidentified picture ") + name);
}

TEST(Dispatch, ArgumentsReachTheLoaderUnchanged) {
    std::string path = write_temp("d.Gif", gif_of_codes(2, 1, 8, {256, 3, 4, 257}));
    uint8_t *out = nullptr;
    EXPECT_EQ(l_loadpic(path.c_str(), &out, 1, 16), 1); // type 1, internal heap at 65,536
    EXPECT_EQ(reinterpret_cast<uintptr_t>(out) % 65536, 0u);
    EXPECT_EQ(l_palette[3 * 200], 200); // grey ramp
}

TEST(Dispatch, ADecodersFailureIsExplainedByThePicturesName) {
    Bytes gif = gif_of_codes(2, 1, 8, {256, 3, 4, 257});
    std::string cut = write_temp("cut.gif", Bytes(gif.begin(), gif.begin() + 20));
    std::string big = write_temp("big.gif", gif_of_codes(8000, 8000, 8, {256, 3, 4, 257}));
    // A GIF89a graphic control extension before the image: the decoder takes its bytes for the
    // image descriptor and fails on a later field; the reason names the extension.
    Bytes extended = gif;
    const uint8_t control[] = {0x21, 0xF9, 4, 1, 0, 0, 0, 0};
    extended.insert(extended.begin() + 781, control, control + sizeof control);
    std::string ext = write_temp("ext.gif", extended);
    const struct {
        std::string path;
        int32_t heap;
        std::string message; // the system's message, as it always was
        std::string reason;
    } cases[] = {
        {cut, 0, "gif.getb: unexpected end of gif file",
         cut + ": it ends at byte 20, inside the global colour table"},
        {big, 2, "h_alloc: internal heap is full.", "while loading the picture " + big},
        {ext, 2, "l_loadgif: " + ext + " has size problems",
         ext + ": an extension block at byte 781 (GIF89a transparency, animation or a comment; "
               "the image must follow the colour table directly)"},
    };
    for (const auto &c : cases) {
        s_clear_reason();
        EXPECT_EQ(panic_text([&] {
                      uint8_t *p;
                      l_loadpic(c.path.c_str(), &p, 2, c.heap);
                  }),
                  c.message);
        char reason[1024];
        s_take_reason(reason, sizeof reason);
        EXPECT_EQ(std::string(reason), c.reason);
    }
    // A picture that loads leaves no reason behind.
    uint8_t *out = nullptr;
    s_reason("stale");
    l_loadpic(write_temp("ok.gif", gif).c_str(), &out, 2, 2);
    char reason[1024];
    s_take_reason(reason, sizeof reason);
    EXPECT_EQ(std::string(reason), "");
}

TEST(Palette, ColourTableEntries) {
    uint8_t pal6[768] = {};
    const uint8_t entries[][3] = {{63, 63, 63}, {32, 16, 8}, {0, 0, 0}, {1, 1, 1}, {62, 0, 63}};
    const uint16_t expected[] = {0xFFFF, 0x8204, 0x0000, 0x0020, 0xF81F};
    for (int i = 0; i < 5; i++)
        for (int c = 0; c < 3; c++) pal6[3 * i + c] = entries[i][c];
    uint16_t *table = nullptr;
    l_colortable(pal6, &table, 9);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table) % 512, 0u);
    for (int i = 0; i < 5; i++) EXPECT_EQ(table[i], expected[i]) << i;
    EXPECT_EQ(table[255], 0);
}

TEST(Palette, ColourTableWithoutAlignmentIsStillEven) {
    uint8_t pal6[768] = {63, 0, 0};
    h_alloc(0, 1);
    h_alloc(1, 0); // leaves the heap at an odd address
    uint16_t *table = nullptr;
    l_colortable(pal6, &table, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table) % 2, 0u);
    EXPECT_EQ(table[0], 0xF800);
}

TEST(Palette, SixBitPaletteAndColourTableFromEightBits) {
    for (int i = 0; i < 256; i++) {
        l_palette[3 * i] = uint8_t(i);
        l_palette[3 * i + 1] = uint8_t(255 - i);
        l_palette[3 * i + 2] = uint8_t(i * 7);
    }
    l_palette[0] = 255, l_palette[1] = 128, l_palette[2] = 3;
    uint8_t pal6[768];
    l_getpalette6(pal6);
    EXPECT_EQ(pal6[0], 63);
    EXPECT_EQ(pal6[1], 32);
    EXPECT_EQ(pal6[2], 0);
    uint16_t *table = nullptr;
    l_colortable(pal6, &table, 1);
    // For 8-bit colours the table is (red >> 3, green >> 2, blue >> 3) in 5-6-5.
    for (int i = 0; i < 256; i++) {
        const uint8_t *p = l_palette + 3 * i;
        EXPECT_EQ(table[i], (p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3) << i;
    }
}

TEST(Palette, GreyscaleTruncatesTheWeightedSum) {
    for (int k = 0; k < 768; k++) l_palette[k] = 0;
    const uint8_t colours[][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};
    for (int i = 0; i < 4; i++)
        for (int c = 0; c < 3; c++) l_palette[3 * i + c] = colours[i][c];
    uint8_t pixels[] = {0, 1, 2, 3, 3, 9};
    l_picwidth = 3;
    l_picheight = 2;
    l_greyscale(pixels);
    // 10, 20, 30: 2.99 + 11.74 + 3.42 = 18.15
    EXPECT_EQ(Bytes(pixels, pixels + 6), (Bytes{76, 149, 29, 18, 18, 0}));
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) EXPECT_EQ(l_palette[3 * i + c], i);
}

} // namespace
