// JPEG byte input and marker parsing: walks the segments up to the scan, filling the frame,
// Huffman and quantisation storage, and rejects everything outside the subset.
#include "picture/jpeg/jpeg.h"
#include "system/panic.h"

#include <cstring>

namespace jpeg {

const uint8_t *in_data;
int32_t in_size;
int32_t in_pos;

JpegFrame frame;
HuffTable huf[4];
uint8_t qt[2][64];
bool have_frame;
bool have_huf[4];
bool have_qt[2];

const uint8_t zigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

void reset(const uint8_t *data, int32_t size) {
    in_data = data;
    in_size = size;
    in_pos = 0;
    // A file that leaves a table undefined must not decode with what an earlier file left.
    frame = JpegFrame{};
    std::memset(huf, 0, sizeof huf);
    std::memset(qt, 0, sizeof qt);
    have_frame = false;
    std::memset(have_huf, 0, sizeof have_huf);
    std::memset(have_qt, 0, sizeof have_qt);
    bits_reset();
}

// The one place header bytes are read: never past the file.
int get_1() {
    if (in_pos >= in_size) s_panic("jpeg.get_1: unexpected end of jpeg file");
    return in_data[in_pos++];
}

int get_marker() {
    for (;;) {
        if (get_1() != 0xFF) s_panic("jpeg.get_marker: garbage data between markers");
        int c;
        do c = get_1();
        while (c == 0xFF); // fill bytes
        if (c != 0x00) return c;
        // 0xFF 0x00 is no marker: the next byte must start one again.
    }
}

int32_t get_len() {
    int32_t len = get_1() << 8;
    len |= get_1();
    // Below 2 the length would not even cover itself; such a file is damaged.
    if (len < 2) s_panic("jpeg.get_len: invalid marker length %d", len);
    // The length counts its own two bytes, which are already read: a segment must end two
    // bytes before the end of the file.
    if (int64_t{in_pos} + len > in_size) s_panic("jpeg.get_len: marker exceeds file");
    return len - 2;
}

void get_sof() {
    int32_t n = get_len();
    int32_t end = in_pos + n;
    if (get_1() != 8) s_panic("jpeg.get_sof: only 8 bit channels are supported");
    int32_t height = get_1() << 8;
    height |= get_1();
    int32_t width = get_1() << 8;
    width |= get_1();
    if (height == 0 || width == 0) s_panic("jpeg.get_sof: invalid image dimensions");
    int32_t count = get_1();
    if (count != 1 && count != 3)
        s_panic("jpeg.get_sof: only grayscale or rgb jpegs are supported");
    frame.height = height;
    frame.width = width;
    frame.count = count;
    for (int i = 0; i < count; i++) {
        JpegComponent &c = frame.comp[i];
        c.id = get_1();
        int sampling = get_1();
        c.h = sampling >> 4;
        c.v = sampling & 15;
        c.tq = get_1();
    }
    if (in_pos != end) s_panic("jpeg.get_sof: marker size mismatch");
    have_frame = true;
}

void get_dht() {
    int32_t left = get_len();
    while (left > 0) {
        int which;
        switch (get_1()) {
        case 0x00: which = HUF_DC0; break;
        case 0x10: which = HUF_AC0; break;
        case 0x01: which = HUF_DC1; break;
        case 0x11: which = HUF_AC1; break;
        default: s_panic("jpeg.get_dht: unsupported huffman table");
        }
        HuffTable &t = huf[which];
        int32_t sum = 0;
        for (int l = 0; l < 16; l++) sum += t.counts[l] = static_cast<uint8_t>(get_1());
        // `left` still counts the class and count bytes just read.
        if (sum > 256 || sum > left) s_panic("jpeg.get_dht: huffman table overrun");
        for (int32_t k = 0; k < sum; k++) t.values[k] = static_cast<uint8_t>(get_1());
        have_huf[which] = true;
        left -= 17 + sum;
    }
}

void get_dqt() {
    int32_t left = get_len();
    while (left > 0) {
        int pq = get_1(); // precision in the high four bits, identifier in the low
        if (pq >= 2) s_panic("jpeg.get_dqt: too many quantization tables");
        for (int k = 0; k < 64; k++) qt[pq][zigzag[k]] = static_cast<uint8_t>(get_1());
        have_qt[pq] = true;
        left -= 65;
    }
}

void get_jfif() {
    int32_t n = get_len();
    int32_t end = in_pos + n;
    // 14 bytes: a JFIF header without thumbnail.
    if (n != 14) s_panic("jpeg.get_jfif: missized JFIF marker");
    uint8_t p[7];
    for (uint8_t &b : p) b = static_cast<uint8_t>(get_1());
    if (std::memcmp(p, "JFIF", 5) != 0) s_panic("jpeg.get_jfif: invalid JFIF marker");
    if (p[5] != 1 || p[6] > 2) s_panic("jpeg.get_jfif: unsupported JFIF version");
    in_pos = end; // units, densities and thumbnail size are not read
}

namespace {

// A scan must come with everything its layout decodes with.
void check_scan() {
    if (!have_frame) s_panic("jpeg.read_header: scan without frame header");
    bool colour = frame.count == 3;
    if (!have_huf[HUF_DC0] || !have_huf[HUF_AC0] ||
        (colour && (!have_huf[HUF_DC1] || !have_huf[HUF_AC1])))
        s_panic("jpeg.read_header: scan without huffman tables");
    if (!have_qt[0] || (colour && !have_qt[1]))
        s_panic("jpeg.read_header: scan without quantization tables");
}

} // namespace

void read_header() {
    for (;;) {
        int m = get_marker();
        switch (m) {
        case 0xC0:
        case 0xC1: get_sof(); break;
        case 0xC2:
        case 0xC3:
        case 0xC5:
        case 0xC6:
        case 0xC7:
        case 0xC8:
        case 0xC9:
        case 0xCA:
        case 0xCB:
        case 0xCD:
        case 0xCE:
        case 0xCF: s_panic("jpeg.read_header: unsupported jpeg encoding");
        case 0xC4: get_dht(); break;
        case 0xCC: s_panic("jpeg.read_header: DAC marker not supported");
        case 0xD0:
        case 0xD1:
        case 0xD2:
        case 0xD3:
        case 0xD4:
        case 0xD5:
        case 0xD6:
        case 0xD7:
        case 0xD8: break; // no segment
        case 0xD9: s_panic("jpeg.read_header: header only jpeg file");
        case 0xDA: {
            int32_t n = get_len(); // the scan header is not read
            check_scan();
            in_pos += n;
            return;
        }
        case 0xDB: get_dqt(); break;
        case 0xDD: s_panic("jpeg.read_header: DRI marker not supported");
        case 0xE0: get_jfif(); break;
        case 0xFE: in_pos += get_len(); break;
        default:
            if (m >= 0xE1 && m <= 0xEF) s_panic("jpeg.read_header: unsupported APP# marker");
            s_panic("jpeg.read_header: unknown or unexpected marker: 0x%02X", m);
        }
    }
}

} // namespace jpeg
