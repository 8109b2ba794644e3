// Tests turn s_panic into an exception so they can assert on the exact message.
#pragma once

#include <stdexcept>
#include <string>

struct Panic : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Installed by the test main before any test runs.
void install_throwing_panic_handler();

// Runs `fn` and returns the panic text, or "" when it returned normally.
template <typename Fn> std::string panic_text(Fn &&fn) {
    try {
        fn();
    } catch (const Panic &p) {
        return p.what();
    }
    return "";
}
