// mo3_convert: a MOD or XM module in memory to an MO3 file, the reader picked by the data.
#include "tools/disktool/mo3.h"

#include <cstring>

namespace {

bool is_xm(const uint8_t *data, size_t size) {
    return size >= 17 && std::memcmp(data, "Extended Module: ", 17) == 0;
}
bool is_any(const uint8_t *, size_t) {
    return true;
}

// Readers by format, the one with magic at the start first; MOD's signature sits at 1080.
struct Reader {
    bool (*matches)(const uint8_t *data, size_t size);
    Mo3Song (*read)(const uint8_t *data, size_t size);
};
const Reader readers[] = {{is_xm, mo3_read_xm}, {is_any, mo3_read_mod}};

} // namespace

std::vector<uint8_t> mo3_convert(const uint8_t *data, size_t size) {
    const Reader *reader = readers;
    while (!reader->matches(data, size)) reader++;
    return mo3_write(reader->read(data, size));
}
