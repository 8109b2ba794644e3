// Why the last load failed: the text snd_error returns, set by every kind of load.
#include "sound/sound.h"
#include "sound/sound_load.h"

#include <cstdarg>
#include <cstdio>

namespace {

char load_error[256];

} // namespace

uint32_t snd_fail(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(load_error, sizeof load_error, format, args);
    va_end(args);
    return 0;
}

void snd_succeeded() {
    load_error[0] = 0;
}

const char *snd_error() {
    return load_error;
}
