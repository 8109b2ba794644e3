// Reads a whole file.
#include "tests/support/files.h"

#include <cstdio>

std::vector<uint8_t> read_file(const std::string &path) {
    std::vector<uint8_t> data;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return data;
    uint8_t buffer[65536];
    size_t got;
    // A 100,000-byte file arrives as 65,536 and then 34,464 bytes; the third read returns 0 and
    // ends the loop.
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        data.insert(data.end(), buffer, buffer + got);
    std::fclose(f);
    return data;
}
