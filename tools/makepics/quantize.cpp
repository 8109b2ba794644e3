// Palettes by median cut over the pixels of one or more canvases, and nearest-colour mapping.
#include "tools/makepics/makepics.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Reduces canvases to pictures of at most 256 colours in two steps. palette_for counts the packed
// colours of all its canvases, splits that list into boxes and averages each box into one palette
// entry; quantize then gives each pixel the index of its nearest entry. With keep_zero set, index
// 0 is kept for masked-out pixels, so a picture's two calls must agree on that flag.
struct Count {
    uint32_t colour; // 0xRRGGBB
    uint64_t n;
};

int channel(uint32_t c, int axis) {
    return int(c >> (16 - 8 * axis)) & 255;
}

uint32_t pack(Rgb c) {
    // The clamp keeps an overbright channel from spilling into its neighbour's bits; rounding
    // takes 0.5 to 128.
    auto q = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return q(c.r) << 16 | q(c.g) << 8 | q(c.b);
}

struct Box {
    size_t begin, end; // range of the colour list
    int axis, range;   // the widest channel and its extent
    uint64_t n;
};

Box measure(const std::vector<Count> &cs, size_t begin, size_t end) {
    Box b{begin, end, 0, 0, 0};
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (size_t i = begin; i < end; i++) {
        b.n += cs[i].n;
        for (int a = 0; a < 3; a++) {
            lo[a] = std::min(lo[a], channel(cs[i].colour, a));
            hi[a] = std::max(hi[a], channel(cs[i].colour, a));
        }
    }
    // On a tie the earlier channel wins, red first; a single colour leaves the range at 0.
    for (int a = 0; a < 3; a++)
        if (hi[a] - lo[a] > b.range) b.range = hi[a] - lo[a], b.axis = a;
    return b;
}

// Perceptual weights: green counts most, blue least.
int distance(uint32_t a, const uint8_t *p) {
    int dr = channel(a, 0) - p[0], dg = channel(a, 1) - p[1], db = channel(a, 2) - p[2];
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

} // namespace

Palette palette_for(const std::vector<const Canvas *> &canvases, bool keep_zero) {
    std::map<uint32_t, uint64_t> histogram;
    for (const Canvas *c : canvases)
        for (size_t i = 0; i < c->px.size(); i++)
            if (!keep_zero || c->mask[i]) histogram[pack(c->px[i])]++;
    std::vector<Count> cs;
    for (auto [colour, n] : histogram) cs.push_back({colour, n});

    size_t first = keep_zero ? 1 : 0, wanted = 256 - first;
    std::vector<Box> boxes{measure(cs, 0, cs.size())};
    while (boxes.size() < wanted) {
        // Split the box whose widest extent, weighted by the root of its population, is largest.
        size_t pick = boxes.size();
        double best = 0;
        for (size_t i = 0; i < boxes.size(); i++) {
            // 10000 pixels over a range of 40 score 4000 and go before 100 pixels over 200, which
            // score 2000.
            double score = boxes[i].range * std::sqrt(double(boxes[i].n));
            if (boxes[i].end - boxes[i].begin > 1 && score > best) best = score, pick = i;
        }
        // Every box is down to one colour, so the palette holds each colour exactly.
        if (pick == boxes.size()) break;
        // A copy, because boxes[pick] is overwritten below while b.end is still needed.
        Box b = boxes[pick];
        // Only this box's own stretch is reordered, so the other boxes' ranges stay valid.
        // Breaking ties by the whole colour makes the result repeatable.
        std::sort(cs.begin() + long(b.begin), cs.begin() + long(b.end),
                  [&](const Count &x, const Count &y) {
                      int cx = channel(x.colour, b.axis), cy = channel(y.colour, b.axis);
                      return cx != cy ? cx < cy : x.colour < y.colour;
                  });
        // Cuts near the median pixel, with at least one colour on each side. Counts 1, 2, 5 split
        // into 1, 2 and 5; counts 6, 1, 1 stop the loop at once, and the extra step then puts the
        // 6 alone on the left.
        uint64_t half = 0;
        size_t cut = b.begin;
        while (cut < b.end - 1 && (half + cs[cut].n) * 2 <= b.n) half += cs[cut++].n;
        if (cut == b.begin) cut++;
        boxes[pick] = measure(cs, b.begin, cut);
        boxes.push_back(measure(cs, cut, b.end));
    }

    std::vector<uint32_t> colours;
    for (const Box &b : boxes) {
        uint64_t sum[3] = {0, 0, 0};
        for (size_t i = b.begin; i < b.end; i++)
            for (int a = 0; a < 3; a++) sum[a] += uint64_t(channel(cs[i].colour, a)) * cs[i].n;
        uint32_t c = 0;
        // Adding half of n rounds the weighted mean to the nearest value.
        for (int a = 0; a < 3; a++) c = c << 8 | uint32_t((sum[a] + b.n / 2) / b.n);
        colours.push_back(c);
    }
    std::sort(colours.begin(), colours.end());
    Palette pal{};
    for (size_t i = 0; i < colours.size(); i++)
        for (int a = 0; a < 3; a++) pal.rgb[first + i][a] = uint8_t(channel(colours[i], a));
    return pal;
}

Picture quantize(const std::string &name, const Canvas &c, const Palette &pal, bool keep_zero) {
    Picture pic{name, c.w, c.h, std::vector<uint8_t>(c.px.size(), 0)};
    std::map<uint32_t, uint8_t> nearest;
    for (size_t i = 0; i < c.px.size(); i++) {
        if (keep_zero && !c.mask[i]) continue;
        uint32_t colour = pack(c.px[i]);
        auto found = nearest.find(colour);
        if (found == nearest.end()) {
            // Starting at 1 keeps a dark opaque pixel from becoming transparent; on equal
            // distances the lowest index stays.
            int best = keep_zero ? 1 : 0;
            for (int e = best + 1; e < 256; e++)
                if (distance(colour, pal.rgb[e]) < distance(colour, pal.rgb[best])) best = e;
            found = nearest.emplace(colour, uint8_t(best)).first;
        }
        pic.index[i] = found->second;
    }
    return pic;
}
