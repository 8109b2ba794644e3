// The disk's content: every picture in the decoder's GIF subset at its exact size, one palette for
// the panel pictures and the font, a transparent dial outside its ring, and the assembled disk's
// archive holding every asset. The song table is the one the assembled disk's program carries.
#include "archive/archive.h"
#include "picture/picture.h"
#include "player/content.h"
#include "tests/support/panic_throw.h"
#include "tools/disktext/disk_text.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Checks the disk's pictures as committed files and as entries of the assembled disk's archive,
// through raw header bytes, giflib and the player's own decoder. Before the first test, a global
// environment loads the song table from that archive, because assets() and several tests take
// their names from songs. giflib_decode supplies the reference that decodes_like_giflib compares
// with the player's result. The open archive and the decoder's l_picwidth, l_picheight and
// l_palette are global, so they are read straight after a load, and a test sets the archive state
// it needs first.
const std::string disk_program = std::string(KORVATH_DISK_DIR) + "/korvath";

// The song table read as the program reads it, from the archive of the assembled disk.
class ShippedTable : public testing::Environment {
    void SetUp() override {
        l_closearchive();
        open_archive(disk_program.c_str());
        // panic_text turns a panic into a string, so the archive is closed again before the
        // assertion can leave SetUp. A fatal failure here keeps googletest from running the tests,
        // which would otherwise read an unfilled song table.
        std::string failed = panic_text([] { load_table(); });
        l_closearchive();
        ASSERT_EQ(failed, "") << disk_program << " (build the disk target)";
    }
};
// Registered while globals are initialised, so that it is in place before the tests run.
// googletest takes ownership of the object and deletes it.
const testing::Environment *const shipped_table =
    testing::AddGlobalTestEnvironment(new ShippedTable);

// One picture file with the size it must have exactly.
struct Asset {
    std::string name;
    int width, height;
    bool panel; // drawn through song 12's colour table
};

// Reads songs and hidden_pictures, so it must not be called before ShippedTable has run. With 13
// songs and two hidden tracks it gives 3 + 13 + 2 + 5 = 23 pictures.
std::vector<Asset> assets() {
    std::vector<Asset> list = {{"tlorin.gif", 350, 250, false},
                               {"clock.gif", 256, 256, false},
                               {"numbers.gif", 63, 9, true}};
    for (const SongEntry &s : songs) list.push_back({s.picture, 160, 230, true});
    for (const char *name : hidden_pictures) list.push_back({name, 160, 230, true});
    for (int i = 0; i < 5; i++)
        list.push_back({"greets" + std::to_string(i) + ".gif", 160, 230, true});
    return list;
}

// A file that cannot be opened gives an empty vector, which the callers' size checks or
// comparisons then report.
std::vector<uint8_t> read_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string committed(const std::string &name) {
    return std::string(KORVATH_PICTURES) + "/" + name;
}

// Low byte first, as GIF stores its numbers: 0x5E, 0x01 gives 94 + 256 = 350. There is no range
// check, so the caller must know that b reaches at + 1.
int get16(const std::vector<uint8_t> &b, size_t at) {
    return b[at] | b[at + 1] << 8;
}

// Decoded through giflib, the reference decoder.
struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette; // 768 bytes
};

// Uses EXPECT, since googletest's ASSERT cannot be used in a function that returns a value.
// Failures are recorded and the caller gets a Decoded that may be empty, so a test that indexes
// pixels must check the size first.
Decoded giflib_decode(const std::string &path) {
    int error = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
    EXPECT_NE(gif, nullptr) << path;
    Decoded d;
    if (!gif) return d;
    EXPECT_EQ(DGifSlurp(gif), GIF_OK) << path;
    EXPECT_EQ(gif->ImageCount, 1) << path;
    EXPECT_EQ(gif->ExtensionBlockCount, 0) << path;
    // Without an image or a global colour table there is nothing to read, and d stays empty.
    if (gif->ImageCount >= 1 && gif->SColorMap) {
        const SavedImage &img = gif->SavedImages[0];
        EXPECT_EQ(img.ImageDesc.ColorMap, nullptr) << path << ": local colour table";
        EXPECT_FALSE(img.ImageDesc.Interlace) << path;
        EXPECT_EQ(img.ExtensionBlockCount, 0) << path;
        d.width = img.ImageDesc.Width;
        d.height = img.ImageDesc.Height;
        d.pixels.assign(img.RasterBits, img.RasterBits + size_t(d.width) * d.height);
        // Shorter colour tables are filled up with black, so the palette has 256 x 3 = 768 bytes
        // whatever the file declares.
        for (int i = 0; i < 256; i++) {
            const GifColorType c =
                i < gif->SColorMap->ColorCount ? gif->SColorMap->Colors[i] : GifColorType{0, 0, 0};
            d.palette.insert(d.palette.end(), {c.Red, c.Green, c.Blue});
        }
    }
    // Frees the raster and the colour maps, so it has to follow the copies above.
    DGifCloseFile(gif, &error);
    return d;
}

