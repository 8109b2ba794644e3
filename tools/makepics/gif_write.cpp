// makepics' GIF output: the art library's writer (tools/art), and the file written whole.
#include "tools/art/art.h"
#include "tools/makepics/makepics.h"

#include <cstdio>

std::vector<uint8_t> gif_encode(const Picture &pic, const Palette &pal) {
    return art_gif(pic.w, pic.h, pic.index.data(), pal.rgb);
}

void write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) fail("cannot write " + path);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) fail("cannot write " + path);
}
