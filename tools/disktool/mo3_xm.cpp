// Reads an XM module into MO3's model.
#include "tools/disktool/mo3.h"

#include "system/panic.h"

Mo3Song mo3_read_xm(const uint8_t *, size_t) {
    s_panic("mo3.xm: XM input is not supported yet");
}
