// A maker's art and modules made into a disk: PNGs of every kind read, the panel set quantized to
// one palette, the dial's transparency as colour 0, the GIFs decoded by our own decoder close to
// the PNGs; and a table of the maker's mistakes, each stopping `disktool disk --check` (and the
// build's assembly step) with its one line.
#include "picture/picture.h"
#include "tests/sound/modules.h"
#include "tests/support/files.h"
#include "tests/support/panic_throw.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#include "tools/art/art.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include <sys/stat.h>

using Bytes = std::vector<uint8_t>;

namespace {

ProcessResult disktool(std::vector<std::string> args) {
    args.insert(args.begin(), DISKTOOL);
    return run_process(args);
}

// ---- PNG files of every kind, written with libpng's own writer.

enum PngKind { RGBA8, RGB16, GREY8, GREY_ALPHA16, PALETTE8, PALETTE4 };

// Writes PIC as KIND; the picture must fit the kind (grey pixels for grey, few colours for a
// palette, opaque pixels for kinds without alpha).
bool write_png_kind(const std::string &path, const ArtRgba &pic, PngKind kind) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    const int types[] = {PNG_COLOR_TYPE_RGBA,       PNG_COLOR_TYPE_RGB,     PNG_COLOR_TYPE_GRAY,
                         PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_PALETTE, PNG_COLOR_TYPE_PALETTE};
    const int depths[] = {8, 16, 8, 16, 8, 4};
    png_set_IHDR(png, info, png_uint_32(pic.w), png_uint_32(pic.h), depths[kind], types[kind],
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::map<uint32_t, int> entries;
    std::vector<png_color> plte;
    std::vector<png_byte> trns;
    if (kind == PALETTE8 || kind == PALETTE4) {
        for (size_t i = 0; i < pic.px.size(); i += 4) {
            uint32_t c;
            std::memcpy(&c, &pic.px[i], 4);
            if (entries.count(c)) continue;
            entries[c] = int(plte.size());
            plte.push_back({pic.px[i], pic.px[i + 1], pic.px[i + 2]});
            trns.push_back(pic.px[i + 3]);
        }
        png_set_PLTE(png, info, plte.data(), int(plte.size()));
        png_set_tRNS(png, info, trns.data(), int(trns.size()), nullptr);
    }
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(pic.w) * 8);
    for (int y = 0; y < pic.h; y++) {
        std::fill(row.begin(), row.end(), 0);
        size_t o = 0;
        for (int x = 0; x < pic.w; x++) {
            const uint8_t *p = &pic.px[(size_t(y) * size_t(pic.w) + size_t(x)) * 4];
            uint32_t c;
            std::memcpy(&c, p, 4);
            switch (kind) {
            case RGBA8: std::memcpy(&row[o], p, 4), o += 4; break;
            case RGB16:
                for (int a = 0; a < 3; a++) row[o++] = p[a], row[o++] = p[a]; // v * 257
                break;
            case GREY8: row[o++] = p[0]; break;
            case GREY_ALPHA16:
                row[o++] = p[0], row[o++] = p[0], row[o++] = p[3], row[o++] = p[3];
                break;
            case PALETTE8: row[o++] = uint8_t(entries[c]); break;
            case PALETTE4: row[size_t(x) / 2] |= uint8_t(entries[c] << (x % 2 ? 0 : 4)); break;
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

// ---- The test disk: small modules, and art drawn here.

// A smooth full-colour picture, different for each seed.
ArtRgba smooth(int w, int h, int seed) {
    ArtRgba p{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t *o = &p.px[(size_t(y) * size_t(w) + size_t(x)) * 4];
            double t = seed * 0.7;
            o[0] = uint8_t(127.5 + 127.5 * std::sin(x * 0.031 + t));
            o[1] = uint8_t(127.5 + 127.5 * std::sin(y * 0.023 + 2 * t));
            o[2] = uint8_t(127.5 + 127.5 * std::sin((x + y) * 0.017 + 3 * t));
            o[3] = 255;
        }
    return p;
}

// The dial: a smooth ring, transparent inside radius 40 and outside radius 126.
ArtRgba dial() {
    ArtRgba p = smooth(256, 256, 9);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            double r = std::hypot(x - 127.5, y - 127.5);
            if (r < 40 || r > 126) p.px[(size_t(y) * 256 + size_t(x)) * 4 + 3] = 0;
        }
    return p;
}

struct TestDisk {
    TempFolder dir{"art"};
    std::string text; // the description's lines
    std::string description = dir.path("disk/disk.txt");

    TestDisk() {
        std::filesystem::create_directories(dir.path("disk/art"));
        std::filesystem::create_directories(dir.path("disk/mods"));
        text = "title Art Test\n";
        for (int k = 0; k < 13; k++) {
            std::string n = std::to_string(k); // "m" + std::to_string(k) trips GCC 12's -Wrestrict
            std::string m = "m" + n + (k % 2 ? ".xm" : ".mod");
            write_file(dir.path("disk/mods/" + m),
                       k % 2 ? make_xm(FAST_SONG) : make_mod(FAST_SONG));
            text += "song " + m + " s" + n + ".gif " + path("mods/" + m) + "\n";
            text += "credit s" + n + ".gif | T | C | " + (k % 2 ? "XM" : "MOD, 4 channels") +
                    " | GPL | p\n";
        }
        for (int k = 1; k <= 2; k++) {
            std::string n = std::to_string(k);
            write_file(dir.path("disk/mods/h" + n + ".mod"), make_mod(FAST_SONG));
            text += "hidden h" + n + ".mo3 h" + n + ".gif " + path("mods/h" + n + ".mod") + "\n";
            text += "credit h" + n + ".gif | T | C | MO3 | GPL | p\n";
        }
        int seed = 0;
        for (const std::string &name : panel()) art(name, smooth(160, 230, seed++));
        art("numbers.gif", smooth(63, 9, 30));
        art("tlorin.gif", smooth(350, 250, 31));
        art("clock.gif", dial());
    }
    static std::vector<std::string> panel() {
        std::vector<std::string> out;
        for (int k = 0; k < 13; k++) {
            std::string n = std::to_string(k); // "s" + std::to_string(k) trips GCC 12's -Wrestrict
            out.push_back("s" + n + ".gif");
        }
        for (const char *n : {"h1.gif", "h2.gif", "greets0.gif", "greets1.gif", "greets2.gif",
                              "greets3.gif", "greets4.gif"})
            out.push_back(n);
        return out;
    }
    // Draws PICTURE's art as art/NAME.png and names it in the description.
    void art(const std::string &picture, const ArtRgba &pic, PngKind kind = RGBA8) {
        std::string stem = picture.substr(0, picture.size() - 4);
        EXPECT_TRUE(write_png_kind(dir.path("disk/art/" + stem + ".png"), pic, kind));
        line("art " + picture + " art/" + stem + ".png");
    }
    // Replaces PICTURE's art line by one naming the file art/FILE (written with BYTES).
    void art_file(const std::string &picture, const std::string &file, const Bytes &bytes) {
        write_file(dir.path("disk/art/" + file), bytes);
        line("art " + picture + " art/" + file);
    }
    void line(const std::string &l) {
        std::string key = l.substr(0, l.find(' ', 4) + 1); // "art PICTURE "
        size_t at = l.rfind("art ", 0) == 0 ? text.find("\n" + key) : std::string::npos;
        if (at != std::string::npos) text.erase(at + 1, text.find('\n', at + 1) - at);
        text += l + "\n";
    }
    std::string save() {
        write_file(description, std::vector<uint8_t>(text.begin(), text.end()));
        return description;
    }
    std::string path(const std::string &name) { return dir.path("disk/" + name); }
    // Puts a FIFO where the file `name` was: a named file that would block a plain open.
    void fifo(const std::string &name) {
        std::filesystem::remove(path(name));
        ASSERT_EQ(mkfifo(path(name).c_str(), 0600), 0);
    }
};

// A GIF in the decoder's subset: a ramp on a palette of (i, seed, 255 - i).
Bytes gif_bytes(int w, int h, int seed, int first = 0) {
    std::vector<uint8_t> index(size_t(w) * size_t(h));
    for (size_t i = 0; i < index.size(); i++)
        index[i] = uint8_t(first + int(i % size_t(256 - first)));
    uint8_t rgb[256][3];
    for (int e = 0; e < 256; e++)
        rgb[e][0] = uint8_t(e), rgb[e][1] = uint8_t(seed), rgb[e][2] = uint8_t(255 - e);
    return art_gif(w, h, index.data(), rgb);
}

// Decodes a GIF through the disk's own decoder.
ArtIndexed decode(const std::string &path) {
    Bytes bytes = read_file(path);
    uint8_t *pixels = nullptr;
    ArtIndexed out;
    EXPECT_EQ(panic_text([&] {
                  l_decodegif(bytes.data(), int32_t(bytes.size()), path.c_str(), &pixels, 2, 0);
              }),
              "");
    if (!pixels) return out;
    out.w = l_picwidth, out.h = l_picheight;
    out.index.assign(pixels, pixels + size_t(out.w) * size_t(out.h));
    std::memcpy(out.rgb, l_palette, sizeof out.rgb);
    std::free(pixels);
    return out;
}

// Mean distance per channel (0-255) between the decoded picture and the PNG, over the averages
// of 4 x 4 blocks of opaque pixels: what the eye sees of a dithered picture.
double mean_error(const ArtIndexed &gif, const ArtRgba &png) {
    double sum = 0;
    size_t n = 0;
    for (int by = 0; by + 4 <= gif.h; by += 4)
        for (int bx = 0; bx + 4 <= gif.w; bx += 4) {
            double got[3] = {}, want[3] = {};
            bool opaque = true;
            for (int y = by; y < by + 4; y++)
                for (int x = bx; x < bx + 4; x++) {
                    size_t i = size_t(y) * size_t(gif.w) + size_t(x);
                    opaque &= png.px[i * 4 + 3] >= 128;
                    for (int a = 0; a < 3; a++)
                        got[a] += gif.rgb[gif.index[i]][a], want[a] += png.px[i * 4 + size_t(a)];
                }
            if (!opaque) continue;
            for (int a = 0; a < 3; a++) sum += std::abs(got[a] - want[a]) / 16;
            n += 3;
        }
    return n ? sum / double(n) : 0;
}

TEST(Art, EveryKindOfPngIsRead) {
    TempFolder dir("png");
    ArtRgba grey = smooth(37, 11, 1), few = smooth(37, 11, 2), rgba = smooth(37, 11, 3);
    for (size_t i = 0; i < grey.px.size(); i += 4) {
        grey.px[i + 1] = grey.px[i + 2] = grey.px[i];
        few.px[i] &= 0xC0, few.px[i + 1] &= 0x80, few.px[i + 2] = 0; // 8 colours
        rgba.px[i + 3] = uint8_t(i * 7);
    }
    ArtRgba grey_alpha = grey;
    for (size_t i = 0; i < grey_alpha.px.size(); i += 4) grey_alpha.px[i + 3] = uint8_t(i);
    ArtRgba few_alpha = few;
    few_alpha.px[3] = 0; // a transparent entry, through tRNS
    const struct {
        const char *name;
        ArtRgba pic;
        PngKind kind;
    } cases[] = {
        {"rgba8", rgba, RGBA8},
        {"rgb16", smooth(37, 11, 4), RGB16},
        {"grey8", grey, GREY8},
        {"grey_alpha16", grey_alpha, GREY_ALPHA16},
        {"palette8", few_alpha, PALETTE8},
        {"palette4", few, PALETTE4},
    };
    for (const auto &c : cases) {
        std::string path = dir.path(std::string(c.name) + ".png");
        ASSERT_TRUE(write_png_kind(path, c.pic, c.kind)) << c.name;
        ArtRgba got;
        std::string error;
        ASSERT_TRUE(art_read_png(path, got, error)) << c.name << ": " << error;
        EXPECT_EQ(got.w, 37) << c.name;
        EXPECT_EQ(got.h, 11) << c.name;
        EXPECT_TRUE(got.px == c.pic.px) << c.name;
    }
}

// The whole art of a disk as PNGs: every picture written, the panel set on one palette, the
// dial's transparency as colour 0, each picture close to its PNG through our own decoder.
TEST(Art, PngArtBecomesTheDisksGifs) {
    TestDisk d;
    // The panel set in every kind of PNG.
    ArtRgba grey = smooth(160, 230, 40);
    for (size_t i = 0; i < grey.px.size(); i += 4) grey.px[i + 1] = grey.px[i + 2] = grey.px[i];
    d.art("s1.gif", smooth(160, 230, 41), RGB16);
    d.art("s2.gif", grey, GREY8);
    ArtRgba eight = smooth(160, 230, 42);
    for (size_t i = 0; i < eight.px.size(); i += 4)
        eight.px[i] &= 0x80, eight.px[i + 1] &= 0x80, eight.px[i + 2] &= 0x80;
    d.art("greets3.gif", eight, PALETTE8);
    std::string disk = d.save();
    ProcessResult r = disktool({"art", disk, d.path("out")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");

    ArtIndexed shown = decode(d.path("out/s12.gif")); // the palette the program shows them with
    for (const std::string &name : TestDisk::panel()) {
        SCOPED_TRACE(name);
        ArtIndexed g = decode(d.path("out/" + name));
        ASSERT_EQ(g.w, 160);
        ASSERT_EQ(g.h, 230);
        EXPECT_EQ(std::memcmp(g.rgb, shown.rgb, sizeof g.rgb), 0) << "a palette of its own";
        ArtRgba png;
        std::string error;
        ASSERT_TRUE(
            art_read_png(d.path("art/" + name.substr(0, name.size() - 4) + ".png"), png, error));
        EXPECT_LT(mean_error(g, png), 6.0);
    }
    ArtIndexed digits = decode(d.path("out/numbers.gif"));
    EXPECT_EQ(std::memcmp(digits.rgb, shown.rgb, sizeof digits.rgb), 0);

    ArtIndexed bg = decode(d.path("out/tlorin.gif"));
    EXPECT_EQ(bg.w, 350);
    EXPECT_LT(mean_error(bg, smooth(350, 250, 31)), 3.0); // a palette of its own: closer

    ArtRgba want = dial();
    ArtIndexed got = decode(d.path("out/clock.gif"));
    ASSERT_EQ(got.w, 256);
    size_t wrong = 0;
    for (size_t i = 0; i < got.index.size(); i++)
        wrong += (got.index[i] == 0) != (want.px[i * 4 + 3] < 128);
    EXPECT_EQ(wrong, 0u) << "pixels transparent in the PNG are colour 0, and only they";
    EXPECT_LT(mean_error(got, want), 3.0);
}

// Share of the picture's pixels whose entry is not the palette's nearest to the PNG's colour.
double not_nearest(const ArtIndexed &gif, const ArtRgba &png) {
    size_t off = 0;
    for (size_t i = 0; i < gif.index.size(); i++) {
        auto d = [&](int e) {
            int s = 0;
            for (int a = 0; a < 3; a++)
                s += (gif.rgb[e][a] - png.px[i * 4 + size_t(a)]) *
                     (gif.rgb[e][a] - png.px[i * 4 + size_t(a)]);
            return s;
        };
        int best = d(gif.index[i]);
        for (int e = 0; e < 256 && best > 0; e++) best = std::min(best, d(e));
        off += d(gif.index[i]) > best + 12; // beyond a rounding step of each channel
    }
    return double(off) / double(gif.index.size());
}

// Dithering is on unless the description says "dither off": then each pixel takes about the
// nearest colour; with it, many take another to carry the error on.
TEST(Art, DitherOffMapsToTheNearestColour) {
    for (bool dither : {true, false}) {
        TestDisk d;
        if (!dither) d.line("dither off");
        ProcessResult r = disktool({"art", d.save(), d.path("out")});
        ASSERT_EQ(r.code, 0) << r.err;
        ArtRgba png;
        std::string error;
        ASSERT_TRUE(art_read_png(d.path("art/tlorin.png"), png, error));
        double share = not_nearest(decode(d.path("out/tlorin.gif")), png);
        // (libimagequant's nearest is perceptual, so a few differ from the plain RGB nearest:
        // measured 35% with dithering, 5% without.)
        if (dither)
            EXPECT_GT(share, 0.25);
        else
            EXPECT_LT(share, 0.1);
    }
}

// Given GIFs keep their bytes; PNG panel pictures are then mapped onto the GIFs' palette.
TEST(Art, GifsAreTakenAsTheyAreAndFixThePanelPalette) {
    TestDisk d;
    Bytes song = gif_bytes(160, 230, 7);
    d.art_file("s12.gif", "s12.gif", song);
    d.art_file("tlorin.gif", "back.gif", gif_bytes(350, 250, 3));
    ProcessResult r = disktool({"art", d.save(), d.path("out")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read_file(d.path("out/s12.gif")), song);
    ArtIndexed shown = decode(d.path("out/s12.gif"));
    for (const char *name : {"s0.gif", "greets2.gif", "numbers.gif"}) {
        ArtIndexed g = decode(d.path(std::string("out/") + name));
        EXPECT_EQ(std::memcmp(g.rgb, shown.rgb, sizeof g.rgb), 0) << name;
    }
}

// ---- The maker's mistakes.

struct Mistake {
    const char *what;
    std::function<void(TestDisk &)> make;
    std::string line; // the one line, with {DIR} for the disk's folder
};

std::string expand(std::string line, const std::string &dir) {
    for (size_t at; (at = line.find("{DIR}")) != std::string::npos;) line.replace(at, 5, dir);
    return line;
}

Bytes with_bytes(Bytes b, size_t at, const Bytes &add, bool insert) {
    if (insert)
        b.insert(b.begin() + long(at), add.begin(), add.end());
    else
        std::copy(add.begin(), add.end(), b.begin() + long(at));
    return b;
}

const char *const SUBSET = "; a song picture is a GIF in the subset the disk's decoder reads";

const Mistake mistakes[] = {
    {"a song picture of the wrong size", [](TestDisk &d) { d.art("s5.gif", smooth(170, 244, 1)); },
     "{DIR}/art/s5.png: 170 x 244, a song picture is 160 x 230"},
    {"a background of the wrong size",
     [](TestDisk &d) { d.art("tlorin.gif", smooth(320, 200, 1)); },
     "{DIR}/art/tlorin.png: 320 x 200, the background is 350 x 250"},
    {"a dial of the wrong size", [](TestDisk &d) { d.art("clock.gif", smooth(250, 250, 1)); },
     "{DIR}/art/clock.png: 250 x 250, the dial is 256 x 256"},
    {"digits of the wrong size", [](TestDisk &d) { d.art("numbers.gif", smooth(60, 9, 1)); },
     "{DIR}/art/numbers.png: 60 x 9, the digit font is 63 x 9"},
    {"a greetings GIF of the wrong size",
     [](TestDisk &d) { d.art_file("greets1.gif", "g1.gif", gif_bytes(160, 200, 1)); },
     "{DIR}/art/g1.gif: 160 x 200, a greetings picture is 160 x 230"},
    {"a PNG that is not a PNG",
     [](TestDisk &d) {
         d.art_file("s3.gif", "s3.png", Bytes{'h', 'e', 'l', 'l', 'o'});
     },
     "{DIR}/art/s3.png: not a PNG file; a song picture (s3.gif) is converted from a PNG"},
    {"a PNG named .gif",
     [](TestDisk &d) { d.art_file("s3.gif", "s3.gif", read_file(d.path("art/s3.png"))); },
     std::string("{DIR}/art/s3.gif: a PNG picture, not a GIF file") + SUBSET},
    {"a GIF89a with extension blocks",
     [](TestDisk &d) {
         Bytes b = with_bytes(gif_bytes(160, 230, 1), 781, {0x21, 0xF9, 4, 1, 0, 0, 0, 0}, true);
         b[4] = '9';
         d.art_file("s4.gif", "s4.gif", b);
     },
     std::string("{DIR}/art/s4.gif: an extension block at byte 781 (GIF89a transparency, "
                 "animation or a comment; the image must follow the colour table directly)") +
         SUBSET},
    {"a local colour table",
     [](TestDisk &d) {
         d.art_file("s4.gif", "s4.gif", with_bytes(gif_bytes(160, 230, 1), 790, {0x87}, false));
     },
     std::string("{DIR}/art/s4.gif: a local colour table (in the image descriptor at byte 781)") +
         SUBSET},
    {"an animated GIF",
     [](TestDisk &d) {
         Bytes one = gif_bytes(160, 230, 1);
         Bytes frame(one.begin() + 781, one.end() - 1);
         d.art_file("s4.gif", "s4.gif", with_bytes(one, one.size() - 1, frame, true));
     },
     std::string("{DIR}/art/s4.gif: a second image at byte ") +
         std::to_string(gif_bytes(160, 230, 1).size() - 1) +
         " (an animation: only the first image is read)" + SUBSET},
    {"panel GIFs with two palettes",
     [](TestDisk &d) {
         d.art_file("s12.gif", "s12.gif", gif_bytes(160, 230, 1));
         d.art_file("greets2.gif", "g2.gif", gif_bytes(160, 230, 2));
     },
     "{DIR}/art/g2.gif: colour 0 is #0002ff here and #0001ff in {DIR}/art/s12.gif, and a "
     "greetings picture is shown through the one palette of the panel pictures"},
    {"a dial GIF without colour 0",
     [](TestDisk &d) { d.art_file("clock.gif", "clock.gif", gif_bytes(256, 256, 1, 1)); },
     "{DIR}/art/clock.gif: colour 0 is not used, and it is the dial's transparent colour (its "
     "hub and corners)"},
    {"a dial PNG without transparency",
     [](TestDisk &d) { d.art("clock.gif", smooth(256, 256, 1)); },
     "{DIR}/art/clock.png: no pixel is transparent (alpha below one half), and the dial's hub "
     "and corners must be: they become colour 0"},
    {"a missing picture", [](TestDisk &d) { d.line("art s6.gif art/nothing.png"); },
     "{DIR}/art/nothing.png: cannot be read (No such file or directory); a song picture "
     "(s6.gif) is converted from a PNG"},
    {"a missing module", [](TestDisk &d) { std::filesystem::remove(d.path("mods/m3.xm")); },
     "{DIR}/mods/m3.xm: cannot be read (No such file or directory); it is song 4's module "
     "(m3.xm)"},
    {"a module that is a folder",
     [](TestDisk &d) {
         std::filesystem::remove(d.path("mods/m3.xm"));
         std::filesystem::create_directory(d.path("mods/m3.xm"));
     },
     "{DIR}/mods/m3.xm: cannot be read (not a regular file); it is song 4's module (m3.xm)"},
    {"a module libopenmpt cannot open",
     [](TestDisk &d) { write_file(d.path("mods/m4.mod"), std::vector<uint8_t>(3000, 'x')); },
     "{DIR}/mods/m4.mod: the sound layer cannot open it (libopenmpt: "},
    {"a hidden module that is none",
     [](TestDisk &d) { write_file(d.path("mods/h2.mod"), std::vector<uint8_t>(100, 'x')); },
     "{DIR}/mods/h2.mod: cannot be converted to MO3 ("},
    {"a picture that is a FIFO", [](TestDisk &d) { d.fifo("art/s3.png"); },
     "{DIR}/art/s3.png: cannot be read (not a regular file); a song picture (s3.gif) is "
     "converted from a PNG"},
    {"a GIF that is a FIFO",
     [](TestDisk &d) {
         d.art_file("s4.gif", "s4.gif", gif_bytes(160, 230, 1));
         d.fifo("art/s4.gif");
     },
     "{DIR}/art/s4.gif: cannot be read (not a regular file); it is a song picture (s4.gif)"},
    {"a module that is a FIFO", [](TestDisk &d) { d.fifo("mods/m3.xm"); },
     "{DIR}/mods/m3.xm: cannot be read (not a regular file); it is song 4's module (m3.xm)"},
    {"a hidden module that is a FIFO", [](TestDisk &d) { d.fifo("mods/h1.mod"); },
     "{DIR}/mods/h1.mod: cannot be read (not a regular file); it is hidden track 1's module "
     "(h1.mo3)"},
    {"a PNG larger than any picture's art may be",
     [](TestDisk &d) {
         // Only the signature and the header, which says 100000 x 3: refused before anything
         // is allocated.
         d.art_file("s3.gif", "s3.png",
                    Bytes{0x89, 'P',  'N',  'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
                          1,    0x86, 0xA0, 0,   0,  0,  3,  8,  6, 0, 0, 0,  0,   0,   0,   0});
     },
     "{DIR}/art/s3.png: 100000 x 3, larger than the 4096 x 4096 a PNG is read at; a song "
     "picture (s3.gif) is converted from a PNG"},
    {"a 14th song", [](TestDisk &d) { d.line("song m0.mod s0.gif " + d.path("mods/m0.mod")); },
     "disktool: disk: {DIR}/disk.txt:55: one song row too many: a disk has 13"},
};

TEST(Art, EachMistakeStopsTheCheckWithItsLine) {
    for (const Mistake &m : mistakes) {
        SCOPED_TRACE(m.what);
        TestDisk d;
        m.make(d);
        // (Under `timeout`: a check that blocks, on a FIFO say, fails instead of hanging.)
        ProcessResult r = run_process({"timeout", "120", DISKTOOL, "disk", d.save(), "--check"});
        EXPECT_EQ(r.code, 1);
        std::string line = expand(m.line, d.path("").substr(0, d.path("").size() - 1));
        EXPECT_EQ(r.err.rfind(line, 0), 0u) << "wanted: " << line << "\n   got: " << r.err;
        // One line for the mistake, then the count (none for a mistake in the description).
        size_t lines = size_t(std::count(r.err.begin(), r.err.end(), '\n'));
        EXPECT_EQ(lines, line.rfind("disktool:", 0) == 0 ? 1u : 2u) << r.err;
    }
}

// A check that passes says so in one line: the title, the songs, the pictures checked (a
// picture two rows show is one).
TEST(Art, ACheckThatPassesSaysWhatItChecked) {
    TestDisk d;
    auto erase_line = [&d](const std::string &start) {
        size_t at = d.text.find("\n" + start) + 1;
        d.text.erase(at, d.text.find('\n', at) - at + 1);
    };
    erase_line("credit s2.gif");
    erase_line("art s2.gif");
    d.text.replace(d.text.find("m2.mod s2.gif"), 13, "m2.mod s0.gif");
    ProcessResult r = disktool({"disk", d.save(), "--check"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Art Test: 13 songs, 2 hidden, 22 pictures checked\n");
    EXPECT_EQ(r.err, "");
}

// A credit whose FORMAT is not what its module is: a warning, and the check still passes.
TEST(Art, ACreditsFormatThatIsNotTheModulesIsAWarning) {
    const struct {
        const char *what, *from, *to, *warning;
    } cases[] = {
        {"an XM credited as MOD", "s1.gif | T | C | XM", "s1.gif | T | C | MOD, 8 channels",
         "disktool: warning: {DIR}/mods/m1.xm: song 2's credit (s1.gif) says MOD, and the module "
         "is XM ("},
        {"a MOD credited as XM", "s0.gif | T | C | MOD, 4 channels", "s0.gif | T | C | xm",
         "disktool: warning: {DIR}/mods/m0.mod: song 1's credit (s0.gif) says XM, and the module "
         "is MOD ("},
        {"a hidden track credited as XM", "h2.gif | T | C | MO3", "h2.gif | T | C | XM",
         "disktool: warning: {DIR}/mods/h2.mod: hidden track 2's credit (h2.gif) says XM, and the "
         "module is MOD ("},
        {"a hidden track credited as its source's MOD", "h2.gif | T | C | MO3",
         "h2.gif | T | C | MOD", nullptr},
        {"lower case, and what follows the format", "s1.gif | T | C | XM",
         "s1.gif | T | C | xm 8 channels", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TestDisk d;
        d.art_file("clock.gif", "clock.gif", gif_bytes(256, 256, 2)); // nothing to quantize
        size_t at = d.text.find(c.from);
        ASSERT_NE(at, std::string::npos);
        d.text.replace(at, std::strlen(c.from), c.to);
        ProcessResult r = disktool({"disk", d.save(), "--check"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "Art Test: 13 songs, 2 hidden, 23 pictures checked\n");
        if (!c.warning) {
            EXPECT_EQ(r.err, "");
            continue;
        }
        std::string line = expand(c.warning, d.path("").substr(0, d.path("").size() - 1));
        EXPECT_EQ(r.err.rfind(line, 0), 0u) << "wanted: " << line << "\n   got: " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// A dial libimagequant finds no palette for is a failure, never a dial left all transparent.
TEST(Art, ADialWithoutAPaletteIsAFailure) {
    ArtIndexed out;
    EXPECT_FALSE(art_quantize_dial(ArtRgba{}, true, out));
    EXPECT_TRUE(art_quantize_dial(dial(), true, out));
    EXPECT_EQ(out.w, 256);
    EXPECT_GT(out.colours, 1);
}

TEST(Art, EveryMistakeIsListed) {
    TestDisk d;
    d.art("s5.gif", smooth(170, 244, 1));
    d.art("clock.gif", smooth(256, 256, 1));
    std::filesystem::remove(d.path("mods/m3.xm"));
    ProcessResult r = disktool({"art", d.save(), d.path("out")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 4) << r.err;
    EXPECT_NE(r.err.find(d.description + ": 3 mistakes; no picture was written"), std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(d.path("out/s0.gif")));
}

// The build's own assembly step (disktool assemble): a mistake stops it with its line; good art is
// packed, and the dependency file names the PNGs (each through a link to it), so an edited one
// assembles the disk again.
TEST(Art, TheBuildStepChecksThenPacksTheConvertedArt) {
    TestDisk d;
    d.art("s5.gif", smooth(170, 244, 1));
    std::string program = d.path("program");
    write_file(program, Bytes(100, 0x90));
    auto assemble = [&] {
        return disktool({"assemble", d.save(), "--engine", program, "--out", d.path("built"),
                         "--platform", "linux", "--pictures", d.path("none"), "--depfile",
                         d.path("disk.d")});
    };
    ProcessResult bad = assemble();
    EXPECT_NE(bad.code, 0);
    EXPECT_NE(bad.err.find(d.path("art/s5.png") + ": 170 x 244, a song picture is 160 x 230\n"),
              std::string::npos)
        << bad.err;
    EXPECT_FALSE(std::filesystem::exists(d.path("built/korvath")));

    d.art("s5.gif", smooth(160, 230, 1));
    ProcessResult good = assemble();
    ASSERT_EQ(good.code, 0) << good.err;
    ProcessResult list = disktool({"list", d.path("built/korvath")});
    EXPECT_NE(list.out.find("s5.gif"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("clock.gif"), std::string::npos) << list.out;
    Bytes dep = read_file(d.path("disk.d"));
    std::string deps(dep.begin(), dep.end());
    std::string named; // what the depfile's links lead to
    for (const auto &link : std::filesystem::directory_iterator(d.path("disk.d.inputs"))) {
        EXPECT_NE(deps.find(link.path().string()), std::string::npos) << link.path() << deps;
        named += std::filesystem::read_symlink(link.path()).string() + "\n";
    }
    EXPECT_NE(named.find(d.path("art/s5.png")), std::string::npos) << named;
    EXPECT_NE(named.find(d.path("art/clock.png")), std::string::npos) << named;
}

// ---- disktool assemble: each platform's folder.

std::set<std::string> names_in(const std::string &folder) {
    std::set<std::string> out;
    for (const auto &e : std::filesystem::recursive_directory_iterator(folder))
        out.insert(std::filesystem::relative(e.path(), folder).string());
    return out;
}

// Stand-ins for the engines: any bytes are packed onto as they are.
struct Engines {
    std::string linux_program, windows_program, web;
    explicit Engines(TestDisk &d)
        : linux_program(d.dir.path("engines/korvath")),
          windows_program(d.dir.path("engines/korvath.exe")), web(d.dir.path("engines/web")) {
        std::filesystem::create_directories(web + "/icons");
        std::filesystem::create_directories(d.path("out"));
        write_file(linux_program, Bytes(1000, 0x7f));
        write_file(windows_program, Bytes(2000, 'M'));
        Bytes page = read_file(KORVATH_PAGE);
        write_file(web + "/index.html", page);
        write_file(web + "/korvath.js", Bytes(300, 'j'));
        write_file(web + "/korvath.wasm", Bytes(400, 'w'));
        write_file(web + "/service-worker.js", read_file(KORVATH_WORKER));
        write_file(web + "/icons/any.png", Bytes(10, 'p'));
    }
};

ProcessResult assemble(TestDisk &d, const std::string &engine, const std::string &out,
                       const char *platform = nullptr) {
    std::vector<std::string> args = {"assemble", d.save(), "--engine", engine, "--out", out};
    if (platform) args.insert(args.end(), {"--platform", platform});
    return disktool(args);
}

// The test disk with GIF art, taken as it is (nothing to quantize: quicker to assemble).
void gif_art(TestDisk &d) {
    for (const std::string &name : TestDisk::panel())
        d.art_file(name, name, gif_bytes(160, 230, 7));
    d.art_file("numbers.gif", "numbers.gif", gif_bytes(63, 9, 7));
    d.art_file("tlorin.gif", "tlorin.gif", gif_bytes(350, 250, 1));
    d.art_file("clock.gif", "clock.gif", gif_bytes(256, 256, 2));
}

TEST(Assemble, EachPlatformsFolderHoldsTheEngineTheArchiveAndTheSongs) {
    TestDisk d;
    gif_art(d);
    d.text.replace(0, d.text.find('\n'), "title Art & <Test> \"1\"");
    Engines e(d);
    std::set<std::string> songs;
    for (int k = 0; k < 13; k++) songs.insert("m" + std::to_string(k) + (k % 2 ? ".xm" : ".mod"));

    ProcessResult linux_run = assemble(d, e.linux_program, d.path("out/linux"));
    ASSERT_EQ(linux_run.code, 0) << linux_run.err;
    std::set<std::string> want = songs;
    want.insert("korvath");
    EXPECT_EQ(names_in(d.path("out/linux")), want);
    Bytes program = read_file(d.path("out/linux/korvath"));
    ASSERT_GT(program.size(), 1000u);
    EXPECT_EQ(Bytes(program.begin(), program.begin() + 1000), read_file(e.linux_program));
    Bytes archive(program.begin() + 1000, program.end());
    auto perms = std::filesystem::status(d.path("out/linux/korvath")).permissions();
    EXPECT_NE(int(perms & std::filesystem::perms::others_exec), 0);
    for (const std::string &m : songs)
        EXPECT_EQ(read_file(d.path("out/linux/" + m)), read_file(d.path("mods/" + m))) << m;
    ProcessResult list = disktool({"list", d.path("out/linux/korvath")});
    for (const char *entry : {"disk.tbl", "h1.mo3", "h2.mo3", "clock.gif", "s12.gif"})
        EXPECT_NE(list.out.find(entry), std::string::npos) << entry << list.out;

    // A disk's program as the engine: the archive it carries is left out, not kept twice.
    ProcessResult again = assemble(d, d.path("out/linux/korvath"), d.path("out/again"), "linux");
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(read_file(d.path("out/again/korvath")), program);

    ProcessResult windows_run = assemble(d, d.dir.path("engines"), d.path("out/windows"));
    ASSERT_EQ(windows_run.code, 0) << windows_run.err;
    want = songs;
    want.insert("korvath.exe");
    EXPECT_EQ(names_in(d.path("out/windows")), want);
    Bytes exe = read_file(d.path("out/windows/korvath.exe"));
    Bytes engine_exe = read_file(e.windows_program);
    engine_exe.insert(engine_exe.end(), archive.begin(), archive.end());
    EXPECT_EQ(exe, engine_exe);

    ProcessResult web_run = assemble(d, e.web, d.path("out/web"));
    ASSERT_EQ(web_run.code, 0) << web_run.err;
    want = songs;
    for (const char *f :
         {"index.html", "korvath.js", "korvath.wasm", "korvath.dat", "icons", "icons/any.png",
          "service-worker.js", "manifest.webmanifest", "icon-192.png", "icon-512.png"})
        want.insert(f);
    EXPECT_EQ(names_in(d.path("out/web")), want);
    EXPECT_EQ(read_file(d.path("out/web/korvath.dat")), archive);
    EXPECT_EQ(read_file(d.path("out/web/korvath.wasm")), read_file(e.web + "/korvath.wasm"));
    Bytes page = read_file(d.path("out/web/index.html"));
    std::string html(page.begin(), page.end());
    EXPECT_EQ(html.find("@TITLE@"), std::string::npos);
    EXPECT_EQ(html.find("@FILES@"), std::string::npos);
    EXPECT_NE(html.find("<title>Art &amp; &lt;Test&gt; &quot;1&quot;</title>"), std::string::npos);
    std::string files = "var files = [\"korvath.dat\"";
    for (int k = 0; k < 13; k++)
        files += ", \"m" + std::to_string(k) + (k % 2 ? ".xm" : ".mod") + "\"";
    EXPECT_NE(html.find(files + "];"), std::string::npos) << html.substr(0, 2000);
}

std::string text_of(const std::string &path) {
    Bytes bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// The service worker's version and its list of files, as the assembly wrote them.
std::pair<std::string, std::string> worker_version_files(const std::string &folder) {
    std::string js = text_of(folder + "/service-worker.js");
    size_t v = js.find("var VERSION = \""), f = js.find("var FILES = [");
    if (v == std::string::npos || f == std::string::npos) return {};
    v += 15;
    f += 13;
    return {js.substr(v, js.find('"', v) - v), js.substr(f, js.find("];", f) - f)};
}

TEST(Assemble, TheWebFolderIsAnAppThatKeepsItsFiles) {
    TestDisk d;
    gif_art(d);
    d.text.replace(0, d.text.find('\n'), "title Art & <Test> \"1\"");
    Engines e(d);
    ASSERT_EQ(assemble(d, e.web, d.path("out/web")).code, 0);
    // The manifest: the disk's title (as JSON), its icons drawn from the dial at 192 and 512.
    std::string manifest = text_of(d.path("out/web/manifest.webmanifest"));
    EXPECT_NE(manifest.find("\"name\": \"Art & \\u003cTest> \\u00221\\u0022\""), std::string::npos)
        << manifest;
    for (int size : {192, 512}) {
        std::string name = "icon-" + std::to_string(size) + ".png";
        EXPECT_NE(manifest.find("\"src\": \"" + name + "\""), std::string::npos) << manifest;
        Bytes png = read_file(d.path("out/web/" + name));
        ASSERT_GT(png.size(), 24u) << name;
        EXPECT_EQ(png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19], size) << name;
        EXPECT_EQ(png[20] << 24 | png[21] << 16 | png[22] << 8 | png[23], size) << name;
    }
    // The service worker keeps the page's address and every file but itself, and its version
    // is a function of the files: the same disk again gives the same, another module another.
    auto [version, files] = worker_version_files(d.path("out/web"));
    EXPECT_EQ(version.size(), 16u) << version;
    std::string want = "\"./\"";
    for (const std::string &name : names_in(d.path("out/web")))
        if (name != "service-worker.js" && name != "icons") want += ", \"" + name + "\"";
    EXPECT_EQ(files, want);
    ASSERT_EQ(assemble(d, e.web, d.path("out/again")).code, 0);
    EXPECT_EQ(worker_version_files(d.path("out/again")).first, version);
    Bytes module = read_file(d.path("mods/m3.xm"));
    module.push_back(0);
    write_file(d.path("mods/m3.xm"), module);
    ASSERT_EQ(assemble(d, e.web, d.path("out/changed")).code, 0);
    EXPECT_NE(worker_version_files(d.path("out/changed")).first, version);
}

TEST(Assemble, TheOutFolderIsReplacedOnlyWhenItIsADisk) {
    TestDisk d;
    gif_art(d);
    Engines e(d);
    // A folder of someone's own files is refused and left as it was.
    std::filesystem::create_directories(d.path("mine"));
    write_file(d.path("mine/notes.txt"), Bytes(5, 'n'));
    ProcessResult mine = assemble(d, e.linux_program, d.path("mine"));
    EXPECT_EQ(mine.code, 1);
    EXPECT_NE(mine.err.find("holds files and is not a disk folder"), std::string::npos) << mine.err;
    EXPECT_EQ(names_in(d.path("mine")), std::set<std::string>{"notes.txt"});
    // A disk folder is made anew: nothing an earlier disk put there stays.
    ASSERT_EQ(assemble(d, e.linux_program, d.path("out")).code, 0);
    write_file(d.path("out/left.mod"), Bytes(5, 'x'));
    ProcessResult again = assemble(d, e.linux_program, d.path("out"));
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_FALSE(std::filesystem::exists(d.path("out/left.mod")));
    // A disk folder holding what the disk is made from would lose it: refused.
    write_file(d.path("korvath"), Bytes(5, 'k'));
    ProcessResult inside = assemble(d, e.linux_program, d.path(""));
    EXPECT_EQ(inside.code, 1);
    EXPECT_NE(inside.err.find("which the disk folder replaces"), std::string::npos) << inside.err;
    EXPECT_TRUE(std::filesystem::exists(d.description));
    // Nothing is left beside the folders it made.
    for (const auto &entry : std::filesystem::directory_iterator(d.path("")))
        EXPECT_NE(entry.path().filename().string().rfind(".", 0), 0u) << entry.path();
}

} // namespace
