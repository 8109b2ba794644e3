// What the sound layer's loads share, with or without libopenmpt in the same program: the size
// a module may have and the text that says why the last load failed (snd_error).
#pragma once

#include <cstdint>

// Module files and MO3 music blocks larger than this are refused rather than read.
constexpr uintmax_t SND_MAX_FILE = 64 << 20;

// Sets the failure text from a printf format; returns 0, the failed load's handle.
uint32_t snd_fail(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Clears it after a load that succeeded.
void snd_succeeded();
