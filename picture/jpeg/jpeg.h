// The JPEG module's storage and routines, shared by its files (marker parsing, Huffman and bit
// input, block decoding, layouts and the loader).
//
// Subset: baseline or extended sequential Huffman frames, 8-bit samples, one grey component
// (1x1) or three components in the layouts 2x1 and 2x2 (chroma 1x1), tables 0 and 1 only, one
// interleaved scan, no restart intervals, an optional JFIF 1.00-1.02 header without thumbnail.
// Everything else is rejected with a fatal message. All storage is process-wide; one picture is
// decoded at a time and every load starts from cleared storage.
#pragma once

#include <cstdint>

namespace jpeg {

struct JpegComponent {
    int32_t id; // kept, never used
    int32_t h;  // horizontal sampling factor
    int32_t v;  // vertical sampling factor
    int32_t tq; // quantisation selector; kept, never used (tables go by position)
};

struct JpegFrame {
    int32_t height;
    int32_t width;
    int32_t count; // 1 or 3
    JpegComponent comp[3];
};

struct HuffTable {
    // From the DHT segment.
    uint8_t counts[16];  // codes of each length 1-16
    uint8_t values[256]; // symbols by increasing code length
    // Derived by create_huf.
    int32_t first_code[18];  // [1..16]: first code of each length, left-justified in 16 bits;
                             // [17] = 65,536
    int32_t first_index[17]; // [1..16]: index in values of the first code of each length
    uint8_t lookup_len[256]; // next 8 input bits -> length 1-8 of their code, 0 if longer
    uint8_t lookup_sym[256]; // ... and its symbol
    // Next FAST_BITS input bits -> code and magnitude at once: total length in bits 0-7 (0: not
    // covered), symbol in bits 8-15, sign-extended magnitude in bits 16-31.
    int32_t fast[1 << 10];
};
constexpr int FAST_BITS = 10;

// Huffman tables by class and identifier.
enum { HUF_DC0, HUF_AC0, HUF_DC1, HUF_AC1 };

// Input: the whole file and the read position.
extern const uint8_t *in_data;
extern int32_t in_size;
extern int32_t in_pos;

extern JpegFrame frame;
extern HuffTable huf[4];
extern uint8_t qt[2][64]; // natural order
// Which parts of the storage the current file has defined.
extern bool have_frame;
extern bool have_huf[4];
extern bool have_qt[2];

// Zig-zag position -> natural-order index.
extern const uint8_t zigzag[64];

// Clears all storage and points the input at `data`.
void reset(const uint8_t *data, int32_t size);

// Marker parsing (stream.cpp). Every failure is fatal.
int get_1();
int get_marker();
int32_t get_len();
void get_sof();
void get_dht();
void get_dqt();
void get_jfif();
// Walks the segments up to the scan; returns with the read position on the entropy-coded data.
void read_header();

// Huffman decoding and bit input (huffman.cpp).
void create_huf(HuffTable &t);
void bits_reset();
void fill_bits();          // tops the bit buffer up
uint32_t get_bits(int n);  // n = 1-16
int32_t get_signed(int n); // n = 1-16
int get_huf(const HuffTable &t);

// Blocks (block.cpp).
extern int32_t coef[64];         // the block being decoded, natural order
extern double dqt[2][64];        // dequantisation with the AA&N scale and 1/8 folded in
extern uint8_t range_table[512]; // low 9 bits of a rounded IDCT output -> sample
void create_range();
void create_dqt(int t);
// Decodes one block into `coef`; coef[0] is the DC difference. Returns the last zig-zag
// position given a value (0: no AC coefficient).
int get_block(const HuffTable &dc, const HuffTable &ac);
// 8 x 8 samples to dst with the given row stride.
void idct_block(const int32_t *coefficients, uint8_t *dst, const double *dq, int stride);
// A block without AC coefficients: all 64 samples equal, as idct_block would give them.
void idct_dc(int32_t dc, uint8_t *dst, const double *dq, int stride);
// idct_block for a block whose last coefficient is at zig-zag position `last`: the same samples,
// with less work for sparse blocks.
void idct_sparse(const int32_t *coefficients, uint8_t *dst, const double *dq, int stride, int last);
// Transforms by instruction set, each giving idct_block_reference's samples: `full` for any
// block, `quarter` for one whose coefficients lie in the top left 4 x 4. idct_block and
// idct_sparse use the widest the processor runs.
struct IdctRoutines {
    const char *name;
    void (*full)(const int32_t *coefficients, uint8_t *dst, const double *dq, int stride);
    void (*quarter)(const int32_t *coefficients, uint8_t *dst, const double *dq, int stride);
};
extern const IdctRoutines idct_sse2; // or the scalar reference where SSE2 is missing
extern const IdctRoutines idct_avx2;
bool idct_avx2_usable();
// The straightforward scalar transform idct_block must match bit for bit.
void idct_block_reference(const int32_t *coefficients, uint8_t *dst, const double *dq, int stride);

// Colour conversion and layouts (layout.cpp).
extern uint8_t luma[256];
extern uint8_t chroma1[64];
extern uint8_t chroma2[64];
extern uint8_t rgb[768]; // 16 x 16 pixels: blue, green, red
void create_ycc();
extern int32_t ycc_a[256], ycc_b[256], ycc_g[256], ycc_h[256];
// Sums from -384 to 639 (all the colour tables can produce) limited to 0-255.
extern uint8_t clamp_table[1024];
inline uint8_t clamp_sample(int32_t sum) {
    return clamp_table[sum + 384];
}
void ycc_h2v1();
void ycc_h2v2();
uint16_t pack_565(const uint8_t *bgr);
// 16-bit output straight from the chroma buffers: the table terms of each chroma sample, minus
// 128, and one MCU row of 16 pixels from luma row `y` and chroma row `crow`.
struct ChromaTerms {
    int16_t b[64], g[64], r[64];
};
void ycc_terms(ChromaTerms &t);
void ycc_565_row(const uint8_t *y, const ChromaTerms &t, int crow, uint8_t *out);

enum Layout { LAYOUT_GREY, LAYOUT_H2V1, LAYOUT_H2V2 };
Layout choose_layout(); // fatal for any other sampling
void decode_grey(uint8_t *pixels);
void decode_h2v1_grey(uint8_t *pixels);
void decode_h2v2_grey(uint8_t *pixels);
void decode_h2v1_565(uint8_t *pixels);
void decode_h2v2_565(uint8_t *pixels);
// Colour layouts with 24-bit output (red, green, blue per pixel), for cross-checks and tools.
void decode_rgb24(Layout layout, uint8_t *pixels);

// The loader on bytes in memory: l_loadjpeg without the file. `name` is for the messages.
int32_t decode(const uint8_t *data, int32_t size, const char *name, uint8_t **out, int32_t type,
               int32_t heap);
// A colour picture as 8-bit red, green, blue channels before packing (width x height x 3 bytes
// from h_alloc(size, heap)); sets l_picwidth and l_picheight.
void decode_channels(const uint8_t *data, int32_t size, const char *name, uint8_t **out,
                     int32_t heap);

} // namespace jpeg
