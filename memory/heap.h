// The internal heap: one fixed block, carved into aligned pieces that live until shutdown.
//
//   base                                   current                    end
//   |[block][pad][block]......[pad][block]|..........free.............|
//
// Alignments are base-2 exponents of the absolute address (2 = 4 bytes, 16 = 65,536 bytes).
#pragma once

#include <cstdint>

// Takes `size` bytes from the general allocator; fatal "h_init: not enough memory." on failure.
uint8_t *h_init(int32_t size);
// Hands out `size` bytes aligned to 2^align; fatal "h_alloc: internal heap is full." when they do
// not fit. The bytes are not cleared.
uint8_t *h_alloc(int32_t size, int32_t align);
// Returns the block; later requests fail as "full".
void h_done();
