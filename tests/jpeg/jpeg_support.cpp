// Test support for the JPEG module.
#include "tests/jpeg/jpeg_support.h"

#include "memory/heap.h"
#include "tests/support/temp_folder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

// The picture depends only on the arguments: one generator, started from `seed`, runs on through
// the rows, pixels and channels, so the loop order is part of the result.
Bytes test_picture(int w, int h, int channels, unsigned seed) {
    Bytes p(static_cast<size_t>(w) * h * channels);
    unsigned r = seed * 2654435761u + 12345;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < channels; c++) {
                r = r * 1103515245u + 12345;
                int noise = static_cast<int>((r >> 16) % 25) - 12;
                double wave = 90 * std::sin((x * (c + 1) + y * (3 - c)) * 0.07);
                int edge = ((x / 13 + y / 9) % 3) * 40;
                // The sum lies between 100 - 90 + 0 - 12 = -2 and 100 + 90 + 80 + 12 = 282, so
                // both ends need the clamp below before the cast to a byte.
                int v = 100 + static_cast<int>(wave) + edge + noise;
                p[(static_cast<size_t>(y) * w + x) * channels + c] =
                    static_cast<uint8_t>(v < 0     ? 0
                                         : v > 255 ? 255
                                                   : v);
            }
    return p;
}

Segments split_jpeg(const Bytes &f) {
    if (f.size() < 4 || f[0] != 0xFF || f[1] != 0xD8) throw std::runtime_error("not a JPEG file");
    Segments s;
    size_t pos = 2;
    for (;;) {
        if (f.at(pos) != 0xFF) throw std::runtime_error("no marker");
        int marker = f.at(pos + 1);
        // The length counts its own two bytes but not the marker. FF C0 00 0B holds 9 payload
        // bytes, and `pos` moves on by 13.
        size_t len = static_cast<size_t>(f.at(pos + 2) << 8 | f.at(pos + 3));
        s.list.emplace_back(marker, Bytes(f.begin() + pos + 4, f.begin() + pos + 2 + len));
        pos += 2 + len;
        // The data after the start of scan has no length fields, so the walk must end here and
        // keep the rest whole.
        if (marker == 0xDA) break;
    }
    s.scan.assign(f.begin() + pos, f.end());
    return s;
}

Bytes segment(int marker, const Bytes &payload) {
    size_t len = payload.size() + 2;
    // Room for the whole segment first: GCC 12 at -O3 takes inserting into the 4-byte vector for
    // a write past its end (-Warray-bounds).
    Bytes b;
    b.reserve(4 + payload.size());
    b.push_back(0xFF);
    b.push_back(static_cast<uint8_t>(marker));
    b.push_back(static_cast<uint8_t>(len >> 8));
    b.push_back(static_cast<uint8_t>(len));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// Lengths are worked out again from the payload sizes, so a test may grow or shrink a payload and
// still get a consistent file. Unedited segments join back to the same bytes.
Bytes join_jpeg(const Segments &s) {
    Bytes f = {0xFF, 0xD8};
    for (const auto &[marker, payload] : s.list) {
        Bytes seg = segment(marker, payload);
        f.insert(f.end(), seg.begin(), seg.end());
    }
    f.insert(f.end(), s.scan.begin(), s.scan.end());
    return f;
}

TempFile::TempFile(const Bytes &bytes, const char *ext) {
    static TempFolder folder("jpeg");
    // Both statics last for the whole run, so files alive at the same time get different names in
    // one folder.
    static int counter;
    path = folder.path(std::to_string(counter++) + ext);
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

TempFile::~TempFile() {
    std::remove(path.c_str());
}

int max_difference(const Bytes &a, const Bytes &b) {
    // 256 is more than two bytes can differ by, so arrays of unequal size fail any tolerance a
    // test sets.
    if (a.size() != b.size()) return 256;
    int m = 0;
    for (size_t i = 0; i < a.size(); i++) m = std::max(m, std::abs(a[i] - b[i]));
    return m;
}

double psnr(const Bytes &a, const Bytes &b) {
    double sum = 0;
    // `b` must have at least as many samples as `a`, because only the size of `a` bounds the loop.
    for (size_t i = 0; i < a.size(); i++) sum += double(a[i] - b[i]) * (a[i] - b[i]);
    // Equal arrays would divide by zero below. Empty ones end here too.
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / a.size()));
}

void fresh_heap(int32_t size) {
    h_done();
    h_init(size);
}
