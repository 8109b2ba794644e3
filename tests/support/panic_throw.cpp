/*
 * Hands s_set_panic_handler a function that throws the panic text as Panic.
 */
#include "tests/support/panic_throw.h"

#include "system/panic.h"

namespace {
[[noreturn]] void throw_panic(const char *text) { throw Panic(text); }
} // namespace

void install_throwing_panic_handler() { s_set_panic_handler(throw_panic); }
