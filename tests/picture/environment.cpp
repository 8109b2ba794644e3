// Process-wide set-up for the picture tests: an internal heap filled with a marker byte (so
// unwritten pixels show).
#include "tests/picture/picture_files.h"

#include "memory/heap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct PictureEnvironment : testing::Environment {
    void SetUp() override {
        uint8_t *block = h_init(TEST_HEAP_BYTES);
        std::memset(block, 0xAA, TEST_HEAP_BYTES);
    }
    void TearDown() override { h_done(); }
};

const testing::Environment *environment = testing::AddGlobalTestEnvironment(new PictureEnvironment);

} // namespace
