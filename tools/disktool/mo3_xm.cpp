// Reads an XM module (FastTracker 2 v1.04 layout, 8- and 16-bit mono samples) into MO3's model.
// Every header is read within the file; a sample cut short by the file's end is shortened.
#include "tools/disktool/mo3.h"

#include "system/panic.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// A bounded little-endian reader: reads past the end give 0 and set `short_read`.
struct XmReader {
    const uint8_t *data;
    size_t size;
    size_t pos = 0;
    bool short_read = false;

    uint32_t u8() {
        if (pos >= size) {
            short_read = true;
            pos++;
            return 0;
        }
        return data[pos++];
    }
    uint32_t u16() { return u8() | u8() << 8; }
    uint32_t u32() { return u16() | u16() << 16; }
    std::string text(size_t n) {
        std::string s;
        for (size_t i = 0; i < n; i++) s.push_back(static_cast<char>(u8()));
        s.resize(strnlen(s.c_str(), n));
        return s;
    }
};

void put16(std::vector<uint8_t> &out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The MO3 commands for an XM volume column byte (volume column first, as MO3 expects).
void add_volume(Mo3Cell &cell, uint32_t v) {
    uint32_t x = v & 0x0F;
    switch (v >> 4) {
    case 0x1:
    case 0x2:
    case 0x3:
    case 0x4: cell.push_back({0x0F, static_cast<uint8_t>(v - 0x10)}); break;
    case 0x5:
        if (v == 0x50) cell.push_back({0x0F, 64});
        break;
    case 0x6: cell.push_back({0x14, static_cast<uint8_t>(x)}); break;      // slide down
    case 0x7: cell.push_back({0x14, static_cast<uint8_t>(x << 4)}); break; // slide up
    case 0x8: cell.push_back({0x15, static_cast<uint8_t>(x)}); break;      // fine down
    case 0x9: cell.push_back({0x15, static_cast<uint8_t>(x << 4)}); break; // fine up
    case 0xA: cell.push_back({0x1F, static_cast<uint8_t>(x)}); break;      // vibrato speed
    case 0xB: cell.push_back({0x20, static_cast<uint8_t>(x)}); break;      // vibrato depth
    case 0xC: cell.push_back({0x0B, static_cast<uint8_t>(x << 4)}); break; // panning
    case 0xD: cell.push_back({0x1B, static_cast<uint8_t>(x)}); break;      // pan slide left
    case 0xE: cell.push_back({0x1B, static_cast<uint8_t>(x << 4)}); break; // pan slide right
    case 0xF: cell.push_back({0x06, static_cast<uint8_t>(x << 4)}); break; // tone portamento
    default: break;
    }
}

// The MO3 command for an XM effect.
void add_effect(Mo3Cell &cell, uint32_t effect, uint32_t param) {
    // MOD-style effects 0..F map to 3..0x12, arpeggio only with a parameter.
    static const uint8_t extended[36] = {0, 0,    0, 0,    0,    0,    0, 0, 0,    0,    0, 0,
                                         0, 0,    0, 0,    0x16, 0x17, 0, 0, 0x18, 0x19, 0, 0,
                                         0, 0x1A, 0, 0x1C, 0,    0x13, 0, 0, 0,    0,    0, 0};
    uint8_t p = static_cast<uint8_t>(param);
    if (effect <= 0xF) {
        if (effect != 0 || param != 0) cell.push_back({static_cast<uint8_t>(effect + 3), p});
    } else if (effect == 33) { // X1x, X2x: extra fine portamento
        if ((param >> 4) == 1) cell.push_back({0x1D, static_cast<uint8_t>(param & 0x0F)});
        if ((param >> 4) == 2) cell.push_back({0x1E, static_cast<uint8_t>(param & 0x0F)});
    } else if (effect < 36 && extended[effect]) {
        cell.push_back({extended[effect], p});
    }
}

// An MO3 envelope (106 bytes) from an XM one: 12 points of (tick, value), count, sustain and
// loop points, and the type bits (1 on, 2 sustain, 4 loop).
void put_envelope(std::vector<uint8_t> &out, size_t at, const uint8_t *points, uint32_t count,
                  uint32_t sustain, uint32_t loop_start, uint32_t loop_end, uint32_t type) {
    count = std::min<uint32_t>(count, 12);
    out[at] = static_cast<uint8_t>(type & 7);
    out[at + 1] = static_cast<uint8_t>(count);
    out[at + 2] = out[at + 3] = static_cast<uint8_t>(sustain);
    out[at + 4] = static_cast<uint8_t>(loop_start);
    out[at + 5] = static_cast<uint8_t>(loop_end);
    for (uint32_t i = 0; i < count; i++) {
        put16(out, at + 6 + 4 * i, points[4 * i] | points[4 * i + 1] << 8);
        put16(out, at + 8 + 4 * i, points[4 * i + 2] | points[4 * i + 3] << 8);
    }
}

// libopenmpt plays XM files that FastTracker 2 wrote with FastTracker 2's mix levels and
// volume ramping on top of its XM behaviour. MO3 has no field for either, so they travel in
// libopenmpt's extension chunk: mix levels "compatible FT2" (5) and the XM play-behaviour flags,
// by their bit numbers in libopenmpt's stored flag set (a file-format constant).
constexpr uint8_t FT2_MIX_LEVELS = 5;
// clang-format off
const uint16_t ft2_behaviours[] = {
    0,   // compatible play
    4,   // FT2 volume ramping
    8,   // tempo clamp
    9,   // per-channel global volume slide memory
    10,  // pan override
    17,  // IT/FT2 pattern loop
    40,  // IT/FT2 note-off kept on portamento
    51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, // FT2 arpeggio ... FT2 finetune
    64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, // precision: the FT2 group
    86,  // FT2 note-off flags
    88,  // row delay with note delay
    89,  // FT2/MOD tremolo ramp waveform
    90,  // FT2 portamento up/down memory
    93,  // FT2 pan sustain release
    98,  // FT2 note delay without instrument
    112, // FT2 portamento direction reset
    129, // FT2 auto-vibrato sweep abort
    133, // FT2 offset memory needs a note
};
// clang-format on

} // namespace

