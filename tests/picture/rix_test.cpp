// The RIX loader: header, length and palette rules.
#include "picture/picture.h"
#include "tests/picture/picture_files.h"
#include "tests/support/panic_throw.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Values stay within 0 to 63, the 6-bit range, so a test that wants the upper two bits set has to
// overwrite entries itself.
Bytes ramp_palette6() {
    Bytes p(768);
    for (size_t k = 0; k < 768; k++) p[k] = uint8_t(k % 64);
    return p;
}

// Runs one load and returns its panic text; a load that succeeds is expected to give an empty
// string. The temporary path is replaced by NAME, so expected messages don't depend on where the
// folder is.
std::string load_message(const Bytes &file, int32_t type = 0, int32_t heap = 0,
                         const char *name = "p.rix") {
    std::string path = write_temp(name, file);
    std::string text = panic_text([&] {
        uint8_t *pixels = nullptr;
        l_loadpic(path.c_str(), &pixels, type, heap);
        // With heap 0 the caller owns the pixels and frees them; with another value they belong to
        // the internal heap and must not go to free().
        if (heap == 0) std::free(pixels);
    });
    size_t at = text.find(path);
    if (at != std::string::npos) text.replace(at, path.size(), "NAME");
    return text;
}

TEST(Rix, LoadsPixelsAndPalette) {
    Bytes palette = ramp_palette6();
    palette[0] = 0x3F;
    palette[1] = 0x40;
    palette[2] = 0xFF;
    Bytes pixels{0, 1, 2, 3, 4, 5};
    // The fourth signature character may vary; the RIZ3 case in Failures shows that the third may
    // not.
    for (const char *signature : {"RIX3", "RIX4", "RIX0"}) {
        std::string path = write_temp("a.rix", rix_file(3, 2, palette, pixels, signature));
        uint8_t *out = nullptr;
        EXPECT_EQ(l_loadpic(path.c_str(), &out, 0, 0), 2);
        EXPECT_EQ(Bytes(out, out + 6), pixels);
        std::free(out);
        EXPECT_EQ(l_picwidth, 3);
        EXPECT_EQ(l_picheight, 2);
        // Each component is shifted left by two and cut to 8 bits: 0x3F gives 0xFC, 0x40 gives
        // 0x100 and so 0x00, and 0xFF gives 0x3FC and so 0xFC.
        EXPECT_EQ(l_palette[0], 0xFC);
        EXPECT_EQ(l_palette[1], 0x00);
        EXPECT_EQ(l_palette[2], 0xFC);
        EXPECT_EQ(l_palette[767], uint8_t((767 % 64) << 2));
    }
}

TEST(Rix, TypeOneIsGrey) {
    Bytes palette(768);
    palette[0] = 63; // entry 0: (252, 0, 0) -> 75
    palette[4] = 63; // entry 1: (0, 252, 0) -> 147
    std::string path = write_temp("g.scx", rix_file(2, 1, palette, {1, 0}));
    uint8_t *out = nullptr;
    EXPECT_EQ(l_loadpic(path.c_str(), &out, 1, 0), 1);
    // The pixels {1, 0} are replaced by the grey levels of their palette entries, and the palette
    // becomes a ramp in which entry i has level i.
    EXPECT_EQ(Bytes(out, out + 2), (Bytes{147, 75}));
    std::free(out);
    for (int i = 0; i < 256; i++) EXPECT_EQ(l_palette[3 * i + 1], i);
}

TEST(Rix, EmptyPicture) {
    Bytes empty = rix_file(0, 0, Bytes(768), {});
    // 10 header bytes and 768 palette bytes, with no pixels. The length is therefore right, and
    // what happens next depends on the allocator: the general one refuses 0 bytes, the internal
    // heap accepts them.
    ASSERT_EQ(empty.size(), 778u);
    EXPECT_EQ(load_message(empty, 0, 0), "Unable to allocate 0 bytes");
    EXPECT_EQ(load_message(empty, 0, 2), "");
}

TEST(Rix, Failures) {
    // 782 bytes: 10 of header, 768 of palette and 4 pixels. The length must match exactly, so one
    // byte more or less is damage, while fewer than 10 bytes don't even count as a RIX file.
    Bytes good = rix_file(2, 2, Bytes(768), {1, 2, 3, 4});
    Bytes longer = good;
    longer.push_back(0);
    const struct {
        const char *what;
        Bytes file;
        int32_t type;
        std::string message;
    } cases[] = {
        {"type 3", good, 3, "l_loadrix: NAME cannot be converted"},
        {"9 bytes", Bytes(good.begin(), good.begin() + 9), 0, "l_loadrix: NAME is not a RIX file"},
        {"10 bytes", Bytes(good.begin(), good.begin() + 10), 0,
         "l_loadrix: NAME is a damaged file"},
        {"10 bytes, 0 x 0", Bytes{'R', 'I', 'X', '3', 0, 0, 0, 0, 0, 0}, 0,
         "l_loadrix: NAME is a damaged file"},
        {"signature", rix_file(2, 2, Bytes(768), {1, 2, 3, 4}, "RIZ3"), 0,
         "l_loadrix: NAME is not a RIX file"},
        {"one byte more", longer, 0, "l_loadrix: NAME is a damaged file"},
        {"one byte less", Bytes(good.begin(), good.end() - 1), 0,
         "l_loadrix: NAME is a damaged file"},
    };
    for (const auto &c : cases) EXPECT_EQ(load_message(c.file, c.type), c.message) << c.what;

    // The type is checked before the file is touched; the size test comes after the registers.
    EXPECT_EQ(panic_text([] {
                  uint8_t *p;
                  l_loadrix("missing.rix", &p, 3, 0);
              }),
              "l_loadrix: missing.rix cannot be converted");
    // The header promises 60000 pixels and none follow, so the load fails, yet l_picwidth and
    // l_picheight already hold the new size.
    EXPECT_EQ(load_message(rix_file(300, 200, Bytes(768), {}), 0),
              "l_loadrix: NAME is a damaged file");
    EXPECT_EQ(l_picwidth, 300);
    EXPECT_EQ(l_picheight, 200);
}

TEST(Rix, SizeLimits) {
    // 65535 x 1025 pixels is above 64 MiB: refused for the general allocator, and too big for
    // the test's internal heap.
    Bytes big = rix_file(65535, 1025, Bytes(768), Bytes(size_t{65535} * 1025, 7));
    EXPECT_EQ(load_message(big, 0, 0), "l_loadrix: NAME is too large (65535 x 1025 pixels)");
    EXPECT_EQ(load_message(big, 0, 4), "h_alloc: internal heap is full.");
}

TEST(Rix, InternalHeapAlignment) {
    std::string path = write_temp("h.rix", rix_file(2, 2, Bytes(768), {9, 8, 7, 6}));
    uint8_t *out = nullptr;
    l_loadpic(path.c_str(), &out, 2, 16);
    // A heap argument of 16 must give pixels that start on a 64 KiB boundary. They are not freed
    // here because they lie in the internal heap.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(out) % 65536, 0u);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{9, 8, 7, 6}));
}

} // namespace
