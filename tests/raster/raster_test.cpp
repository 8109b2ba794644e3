// The rasterizer against exact references: coverage by the half-open fill rule, clipping against
// an unclipped drawing, texel sampling, wrapping, transparency and degenerate triangles.
#include "raster/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

// Marks a pixel nothing has drawn. The textures' colours run from 0x1000 to 0x10FF, so no drawn
// pixel can be mistaken for it.
constexpr uint16_t SENTINEL = 0xDEAD;

// A frame of w x h 16-bit pixels inside a guard band of G pixels on every side; every register
// of the rasterizer points at it.
struct Frame {
    static constexpr int G = 16;
    int w, h, stride;
    std::vector<uint16_t> mem;

    Frame(int width, int height) : w(width), h(height), stride(width + 2 * G) {
        // A 40 x 36 frame gets a stride of 72 and 68 rows in all. The vector is not resized
        // afterwards, so the row pointers handed to the rasterizer stay valid while the frame
        // lives.
        mem.assign(static_cast<size_t>(stride) * (height + 2 * G), SENTINEL);
        install();
    }
    // The rasterizer draws through globals, so the frame constructed or installed last receives
    // the pixels. Call this again to return to an earlier frame.
    void install() {
        // Rows past the frame become null, so no pointer from a previous, taller frame remains in
        // the table.
        for (int r = 0; r < TRI_MAX_ROWS; r++) tri_rows[r] = nullptr;
        for (int r = 0; r < h; r++)
            tri_rows[r] = reinterpret_cast<uint8_t *>(&mem[(G + r) * stride + G]);
        tri_height = h;
        // The right clip edge is in 16.16: a width of 40 becomes 2621440.
        tri_clipright = w << 16;
        // The pitch is in bytes, two per pixel, and includes the guard on both sides.
        tri_pitch = stride * 2;
        tri_spanfn = tri_span;
    }
    uint16_t at(int x, int y) const { return mem[(G + y) * stride + G + x]; }
    bool drawn(int x, int y) const { return at(x, y) != SENTINEL; }
    // Catches writes outside the frame that land in the guard. A stray write further out than 16
    // pixels to the side can fall in a neighbouring row instead.
    bool guard_intact() const {
        for (int y = -G; y < h + G; y++)
            for (int x = -G; x < w + G; x++)
                if ((x < 0 || y < 0 || x >= w || y >= h) &&
                    mem[(G + y) * stride + G + x] != SENTINEL)
                    return false;
        return true;
    }
    // Copies the pixels row by row without the guard, so frames of equal size can be compared with
    // ==.
    std::vector<uint16_t> inside() const {
        std::vector<uint16_t> v;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) v.push_back(at(x, y));
        return v;
    }
};

// Texture and colour table; colors[t] = 0x1000 + t.
struct Texture {
    // Owned by this object and freed in its destructor. The rasterizer keeps pointers to it and to
    // colors, so a Texture must outlive the draws that use it and cannot be copied.
    uint8_t *texels;
    uint16_t colors[256];
    explicit Texture(uint8_t (*fn)(int u, int v)) {
        // On a 64 KB boundary the low 16 bits of a texel's address are exactly v * 256 + u.
        texels = static_cast<uint8_t *>(std::aligned_alloc(65536, 65536));
        for (int v = 0; v < 256; v++)
            for (int u = 0; u < 256; u++) texels[v * 256 + u] = fn(u, v);
        for (int t = 0; t < 256; t++) colors[t] = static_cast<uint16_t>(0x1000 + t);
        tri_texture = texels;
        tri_colors = colors;
    }
    ~Texture() { std::free(texels); }
    Texture(const Texture &) = delete;
    Texture &operator=(const Texture &) = delete;
};

uint8_t solid(int, int) {
    return 7;
}
// Never 0, and differs between neighbouring texels in both directions.
uint8_t pattern(int u, int v) {
    // The remainder is 0 to 254, so adding 1 avoids the transparent texel 0. For example (10, 3)
    // gives 121 % 255 + 1 = 122. One step in u changes the sum by 1 and one step in v by 37.
    return static_cast<uint8_t>((u + 37 * v) % 255 + 1);
}

using Tri = std::array<TriVertex, 3>;

// tri_draw reorders tri_vertex in place, so it works on a copy and the caller's triangle keeps its
// order.
void draw(const Tri &t) {
    std::copy(t.begin(), t.end(), tri_vertex);
    tri_draw();
}

