// MO3 conversion: a module read into MO3's own model, then written as an MO3 file.
//
//   "MO3", version 5, unpacked size of the music data (32-bit), packed size (32-bit)
//   music data, LZ-packed: title, message, header, orders, pattern track table, pattern
//                          lengths, tracks, instruments, sample headers
//   sample data, each sample raw (signed, little-endian) or delta-packed
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct Mo3Sample {
    std::string name;
    int32_t freq_finetune; // MOD, XM: finetune + 128
    int8_t transpose;      // XM relative note
    uint8_t volume;        // 0..64
    uint16_t panning;      // 0..256, 0xFFFF: none
    uint32_t length;       // in sample frames
    uint32_t loop_start;
    uint32_t loop_end;
    uint16_t flags;           // MO3_SMP_*
    uint8_t vibrato[4];       // type, sweep, depth, rate
    uint8_t global_vol;       // XM: the instrument the sample belongs to
    std::vector<int16_t> pcm; // `length` values (8-bit samples hold -128..127)
};
constexpr uint16_t MO3_SMP_16BIT = 0x01;
constexpr uint16_t MO3_SMP_LOOP = 0x10;
constexpr uint16_t MO3_SMP_PINGPONG = 0x20;
constexpr uint16_t MO3_SMP_DELTA = 0x2000; // delta-packed data follows

// An instrument's fixed 826-byte MO3 header, filled by the format reader.
struct Mo3Instrument {
    std::string name;
    std::vector<uint8_t> header;
};

// One pattern cell: MO3 commands (code, value), the note first.
using Mo3Cell = std::vector<std::pair<uint8_t, uint8_t>>;

struct Mo3Song {
    std::string title;
    uint8_t channels = 0;
    uint16_t restart = 0;
    uint8_t speed = 6, tempo = 125;
    uint32_t flags = 0; // MO3_*
    uint8_t global_vol = 64;
    int8_t sample_volume = 0;
    // libopenmpt's mix levels and play-behaviour flags (bit numbers), stored in the "OMPT"
    // extension chunk when mix_levels is not 0; see mo3_write.cpp.
    uint8_t mix_levels = 0;
    std::vector<uint16_t> behaviours;
    uint8_t chn_pan[64] = {};
    std::vector<uint8_t> orders;             // 0xFE skip, 0xFF end
    std::vector<uint16_t> rows;              // per pattern
    std::vector<std::vector<Mo3Cell>> cells; // per pattern: rows x channels, row-major
    std::vector<Mo3Instrument> instruments;
    std::vector<Mo3Sample> samples;
};
constexpr uint32_t MO3_LINEAR = 0x0001;
constexpr uint32_t MO3_IS_MOD = 0x0080;
constexpr uint32_t MO3_MODULE = 0x20000; // set in every file

// MO3 command codes used by the readers.
enum : uint8_t {
    MO3_NOTE = 0x01,
    MO3_INSTR = 0x02,
};

// Readers: the module in `data` in MO3's model. Bad input ends in s_panic.
Mo3Song mo3_read_mod(const uint8_t *data, size_t size);
Mo3Song mo3_read_xm(const uint8_t *data, size_t size);

// The MO3 file for a MOD or XM module in memory (XM by its signature, anything else is read as
// MOD). Bad input ends in s_panic.
std::vector<uint8_t> mo3_convert(const uint8_t *data, size_t size);

// The MO3 file for `song`.
std::vector<uint8_t> mo3_write(const Mo3Song &song);

// MO3's LZ packing of the music data, and its delta packing of sample data.
std::vector<uint8_t> mo3_pack(const std::vector<uint8_t> &data);
std::vector<uint8_t> mo3_pack_samples(const std::vector<int16_t> &pcm, bool is16);
