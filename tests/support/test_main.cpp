/*
 * Runs the linked tests with panics thrown as exceptions from the start.
 */
#include "tests/support/panic_throw.h"

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    install_throwing_panic_handler();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