// Exact cross-section of the triangle on row y: [left, right), or empty.
bool cross_section(const Tri &t, double y, double &left, double &right) {
    // Starts as an inverted range, so a row that meets no edge ends with lo > hi and counts as
    // empty.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (int i = 0; i < 3; i++) {
        const TriVertex &a = t[i], &b = t[(i + 1) % 3];
        // A horizontal edge would divide by zero in the interpolation below. It contributes both
        // its ends, and only when the row lies exactly on it.
        if (a.y == b.y) {
            if (a.y == y) {
                lo = std::min({lo, double(a.x), double(b.x)});
                hi = std::max({hi, double(a.x), double(b.x)});
            }
            continue;
        }
        double ya = a.y, yb = b.y;
        if (y < std::min(ya, yb) || y > std::max(ya, yb)) continue;
        // On row 10 of the first exact triangle, the edge from (4, 2) to (8, 34) gives 4 + 4 * 8 /
        // 32 = 5 and the corner at (20, 10) gives 20, so columns 5 to 19 are covered.
        double x = a.x + (b.x - a.x) * (y - ya) / (yb - ya);
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    left = lo;
    right = hi;
    return lo <= hi;
}

// The fill rule: rows y0 <= y < y2, columns left <= x < right.
std::vector<bool> reference_coverage(const Tri &t, int w, int h) {
    double ymin = std::min({t[0].y, t[1].y, t[2].y}), ymax = std::max({t[0].y, t[1].y, t[2].y});
    std::vector<bool> cover(static_cast<size_t>(w) * h, false);
    for (int y = 0; y < h; y++) {
        double l, r;
        // The bottom row is left out and the top row kept. A top row that is a single point still
        // covers nothing, because left equals right there.
        if (y < ymin || y >= ymax || !cross_section(t, y, l, r)) continue;
        for (int x = 0; x < w; x++) cover[y * w + x] = l <= x && x < r;
    }
    return cover;
}

// Uses the same row-by-row order as reference_coverage, so the two vectors compare directly.
std::vector<bool> coverage(const Frame &f) {
    std::vector<bool> cover;
    for (int y = 0; y < f.h; y++)
        for (int x = 0; x < f.w; x++) cover.push_back(f.drawn(x, y));
    return cover;
}

// Triangles whose edges and gradients are exact in 16.16, so the fill rule holds exactly.
const Tri exact_triangles[] = {
    {{{4, 2, 0, 0}, {20, 10, 0, 0}, {8, 34, 0, 0}}},               // vertex 1 on the right
    {{{24, 2, 0, 0}, {4, 18, 0, 0}, {20, 34, 0, 0}}},              // vertex 1 on the left
    {{{2, 5, 0, 0}, {30, 5, 0, 0}, {12, 21, 0, 0}}},               // flat top
    {{{16, 3, 0, 0}, {2, 19, 0, 0}, {30, 19, 0, 0}}},              // flat bottom
    {{{2.25, 1.5, 0, 0}, {29.75, 9.5, 0, 0}, {8.25, 25.5, 0, 0}}}, // fractional corners
    {{{0, 0, 0, 0}, {32, 0, 0, 0}, {0, 32, 0, 0}}},                // edges through pixel centres
    {{{8, 4, 0, 0}, {9, 20, 0, 0}, {8.5, 36, 0, 0}}},              // thin
};

TEST(TriDraw, CoverageFollowsTheHalfOpenFillRule) {
    // The solid texture holds no transparent texel, so every covered pixel shows and only the
    // geometry is tested.
    Texture tex(solid);
    for (const Tri &t : exact_triangles) {
        Frame f(40, 36);
        draw(t);
        EXPECT_EQ(coverage(f), reference_coverage(t, f.w, f.h))
            << "triangle (" << t[0].x << "," << t[0].y << ") (" << t[1].x << "," << t[1].y << ") ("
            << t[2].x << "," << t[2].y << ")";
        EXPECT_TRUE(f.guard_intact());
    }
}

