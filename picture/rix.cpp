// Placeholder until the RIX decoder lands.
#include "picture/picture.h"
#include "system/panic.h"

int32_t l_loadrix(const char *name, uint8_t **, int32_t, int32_t) {
    s_panic("l_loadrix: %s: RIX support is not built", name);
}
