// Palettes for the disk's pictures. libimagequant chooses them (one histogram over every picture
// that must share a palette) and maps the pictures onto them; a palette that is given (a GIF the
// maker drew) is used by our own mapping: nearest colour or Floyd-Steinberg.
#include "tools/art/art.h"

#include <libimagequant.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace {

template <typename T, void (*Free)(T *)> struct Liq {
    T *p = nullptr;
    ~Liq() {
        if (p) Free(p);
    }
};

// The palette libimagequant settles on, as entries of an indexed picture.
void take_palette(liq_result *result, ArtIndexed &out, int first) {
    const liq_palette *pal = liq_get_palette(result);
    out.colours = first + int(pal->count);
    for (unsigned i = 0; i < pal->count; i++) {
        out.rgb[first + int(i)][0] = pal->entries[i].r;
        out.rgb[first + int(i)][1] = pal->entries[i].g;
        out.rgb[first + int(i)][2] = pal->entries[i].b;
    }
}

int distance(const int *c, const uint8_t *p) {
    int dr = c[0] - p[0], dg = c[1] - p[1], db = c[2] - p[2];
    return 2 * dr * dr + 4 * dg * dg + 3 * db * db;
}

} // namespace

void art_flatten(ArtRgba &pic) {
    for (size_t i = 0; i < pic.px.size(); i += 4) {
        if (pic.px[i + 3] < 128) pic.px[i] = pic.px[i + 1] = pic.px[i + 2] = 0;
        pic.px[i + 3] = 255;
    }
}

std::vector<ArtIndexed> art_quantize(const std::vector<const ArtRgba *> &pics, int colours,
                                     bool dither) {
    Liq<liq_attr, liq_attr_destroy> attr{liq_attr_create()};
    liq_set_max_colors(attr.p, colours);
    Liq<liq_histogram, liq_histogram_destroy> hist{liq_histogram_create(attr.p)};
    std::vector<std::unique_ptr<Liq<liq_image, liq_image_destroy>>> images;
    for (const ArtRgba *p : pics) {
        images.push_back(std::make_unique<Liq<liq_image, liq_image_destroy>>());
        images.back()->p = liq_image_create_rgba(attr.p, p->px.data(), p->w, p->h, 0);
        liq_histogram_add_image(hist.p, attr.p, images.back()->p);
    }
    Liq<liq_result, liq_result_destroy> result;
    std::vector<ArtIndexed> out(pics.size());
    if (pics.empty() || liq_histogram_quantize(hist.p, attr.p, &result.p) != LIQ_OK) return {};
    liq_set_dithering_level(result.p, dither ? 1.0f : 0.0f);
    ArtIndexed shared;
    take_palette(result.p, shared, 0);
    for (size_t k = 0; k < pics.size(); k++) {
        ArtIndexed &o = out[k];
        o.w = pics[k]->w, o.h = pics[k]->h;
        o.index.assign(size_t(o.w) * size_t(o.h), 0);
        liq_write_remapped_image(result.p, images[k]->p, o.index.data(), o.index.size());
        // Remapping may refine the palette; every picture keeps the one they all share.
        ArtIndexed now;
        take_palette(result.p, now, 0);
        if (now.colours != shared.colours || std::memcmp(now.rgb, shared.rgb, sizeof now.rgb)) {
            o = art_remap(*pics[k], shared.rgb, shared.colours, dither);
            continue;
        }
        std::memcpy(o.rgb, shared.rgb, sizeof o.rgb);
        o.colours = shared.colours;
    }
    return out;
}

