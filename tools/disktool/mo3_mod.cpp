// Reads a MOD (31 samples; "M.K.", "M!K!", "FLT4", "xCHN", "xxCH" and the like) into MO3's
// model, with the note, sample and loop conventions libopenmpt applies to MOD files.
// 15-sample Soundtracker files are not read.
#include "tools/disktool/mo3.h"

#include "system/panic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Amiga periods of octaves 0 to 5; index i is MO3 note i + 24.
const uint16_t periods[6 * 12] = {
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 907, 856, 808, 762,
    720,  678,  640,  604,  570,  538,  508,  480,  453,  428,  404, 381, 360, 339, 320,
    302,  285,  269,  254,  240,  226,  214,  202,  190,  180,  170, 160, 151, 143, 135,
    127,  120,  113,  107,  101,  95,   90,   85,   80,   75,   71,  67,  63,  60,  56,
    53,   50,   47,   45,   42,   40,   37,   35,   33,   30,   28,  26};

// The MO3 note for an Amiga period: the nearest in the table (ties to the lower note).
uint8_t note_of(uint32_t period) {
    size_t count = sizeof periods / sizeof periods[0];
    for (size_t i = 0; i < count; i++) {
        if (period >= periods[i]) {
            if (period != periods[i] && i != 0 && periods[i - 1] - period < period - periods[i])
                return static_cast<uint8_t>(i - 1 + 24);
            return static_cast<uint8_t>(i + 24);
        }
    }
    return static_cast<uint8_t>(count - 1 + 24);
}

// Channels from the signature at offset 1080, 0 if it is not a MOD signature.
uint32_t channels_of(const uint8_t *m) {
    auto is = [&](const char *s) { return std::memcmp(m, s, 4) == 0; };
    if (is("M.K.") || is("M!K!") || is("M&K!") || is("N.T.") || is("FLT4") || is("NSMS") ||
        is("LARD") || is("PATT"))
        return 4;
    if (is("FLT8") || is("CD81") || is("OKTA") || is("OCTA")) return 8;
    if (m[0] >= '1' && m[0] <= '9' && std::memcmp(m + 1, "CHN", 3) == 0) return m[0] - '0';
    if (m[0] >= '1' && m[0] <= '9' && m[1] >= '0' && m[1] <= '9' && (m[2] == 'C' || m[2] == 'N') &&
        (m[3] == 'H' || m[3] == 'N'))
        return static_cast<uint32_t>((m[0] - '0') * 10 + m[1] - '0');
    return 0;
}

// MO3's sample volume v for a pre-amplification as near `preamp` as MO3 can store: libopenmpt
// plays MOD files at 256 / channels (at least 32); MO3 stores v + 52 for v < 0 and
// exp(v * 3.1 / 20) + 51 (truncated) for v >= 0.
int8_t sample_volume_for(uint32_t preamp) {
    int best = 0, best_error = 1 << 30;
    for (int v = -52; v < 128; v++) {
        int stored = v < 0 ? v + 52 : static_cast<int>(std::exp(v * 3.1 / 20.0)) + 51;
        int error = std::abs(stored - static_cast<int>(preamp));
        if (error < best_error) best = v, best_error = error;
    }
    return static_cast<int8_t>(best);
}

uint32_t be16(const uint8_t *p) {
    return static_cast<uint32_t>(p[0] << 8 | p[1]);
}

// The MO3 commands for one MOD effect; none for an empty one.
void add_effect(Mo3Cell &cell, uint32_t effect, uint32_t param) {
    // MOD effects 0..F map to MO3 codes 3..0x12 (arpeggio only with a parameter).
    if (effect == 0 && param == 0) return;
    cell.push_back({static_cast<uint8_t>(effect + 3), static_cast<uint8_t>(param)});
}

} // namespace