TEST(Content, EveryPictureIsInTheDecodersSubsetAtItsSize) {
    for (const Asset &a : assets()) {
        SCOPED_TRACE(a.name);
        std::vector<uint8_t> b = read_bytes(committed(a.name));
        // 13 header bytes, a 768-byte colour table, a 10-byte image descriptor and the code size
        // byte. The highest index read below is 781 + 10 = 791, which this length covers.
        ASSERT_GT(b.size(), 13u + 768 + 11);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 3), "GIF");
        // The low three bits hold n for a table of 2^(n+1) entries, so 7 means 256.
        EXPECT_EQ(b[10] & 7, 7) << "a 256-entry global colour table";
        // The image descriptor follows the colour table directly: no extension block.
        size_t at = 13 + 768;
        EXPECT_EQ(b[at], 0x2C);
        // Width and height follow the separator byte and the two-byte left and top positions,
        // hence offsets 5 and 7.
        EXPECT_EQ(get16(b, at + 5), a.width);
        EXPECT_EQ(get16(b, at + 7), a.height);
        EXPECT_EQ(b[at + 9], 0) << "no local colour table, not interlaced";
        // The byte after the descriptor is the LZW minimum code size.
        EXPECT_GE(b[at + 10], 2);
        EXPECT_LE(b[at + 10], 9);
        Decoded d = giflib_decode(committed(a.name));
        EXPECT_EQ(d.width, a.width);
        EXPECT_EQ(d.height, a.height);
    }
}

// Loads `name` through our own decoders (archive first, then the disk) and compares the picture
// and its palette with giflib's reading of the committed file.
void decodes_like_giflib(const Asset &a, const std::string &name) {
    SCOPED_TRACE(name);
    uint8_t *pixels = nullptr;
    std::string failed = panic_text([&] { l_loadpic(name.c_str(), &pixels, 2, 0); });
    // Created after the load, because the load sets pixels; before it the pointer is still null.
    l_owned owner(pixels);
    // A failed ASSERT leaves only this helper, so the caller's loop goes on with the next asset.
    ASSERT_EQ(failed, "");
    ASSERT_EQ(l_picwidth, a.width);
    ASSERT_EQ(l_picheight, a.height);
    Decoded ref = giflib_decode(committed(a.name));
    EXPECT_TRUE(std::equal(ref.palette.begin(), ref.palette.end(), l_palette));
    EXPECT_TRUE(std::equal(ref.pixels.begin(), ref.pixels.end(), pixels));
}

TEST(Content, EveryPictureDecodesThroughOurDecoderLikeGiflib) {
    // With no archive open, the full path is read from the committed file.
    l_closearchive();
    for (const Asset &a : assets()) decodes_like_giflib(a, committed(a.name));
}

TEST(Content, PanelPicturesAndFontShareSongTwelvesPalette) {
    std::vector<uint8_t> ref = read_bytes(committed(songs[12].picture));
    ASSERT_GT(ref.size(), 13u + 768);
    for (const Asset &a : assets()) {
        if (!a.panel) continue;
        std::vector<uint8_t> b = read_bytes(committed(a.name));
        ASSERT_GT(b.size(), 13u + 768);
        // The colour table starts at byte 13, and the check above keeps the 768 bytes from there
        // inside b.
        EXPECT_TRUE(std::equal(b.begin() + 13, b.begin() + 13 + 768, ref.begin() + 13)) << a.name;
    }
    // The background and the dial have their own.
    for (const char *own : {"tlorin.gif", "clock.gif"}) {
        std::vector<uint8_t> b = read_bytes(committed(own));
        EXPECT_FALSE(std::equal(b.begin() + 13, b.begin() + 13 + 768, ref.begin() + 13)) << own;
    }
}

TEST(Content, DialIsTransparentOutsideItsRingAndOpaqueOnIt) {
    Decoded d = giflib_decode(committed("clock.gif"));
    // An unreadable file gives no pixels, and the loops below index all 65536.
    ASSERT_EQ(d.pixels.size(), 256u * 256u);
    // Texel centres measured in frame pixels from the dial's centre (u = 127.5 is px = 0).
    int outside = 0, ring = 0;
    for (int v = 0; v < 256; v++)
        for (int u = 0; u < 256; u++) {
            // u - 127.5 runs from -127.5 to 127.5; the factor 256/255 stretches that to -128 to
            // 128, the frame's own half width.
            double r = std::hypot(u - 127.5, v - 127.5) * 256.0 / 255.0;
            uint8_t t = d.pixels[size_t(v) * 256 + u];
            // Index 0 is the transparent one. Texels are counted, so a bad dial gives one failure
            // with a total. Between radius 115 and 128 both kinds are accepted.
            if (r > 128) outside += t != 0;
            if (r >= 90 && r <= 115) ring += t == 0;
        }
    EXPECT_EQ(outside, 0) << "texels outside the disc that are not transparent";
    EXPECT_EQ(ring, 0) << "transparent texels in the ring a click picks a song on";
}

