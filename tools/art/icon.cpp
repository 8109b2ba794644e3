// A picture drawn small for an icon: supersampled, colours weighted by alpha.
#include "tools/art/art.h"

#include <cmath>

namespace {

// Resizes a picture to a square by averaging a grid of sample points for each output pixel, with
// each colour weighted by its alpha.
constexpr int SAMPLES = 8; // per output pixel and axis

uint8_t byte(double v) {
    return uint8_t(std::lround(std::fmin(std::fmax(v, 0.0), 255.0)));
}

} // namespace

ArtRgba art_icon(const ArtRgba &pic, int size) {
    ArtRgba out;
    out.w = out.h = size;
    out.px.assign(size_t(size) * size_t(size) * 4, 0);
    // Source pixels per sample: 256 pixels drawn at 32 give 256 / 32 / 8 = 1. The added 0.5 below
    // samples at centres, which keeps indices inside the picture.
    double step_x = double(pic.w) / size / SAMPLES, step_y = double(pic.h) / size / SAMPLES;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < SAMPLES; sy++)
                for (int sx = 0; sx < SAMPLES; sx++) {
                    int u = int((x * SAMPLES + sx + 0.5) * step_x);
                    int v = int((y * SAMPLES + sy + 0.5) * step_y);
                    const uint8_t *p = &pic.px[(size_t(v) * size_t(pic.w) + size_t(u)) * 4];
                    double w = p[3];
                    r += p[0] * w, g += p[1] * w, b += p[2] * w, a += w;
                }
            uint8_t *q = &out.px[(size_t(y) * size_t(size) + size_t(x)) * 4];
            // With half the samples opaque red and half clear, red stays 255 and alpha becomes
            // 128. Wholly clear pixels skip the division by zero.
            if (a > 0) q[0] = byte(r / a), q[1] = byte(g / a), q[2] = byte(b / a);
            q[3] = byte(a / (SAMPLES * SAMPLES));
        }
    return out;
}
