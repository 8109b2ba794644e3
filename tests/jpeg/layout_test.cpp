// Colour conversion, packing, layouts, output types and the loader.
#include "memory/heap.h"
#include "picture/jpeg/jpeg.h"
#include "picture/picture.h"
#include "tests/jpeg/jpeg_support.h"
#include "tests/support/panic_throw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

// The fixed name "pic.jpg" is what the expected panic messages quote.
int32_t decode(const Bytes &f, uint8_t **out, int32_t type, int32_t heap = 0) {
    return jpeg::decode(f.data(), static_cast<int32_t>(f.size()), "pic.jpg", out, type, heap);
}

// Returns the panic's text, or an empty string when the decode succeeds. The picture itself is
// dropped.
std::string decode_message(const Bytes &f, int32_t type) {
    return panic_text([&] {
        uint8_t *out;
        decode(f, &out, type);
    });
}

Bytes grey_jpeg(int w, int h) {
    return encode_jpeg(test_picture(w, h, 1), w, h, 1, 75);
}
Bytes colour_jpeg(int w, int h, int hs = 2, int vs = 2) {
    return encode_jpeg(test_picture(w, h, 3), w, h, 3, 75, hs, vs);
}

// The copy avoids reading a 16-bit value through a byte pointer that may not be aligned for it.
uint16_t pixel_at(const uint8_t *p, size_t i) {
    uint16_t v;
    std::memcpy(&v, p + 2 * i, 2);
    return v;
}

// `pack_565` takes its bytes in the order blue, green, red, so the arguments are turned round
// here.
uint16_t pack(uint8_t r, uint8_t g, uint8_t b) {
    uint8_t bgr[3] = {b, g, r};
    return jpeg::pack_565(bgr);
}

} // namespace

// The conversion adds table entries that carry an offset of 128 and takes it off again. For Y 100
// and Cr 255, red is 100 + 306 - 128 = 278, clamped to 255. With green 9 and blue 100 this packs
// as 31, 2 and 12 in 5, 6 and 5 bits, which is 0xF84C.
TEST(JpegColour, ValuesAndPacking) {
    jpeg::create_ycc();
    const struct {
        int y, cb, cr;
        int blue, green, red;
        uint16_t pixel;
    } cases[] = {
        {100, 128, 128, 100, 100, 100, 0x632C}, {100, 128, 255, 100, 9, 255, 0xF84C},
        {100, 255, 128, 255, 56, 100, 0x61DF},  {0, 0, 0, 0, 135, 0, 0x0420},
        {255, 255, 255, 255, 120, 255, 0xFBDF},
    };
    for (const auto &c : cases) {
        // The blocks are filled with one value, so every pixel has the same expected colour,
        // whichever chroma sample it uses.
        std::memset(jpeg::luma, c.y, sizeof jpeg::luma);
        std::memset(jpeg::chroma1, c.cb, sizeof jpeg::chroma1);
        std::memset(jpeg::chroma2, c.cr, sizeof jpeg::chroma2);
        for (int layout = 0; layout < 2; layout++) {
            layout ? jpeg::ycc_h2v2() : jpeg::ycc_h2v1();
            // This is the last pixel of the block, number 255 of 16 x 16 or 127 of 16 x 8, so the
            // loops must have run to their end.
            const uint8_t *px = jpeg::rgb + 3 * (layout ? 255 : 127);
            EXPECT_EQ(px[0], c.blue) << c.y << " " << c.cb << " " << c.cr;
            EXPECT_EQ(px[1], c.green) << c.y << " " << c.cb << " " << c.cr;
            EXPECT_EQ(px[2], c.red) << c.y << " " << c.cb << " " << c.cr;
            EXPECT_EQ(jpeg::pack_565(px), c.pixel);
        }
    }
    EXPECT_EQ(jpeg::ycc_a[255], 306); // 127 x 1.402 + 128 = 306.054
    EXPECT_EQ(jpeg::ycc_b[0], -99);   // -128 x 1.772 + 128 = -98.816
    const struct {
        // Blue sums run from 0 - 99 - 128 = -227 to 255 + 353 - 128 = 480. The listed sums go past
        // both ends and also sit on the borders 0 and 255.
        int sum, value;
    } clamps[] = {{-384, 0},  {-128, 0},  {-1, 0},    {0, 0},
                  {200, 200}, {255, 255}, {383, 255}, {639, 255}};
    for (const auto &c : clamps) EXPECT_EQ(jpeg::clamp_sample(c.sum), c.value) << c.sum;
}

