// PNG in and out through libpng's own reader: every colour type and depth expanded to 8-bit RGBA.
// libpng reports errors by longjmp, so nothing in the reading routine owns memory that a jump
// would leak: the rows go into `out`, which outlives it.
#include "tools/art/art.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

// Turns PNG files into RGBA pixels and pixels back into PNG files. Reading goes through
// art_read_png, which checks the signature and size from the first bytes, rewinds, and lets
// read_rgba decode; this type closes the file on every way out. A libpng error there travels
// through on_error, which stores the message and jumps back into read_rgba for the cleanup.
// Writing uses libpng's simplified interface instead, which reports failure by return value:
// art_png_encode builds the whole file in memory and art_png_write stores it.
struct File {
    std::FILE *f;
    ~File() {
        if (f) std::fclose(f);
    }
};

// The error pointer is the caller's string, given to png_create_read_struct. The message is copied
// before the jump, and the handler must not return, since libpng cannot continue after an error.
void on_error(png_structp png, png_const_charp message) {
    auto *error = static_cast<std::string *>(png_get_error_ptr(png));
    *error = std::string("libpng: ") + message;
    png_longjmp(png, 1);
}

// Warnings are dropped: the picture still decodes, and `error` must stay empty unless reading
// fails.
void on_warning(png_structp, png_const_charp) {}

// Reads the open file; false with `error` set. Kept apart so no C++ object with a destructor
// lives in the frame setjmp returns to.
bool read_rgba(std::FILE *f, ArtRgba &out, std::string &error) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning);
    if (!png) return error = "libpng: out of memory", false;
    png_infop info = png_create_info_struct(png);
    // On the heap, with the pointer set before setjmp and not changed after it, so its value still
    // holds after a jump and the cleanup can delete it.
    std::vector<png_bytep> *rows = new std::vector<png_bytep>;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        delete rows;
        // A failed png_create_info_struct leaves no message, so an empty string here means that
        // case.
        if (error.empty()) error = "libpng: out of memory";
        return false;
    }
    png_init_io(png, f);
    png_set_user_limits(png, ART_PNG_MAX_SIDE, ART_PNG_MAX_SIDE); // as read_header checked
    png_read_info(png, info);
    int depth = png_get_bit_depth(png, info), type = png_get_color_type(png, info);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_scale_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Pixels without alpha get an opaque fourth byte, so every row ends up four bytes a pixel.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER); // no-op when there is alpha already
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out.w = int(png_get_image_width(png, info));
    out.h = int(png_get_image_height(png, info));
    // The row pointers are spaced four bytes a pixel, so a longer row would overrun its neighbour.
    // A 350-pixel row must be 1400 bytes.
    if (png_get_rowbytes(png, info) != size_t(out.w) * 4) png_error(png, "unexpected row layout");
    out.px.assign(size_t(out.w) * size_t(out.h) * 4, 0);
    // These point into out.px, which must not be resized until the image is read.
    for (int y = 0; y < out.h; y++) rows->push_back(&out.px[size_t(y) * size_t(out.w) * 4]);
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    delete rows;
    return true;
}

// The bytes 00 00 01 5E give 350. Widening before the shift keeps a high first byte out of the
// sign bit of an int.
uint32_t big_endian(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

} // namespace

bool art_read_png(const std::string &path, ArtRgba &out, std::string &error) {
    File file{art_open_regular(path, error)};
    if (!file.f) return error = "cannot be read (" + error + ")", false;
    // The signature, then the header chunk, which must come first: its size is checked before
    // libpng allocates anything.
    uint8_t head[24] = {};
    // 24 bytes hold the signature (8), the chunk's length and type (4 each), then width and height
    // (4 each).
    size_t got = std::fread(head, 1, sizeof head, file.f);
    if (got < 8 || png_sig_cmp(head, 0, 8)) {
        if (got >= 6 && (!std::memcmp(head, "GIF87a", 6) || !std::memcmp(head, "GIF89a", 6)))
            return error = "a GIF file, not a PNG", false;
        if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
            return error = "a JPEG file, not a PNG", false;
        return error = "not a PNG file", false;
    }
    // A file that is too short or starts with another chunk passes through here, and libpng
    // reports it.
    if (got == sizeof head && !std::memcmp(head + 12, "IHDR", 4)) {
        uint32_t w = big_endian(head + 16), h = big_endian(head + 20);
        if (w > ART_PNG_MAX_SIDE || h > ART_PNG_MAX_SIDE)
            return error = std::to_string(w) + " x " + std::to_string(h) + ", larger than the " +
                           std::to_string(ART_PNG_MAX_SIDE) + " x " +
                           std::to_string(ART_PNG_MAX_SIDE) + " a PNG is read at",
                   false;
    }
    // libpng is not told that the signature was consumed, so it must see the file from its start.
    std::rewind(file.f);
    error.clear();
    out = ArtRgba();
    return read_rgba(file.f, out, error);
}

std::vector<uint8_t> art_png_encode(int w, int h, int channels, const uint8_t *px) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    switch (channels) {
    case 1: image.format = PNG_FORMAT_GRAY; break;
    case 3: image.format = PNG_FORMAT_RGB; break;
    case 4: image.format = PNG_FORMAT_RGBA; break;
    default: return {};
    }
    png_alloc_size_t size = 0;
    // Called first for the size alone, then again to write. A stride of 0 means rows without
    // padding.
    if (!png_image_write_get_memory_size(image, size, 0, px, 0, nullptr)) return {};
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, px, 0, nullptr)) return {};
    out.resize(size);
    return out;
}

bool art_png_write(const std::string &path, int w, int h, int channels, const uint8_t *px,
                   std::string &error) {
    std::vector<uint8_t> png = art_png_encode(w, h, channels, px);
    if (png.empty()) return error = "libpng could not encode it", false;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return error = std::strerror(errno), false;
    // Cleared so that a failure which sets no errno reads "short write" and not some older error.
    errno = 0;
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose comes first in the test so the file is closed even after a short write; it can also
    // fail itself, when buffered bytes reach the disk.
    if (std::fclose(f) != 0 || !ok)
        return error = errno ? std::strerror(errno) : "short write", false;
    return true;
}
