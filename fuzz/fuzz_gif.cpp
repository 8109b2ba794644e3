// Fuzzes the GIF decoder on bytes in memory (see picture_input.h).
#include "fuzz/picture_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return fuzz_picture::decode(data, size, l_decodegif);
}