ArtIndexed art_remap(const ArtRgba &pic, const uint8_t (*rgb)[3], int colours, bool dither) {
    ArtIndexed out;
    out.w = pic.w, out.h = pic.h, out.colours = colours;
    std::memcpy(out.rgb, rgb, sizeof out.rgb);
    out.index.assign(size_t(pic.w) * size_t(pic.h), 0);
    // Errors carried to the next row and the rest of this one, in 1/16 units.
    std::vector<int> here(size_t(pic.w + 2) * 3, 0), next(size_t(pic.w + 2) * 3, 0);
    std::map<uint32_t, uint8_t> nearest;
    for (int y = 0; y < pic.h; y++) {
        std::fill(next.begin(), next.end(), 0);
        for (int x = 0; x < pic.w; x++) {
            const uint8_t *p = &pic.px[(size_t(y) * size_t(pic.w) + size_t(x)) * 4];
            int c[3];
            for (int a = 0; a < 3; a++)
                c[a] = std::clamp(p[a] + (dither ? here[size_t(x + 1) * 3 + size_t(a)] / 16 : 0), 0,
                                  255);
            uint32_t key = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[2]);
            auto found = nearest.find(key);
            if (found == nearest.end()) {
                int best = 0;
                for (int e = 1; e < colours; e++)
                    if (distance(c, rgb[e]) < distance(c, rgb[best])) best = e;
                found = nearest.emplace(key, uint8_t(best)).first;
            }
            uint8_t e = found->second;
            out.index[size_t(y) * size_t(pic.w) + size_t(x)] = e;
            if (!dither) continue;
            for (int a = 0; a < 3; a++) {
                int err = c[a] - rgb[e][a];
                here[size_t(x + 2) * 3 + size_t(a)] += err * 7;
                next[size_t(x) * 3 + size_t(a)] += err * 3;
                next[size_t(x + 1) * 3 + size_t(a)] += err * 5;
                next[size_t(x + 2) * 3 + size_t(a)] += err;
            }
        }
        std::swap(here, next);
    }
    return out;
}

bool art_quantize_dial(const ArtRgba &pic, bool dither, ArtIndexed &out) {
    // Transparent pixels all become one fully transparent colour, which libimagequant keeps apart
    // from the opaque ones; 255 colours leave entry 0 free whatever it chooses.
    ArtRgba opaque = pic;
    for (size_t i = 0; i < opaque.px.size(); i += 4)
        if (pic.px[i + 3] < 128)
            std::memset(&opaque.px[i], 0, 4);
        else
            opaque.px[i + 3] = 255;
    Liq<liq_attr, liq_attr_destroy> attr{liq_attr_create()};
    liq_set_max_colors(attr.p, 255);
    Liq<liq_image, liq_image_destroy> image{
        liq_image_create_rgba(attr.p, opaque.px.data(), pic.w, pic.h, 0)};
    Liq<liq_result, liq_result_destroy> result;
    out = ArtIndexed();
    out.w = pic.w, out.h = pic.h;
    out.index.assign(size_t(pic.w) * size_t(pic.h), 0);
    if (!image.p || liq_image_quantize(image.p, attr.p, &result.p) != LIQ_OK) return false;
    liq_set_dithering_level(result.p, dither ? 1.0f : 0.0f);
    std::vector<uint8_t> mapped(out.index.size());
    liq_write_remapped_image(result.p, image.p, mapped.data(), mapped.size());
    // Opaque entries are renumbered from 1; the transparent one (if any) is dropped.
    const liq_palette *pal = liq_get_palette(result.p);
    int renumber[256] = {}, n = 1;
    for (unsigned i = 0; i < pal->count; i++) {
        if (pal->entries[i].a < 128) continue;
        renumber[i] = n;
        out.rgb[n][0] = pal->entries[i].r;
        out.rgb[n][1] = pal->entries[i].g;
        out.rgb[n][2] = pal->entries[i].b;
        n++;
    }
    out.colours = n;
    for (size_t i = 0; i < mapped.size(); i++) {
        if (pic.px[i * 4 + 3] < 128) continue; // entry 0
        int e = renumber[mapped[i]];
        if (e == 0) { // an opaque pixel on the transparent colour: its nearest opaque entry
            int c[3] = {opaque.px[i * 4], opaque.px[i * 4 + 1], opaque.px[i * 4 + 2]};
            e = 1;
            for (int k = 2; k < n; k++)
                if (distance(c, out.rgb[k]) < distance(c, out.rgb[e])) e = k;
        }
        out.index[i] = uint8_t(e);
    }
    return true;
}
