// makepics' GIF writer against two readers, ours and giflib: every length of a line of noise up
// to past the first code-width changes, a table that fills and starts again, long runs.
#include "archive/archive.h"
#include "picture/picture.h"
#include "tests/support/panic_throw.h"
#include "tests/support/temp_folder.h"
#include "tools/makepics/makepics.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

Palette grey_palette() {
    Palette pal{};
    for (int i = 0; i < 256; i++) pal.rgb[i][0] = pal.rgb[i][1] = pal.rgb[i][2] = uint8_t(i);
    return pal;
}

// Writes the picture, reads it back through l_loadgif and giflib, and compares both with it.
void round_trip(const Picture &pic) {
    SCOPED_TRACE(pic.name);
    static TempFolder folder("gif_write");
    std::string path = folder.path("written.gif");
    write_file(path, gif_encode(pic, grey_palette()));

    l_closearchive();
    uint8_t *ours = nullptr;
    ASSERT_EQ(panic_text([&] { l_loadgif(path.c_str(), &ours, 2, 0); }), "");
    l_owned owner(ours);
    ASSERT_EQ(l_picwidth, pic.w);
    ASSERT_EQ(l_picheight, pic.h);
    EXPECT_TRUE(std::equal(pic.index.begin(), pic.index.end(), ours)) << "our decoder";

    int error = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    const GifByteType *bits = gif->SavedImages[0].RasterBits;
    EXPECT_TRUE(std::equal(pic.index.begin(), pic.index.end(), bits)) << "giflib";
    DGifCloseFile(gif, &error);
    std::remove(path.c_str());
}

Picture noise(int w, int h, int levels, uint32_t seed) {
    Picture pic{"noise " + std::to_string(w) + "x" + std::to_string(h), w, h, {}};
    Random rnd{seed};
    for (int i = 0; i < w * h; i++) pic.index.push_back(uint8_t(rnd.next() % uint32_t(levels)));
    return pic;
}

TEST(GifWrite, EveryLengthAcrossTheFirstCodeWidthChanges) {
    // Codes grow from 9 to 10 bits after slot 511 and to 11 after 1023: a line of noise puts
    // the last code and the end code on each side of those changes at some length.
    for (int w = 1; w <= 1100; w++) round_trip(noise(w, 1, 256, uint32_t(w)));
}

TEST(GifWrite, PicturesThatFillTheTableAndStartAgain) {
    const Picture cases[] = {
        noise(256, 256, 256, 1), // every code new: the table fills every ~3,800 codes
        noise(350, 250, 4, 2),   // long strings, 12-bit codes
        noise(160, 230, 2, 3),
        Picture{"one colour", 350, 250, std::vector<uint8_t>(350 * 250, 7)},
        Picture{"one pixel", 1, 1, {200}},
    };
    for (const Picture &p : cases) round_trip(p);
}

} // namespace