Mo3Song mo3_read_mod(const uint8_t *data, size_t size) {
    constexpr size_t HEADER = 1084;
    if (size < HEADER) s_panic("mo3.mod: file too short for a MOD (%zu bytes)", size);
    uint32_t channels = channels_of(data + 1080);
    if (channels == 0 || channels > 64) s_panic("mo3.mod: not a 31-sample MOD");

    Mo3Song song;
    song.channels = static_cast<uint8_t>(channels);
    song.flags = MO3_IS_MOD;
    song.sample_volume = sample_volume_for(std::max(32u, 256 / channels));
    song.title.assign(reinterpret_cast<const char *>(data),
                      strnlen(reinterpret_cast<const char *>(data), 20));
    uint32_t num_orders = data[950];
    if (num_orders == 0 || num_orders > 128) s_panic("mo3.mod: bad song length %u", num_orders);
    song.restart = data[951] < num_orders ? data[951] : 0;
    const uint8_t *order_list = data + 952;
    uint32_t num_patterns = 0;
    for (uint32_t i = 0; i < 128; i++)
        num_patterns = std::max<uint32_t>(num_patterns, order_list[i] + 1);
    const size_t pattern_size = 64 * 4 * channels;
    // Some files list patterns past the song that are not stored: count only the song's.
    if (HEADER + num_patterns * pattern_size > size) {
        num_patterns = 0;
        for (uint32_t i = 0; i < num_orders; i++)
            num_patterns = std::max<uint32_t>(num_patterns, order_list[i] + 1);
    }
    if (HEADER + num_patterns * pattern_size > size)
        s_panic("mo3.mod: %u patterns do not fit in %zu bytes", num_patterns, size);
    song.orders.assign(order_list, order_list + num_orders);
    // Channel panning as libopenmpt sets it for MOD files: left, right, right, left, each a
    // quarter towards the middle.
    for (uint32_t ch = 0; ch < 64; ch++)
        song.chn_pan[ch] = (ch & 3) == 1 || (ch & 3) == 2 ? 0xC0 : 0x40;

    for (uint32_t p = 0; p < num_patterns; p++) {
        song.rows.push_back(64);
        std::vector<Mo3Cell> cells(64 * channels);
        const uint8_t *src = data + HEADER + p * pattern_size;
        for (uint32_t i = 0; i < 64 * channels; i++, src += 4) {
            Mo3Cell &cell = cells[i];
            uint32_t period = (src[0] & 0x0F) << 8 | src[1];
            uint32_t sample = (src[0] & 0xF0) | src[2] >> 4;
            if (period > 0 && period != 0xFFF) {
                uint8_t note = note_of(period);
                cell.push_back({MO3_NOTE, note});
            }
            if (sample) cell.push_back({MO3_INSTR, static_cast<uint8_t>(sample - 1)});
            add_effect(cell, src[2] & 0x0F, src[3]);
        }
        song.cells.push_back(std::move(cells));
    }

    // Samples: headers at 20 + 30 i, data after the patterns, in order, cut short at the end.
    size_t offset = HEADER + num_patterns * pattern_size;
    for (uint32_t i = 0; i < 31; i++) {
        const uint8_t *h = data + 20 + 30 * i;
        Mo3Sample s{};
        s.name.assign(reinterpret_cast<const char *>(h),
                      strnlen(reinterpret_cast<const char *>(h), 22));
        uint32_t length = be16(h + 22) * 2;
        int32_t finetune = (h[24] & 0x0F) << 4; // signed nibble, 16 per step
        s.freq_finetune = static_cast<int8_t>(finetune) + 128;
        s.volume = std::min<uint8_t>(h[25], 64);
        s.panning = 0xFFFF;
        uint32_t loop_start = be16(h + 26) * 2, loop_length = be16(h + 28) * 2;
        size_t stored = std::min<size_t>(length, size - std::min(offset, size));
        const int8_t *pcm = reinterpret_cast<const int8_t *>(data + offset);
        offset += length;
        // Loop start given in bytes rather than words, as Soundtracker writes it.
        if (loop_length > 2 && loop_start + loop_length > length &&
            loop_start / 2 + loop_length <= length)
            loop_start /= 2;
        if (length == 2) length = 0;
        length = static_cast<uint32_t>(std::min<size_t>(length, stored));
        if (length) {
            uint32_t loop_end = loop_start + loop_length;
            if (loop_start >= length) loop_start = length - 1;
            if (loop_start > loop_end || loop_end < 4 || loop_end - loop_start < 4)
                loop_start = loop_end = 0;
            if (loop_end <= 8 && loop_start == 0 && length > loop_end && channels == 4)
                loop_end = 0;
            if (loop_end > loop_start) {
                s.flags |= MO3_SMP_LOOP;
                s.loop_start = loop_start;
                s.loop_end = loop_end;
            }
        }
        s.length = length;
        s.pcm.assign(pcm, pcm + length);
        song.samples.push_back(std::move(s));
    }
    return song;
}
