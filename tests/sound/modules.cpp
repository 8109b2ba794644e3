// Writers of the tests' small MOD and XM modules.
#include "tests/sound/modules.h"

#include <cstdio>

namespace {

// Low byte first, as XM stores numbers: 0x0104 becomes 04 01. Bits above the low 16 are dropped.
void put16le(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}
void put32le(std::vector<uint8_t> &out, uint32_t v) {
    put16le(out, v & 0xFFFF);
    put16le(out, v >> 16);
}
// High byte first, as MOD stores numbers: 300 becomes 01 2C.
void put16be(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back((v >> 8) & 0xFF);
    out.push_back(v & 0xFF);
}
// Writes exactly `size` bytes: longer text is cut, and shorter text is filled with zeros because
// the pointer stays on the terminator.
void put_text(std::vector<uint8_t> &out, const char *text, size_t size) {
    for (size_t i = 0; i < size; i++) out.push_back(*text ? static_cast<uint8_t>(*text++) : 0);
}

// Two samples: a looped square wave and a short one-shot ramp.
std::vector<int8_t> square() {
    std::vector<int8_t> s(64);
    for (size_t i = 0; i < s.size(); i++) s[i] = i < 32 ? 90 : -90;
    return s;
}
std::vector<int8_t> ramp() {
    std::vector<int8_t> s(600);
    // Climbs by 7 from -100 and drops back on passing 99: index 28 gives 96, index 29 gives -97.
    // The subtraction wraps in size_t, and the cast to 8 bits brings back the negative value.
    for (size_t i = 0; i < s.size(); i++) s[i] = static_cast<int8_t>((i * 7) % 200 - 100);
    return s;
}

// One cell of a test pattern: sample (1-based, 0 none), note index 0..2 (-1 none), effect.
struct Cell {
    int sample, note, effect, param;
};

// The cell in channel `ch` of row `row` of pattern `pat`.
Cell cell(const TestSong &song, int pat, int row, int ch) {
    // Starts empty, and the tests below fill it in. A later one overrides an earlier one, so with
    // a single row the break would replace the speed command.
    Cell c{0, -1, 0, 0};
    if (ch == 0 && row == 0) c = {1, pat, 0, 0};
    if (ch == 1 && row == 1) c = {2, 2 - pat, 0, 0};
    // Effect F sets the speed for values below 32 and the tempo from 32 up, so the song's values
    // must keep to those ranges. A cell holds one effect, hence two channels.
    if (ch == 2 && row == 0 && pat == 0) c.effect = 0xF, c.param = song.speed;
    if (ch == 3 && row == 0 && pat == 0) c.effect = 0xF, c.param = song.tempo;
    // On the last played row, effect B with 1 jumps to order 1, and effect D with 0 breaks to the
    // first row of the next order. After the last pattern, that break runs past the end of the
    // song.
    if (ch == 2 && row == song.rows - 1) {
        if (pat == 2 && song.jump_back)
            c.effect = 0xB, c.param = 1;
        else
            c.effect = 0xD, c.param = 0;
    }
    return c;
}

} // namespace

// Lays out a 1084-byte header, three patterns of 1024 bytes and the sample data, 4820 bytes in
// all. `rows` must be at most 64, or the closing break or jump is never written.
std::vector<uint8_t> make_mod(const TestSong &song) {
    static const int periods[3] = {428, 381, 339};
    std::vector<int8_t> samples[2] = {square(), ramp()};
    std::vector<uint8_t> out;
    put_text(out, "korvath test", 20);
    for (int i = 0; i < 31; i++) {
        put_text(out, i < 2 ? "smp" : "", 22);
        size_t len = i < 2 ? samples[i].size() : 0;
        // Lengths count 16-bit words, so 600 bytes are written as 300 and sample sizes must be
        // even.
        put16be(out, static_cast<uint32_t>(len / 2));
        out.push_back(0);              // finetune
        out.push_back(i < 2 ? 64 : 0); // volume
        put16be(out, 0);               // loop start (words)
        // The square loops over its whole length; a loop length of one word means no loop.
        put16be(out, i == 0 ? static_cast<uint32_t>(len / 2) : 1);
    }
    out.push_back(3);   // orders
    out.push_back(127); // restart
    for (int i = 0; i < 128; i++) out.push_back(i < 3 ? i : 0);
    put_text(out, "M.K.", 4);
    // A MOD pattern always stores 64 rows; those after the break stay empty.
    for (int pat = 0; pat < 3; pat++)
        for (int row = 0; row < 64; row++)
            for (int ch = 0; ch < 4; ch++) {
                Cell c = cell(song, pat, row, ch);
                int period = c.note >= 0 ? periods[c.note] : 0;
                // The sample number is split around the 12-bit period: sample 1 with period 428
                // (0x1AC) becomes 01 AC 10 00.
                out.push_back(static_cast<uint8_t>((c.sample & 0xF0) | (period >> 8)));
                out.push_back(period & 0xFF);
                out.push_back(static_cast<uint8_t>(((c.sample & 0x0F) << 4) | c.effect));
                out.push_back(static_cast<uint8_t>(c.param));
            }
    for (auto &s : samples) out.insert(out.end(), s.begin(), s.end());
    return out;
}

