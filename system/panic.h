// Fatal errors: the system's one failure path.
#pragma once

#include <cstdarg>

// Formats the message (printf-style, into 256 characters) and hands it to the installed
// failure handler, which never returns.
[[noreturn]] void s_panic(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The failure handler receives the formatted text and must not return: the program's handler
// tears down, shows the box and exits; tests install one that throws.
using s_panic_handler_fn = void (*)(const char *text);

// Installs a handler and returns the previous one. nullptr restores the default handler, which
// writes "korvath system panic: <text>" to standard error and exits with code 0.
s_panic_handler_fn s_set_panic_handler(s_panic_handler_fn handler);

// Formats like s_panic into a 256-character buffer; the text is cut short if longer.
void s_format(char (&buffer)[256], const char *format, va_list args);
