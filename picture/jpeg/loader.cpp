// Placeholder until the JPEG decoder lands.
#include "picture/picture.h"
#include "system/panic.h"

int32_t l_loadjpeg(const char *name, uint8_t **, int32_t, int32_t) {
    s_panic("l_loadjpeg: %s: JPEG support is not built", name);
}