TEST(Content, DialSegmentsDifferAroundTheRing) {
    // Segment k is centred k x 2pi/13 clockwise from the top; neighbours are told apart by colour.
    Decoded d = giflib_decode(committed("clock.gif"));
    ASSERT_EQ(d.pixels.size(), 256u * 256u);
    std::vector<int> seen;
    for (int k = 0; k < 13; k++) {
        // Samples one texel per segment at radius 93, near the ring's inner edge. k = 0 gives u =
        // 127, v = 34 at the top; k = 1 gives u = 170, v = 45, to the right of it.
        double a = k * 2 * M_PI / 13, r = 93;
        int u = int(127.5 + r * std::sin(a)), v = int(127.5 - r * std::cos(a));
        seen.push_back(d.pixels[size_t(v) * 256 + u]);
    }
    // The modulo also compares segment 12 with segment 0. As 13 is odd, two alternating colours
    // could not pass.
    for (int k = 0; k < 13; k++) EXPECT_NE(seen[size_t(k)], seen[size_t((k + 1) % 13)]) << k;
}

// What the desktop is told comes from the description's credits, row for row.
TEST(Content, SongTableCarriesEachRowsCredit) {
    DiskText disk;
    std::string error;
    // Has to succeed before the rows are indexed: a description that is accepted has 13 songs and
    // 2 hidden tracks.
    ASSERT_TRUE(disk_read(KORVATH_DISK_TXT, disk, error)) << error;
    EXPECT_STREQ(disk_title, disk.title.c_str());
    for (int k = 0; k < 13; k++) {
        EXPECT_STREQ(songs[k].title, disk.songs[size_t(k)].title.c_str()) << k;
        EXPECT_STREQ(songs[k].composer, disk.songs[size_t(k)].composer.c_str()) << k;
    }
    for (int h = 0; h < 2; h++) {
        EXPECT_STREQ(hidden_titles[h], disk.hidden[size_t(h)].title.c_str()) << h;
        EXPECT_STREQ(hidden_composers[h], disk.hidden[size_t(h)].composer.c_str()) << h;
    }
    EXPECT_STREQ(songs[1].composer, "R\xC3\xA9gis Parret (Reg), TLK Games"); // UTF-8 kept
}

#if KORVATH_DISK_BUILT
TEST(Disk, ArchiveListsEveryAssetAndTheSongsLieBeside) {
    l_closearchive();
    open_archive(disk_program.c_str());
    std::vector<std::string> names;
    for (int32_t i = 0; i < l_entrycount(); i++) names.push_back(l_entry(i)->name);
    std::vector<std::string> wanted;
    for (const Asset &a : assets()) wanted.push_back(a.name);
    // Hidden modules are archive entries, while the songs' modules are files beside the program
    // and are looked for there below.
    for (const char *m : hidden_modules) wanted.push_back(m);
    wanted.push_back(TABLE_ENTRY);
    for (const std::string &w : wanted)
        EXPECT_NE(std::find(names.begin(), names.end(), w), names.end()) << w;
    // With each wanted name found, equal counts mean the archive holds nothing else, as long as
    // wanted repeats no name.
    EXPECT_EQ(names.size(), wanted.size());
    for (const char *m : hidden_modules) {
        uint8_t *data = nullptr;
        int32_t size = l_loadfile(m, &data, 0);
        l_owned owner(data);
        // Makes sure that memcmp has its three bytes to read.
        ASSERT_GE(size, 4) << m;
        EXPECT_EQ(std::memcmp(data, "MO3", 3), 0) << m;
    }
    for (const SongEntry &s : songs) {
        std::ifstream module(std::string(KORVATH_DISK_DIR) + "/" + s.module);
        EXPECT_TRUE(module.good()) << s.module << " beside the program";
    }
    l_closearchive();
}

TEST(Disk, EveryAssetDecodesFromTheArchiveLikeGiflib) {
    l_closearchive();
    open_archive(disk_program.c_str());
    // A bare entry name is found in the open archive, while the reference still comes from the
    // committed file, so a picture that was changed and not packed again fails here.
    for (const Asset &a : assets()) decodes_like_giflib(a, a.name);
    l_closearchive();
}
#endif

} // namespace
