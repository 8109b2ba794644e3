// Fuzzes the RIX loader: each input becomes a .rix file that l_loadpic decodes.
#include "fuzz/picture_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return fuzz_picture::load(data, size, ".rix");
}
