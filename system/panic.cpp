// s_panic: format the text and pass it to the failure handler.
#include "system/panic.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void default_handler(const char *text) {
    s_print_report("korvath system panic", text, true);
    std::exit(0);
}

s_panic_handler_fn handler = default_handler;

} // namespace

s_panic_handler_fn s_set_panic_handler(s_panic_handler_fn next) {
    s_panic_handler_fn previous = handler;
    handler = next ? next : default_handler;
    return previous;
}

void s_format(char (&buffer)[256], const char *format, va_list args) {
    std::vsnprintf(buffer, sizeof buffer, format, args);
}

void s_panic(const char *format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    s_format(text, format, args);
    va_end(args);
    handler(text);
    // A handler that returns breaks the contract; end here all the same.
    default_handler(text);
}
