// The reason behind a fatal error: a module that knows more than the system's message says (the
// file's name and the system's error) leaves it here just before s_panic, and the failure path
// writes it to standard error as one line after the message. Also the one-line notices that do
// not stop the program.
#include "system/panic.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex reason_lock;
char reason[1024];

} // namespace

void s_reason(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::lock_guard hold(reason_lock);
    std::vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
}

void s_clear_reason() {
    std::lock_guard hold(reason_lock);
    reason[0] = 0;
}

void s_take_reason(char *buffer, size_t size) {
    std::lock_guard hold(reason_lock);
    std::snprintf(buffer, size, "%s", reason);
    reason[0] = 0;
}

void s_print_report(const char *caption, const char *text, bool error) {
    char why[sizeof reason] = "";
    if (error) s_take_reason(why, sizeof why);
    std::fprintf(stderr, "%s: %s\n", caption, text);
    if (why[0]) std::fprintf(stderr, "reason: %s\n", why);
    std::fflush(stderr);
}

void s_notice(const char *format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
}
