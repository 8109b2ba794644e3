// l_picalloc: the picture buffer of the RIX and GIF loaders.
#include "picture/picalloc.h"

#include "picture/picture.h"
#include "system/panic.h"

uint8_t *l_picalloc(const char *loader, const char *name, uint32_t width, uint32_t height,
                    int32_t heap, l_owned &hold) {
    int64_t size = int64_t{width} * height;
    if (heap == 0) {
        if (size > L_MAX_PICTURE_BYTES)
            s_panic("%s: %s is too large (%u x %u pixels)", loader, name, width, height);
        uint8_t *pixels = l_alloc(static_cast<int32_t>(size), 0);
        hold.reset(pixels);
        return pixels;
    }
    // The internal heap is at most INT32_MAX bytes, so a larger picture can never fit.
    if (size > INT32_MAX) s_panic("h_alloc: internal heap is full.");
    return l_alloc(static_cast<int32_t>(size), heap);
}
