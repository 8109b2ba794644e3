// Writes an MO3 file from MO3's model of a module: the music data (header, orders, tracks,
// instruments, sample headers) LZ-packed, then the sample data.
#include "tools/disktool/mo3.h"

#include <cstring>
#include <map>

namespace {

constexpr uint8_t MO3_VERSION = 5;

void put8(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
}
void put16(std::vector<uint8_t> &out, uint32_t v) {
    put8(out, v);
    put8(out, v >> 8);
}
void put32(std::vector<uint8_t> &out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void put_string(std::vector<uint8_t> &out, const std::string &s) {
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
}

// A track: one channel of one pattern. Each entry is (repeat << 4 | command count), then the
// commands as (code, value) pairs; equal rows in a row share one entry; 0 ends the track.
std::vector<uint8_t> encode_track(const std::vector<Mo3Cell> &cells, uint32_t rows,
                                  uint32_t channels, uint32_t channel) {
    std::vector<uint8_t> out;
    uint32_t row = 0;
    while (row < rows) {
        const Mo3Cell &cell = cells[row * channels + channel];
        uint32_t repeat = 1;
        while (repeat < 15 && row + repeat < rows &&
               cells[(row + repeat) * channels + channel] == cell)
            repeat++;
        put8(out, repeat << 4 | static_cast<uint32_t>(cell.size()));
        for (auto [code, value] : cell) {
            put8(out, code);
            put8(out, value);
        }
        row += repeat;
    }
    put8(out, 0);
    return out;
}

// The "OMPT" chunk libopenmpt reads at the end of the music data: "MPTS", then fields of a
// 4-byte code (stored reversed), a 16-bit size and the value. "PMM." is the mix levels, "MSF."
// the play-behaviour flags as a little-endian bit field. Reading it clears every flag first, so
// the whole set is written.
void put_extension(std::vector<uint8_t> &music, const Mo3Song &song) {
    std::vector<uint8_t> ext = {'S', 'T', 'P', 'M', '.', 'M', 'M', 'P'};
    put16(ext, 1);
    put8(ext, song.mix_levels);
    std::vector<uint8_t> flags;
    for (uint16_t bit : song.behaviours) {
        if (flags.size() <= bit / 8u) flags.resize(bit / 8u + 1);
        flags[bit / 8u] |= static_cast<uint8_t>(1u << (bit % 8u));
    }
    ext.insert(ext.end(), {'.', 'F', 'S', 'M'});
    put16(ext, static_cast<uint32_t>(flags.size()));
    ext.insert(ext.end(), flags.begin(), flags.end());
    music.insert(music.end(), {'O', 'M', 'P', 'T'});
    put32(music, static_cast<uint32_t>(ext.size()));
    music.insert(music.end(), ext.begin(), ext.end());
}

// Tracks ordered by length, then bytes (any strict order serves: the index keeps the order of
// first use). std::less on vectors trips GCC 12's -Wstringop-overread at -O3.
struct TrackLess {
    bool operator()(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) const {
        if (a.size() != b.size()) return a.size() < b.size();
        return !a.empty() && std::memcmp(a.data(), b.data(), a.size()) < 0;
    }
};

} // namespace

std::vector<uint8_t> mo3_write(const Mo3Song &song) {
    std::vector<uint8_t> music;
    put_string(music, song.title);
    put_string(music, ""); // message

    // Tracks, each stored once however many patterns use it.
    std::map<std::vector<uint8_t>, uint16_t, TrackLess> track_index;
    std::vector<const std::vector<uint8_t> *> tracks;
    std::vector<uint16_t> table;
    for (size_t p = 0; p < song.rows.size(); p++)
        for (uint32_t ch = 0; ch < song.channels; ch++) {
            auto [it, added] =
                track_index.emplace(encode_track(song.cells[p], song.rows[p], song.channels, ch),
                                    static_cast<uint16_t>(tracks.size()));
            if (added) tracks.push_back(&it->first);
            table.push_back(it->second);
        }

    // Header: 422 bytes.
    put8(music, song.channels);
    put16(music, static_cast<uint32_t>(song.orders.size()));
    put16(music, song.restart);
    put16(music, static_cast<uint32_t>(song.rows.size()));
    put16(music, static_cast<uint32_t>(tracks.size()));
    put16(music, static_cast<uint32_t>(song.instruments.size()));
    put16(music, static_cast<uint32_t>(song.samples.size()));
    put8(music, song.speed);
    put8(music, song.tempo);
    put32(music, song.flags | MO3_MODULE);
    put8(music, song.global_vol);
    put8(music, 128); // pan separation
    put8(music, static_cast<uint8_t>(song.sample_volume));
    for (int i = 0; i < 64; i++) put8(music, 64); // channel volumes
    for (int i = 0; i < 64; i++) put8(music, song.chn_pan[i]);
    music.insert(music.end(), 16 + 128 * 2, 0); // no MIDI macros

    music.insert(music.end(), song.orders.begin(), song.orders.end());
    for (uint16_t t : table) put16(music, t);
    for (uint16_t r : song.rows) put16(music, r);
    for (const std::vector<uint8_t> *t : tracks) {
        put32(music, static_cast<uint32_t>(t->size()));
        music.insert(music.end(), t->begin(), t->end());
    }
    for (const Mo3Instrument &ins : song.instruments) {
        put_string(music, ins.name);
        put_string(music, ""); // file name
        music.insert(music.end(), ins.header.begin(), ins.header.end());
    }
    std::vector<uint8_t> sample_data;
    for (const Mo3Sample &s : song.samples) {
        put_string(music, s.name);
        put_string(music, ""); // file name
        bool is16 = s.flags & MO3_SMP_16BIT;
        std::vector<uint8_t> packed;
        if (s.length > 0) packed = mo3_pack_samples(s.pcm, is16);
        put32(music, static_cast<uint32_t>(s.freq_finetune));
        put8(music, static_cast<uint8_t>(s.transpose));
        put8(music, s.volume);
        put16(music, s.panning);
        put32(music, s.length);
        put32(music, s.loop_start);
        put32(music, s.loop_end);
        put16(music, s.flags | (packed.empty() ? 0 : MO3_SMP_DELTA));
        for (uint8_t v : s.vibrato) put8(music, v);
        put8(music, s.global_vol);
        put32(music, 0); // sustain loop
        put32(music, 0);
        put32(music, static_cast<uint32_t>(packed.size()));
        put16(music, 0); // encoder delay
        sample_data.insert(sample_data.end(), packed.begin(), packed.end());
    }

    if (song.mix_levels) put_extension(music, song);
    std::vector<uint8_t> packed = mo3_pack(music);
    std::vector<uint8_t> out = {'M', 'O', '3', MO3_VERSION};
    put32(out, static_cast<uint32_t>(music.size()));
    put32(out, static_cast<uint32_t>(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
    out.insert(out.end(), sample_data.begin(), sample_data.end());
    return out;
}
