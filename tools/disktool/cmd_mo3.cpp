// disktool mo3: converts a MOD or XM module to MO3.
#include "tools/disktool/disktool.h"
#include "tools/disktool/mo3.h"

#include <cstdio>

namespace {

// Module files are read whole, up to this size.
constexpr size_t MAX_INPUT = 64u << 20;

// Appends the file to DATA piece by piece. The limit is tested before each read, so DATA can pass
// it by at most one buffer: exactly 64 MiB is accepted, one byte more ends the loop and fails.
bool read_all(const char *path, std::vector<uint8_t> &data) {
    std::FILE *f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t buffer[65536];
    size_t got;
    while (data.size() <= MAX_INPUT && (got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        data.insert(data.end(), buffer, buffer + got);
    // A read of 0 bytes means the end or an error, and only ferror tells them apart.
    bool ok = !std::ferror(f) && data.size() <= MAX_INPUT;
    std::fclose(f);
    return ok;
}

} // namespace

// OUT is opened only once the conversion has returned, so an input that cannot be read leaves an
// existing OUT as it was.
int cmd_mo3(int argc, char **argv) {
    if (argc != 3) return tool_fail("usage: disktool mo3 IN OUT");
    std::vector<uint8_t> data;
    if (!read_all(argv[1], data)) return tool_fail(std::string("mo3: cannot read ") + argv[1]);
    std::vector<uint8_t> out = mo3_convert(data.data(), data.size());
    std::FILE *f = std::fopen(argv[2], "wb");
    if (!f) return tool_fail(std::string("mo3: cannot write ") + argv[2]);
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // The close comes first in the condition so that it also happens after a short write.
    if (std::fclose(f) != 0 || !ok) return tool_fail(std::string("mo3: cannot write ") + argv[2]);
    return 0;
}
