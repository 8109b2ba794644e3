// disktool decode: pictures come out as PNG files with their palettes applied.
#include "picture/picture.h"
#include "tests/picture/picture_files.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// disktool run with `args`; its standard error is merged into `out`.
ProcessResult disktool(std::vector<std::string> args) {
    // run_process takes the program as the first element, so callers pass only the tool's own
    // arguments.
    args.insert(args.begin(), DISKTOOL_PATH);
    ProcessOptions options;
    options.merge_output = true;
    return run_process(args, options);
}

// The PNG as 8-bit RGB rows.
Bytes read_png_rgb(const std::string &path, int &width, int &height) {
    // libpng's simplified API needs the structure zeroed and its version set before reading
    // begins. If the file can't be opened or parsed, the result is empty and width and height keep
    // the caller's values.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Choosing the format after the header is read makes libpng convert whatever the file holds,
    // palette included, to three bytes per pixel. The buffer size depends on this format, so it
    // must be set first.
    image.format = PNG_FORMAT_RGB;
    Bytes rgb(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, which lets the tests compare the result with a
    // plain list of bytes.
    png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
    width = int(image.width);
    height = int(image.height);
    return rgb;
}

TEST(DecodeTool, GifAndRixBecomePngWithTheirPalettes) {
    // GIF: entry i of the palette is (i, 2i, 3i).
    std::string gif = write_temp("tool.gif", gif_of_codes(3, 2, 8, {256, 1, 2, 3, 258, 200, 257}));
    // Empty content serves only to obtain a path, which decode then writes the PNG to.
    std::string png = write_temp("tool_gif.png", {});
    ASSERT_EQ(disktool({"decode", gif, png}).code, 0);
    int w = 0, h = 0;
    // Code 258 stands for the string 1, 2, so the pixels are 1, 2, 3, 1, 2, 200. Palette
    // components wrap at 256: entry 200 is 200, 400 - 256 = 144 and 600 - 512 = 88.
    EXPECT_EQ(read_png_rgb(png, w, h),
              (Bytes{1, 2, 3, 2, 4, 6, 3, 6, 9, 1, 2, 3, 2, 4, 6, 200, 144, 88}));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(disktool({"decode", "--info", gif}).out,
              "width 3\nheight 2\npalette 256\nresult 2 (8-bit palettized)\n");

    // RIX: 6-bit palette entries become 8-bit ones.
    Bytes palette6(768);
    // Bytes 3 to 5 are entry 1. Each component is multiplied by 4, so 63, 32, 1 becomes 252, 128,
    // 4; the pixels 1, 0 then give that colour followed by black.
    palette6[3] = 63, palette6[4] = 32, palette6[5] = 1;
    std::string rix = write_temp("tool.rix", rix_file(2, 1, palette6, {1, 0}));
    png = write_temp("tool_rix.png", {});
    ASSERT_EQ(disktool({"decode", rix, png}).code, 0);
    EXPECT_EQ(read_png_rgb(png, w, h), (Bytes{252, 128, 4, 0, 0, 0}));
}

TEST(DecodeTool, InfoReportsTheColourTableSize) {
    // Twelve bytes make four colours of three components, hence "palette 4" below rather than 256.
    Bytes palette(12, 50);
    std::string gif =
        write_temp("small.gif", gif_file(7, 5, 1, palette, 2, sub_blocks(lzw_pack(2, {4, 1, 5}))));
    EXPECT_EQ(disktool({"decode", "--info", gif}).out,
              "width 7\nheight 5\npalette 4\nresult 2 (8-bit palettized)\n");
}

TEST(DecodeTool, BadInputGivesTheLoadersMessage) {
    // Six bytes of signature and one of the screen descriptor, so the data ends at byte 7.
    std::string bad = write_temp("bad.gif", {'G', 'I', 'F', '8', '9', 'a', 1});
    ProcessResult r = disktool({"decode", bad, write_temp("bad.png", {})});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out,
              "disktool: decode: " + bad + ": it ends at byte 7, inside the screen descriptor\n");
    // The --info path must fail in the same way. Only fragments are compared because the temporary
    // file's path stands between them.
    r = disktool({"decode", "--info", write_temp("bad.rix", {'R', 'I', 'X'})});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("l_loadrix: "), std::string::npos);
    EXPECT_NE(r.out.find(" is not a RIX file"), std::string::npos);
}