std::vector<uint8_t> make_xm(const TestSong &song) {
    static const int notes[3] = {49, 51, 53}; // C-4, D-4, E-4
    std::vector<int8_t> samples[2] = {square(), ramp()};
    std::vector<uint8_t> out;
    put_text(out, "Extended Module: ", 17);
    put_text(out, "korvath test", 20);
    out.push_back(0x1A);
    put_text(out, "korvath", 20);
    put16le(out, 0x0104);
    // The header size counts its own field: 4 + 8 * 2 + 256 = 276.
    put32le(out, 276);
    put16le(out, 3); // orders
    put16le(out, 0); // restart
    put16le(out, 4); // channels
    put16le(out, 3); // patterns
    put16le(out, 2); // instruments
    put16le(out, 1); // linear slides
    put16le(out, static_cast<uint32_t>(song.speed));
    put16le(out, static_cast<uint32_t>(song.tempo));
    for (int i = 0; i < 256; i++) out.push_back(i < 3 ? i : 0);
    for (int pat = 0; pat < 3; pat++) {
        put32le(out, 9);
        out.push_back(0);
        put16le(out, static_cast<uint32_t>(song.rows));
        // Bytes of cell data that follow: rows * 4 channels * 5 bytes, 80 for four rows. It must
        // match what the loop writes.
        put16le(out, static_cast<uint32_t>(song.rows * 4 * 5));
        for (int row = 0; row < song.rows; row++)
            for (int ch = 0; ch < 4; ch++) {
                Cell c = cell(song, pat, row, ch);
                if (c.effect == 0xF) c = {0, -1, 0, 0}; // the header sets speed and tempo
                // Five plain bytes per cell: note, instrument, volume, effect, parameter. Notes
                // stay below 0x80, since a set top bit would mark a packed cell.
                out.push_back(static_cast<uint8_t>(c.note >= 0 ? notes[c.note] : 0));
                out.push_back(static_cast<uint8_t>(c.sample));
                out.push_back(0);
                out.push_back(static_cast<uint8_t>(c.effect));
                out.push_back(static_cast<uint8_t>(c.param));
            }
    }
    for (int i = 0; i < 2; i++) {
        // The size covers everything from this field up to the sample header: 4 + 22 + 1 + 2 + 4 +
        // 96 + 110 + 2 + 22 = 263.
        put32le(out, 263);
        put_text(out, "ins", 22);
        out.push_back(0);
        put16le(out, 1);  // samples
        put32le(out, 40); // sample header size
        // Maps all 96 notes to the instrument's only sample.
        for (int k = 0; k < 96; k++) out.push_back(0);
        for (int k = 0; k < 96 + 2 + 6 + 2 + 4; k++) out.push_back(0); // envelopes, vibrato
        put16le(out, 0x100);                                           // fadeout
        for (int k = 0; k < 22; k++) out.push_back(0);
        const std::vector<int8_t> &s = samples[i];
        // The second sample is stored as 16-bit.
        uint32_t bytes = static_cast<uint32_t>(s.size()) * (i == 1 ? 2 : 1);
        put32le(out, bytes);
        put32le(out, 0);
        put32le(out, i == 0 ? bytes : 0);
        out.push_back(64);
        out.push_back(0);
        out.push_back(i == 0 ? 1 : 0x10); // forward loop, or 16-bit
        out.push_back(128);
        out.push_back(0);
        out.push_back(0);
        put_text(out, "smp", 22);
        // XM stores differences between neighbouring samples, starting from 0. They wrap: the
        // square's step from 90 to -90 is -180, stored as 76, and 90 + 76 wraps back to -90 in 8
        // bits.
        int32_t previous = 0;
        for (int8_t v : s) {
            // Scaled by 250, the ramp spans -25000 to 24750, within 16 bits.
            int32_t value = i == 1 ? v * 250 : v;
            if (i == 1)
                put16le(out, static_cast<uint32_t>(value - previous) & 0xFFFF);
            else
                out.push_back(static_cast<uint8_t>(value - previous));
            previous = value;
        }
    }
    return out;
}

bool write_file(const std::string &path, const std::vector<uint8_t> &data) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose runs first, so the file is closed even after a short write, and an error while
    // flushing counts as failure.
    return std::fclose(f) == 0 && ok;
}
