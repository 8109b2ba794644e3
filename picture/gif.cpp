// l_loadgif: the first image of a GIF file, decoded into an 8-bit picture (l_decodegif: the
// same from bytes in memory).
//
// Reads a small subset (l_gifrule, gif_rule.cpp, names the rule a file breaks): signature "GIF" or
// "F& " (the version is not examined), the screen descriptor, one colour table of 2^(N+1) entries
// (always read, whatever the flags say), the image descriptor right after it, the minimum code size
// (2 to 9) and the LZW data sub-blocks up to the end code. Not read: extension blocks, local colour
// tables, interlacing, further images; such files are not detected and decode to a wrong picture or
// fail on a later field. Rejects: another signature, a minimum code size outside 2-9, a file that
// ends before the end code. Types 1 (grey) and 2 (palettized, the default).
//
// Damaged LZW data never reads a table slot that was not filled since the last clear code and
// never writes past the stack or the picture:
// - a code above the next free slot decodes like the next free slot itself (the previous
//   string plus its first byte) and is remembered as that slot, so every prefix points below
//   its own slot and a string is at most 4092 bytes;
// - pixels beyond width x height are dropped, and decoding goes on to the end code;
// - pixels the stream never reaches are 0.
#include "archive/archive.h"
#include "picture/picalloc.h"
#include "picture/picture.h"
#include "system/panic.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int GIF_SLOTS = 4097;
constexpr int GIF_MAX_CODE_SIZE = 12;

// The loaded file: every byte is taken through getb (or getn, which checks the same bound).
const uint8_t *gif_bytes;
int32_t gif_size;
int32_t gif_pos;

// The string table and the stack that turns a prefix chain around.
uint8_t *gif_suffix;
uint16_t *gif_prefix;
uint8_t *gif_stack;

[[noreturn]] void gif_eof() {
    s_panic("gif.getb: unexpected end of gif file");
}

uint8_t getb() {
    if (gif_pos >= gif_size) gif_eof();
    return gif_bytes[gif_pos++];
}

// The next n bytes of the file, in place.
const uint8_t *getn(int32_t n) {
    if (n > gif_size - gif_pos) gif_eof();
    const uint8_t *p = gif_bytes + gif_pos;
    gif_pos += n;
    return p;
}

// LZW codes, least significant bit first, from the data sub-blocks. A sub-block is used in
// place in the file. A length byte of 0 does not end the data: the byte at the start of the last
// non-empty sub-block is taken once more and the next byte needs a new length byte.
struct CodeReader {
    const uint8_t *block;
    int32_t remaining; // bytes left in the current sub-block; -1 after an empty one
    uint8_t first;     // first byte of the last non-empty sub-block
    uint32_t bits;     // unconsumed bits, the next code in the lowest
    int count;         // how many bits are in `bits`

    __attribute__((noinline)) uint32_t refill() {
        int32_t length = getb();
        if (length == 0) {
            remaining = -1;
            return first;
        }
        block = getn(length);
        first = block[0];
        remaining = length - 1;
        return *block++;
    }

    uint32_t byte() {
        if (remaining <= 0) return refill();
        remaining--;
        return *block++;
    }

    // Bytes are taken only when the code needs them, so nothing past the end code is read.
    int code(int size) {
        while (count < size) {
            bits |= byte() << count;
            count += 8;
        }
        int c = static_cast<int>(bits & ((1u << size) - 1));
        bits >>= size;
        count -= size;
        return c;
    }
};

