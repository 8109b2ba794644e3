// The disk's icons for a desktop (the menu entry, the web page's manifest): its own dial, as the
// archive carries it (clock.gif: colour 0 is clear, the rest opaque), drawn at each size.
#include "tools/art/art.h"
#include "tools/disktool/disktool.h"

#include "archive/archive.h"
#include "picture/picture.h"
#include "system/panic.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

std::vector<uint8_t> disk_dial_gif(const char *host) {
    std::FILE *probe = std::fopen(host, "rb");
    if (!probe) s_panic("icons: %s: cannot open", host);
    std::fclose(probe);
    open_archive(host);
    if (l_findentry("clock.gif") < 0) s_panic("icons: %s: no clock.gif in its archive", host);
    uint8_t *bytes = nullptr;
    int32_t size = l_loadfile("clock.gif", &bytes, 0);
    l_owned hold(bytes);
    return std::vector<uint8_t>(bytes, bytes + size);
}

namespace {

// The icons this process drew last, and from what (the maker's page assembles a disk again and
// again with the same dial): drawn again only for another dial or other sizes.
std::vector<uint8_t> s_icons_dial;
std::vector<int> s_icons_sizes;
std::vector<std::vector<uint8_t>> s_icons;

} // namespace

std::vector<std::vector<uint8_t>> disk_icons(const std::vector<uint8_t> &dial_gif,
                                             std::span<const int> sizes) {
    if (dial_gif == s_icons_dial &&
        std::equal(sizes.begin(), sizes.end(), s_icons_sizes.begin(), s_icons_sizes.end()))
        return s_icons;
    uint8_t *pixels = nullptr;
    l_decodegif(dial_gif.data(), int32_t(dial_gif.size()), "clock.gif", &pixels, 2, 0);
    l_owned hold(pixels);
    ArtRgba dial;
    dial.w = l_picwidth, dial.h = l_picheight;
    if (dial.w != dial.h || dial.w <= 0) s_panic("icons: clock.gif is not square");
    dial.px.resize(size_t(dial.w) * size_t(dial.h) * 4);
    for (size_t i = 0; i < size_t(dial.w) * size_t(dial.h); i++) {
        std::memcpy(&dial.px[i * 4], &l_palette[pixels[i] * 3], 3);
        dial.px[i * 4 + 3] = pixels[i] ? 255 : 0;
    }
    std::vector<std::vector<uint8_t>> out;
    for (int size : sizes) {
        ArtRgba icon = art_icon(dial, size);
        out.push_back(art_png_encode(icon.w, icon.h, 4, icon.px.data()));
        if (out.back().empty())
            s_panic("icons: libpng could not write the %d x %d icon", size, size);
    }
    s_icons_dial = dial_gif;
    s_icons_sizes.assign(sizes.begin(), sizes.end());
    s_icons = out;
    return out;
}

int cmd_icons(int argc, char **argv) {
    if (argc != 3) return tool_fail("usage: disktool icons HOST OUTDIR");
    std::vector<std::vector<uint8_t>> icons = disk_icons(disk_dial_gif(argv[1]));
    for (size_t k = 0; k < icons.size(); k++) {
        std::string path =
            std::string(argv[2]) + "/korvath-" + std::to_string(DISK_ICON_SIZES[k]) + ".png";
        std::FILE *f = std::fopen(path.c_str(), "wb");
        bool ok = f && std::fwrite(icons[k].data(), 1, icons[k].size(), f) == icons[k].size();
        if (f && std::fclose(f) != 0) ok = false;
        if (!ok) return tool_fail("icons: cannot write " + path);
    }
    return 0;
}