// Each chroma sample covers two pixels across and, for 2x2, two rows down; the direct 16-bit
// path gives exactly the RGB buffer's pixels packed.
TEST(JpegColour, UpsamplingAndTheDirectPath) {
    jpeg::create_ycc();
    // A fixed seed makes a failing trial repeat on the next run.
    std::mt19937 rng(3);
    for (int trial = 0; trial < 200; trial++) {
        for (uint8_t &v : jpeg::luma) v = static_cast<uint8_t>(rng());
        for (uint8_t &v : jpeg::chroma1) v = static_cast<uint8_t>(rng());
        for (uint8_t &v : jpeg::chroma2) v = static_cast<uint8_t>(rng());
        jpeg::ChromaTerms terms;
        // The terms come from the chroma blocks, so they must be computed after the blocks are
        // filled. They do not depend on the layout, and one set serves both passes below.
        jpeg::ycc_terms(terms);
        for (int vshift = 0; vshift < 2; vshift++) {
            vshift ? jpeg::ycc_h2v2() : jpeg::ycc_h2v1();
            // The 2x1 layout yields 8 rows of 16 pixels, the 2x2 layout 16 rows.
            for (int i = 0; i < (vshift ? 16 : 8); i++) {
                uint8_t row[32];
                jpeg::ycc_565_row(jpeg::luma + i * 16, terms, i >> vshift, row);
                for (int j = 0; j < 16; j++) {
                    const uint8_t *px = jpeg::rgb + (i * 16 + j) * 3;
                    // The chroma blocks are 8 samples wide. In the 2x2 layout, row 5 and column 7
                    // use sample (5 >> 1) * 8 + 7 / 2 = 19; in the 2x1 layout the same pixel uses
                    // 5 * 8 + 3 = 43.
                    int y = jpeg::luma[i * 16 + j], c = (i >> vshift) * 8 + j / 2;
                    int cb = jpeg::chroma1[c], cr = jpeg::chroma2[c];
                    // The table entries include an offset of 128, which has to come off before
                    // clamping.
                    ASSERT_EQ(px[0], jpeg::clamp_sample(y + jpeg::ycc_b[cb] - 128));
                    ASSERT_EQ(px[2], jpeg::clamp_sample(y + jpeg::ycc_a[cr] - 128));
                    // The direct row must match the packed RGB buffer bit for bit, with no
                    // tolerance, since both start from the same samples.
                    ASSERT_EQ(pixel_at(row, j), jpeg::pack_565(px))
                        << trial << " " << i << " " << j;
                }
            }
        }
    }
}

// Each test starts with a new heap, so pictures loaded by one test take no room from the next.
class JpegLoader : public testing::Test {
  protected:
    void SetUp() override { fresh_heap(); }
};

// Odd sizes fill exactly their buffer: partial MCUs at the right and bottom edges, nothing
// written past the end. 16-bit pixels are the packed channels of the same picture.
TEST_F(JpegLoader, OddSizesFillExactlyTheirBuffer) {
    const struct {
        int w, h, channels, hs, vs;
    } cases[] = {{20, 12, 1, 1, 1}, {23, 19, 1, 1, 1}, {23, 19, 3, 2, 2}, {20, 12, 3, 2, 2},
                 {23, 19, 3, 2, 1}, {1, 1, 3, 2, 2},   {17, 9, 3, 2, 1},  {9, 17, 1, 1, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " +
                     std::to_string(c.channels));
        Bytes f =
            encode_jpeg(test_picture(c.w, c.h, c.channels), c.w, c.h, c.channels, 90, c.hs, c.vs);
        size_t pixels = static_cast<size_t>(c.w) * c.h;
        // Grey output, then 16-bit output, each at the start of a heap filled with a pattern.
        for (int type : {1, 3}) {
            // A grey file cannot be turned into 16-bit pixels; the loader panics on that pair,
            // which the test of the types covers.
            if (type == 3 && c.channels == 1) continue;
            // The heap is made anew for each type, so the first allocation lands at `block` and
            // the pattern after the picture is intact.
            h_done();
            uint8_t *block = h_init(1 << 20);
            std::memset(block, 0xAB, 1 << 20);
            uint8_t *out = nullptr;
            ASSERT_EQ(decode(f, &out, type), type == 1 ? 1 : 2);
            ASSERT_EQ(out, block);
            // A 23 x 19 picture has 437 pixels, so 16-bit output takes 874 bytes and bytes 874 to
            // 1129 must still hold the pattern.
            size_t bytes = pixels * (type == 1 ? 1 : 2);
            for (size_t i = bytes; i < bytes + 256; i++) ASSERT_EQ(block[i], 0xAB) << i;
            if (type == 1) {
                // Two decoders may round differently, so a sample may be off by up to 2.
                EXPECT_LE(max_difference(Bytes(out, out + pixels), libjpeg_decode(f, 1)), 2);
            } else {
                uint8_t *rgb;
                // `decode_channels` stores red first, unlike the blue-first buffer that `pack_565`
                // reads; `pack` bridges the two orders.
                jpeg::decode_channels(f.data(), static_cast<int32_t>(f.size()), "pic.jpg", &rgb, 0);
                for (size_t i = 0; i < pixels; i++)
                    ASSERT_EQ(pixel_at(out, i), pack(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]))
                        << i;
            }
        }
    }
}

