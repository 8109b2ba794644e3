// Placeholder until the GIF decoder lands.
#include "picture/picture.h"
#include "system/panic.h"

int32_t l_loadgif(const char *name, uint8_t **, int32_t, int32_t) {
    s_panic("l_loadgif: %s: GIF support is not built", name);
}
