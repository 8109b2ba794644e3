// Golden frames through libpng's simplified interface.
#include "tests/player/png_frame.h"

#include <png.h>

#include <cstring>

// Converts between 5-6-5 frames and 8-bit RGB PNG files. Writing repeats each channel's top bits
// in its low bits, and reading shifts them away, so a written frame reads back with identical
// pixels.
bool write_frame_png(const std::string &path, const uint16_t *frame, int w, int h) {
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    for (size_t i = 0; i < size_t(w) * h; i++) {
        uint16_t p = frame[i];
        uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
        // Red 16 becomes 128 | 4 = 132, and 132 >> 3 gives 16 again; 31 becomes 255, so full white
        // stays full white.
        rgb[3 * i] = static_cast<uint8_t>(r << 3 | r >> 2);
        rgb[3 * i + 1] = static_cast<uint8_t>(g << 2 | g >> 4);
        rgb[3 * i + 2] = static_cast<uint8_t>(b << 3 | b >> 2);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

bool read_frame_png(const std::string &path, std::vector<uint16_t> &frame, int &w, int &h) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    // PNG_IMAGE_SIZE depends on the format, so the format is set first. The outputs change only
    // after the whole read has succeeded.
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    w = static_cast<int>(image.width);
    h = static_cast<int>(image.height);
    frame.resize(size_t(w) * h);
    for (size_t i = 0; i < frame.size(); i++)
        frame[i] = static_cast<uint16_t>((rgb[3 * i] >> 3) << 11 | (rgb[3 * i + 1] >> 2) << 5 |
                                         rgb[3 * i + 2] >> 3);
    return true;
}