TEST_F(JpegLoader, TypesOnGreyAndColourFiles) {
    Bytes grey = grey_jpeg(16, 8), colour = colour_jpeg(32, 16);
    // A result of 1 or 2 is the number of bytes per pixel. Type 0 follows the file: grey stays at
    // one byte, colour becomes 16-bit. Type 1 gives grey from either file, and type 3 works for
    // colour only.
    const struct {
        const Bytes *file;
        int32_t type;
        int32_t result; // 0: cannot be converted
        bool grey_ramp;
    } cases[] = {
        {&grey, 0, 1, true},    {&grey, 1, 1, true},    {&grey, 2, 0, false},
        {&grey, 3, 0, false},   {&grey, -1, 0, false},  {&colour, 0, 2, false},
        {&colour, 1, 1, true},  {&colour, 2, 0, false}, {&colour, 3, 2, false},
        {&colour, 4, 0, false},
    };
    for (const auto &c : cases) {
        // The palette gets a known pattern before each case, so the check below can tell a written
        // grey ramp from a palette left alone.
        for (int i = 0; i < 768; i++) l_palette[i] = static_cast<uint8_t>(i * 7);
        uint8_t *out = nullptr;
        // When the decode panics, the comparison inside is not reached. The refused cases are
        // therefore judged by their message alone.
        std::string message =
            panic_text([&] { EXPECT_EQ(decode(*c.file, &out, c.type), c.result); });
        if (c.result == 0) {
            EXPECT_EQ(message, "l_loadjpeg: pic.jpg cannot be converted") << c.type;
            continue;
        }
        EXPECT_EQ(message, "") << c.type;
        EXPECT_EQ(l_picwidth, c.file == &grey ? 16 : 32);
        EXPECT_EQ(l_picheight, c.file == &grey ? 8 : 16);
        // Byte 601 is the middle channel of entry 200. A grey ramp puts 200 there; the untouched
        // pattern has 4207 & 255 = 111.
        EXPECT_EQ(l_palette[3 * 200 + 1], c.grey_ramp ? 200 : (601 * 7) & 255) << c.type;
    }
    // Grey output of a colour picture is its luma.
    uint8_t *luma;
    decode(colour, &luma, 1);
    EXPECT_LE(max_difference(Bytes(luma, luma + 32 * 16), libjpeg_decode(colour, 1)), 2);
}

TEST_F(JpegLoader, UnsupportedSubsampling) {
    Segments grey = split_jpeg(grey_jpeg(16, 8));
    // Byte 7 of a frame header is the first component's sampling: one byte of precision, two of
    // height, two of width, the count and the component's id come before it. 0x12 means 1 across
    // and 2 down.
    for (auto &[marker, payload] : grey.list)
        if (marker == 0xC0) payload[7] = 0x12;
    const Bytes files[] = {colour_jpeg(16, 16, 1, 1), colour_jpeg(16, 16, 1, 2), join_jpeg(grey)};
    for (const Bytes &f : files)
        EXPECT_EQ(decode_message(f, 0), "l_loadjpeg: unsupported subsampling type");
}