// A GIF outside the decoder's subset is named by the first rule it breaks, not by the size or
// allocation failure the decoder would meet further on.
TEST(DecodeTool, ABadGifIsNamedByTheRuleItBreaks) {
    Bytes palette(12, 50); // 4 colours: the image descriptor is at byte 25
    Bytes good = gif_file(7, 5, 1, palette, 2, sub_blocks(lzw_pack(2, {4, 1, 5})));
    // Derives a damaged file from the good one: inserting shifts everything from `at` onwards,
    // while overwriting keeps the length and the other offsets. With the image descriptor at 25,
    // its width is at 30, its flags at 34 and the LZW minimum code size at 35; byte 10 holds the
    // screen descriptor's flags.
    auto with = [&](size_t at, Bytes bytes, bool insert) {
        Bytes f = good;
        if (insert)
            f.insert(f.begin() + long(at), bytes.begin(), bytes.end());
        else
            std::copy(bytes.begin(), bytes.end(), f.begin() + long(at));
        return f;
    };
    // Leaving off the trailer lets this copy go in just before the original one, giving image,
    // image, trailer.
    Bytes second(good.begin() + 25, good.end() - 1); // the image again, before the trailer
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
    const struct {
        Bytes file;
        std::string rule;
    } cases[] = {
        {png, "a PNG picture, not a GIF file"},
        {Bytes{'B', 'M', 0, 0, 0, 0, 0, 0}, "a BMP picture, not a GIF file"},
        {with(25, {0x21, 0xF9, 4, 1, 0, 0, 0, 0}, true),
         "an extension block at byte 25 (GIF89a transparency, animation or a comment; the image "
         "must follow the colour table directly)"},
        {with(10, {0x71}, false), "no global colour table (the decoder reads its colours there)"},
        {with(34, {0x81}, false), "a local colour table (in the image descriptor at byte 25)"},
        {with(34, {0x40}, false), "interlaced (the image descriptor at byte 25)"},
        {with(30, {0, 0}, false), "an image of 0 x 5 pixels"},
        {with(35, {12}, false), "an LZW minimum code size of 12 (2 to 9 are read)"},
        {with(good.size() - 1, second, true), "a second image at byte " +
                                                  std::to_string(good.size() - 1) +
                                                  " (an animation: only the first image is read)"},
        {with(25, {0x3B}, false), "no image (the trailer at byte 25)"},
        {Bytes(good.begin(), good.begin() + 20), "it ends at byte 20, inside the global colour "
                                                 "table"},
    };
    int n = 0;
    for (const auto &c : cases) {
        // A separate name for each case keeps the files apart, and the path is part of the
        // expected message.
        std::string path = write_temp("rule" + std::to_string(n++) + ".gif", c.file);
        ProcessResult r = disktool({"decode", "--info", path});
        EXPECT_EQ(r.code, 1) << c.rule;
        // Comparing the whole output also shows that no second message follows the first broken
        // rule.
        EXPECT_EQ(r.out, "disktool: decode: " + path + ": " + c.rule + "\n");
    }
    // Extensions after the image are never read, so they break nothing.
    Bytes trailing = with(good.size() - 1, {0x21, 0xFE, 2, 'h', 'i', 0}, true);
    ProcessResult r = disktool({"decode", "--info", write_temp("trailing.gif", trailing)});
    EXPECT_EQ(r.code, 0) << r.out;
}

} // namespace
