// Picture buffers for the 8-bit loaders: size limits and ownership while a picture decodes.
#pragma once

#include "archive/archive.h"

#include <cstdint>

// Allocates width x height bytes with l_alloc(size, heap). Heap 0 (the general allocator): a
// picture above L_MAX_PICTURE_BYTES is refused with "<loader>: <name> is too large (W x H
// pixels)", and `hold` owns the buffer until the loader hands it out. Internal heap: a size the
// heap cannot hold fails with the heap's own message.
uint8_t *l_picalloc(const char *loader, const char *name, uint32_t width, uint32_t height,
                    int32_t heap, l_owned &hold);