TEST(TriDraw, TrianglesSharingAnEdgeCoverEachPixelOnce) {
    Texture tex(solid);
    // A quadrilateral split along both of its diagonals.
    const Tri halves[2][2] = {
        {{{{3.5, 2.25, 0, 0}, {30.75, 6.5, 0, 0}, {25.25, 29.75, 0, 0}}},
         {{{3.5, 2.25, 0, 0}, {25.25, 29.75, 0, 0}, {1.25, 20.5, 0, 0}}}},
        {{{{30.75, 6.5, 0, 0}, {25.25, 29.75, 0, 0}, {1.25, 20.5, 0, 0}}},
         {{{30.75, 6.5, 0, 0}, {1.25, 20.5, 0, 0}, {3.5, 2.25, 0, 0}}}},
    };
    std::vector<bool> unions[2];
    for (int d = 0; d < 2; d++) {
        // Each half gets its own frame, so a pixel that both halves draw can be detected. In a
        // single frame the second write would hide the first.
        Frame a(36, 34), b(36, 34);
        // Constructing b left the registers pointing at it, so a has to be installed before its
        // half is drawn.
        a.install();
        draw(halves[d][0]);
        b.install();
        draw(halves[d][1]);
        std::vector<bool> ca = coverage(a), cb = coverage(b);
        for (size_t i = 0; i < ca.size(); i++) {
            EXPECT_FALSE(ca[i] && cb[i]) << "pixel " << i << " drawn twice";
            // Collects the pixels of the whole quadrilateral for this diagonal.
            unions[d].push_back(ca[i] || cb[i]);
        }
    }
    // The outline is the same whichever diagonal splits it, so both unions must match. A gap along
    // one diagonal would show as a difference.
    EXPECT_EQ(unions[0], unions[1]);
}

