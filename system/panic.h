// Fatal errors: the system's one failure path.
#pragma once

#include <cstdarg>
#include <cstddef>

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

// The reason behind the next fatal error, where one is known beyond the system's message: the
// file's name and the system's error text. Set just before s_panic (the message itself does not
// change); the failure path writes it to standard error as "reason: <text>" after the message.
// Process-wide; the latest call wins.
void s_reason(const char *format, ...) __attribute__((format(printf, 1, 2)));
void s_clear_reason();
// Copies the reason into `buffer` ("" when there is none) and clears it.
void s_take_reason(char *buffer, size_t size);
// Writes "caption: text" to standard error and, for an error, the reason line after it.
void s_print_report(const char *caption, const char *text, bool error);
// One line on standard error about something that goes wrong without stopping the program.
void s_notice(const char *format, ...) __attribute__((format(printf, 1, 2)));