Mo3Song mo3_read_xm(const uint8_t *data, size_t size) {
    XmReader r{data, size};
    if (size < 60 + 20 || std::memcmp(data, "Extended Module: ", 17) != 0)
        s_panic("mo3.xm: not an XM module");
    Mo3Song song;
    r.pos = 17;
    song.title = r.text(20);
    r.pos = 60;
    size_t header_size = r.u32();
    uint32_t num_orders = r.u16();
    song.restart = static_cast<uint16_t>(r.u16());
    uint32_t channels = r.u16();
    uint32_t num_patterns = r.u16();
    uint32_t num_instruments = r.u16();
    uint32_t flags = r.u16();
    song.speed = static_cast<uint8_t>(std::min<uint32_t>(r.u16(), 255));
    song.tempo = static_cast<uint8_t>(std::min<uint32_t>(r.u16(), 255));
    if (channels == 0 || channels > 64 || num_orders > 256 || num_patterns > 256 ||
        num_instruments > 255 || header_size < 20)
        s_panic("mo3.xm: bad header (%u channels, %u orders, %u patterns, %u instruments)",
                channels, num_orders, num_patterns, num_instruments);
    song.channels = static_cast<uint8_t>(channels);
    song.flags = flags & 1 ? MO3_LINEAR : 0;
    song.sample_volume = -4; // pre-amplification 48
    // libopenmpt takes a file for FastTracker 2's own when the tracker name, the header size
    // and a title padded with spaces (not zeros) say so.
    bool ft2 = std::memcmp(data + 38, "FastTracker v2.00   ", 20) == 0 && header_size == 276 &&
               !std::memchr(data + 17, 0, 20);
    if (ft2) {
        song.mix_levels = FT2_MIX_LEVELS;
        song.behaviours.assign(std::begin(ft2_behaviours), std::end(ft2_behaviours));
    }
    for (uint32_t i = 0; i < num_orders; i++) song.orders.push_back(static_cast<uint8_t>(r.u8()));
    r.pos = 60 + header_size;

    for (uint32_t p = 0; p < num_patterns; p++) {
        size_t start = r.pos;
        size_t length = r.u32();
        r.u8(); // packing type
        uint32_t rows = r.u16();
        size_t packed = r.u16();
        if (r.short_read || rows == 0 || rows > 256) s_panic("mo3.xm: bad pattern %u", p);
        r.pos = start + length;
        size_t end = r.pos + packed;
        song.rows.push_back(static_cast<uint16_t>(rows));
        std::vector<Mo3Cell> cells(rows * channels);
        for (uint32_t i = 0; packed && i < rows * channels && r.pos < end; i++) {
            uint32_t b = r.u8(), note = 0, instr = 0, vol = 0, eff = 0, param = 0;
            if (b & 0x80) {
                if (b & 1) note = r.u8();
                if (b & 2) instr = r.u8();
                if (b & 4) vol = r.u8();
                if (b & 8) eff = r.u8();
                if (b & 16) param = r.u8();
            } else {
                note = b, instr = r.u8(), vol = r.u8(), eff = r.u8(), param = r.u8();
            }
            Mo3Cell &cell = cells[i];
            if (note == 97)
                cell.push_back({MO3_NOTE, 0xFF});
            else if (note >= 1 && note <= 96)
                cell.push_back({MO3_NOTE, static_cast<uint8_t>(note - 1)});
            if (instr) cell.push_back({MO3_INSTR, static_cast<uint8_t>(instr - 1)});
            add_volume(cell, vol);
            add_effect(cell, eff, param);
        }
        song.cells.push_back(std::move(cells));
        r.pos = end;
    }

    for (uint32_t ins = 0; ins < num_instruments; ins++) {
        size_t start = r.pos;
        size_t ins_size = r.u32();
        Mo3Instrument mi;
        mi.name = r.text(22);
        r.u8(); // type
        uint32_t num_samples = r.u16();
        if (r.short_read || num_samples > 16) s_panic("mo3.xm: bad instrument %u", ins + 1);
        mi.header.assign(826, 0);
        uint32_t first = static_cast<uint32_t>(song.samples.size());
        uint8_t keymap[96] = {};
        size_t sample_header_size = 0;
        if (num_samples) {
            sample_header_size = r.u32();
            for (uint8_t &k : keymap) k = static_cast<uint8_t>(r.u8());
            uint8_t vol_points[48], pan_points[48];
            for (uint8_t &v : vol_points) v = static_cast<uint8_t>(r.u8());
            for (uint8_t &v : pan_points) v = static_cast<uint8_t>(r.u8());
            uint32_t vol_count = r.u8(), pan_count = r.u8();
            uint32_t vol_sus = r.u8(), vol_ls = r.u8(), vol_le = r.u8();
            uint32_t pan_sus = r.u8(), pan_ls = r.u8(), pan_le = r.u8();
            uint32_t vol_type = r.u8(), pan_type = r.u8();
            uint8_t vibrato[4];
            for (uint8_t &v : vibrato) v = static_cast<uint8_t>(r.u8());
            uint32_t fadeout = r.u16();
            // MO3 instrument: flags, sample map (120 x (note, sample)), three envelopes,
            // vibrato, fade-out, MIDI, volume, panning, new-note actions, swing, filter.
            for (uint32_t n = 0; n < 120; n++) {
                put16(mi.header, 4 + 4 * n, n);
                uint32_t smp = n < 96 && keymap[n] < num_samples ? first + keymap[n] : 0xFFFF;
                put16(mi.header, 6 + 4 * n, smp);
            }
            put_envelope(mi.header, 484, vol_points, vol_count, vol_sus, vol_ls, vol_le, vol_type);
            put_envelope(mi.header, 590, pan_points, pan_count, pan_sus, pan_ls, pan_le, pan_type);
            std::memcpy(&mi.header[802], vibrato, 4);
            put16(mi.header, 806, fadeout);
            mi.header[812] = 128;          // global volume
            put16(mi.header, 813, 0xFFFF); // no instrument panning
            r.pos = start + ins_size;
            size_t sample_start = r.pos;
            std::vector<Mo3Sample> samples(num_samples);
            std::vector<uint32_t> bytes(num_samples);
            for (uint32_t s = 0; s < num_samples; s++) {
                r.pos = sample_start + s * sample_header_size;
                Mo3Sample &ms = samples[s];
                bytes[s] = r.u32();
                uint32_t loop_start = r.u32(), loop_length = r.u32();
                ms.volume = static_cast<uint8_t>(std::min<uint32_t>(r.u8(), 64));
                ms.freq_finetune = static_cast<int8_t>(r.u8()) + 128;
                uint32_t type = r.u8();
                ms.panning = static_cast<uint16_t>(r.u8());
                ms.transpose = static_cast<int8_t>(r.u8());
                r.u8();
                ms.name = r.text(22);
                bool is16 = type & 0x10;
                uint32_t unit = is16 ? 2 : 1;
                ms.length = bytes[s] / unit;
                if ((type & 3) && loop_length) {
                    ms.flags |= MO3_SMP_LOOP | ((type & 3) == 2 ? MO3_SMP_PINGPONG : 0);
                    ms.loop_start = std::min(loop_start / unit, ms.length);
                    ms.loop_end = std::min((loop_start + loop_length) / unit, ms.length);
                }
                if (is16) ms.flags |= MO3_SMP_16BIT;
                std::memcpy(ms.vibrato, vibrato, 4);
                ms.global_vol = static_cast<uint8_t>(ins + 1);
            }
            if (r.short_read) s_panic("mo3.xm: instrument %u cut short", ins + 1);
            r.pos = sample_start + num_samples * sample_header_size;
            // Sample data: deltas, 8- or 16-bit.
            for (uint32_t s = 0; s < num_samples; s++) {
                Mo3Sample &ms = samples[s];
                bool is16 = ms.flags & MO3_SMP_16BIT;
                uint32_t unit = is16 ? 2 : 1;
                size_t available = (r.pos < r.size ? r.size - r.pos : 0) / unit;
                if (ms.length > available) {
                    ms.length = static_cast<uint32_t>(available);
                    ms.loop_end = std::min(ms.loop_end, ms.length);
                    ms.loop_start = std::min(ms.loop_start, ms.loop_end);
                }
                int16_t value = 0;
                for (uint32_t i = 0; i < ms.length; i++) {
                    if (is16)
                        value = static_cast<int16_t>(value + static_cast<int16_t>(r.u16()));
                    else
                        value = static_cast<int8_t>(value + static_cast<int8_t>(r.u8()));
                    ms.pcm.push_back(value);
                }
                r.pos += bytes[s] - ms.length * unit;
            }
            for (Mo3Sample &ms : samples) song.samples.push_back(std::move(ms));
        } else {
            for (uint32_t n = 0; n < 120; n++) {
                put16(mi.header, 4 + 4 * n, n);
                put16(mi.header, 6 + 4 * n, 0xFFFF);
            }
            mi.header[812] = 128;
            put16(mi.header, 813, 0xFFFF);
            r.pos = start + ins_size;
        }
        song.instruments.push_back(std::move(mi));
    }
    // libopenmpt reads at most 3,999 samples.
    if (song.samples.size() >= 4000)
        s_panic("mo3.xm: %zu samples, at most 3999", song.samples.size());
    return song;
}
