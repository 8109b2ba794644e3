// Fuzzes the GIF loader: each input becomes a .gif file that l_loadpic decodes.
#include "picture/picture.h"
#include "tests/support/panic_throw.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
std::string input_path;
void remove_input() {
    std::remove(input_path.c_str());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (input_path.empty()) {
        install_throwing_panic_handler();
        input_path = (std::filesystem::temp_directory_path() /
                      ("korvath_fuzz_" + std::to_string(getpid()) + ".gif"))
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