TEST(TriDraw, EveryVertexOrderDrawsTheSamePixelsAndLeavesThemSorted) {
    Texture tex(pattern);
    const Tri cases[] = {
        {{{3.3f, 2.7f, 10, 3}, {27.9f, 11.1f, 70.5f, 20}, {9.4f, 29.6f, 33, 90.25f}}},
        {{{2.2f, 5, 0, 0}, {30.6f, 5, 100, 0}, {12.3f, 21.7f, 50, 80}}}, // flat top
        {{{16.1f, 3.3f, 0, 0}, {2.6f, 19, 0, 90}, {30.2f, 19, 90, 90}}}, // flat bottom
    };
    for (const Tri &t : cases) {
        // Starts in ascending order, which next_permutation needs to go through all six orders
        // before it returns false.
        std::array<int, 3> order = {0, 1, 2};
        std::vector<uint16_t> first;
        do {
            Frame f(36, 34);
            Tri p = {t[order[0]], t[order[1]], t[order[2]]};
            draw(p);
            // Drawing leaves the global corners sorted from top to bottom, whatever order they
            // were given in.
            EXPECT_LE(tri_vertex[0].y, tri_vertex[1].y);
            EXPECT_LE(tri_vertex[1].y, tri_vertex[2].y);
            // The first order supplies the reference image for the other five.
            if (first.empty())
                first = f.inside();
            else
                EXPECT_EQ(f.inside(), first) << "order " << order[0] << order[1] << order[2]
                                             << " of (" << t[0].x << "," << t[0].y << ")";
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

// Texture coordinates exact in 16.16: du/dx = 3/4, dv/dy = 1/2 and so on.
Tri textured(double dx, double dy) {
    // The offset moves only the screen position; u and v come from the unmoved point, so the
    // texture travels with the triangle. The corner (-24, -20) gets u = -18 - 5 + 230 = 207 and v
    // = -10 + 3 + 120 = 113 wherever it is placed.
    auto vert = [&](double x, double y) {
        return TriVertex{float(x + dx), float(y + dy), float(0.75 * x + 0.25 * y + 230),
                         float(0.5 * y - 0.125 * x + 120)};
    };
    return {vert(-24, -20), vert(60, 12), vert(4, 44)};
}

TEST(TriDraw, ClippingAtAllFourEdgesAdvancesTheTextureAsIfDrawn) {
    Texture tex(pattern);
    // Unclipped: the same triangle moved 32 pixels right and down into a frame large enough.
    Frame big(128, 128);
    // Drawn before the small frame exists, because constructing that one redirects the rasterizer.
    // The shift is a whole number of pixels, so both drawings sample the same points.
    draw(textured(32, 32));
    // The moved corners, (8, 12), (92, 44) and (36, 76), all lie inside the big frame, so this
    // reference needs no clipping.
    ASSERT_TRUE(big.guard_intact());
    // Clipped: reaches past the left, top, right and bottom edges of a 30 x 26 frame.
    Frame small(30, 26);
    draw(textured(0, 0));
    EXPECT_TRUE(small.guard_intact());
    int drawn = 0;
    for (int y = 0; y < small.h; y++)
        for (int x = 0; x < small.w; x++) {
            // Compares undrawn pixels as well, so the clipped outline must match along with the
            // texels. A start not advanced past the clipped part would shift the pattern.
            EXPECT_EQ(small.at(x, y), big.at(x + 32, y + 32)) << "at " << x << "," << y;
            drawn += small.drawn(x, y);
        }
    EXPECT_GT(drawn, 0);
    // The last row and column are drawn where the triangle covers them.
    EXPECT_TRUE(small.drawn(29, 25));
}

TEST(TriDraw, SamplesTheTexelUnderEachPixel) {
    Texture tex(pattern);
    Frame f(64, 64);
    Tri t = textured(28, 24);
    draw(t);
    int drawn = 0;
    for (int y = 0; y < f.h; y++)
        for (int x = 0; x < f.w; x++) {
            if (!f.drawn(x, y)) continue;
            // Undoes the (28, 24) offset to get back to the coordinates the texture formula was
            // written in.
            double px = x - 28, py = y - 24;
            // Taking the floor before the mask gives the right texel for negative values too. At
            // (60, 12) the formula gives 278, which wraps to 22.
            int u = int(std::floor(0.75 * px + 0.25 * py + 230)) & 255;
            int v = int(std::floor(0.5 * py - 0.125 * px + 120)) & 255;
            EXPECT_EQ(f.at(x, y), tex.colors[tex.texels[v * 256 + u]]) << x << "," << y;
            drawn++;
        }
    // Guards against a pass with hardly anything drawn, since undrawn pixels are skipped above.
    EXPECT_GT(drawn, 500);
}

TEST(TriDraw, TextureCoordinatesWrapModulo256) {
    Texture tex(pattern);
    const float shifts[][2] = {{256, 0}, {0, 256}, {-256, 0}, {0, -512}, {512, -256}};
    Frame base(40, 36);
    // u runs from 245 to 270 and v from -6 to 10, so the unshifted triangle already crosses a wrap
    // in both directions.
    Tri t = {{{2, 2, 250, 10}, {37, 6, 270, 3}, {12, 33, 245, -6}}};
    draw(t);
    for (const auto &s : shifts) {
        Frame f(40, 36);
        Tri m = t;
        // Moves all the corners by the same multiple of 256, which leaves the gradients unchanged
        // and selects the same texels.
        for (TriVertex &v : m) v.u += s[0], v.v += s[1];
        draw(m);
        EXPECT_EQ(f.inside(), base.inside()) << "shift " << s[0] << "," << s[1];
    }
}

TEST(TriDraw, TexelZeroIsTransparentAndTexel255IsDrawn) {
    Texture tex([](int u, int) -> uint8_t { return (u / 4) % 2 ? 255 : 0; });
    Frame f(36, 36);
    // u = x exactly: columns 0..3 texel 0, 4..7 texel 255, and so on.
    draw({{{0, 0, 0, 0}, {36, 0, 36, 0}, {0, 36, 0, 36}}});
    int drawn = 0;
    for (int y = 0; y < 36; y++)
        for (int x = 0; x + y < 36; x++) {
            // x + y < 36 keeps the loop to the pixels the triangle covers, so a sentinel here
            // means a skipped texel and not one outside the shape.
            if ((x / 4) % 2) {
                EXPECT_EQ(f.at(x, y), 0x1000 + 255);
                drawn++;
            } else {
                EXPECT_EQ(f.at(x, y), SENTINEL);
            }
        }
    EXPECT_GT(drawn, 0);
}

TEST(TriDraw, TrianglesWithoutAWholeRowDrawNothing) {
    Texture tex(solid);
    const Tri cases[] = {
        {{{2, 10, 0, 0}, {30, 10, 0, 0}, {15, 10, 0, 0}}},       // zero height
        {{{2, 3.2f, 0, 0}, {30, 3.5f, 0, 0}, {15, 3.9f, 0, 0}}}, // between two rows
        {{{2, 36, 0, 0}, {30, 40, 0, 0}, {15, 50, 0, 0}}},       // top at tri_height
        {{{2, -9, 0, 0}, {30, -5, 0, 0}, {15, -0.5f, 0, 0}}},    // wholly above row 0
        {{{-30, 2, 0, 0}, {-4, 12, 0, 0}, {-15, 30, 0, 0}}},     // wholly left of column 0
        {{{40, 2, 0, 0}, {70, 12, 0, 0}, {55, 30, 0, 0}}},       // at or right of clipright
        {{{5, 5, 0, 0}, {5, 5, 0, 0}, {20, 20, 0, 0}}},          // flat top of zero width
    };
    for (const Tri &t : cases) {
        Frame f(40, 36);
        draw(t);
        // Exact comparison with an untouched frame: not even one pixel may appear. In the second
        // case the corners at 3.2 and 3.9 both round up to row 4, so no row lies between them.
        EXPECT_EQ(f.inside(), std::vector<uint16_t>(40 * 36, SENTINEL))
            << "(" << t[0].x << "," << t[0].y << ")";
        EXPECT_TRUE(f.guard_intact());
    }
}

TEST(TriDraw, DegenerateAndNonFiniteCornersStayInsideTheFrame) {
    Texture tex(pattern);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Collinear, huge, infinite, NaN and nearly zero corners. What appears inside the frame is
    // left open; the test only requires that the guard stays untouched.
    const Tri cases[] = {
        {{{2, 2, 0, 0}, {10, 10, 50, 50}, {30, 30, 90, 90}}}, // collinear
        {{{-1e9f, 2, 0, 0}, {1e9f, 20, 1e9f, 0}, {5, 1e9f, 0, 3e9f}}},
        {{{nan, 2, 0, 0}, {10, nan, 0, 0}, {20, 30, nan, nan}}},
        {{{2, -inf, 0, 0}, {inf, 10, 0, 0}, {20, inf, 0, 0}}},
        {{{2, 3, 0, 0}, {-nan, 10, 0, 0}, {20, 30, 0, 0}}},
        {{{3, 1e-30f, 0, 0}, {20, 2e-30f, 0, 0}, {9, 30, 0, 0}}},
    };
    for (const Tri &t : cases) {
        Frame f(40, 36);
        draw(t);
        EXPECT_TRUE(f.guard_intact());
    }
}

TEST(TriCeil, RoundsUpAndClamps) {
    struct Case {
        float value;
        int32_t expected;
    };
    // The argument is the float's bit pattern. Negative values and the smallest denormal give 0,
    // while 1e-30 already rounds up to 1. From 2^31 upwards, and for NaN, the result is
    // 0x7FFFFFFF; 2147483520 is the largest float below that limit and passes unchanged.
    const Case cases[] = {
        {0.0f, 0},
        {-0.0f, 0},
        {-5.5f, 0},
        {-std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::denorm_min(), 0},
        {1e-30f, 1},
        {0.5f, 1},
        {1.0f, 1},
        {1.0000001f, 2},
        {249.0f, 249},
        {249.01f, 250},
        {8388607.5f, 8388608},
        {16777216.0f, 16777216},
        {1073741824.0f, 1073741824},
        {2147483520.0f, 2147483520},
        {2147483648.0f, 0x7FFFFFFF},
        {std::numeric_limits<float>::infinity(), 0x7FFFFFFF},
        {std::numeric_limits<float>::quiet_NaN(), 0x7FFFFFFF},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tri_ceil(std::bit_cast<uint32_t>(c.value)), c.expected) << c.value;
    // Agrees with ceil on a sweep of positive values.
    for (float x = 1.0f / 1024; x < 2e9f; x = x * 1.37f + 0.3f)
        EXPECT_EQ(tri_ceil(std::bit_cast<uint32_t>(x)), static_cast<int32_t>(std::ceil(x))) << x;
}

TEST(TriToFixed, RoundsToNearestTiesToEven) {
    // One step of 16.16, so the cases can be written as fractions of the last bit.
    const double unit = 1.0 / 65536;
    struct Case {
        double value;
        fixed16_t expected;
    };
    // Ties go to the even neighbour: 0.5 gives 0, while 1.5 and 2.5 both give 2. For the wrap,
    // 40000 * 65536 = 2621440000, and subtracting 2^32 leaves -1673527296.
    const Case cases[] = {
        {1.0, 65536},
        {-1.0, -65536},
        {0.5 * unit, 0},
        {1.5 * unit, 2},
        {2.5 * unit, 2},
        {-0.5 * unit, 0},
        {-1.5 * unit, -2},
        {0.49 * unit, 0},
        {0.51 * unit, 1},
        {255.0 / 256, 65280},
        {-88.25, -5783552},
        {32767.0, 0x7FFF0000},
        // Beyond +-32768 the value wraps modulo 2^32 (a 32-bit conversion would saturate).
        {32768.0, INT32_MIN},
        {40000.0, -1673527296},
        {-40000.0, 1673527296},
        {65536.5, 32768},
        {-32768.75, 2147434496},
    };
    for (const Case &c : cases) EXPECT_EQ(tri_tofixed(c.value), c.expected) << c.value;
}

} // namespace
