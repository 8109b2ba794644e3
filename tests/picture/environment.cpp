// Process-wide set-up for the picture tests: an internal heap filled with a marker byte (so
// unwritten pixels show) and the removal of the temporary folder afterwards.
#include "tests/picture/picture_files.h"

#include "memory/heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

struct PictureEnvironment : testing::Environment {
    void SetUp() override {
        uint8_t *block = h_init(TEST_HEAP_BYTES);
        std::memset(block, 0xAA, TEST_HEAP_BYTES);
    }
    void TearDown() override {
        h_done();
        std::filesystem::remove_all(std::filesystem::path(write_temp("x", {})).parent_path());
    }
};

const testing::Environment *environment = testing::AddGlobalTestEnvironment(new PictureEnvironment);

} // namespace
