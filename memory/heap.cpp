// Internal heap: bump allocation with per-request power-of-two alignment.
#include "memory/heap.h"

#include "system/panic.h"

#include <cstdlib>

namespace {
uint8_t *h_base;
uint8_t *h_current;
uint8_t *h_end;
} // namespace

uint8_t *h_init(int32_t size) {
    void *block = size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr;
    if (!block) s_panic("h_init: not enough memory.");
    h_base = h_current = static_cast<uint8_t *>(block);
    h_end = h_base + size;
    return h_base;
}

uint8_t *h_alloc(int32_t size, int32_t align) {
    // An exponent no address can honour (or a negative one) cannot fit either; shifting by it
    // would be undefined.
    if (align < 0 || align >= int32_t(sizeof(uintptr_t) * 8) - 1)
        s_panic("h_alloc: internal heap is full.");
    // Work on addresses as integers: alignment is of the absolute address.
    uintptr_t step_mask = (uintptr_t{1} << align) - 1;
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(h_current) + step_mask) & ~step_mask;
    uintptr_t end = reinterpret_cast<uintptr_t>(h_end);
    if (!h_base || size < 0 || aligned > end || static_cast<uintptr_t>(size) > end - aligned)
        s_panic("h_alloc: internal heap is full.");
    h_current = h_base + (aligned - reinterpret_cast<uintptr_t>(h_base)) + size;
    return h_current - size;
}

void h_done() {
    if (!h_base) return;
    std::free(h_base);
    h_base = h_current = h_end = nullptr;
}