// Decodes the LZW stream with minimum code size m into `pixels` (count bytes).
void gif_decode(uint8_t *pixels, int64_t count, int m) {
    uint8_t *const suffix = gif_suffix;
    uint16_t *const prefix = gif_prefix;
    uint8_t *const stack = gif_stack;
    const int clear = 1 << m;
    const int end = clear + 1;
    const int first_free = clear + 2;
    int size = m + 1;
    int limit = 1 << size;
    int next_free = first_free;
    // A stream that does not start with a clear code decodes as if code 0 came before.
    int previous = 0;
    int first_byte = 0;
    uint8_t *out = pixels;
    uint8_t *const out_end = pixels + count;
    CodeReader in{nullptr, 0, 0, 0, 0};

    for (;;) {
        int code = in.code(size);
        if (code == end) break;
        if (code == clear) {
            size = m + 1;
            limit = 1 << size;
            next_free = first_free;
            do code = in.code(size);
            while (code == clear);
            if (code == end) break;
            if (code >= next_free) code = 0;
            previous = first_byte = code;
            if (out < out_end) *out++ = static_cast<uint8_t>(code);
            continue;
        }

        uint8_t *sp = stack;
        int c = code;
        if (c >= next_free) {
            // Not in the table yet: the previous string and its own first byte. A code beyond
            // the next free slot is damage and is taken as that slot.
            *sp++ = static_cast<uint8_t>(first_byte);
            c = previous;
            code = next_free;
        }
        while (c >= first_free) {
            *sp++ = suffix[c];
            c = prefix[c];
        }
        *sp++ = static_cast<uint8_t>(c);

        // A full table (4096 slots at 12 bits) adds nothing until the next clear code.
        if (next_free < limit) {
            first_byte = c;
            suffix[next_free] = static_cast<uint8_t>(c);
            prefix[next_free] = static_cast<uint16_t>(previous);
            next_free++;
            previous = code;
            if (next_free == limit && size < GIF_MAX_CODE_SIZE) {
                size++;
                limit <<= 1;
            }
        }

        // The stack holds the string last byte first; what does not fit the picture is dropped.
        int64_t n = sp - stack;
        if (n > out_end - out) n = out_end - out;
        while (n-- > 0) *out++ = *--sp;
    }
    std::memset(out, 0, static_cast<size_t>(out_end - out));
}

} // namespace

int32_t l_decodegif(const uint8_t *bytes, int32_t size, const char *name, uint8_t **out,
                    int32_t type, int32_t heap) {
    if (type == 0) type = 2;
    if (type != 1 && type != 2) s_panic("l_loadgif: %s cannot be converted", name);
    // A file outside the subset fails later with a message about a field; the reason says why.
    const char *rule = l_gifrule(bytes, size);
    l_setpicrule(rule);
    if (rule) s_reason("%s: %s", name, rule);
    gif_bytes = bytes;
    gif_size = size;
    gif_pos = 0;

    const uint8_t *signature = getn(6);
    if (std::memcmp(signature, "GIF", 3) != 0 && std::memcmp(signature, "F& ", 3) != 0)
        s_panic("l_loadgif: %s is not a GIF file", name);

    // Screen descriptor; its flags give the colour table's size.
    const uint8_t *screen = getn(7);
    int entries = 2 << (screen[4] & 7);
    std::memset(l_palette, 0, sizeof l_palette);
    std::memcpy(l_palette, getn(3 * entries), size_t(3 * entries));

    // Image descriptor: separator, left and top are skipped.
    const uint8_t *image = getn(9);
    uint32_t width = image[5] | image[6] << 8;
    uint32_t height = image[7] | image[8] << 8;
    l_picwidth = static_cast<int32_t>(width);
    l_picheight = static_cast<int32_t>(height);
    l_owned hold;
    uint8_t *pixels = l_picalloc("l_loadgif", name, width, height, heap, hold);

    getb(); // image flags
    int m = getb();
    if (m < 2 || m > 9) s_panic("l_loadgif: %s has size problems", name);

    l_owned stack(static_cast<uint8_t *>(std::malloc(GIF_SLOTS)));
    l_owned suffix(static_cast<uint8_t *>(std::malloc(GIF_SLOTS)));
    l_owned prefix(static_cast<uint8_t *>(std::malloc(GIF_SLOTS * sizeof(uint16_t))));
    if (!stack || !suffix || !prefix) s_panic("l_loadgif: not enough memory");
    gif_stack = stack.get();
    gif_suffix = suffix.get();
    gif_prefix = reinterpret_cast<uint16_t *>(prefix.get());

    gif_decode(pixels, int64_t{width} * height, m);

    gif_stack = gif_suffix = nullptr;
    gif_prefix = nullptr;
    gif_bytes = nullptr;
    if (type == 1) l_greyscale(pixels);
    hold.release();
    *out = pixels;
    return type;
}

int32_t l_loadgif(const char *name, uint8_t **out, int32_t type, int32_t heap) {
    // A type no decoder gives fails before the file is looked for.
    if (type != 0 && type != 1 && type != 2) s_panic("l_loadgif: %s cannot be converted", name);
    uint8_t *bytes;
    int32_t size = l_loadfile(name, &bytes, 0);
    l_owned file(bytes);
    return l_decodegif(bytes, size, name, out, type, heap);
}
