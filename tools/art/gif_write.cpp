// GIF output in the subset the disk's decoder reads: GIF87a, one global 256-entry colour table,
// the image descriptor right after it, no extensions, no local table, no interlace.
#include "tools/art/art.h"

#include <algorithm>

namespace {

// LZW codes packed least significant bit first into 255-byte data sub-blocks.
struct CodeWriter {
    std::vector<uint8_t> &out;
    std::vector<uint8_t> block;
    uint32_t bits = 0;
    int count = 0;

    void put(int code, int size) {
        bits |= uint32_t(code) << count;
        count += size;
        while (count >= 8) {
            byte(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    void byte(uint8_t b) {
        block.push_back(b);
        if (block.size() == 255) flush_block();
    }
    void flush_block() {
        if (block.empty()) return;
        out.push_back(uint8_t(block.size()));
        out.insert(out.end(), block.begin(), block.end());
        block.clear();
    }
    void finish() {
        if (count > 0) byte(uint8_t(bits));
        flush_block();
        out.push_back(0); // block terminator
    }
};

void put16(std::vector<uint8_t> &out, int v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

} // namespace

std::vector<uint8_t> art_gif(int w, int h, const uint8_t *index, const uint8_t (*rgb)[3]) {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '7', 'a'};
    put16(out, w);
    put16(out, h);
    out.push_back(0xF7); // global table, 8 bits per primary, 2^(7+1) entries
    out.push_back(0);    // background index
    out.push_back(0);    // aspect
    for (int e = 0; e < 256; e++) out.insert(out.end(), rgb[e], rgb[e] + 3);
    out.push_back(0x2C); // image separator
    put16(out, 0);
    put16(out, 0);
    put16(out, w);
    put16(out, h);
    out.push_back(0); // no local table, not interlaced

    const int min_size = 8, clear = 1 << min_size, end = clear + 1;
    out.push_back(min_size);
    CodeWriter codes{out, {}};
    // child[code * 256 + byte]: the code of that string extended by that byte, or -1.
    std::vector<int16_t> child(4096 * 256, -1);
    int next = end + 1, size = min_size + 1;
    codes.put(clear, size);
    int prefix = -1;
    for (size_t i = 0, n = size_t(w) * size_t(h); i < n; i++) {
        uint8_t b = index[i];
        if (prefix < 0) {
            prefix = b;
            continue;
        }
        int16_t &c = child[size_t(prefix) * 256 + b];
        if (c >= 0) {
            prefix = c;
            continue;
        }
        codes.put(prefix, size);
        c = int16_t(next++);
        // The decoder adds its slots one code later than we do, so it widens its codes when our
        // next free code has gone one past the limit.
        if (next - 1 == (1 << size) && size < 12) size++;
        prefix = b;
        if (next == 4096) {
            // Table full: start again before the two tables could disagree.
            codes.put(clear, size);
            std::fill(child.begin(), child.end(), int16_t(-1));
            next = end + 1;
            size = min_size + 1;
        }
    }
    if (prefix >= 0) {
        codes.put(prefix, size);
        // The decoder adds a slot for this last code too, and may widen before the end code.
        if (next == (1 << size) && size < 12) size++;
    }
    codes.put(end, size);
    codes.finish();
    out.push_back(0x3B); // trailer
    return out;
}