TEST_F(JpegLoader, HeapAlignmentAndSize) {
    // Three bytes taken first leave the heap at an odd position, so the picture can be aligned
    // only if the loader passes the alignment on.
    h_alloc(3, 0);
    uint8_t *out;
    // The last argument is a power of two: 4 asks for an address that is a multiple of 16.
    decode(colour_jpeg(32, 16), &out, 3, 4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(out) % 16, 0u);

    // 2000 x 2000 grey does not fit a 1 MiB heap; 65,535 x 65,535 is refused before asking it.
    auto sized = [](int w, int h) {
        Segments s = split_jpeg(grey_jpeg(16, 8));
        for (auto &[marker, payload] : s.list)
            if (marker == 0xC0) {
                // Height comes before width, each with its high byte first: 2000 is stored as
                // 0x07, 0xD0.
                payload[1] = static_cast<uint8_t>(h >> 8), payload[2] = static_cast<uint8_t>(h);
                payload[3] = static_cast<uint8_t>(w >> 8), payload[4] = static_cast<uint8_t>(w);
            }
        return join_jpeg(s);
    };
    fresh_heap(1 << 20);
    EXPECT_EQ(decode_message(sized(2000, 2000), 1), "h_alloc: internal heap is full.");
    EXPECT_EQ(decode_message(sized(65535, 65535), 1),
              "l_loadjpeg: pic.jpg is too large (65535 x 65535 pixels)");
}

// Scan data cut short, or ended by a marker, decodes as if zero bits followed.
TEST_F(JpegLoader, ShortScanDecodesFromZeroBits) {
    Bytes f = colour_jpeg(48, 32);
    Segments s = split_jpeg(f);
    // The headers stay whole and the scan loses its second half.
    size_t cut = f.size() - s.scan.size() + s.scan.size() / 2;
    Bytes truncated(f.begin(), f.begin() + cut);
    Bytes zeros = truncated;
    // This file ends up 64 bytes longer than the complete one, so the decoder meets real zero
    // bytes where the truncated file has run out.
    zeros.resize(f.size() + 64, 0);
    Bytes marker = truncated;
    // The bytes 0x12 and 0x34 after the marker would change the picture if the decoder read on
    // past it.
    marker.insert(marker.end(), {0xFF, 0xD3, 0x12, 0x34, 0xFF, 0xD9});
    uint8_t *a, *b, *c;
    decode(truncated, &a, 3);
    decode(zeros, &b, 3);
    decode(marker, &c, 3);
    // The heap is not reset between the three loads, so all three pictures are still there to
    // compare.
    EXPECT_EQ(std::memcmp(a, b, 48 * 32 * 2), 0);
    EXPECT_EQ(std::memcmp(a, c, 48 * 32 * 2), 0);
}

// A file without tables after one with them is refused instead of decoded with the old ones.
TEST_F(JpegLoader, NothingCarriesOverFromTheLastLoad) {
    Bytes full = grey_jpeg(16, 8);
    Segments s = split_jpeg(full);
    Segments no_dht = s;
    std::erase_if(no_dht.list, [](const auto &seg) { return seg.first == 0xC4; });
    uint8_t *out;
    // This load must come first: it leaves Huffman tables behind that the second file would need.
    decode(full, &out, 1);
    EXPECT_EQ(decode_message(join_jpeg(no_dht), 1),
              "jpeg.read_header: scan without huffman tables");
}

TEST_F(JpegLoader, LoadsFilesByName) {
    Bytes f = colour_jpeg(23, 19);
    TempFile file(f);
    uint8_t *by_name, *by_pic, *in_memory;
    // Type 0 on a colour file gives 16-bit pixels, so the result must equal the in-memory decode
    // with type 3 below.
    EXPECT_EQ(l_loadjpeg(file.path.c_str(), &by_name, 0, 2), 2);
    EXPECT_EQ(l_picwidth, 23);
    EXPECT_EQ(l_picheight, 19);
    // The general loader must recognise the JPEG and hand on the type: 1 gives one byte per pixel
    // even for a colour file.
    EXPECT_EQ(l_loadpic(file.path.c_str(), &by_pic, 1, 0), 1);
    decode(f, &in_memory, 3);
    EXPECT_EQ(std::memcmp(by_name, in_memory, 23 * 19 * 2), 0);
    EXPECT_EQ(panic_text([] {
                  uint8_t *out;
                  l_loadjpeg("no-such-picture.jpg", &out, 0, 0);
              }),
              "l_loadfile: no-such-picture.jpg not found");
    // Four bytes are enough, since the encoding is refused by its marker code before any length is
    // read.
    TempFile bad(Bytes{0xFF, 0xD8, 0xFF, 0xC2});
    EXPECT_EQ(panic_text([&] {
                  uint8_t *out;
                  l_loadjpeg(bad.path.c_str(), &out, 0, 0);
              }),
              "jpeg.read_header: unsupported jpeg encoding");
}
