// Shared by the picture fuzzers: each input is written to a temporary file with the loader's
// extension and decoded through l_loadpic, since the loaders read files by name.
#pragma once

#include "picture/picture.h"
#include "tests/support/panic_throw.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fuzz_picture {

inline std::string input_path;
inline void remove_input() {
    std::remove(input_path.c_str());
}

inline int load(const uint8_t *data, size_t size, const char *extension) {
    if (input_path.empty()) {
        install_throwing_panic_handler();
        input_path = (std::filesystem::temp_directory_path() /
                      ("korvath_fuzz_" + std::to_string(getpid()) + extension))
                         .string();
        std::atexit(remove_input);
    }
    std::FILE *f = std::fopen(input_path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    uint8_t *pixels = nullptr;
    try {
        l_loadpic(input_path.c_str(), &pixels, 0, 0);
        std::free(pixels);
    } catch (const Panic &) {
    }
    return 0;
}

} // namespace fuzz_picture
