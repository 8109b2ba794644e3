// Small modules written by the tests: three orders of a few rows each, fast, in MOD and XM.
#pragma once

#include "tests/support/files.h"

#include <cstdint>
#include <string>
#include <vector>

struct TestSong {
    int32_t rows;   // rows played per pattern (a break ends each pattern there)
    int32_t speed;  // ticks per row
    int32_t tempo;  // BPM
    bool jump_back; // the last pattern jumps back to order 1 instead of ending the song
};

// Fast enough that a disk-driver run ends in milliseconds.
constexpr TestSong FAST_SONG = {4, 1, 255, false};

std::vector<uint8_t> make_mod(const TestSong &song);
std::vector<uint8_t> make_xm(const TestSong &song);

// Writes `data` to `path` (relative to the working directory); false on failure.
bool write_file(const std::string &path, const std::vector<uint8_t> &data);
