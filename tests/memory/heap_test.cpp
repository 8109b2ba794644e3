/*
 * Exercises an allocator that cuts successive pieces from one block: h_init obtains the block,
 * h_alloc advances through it and h_done gives it up. The second argument of h_alloc is a
 * power-of-two exponent, and the padding follows from the absolute address, not the offset within
 * the block. The block is shared state, so a test that sets one up successfully calls h_done
 * before it ends.
 */
#include "memory/heap.h"
#include "tests/support/panic_throw.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {
const char *full = "h_alloc: internal heap is full.";
uintptr_t addr(const void *p) {
    return reinterpret_cast<uintptr_t>(p);
}
} // namespace

TEST(Heap, AlignsAbsoluteAddressesAndPacksRequests) {
    uint8_t *base = h_init(1 << 20);
    EXPECT_EQ(h_alloc(100, 0), base);
    uint8_t *second = h_alloc(10, 2);
    // Exponent 2 asks for a multiple of 4: adding 3 and clearing the low two bits rounds up.
    EXPECT_EQ(addr(second), (addr(base) + 100 + 3) & ~uintptr_t{3});
    uint8_t *a = h_alloc(1, 16);
    uint8_t *b = h_alloc(1, 16);
    EXPECT_EQ(addr(a) % 65536, 0u);
    EXPECT_EQ(addr(b), addr(a) + 65536);
    uint8_t *zero = h_alloc(0, 9);
    EXPECT_EQ(addr(zero) % 512, 0u);
    EXPECT_EQ(h_alloc(0, 0), zero) << "a 0-byte request moves current only by the padding";
    h_done();
}

TEST(Heap, RequestEndingExactlyAtEndFitsOneMoreByteDoesNot) {
    uint8_t *base = h_init(4096);
    EXPECT_EQ(h_alloc(4000, 0), base);
    EXPECT_EQ(h_alloc(96, 0), base + 4000);
    EXPECT_EQ(panic_text([] { h_alloc(1, 0); }), full);
    h_done();

    h_init(4096);
    h_alloc(4000, 0);
    // 4000 + 97 = 4097, one byte past the block, where 96 still fitted above.
    EXPECT_EQ(panic_text([] { h_alloc(97, 0); }), full);
    h_done();
}

TEST(Heap, NoBlockMeansFullBeforeInitAndAfterDone) {
    h_done(); // nothing held: no effect
    EXPECT_EQ(panic_text([] { h_alloc(1, 0); }), full);
    h_init(1024);
    h_alloc(16, 2);
    h_done();
    h_done();
    EXPECT_EQ(panic_text([] { h_alloc(1, 0); }), full);
}

TEST(Heap, InitFailureIsFatal) {
    EXPECT_EQ(panic_text([] { h_init(0); }), "h_init: not enough memory.");
}

TEST(Heap, ExponentsNoBlockCanHonourAreFull) {
    h_init(4096);
    for (int32_t align : {-1, 62, 63, 64, 200})
        EXPECT_EQ(panic_text([&] { h_alloc(1, align); }), full) << align;
    EXPECT_EQ(panic_text([] { h_alloc(-1, 0); }), full);
    EXPECT_EQ(panic_text([] { h_alloc(1, 40); }), full) << "padding alone passes the end";
    h_done();
}
