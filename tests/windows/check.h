// A check for the Windows unit tests, which run under Wine without GoogleTest (Debian has no
// mingw-w64 build of it): each check prints a line when it fails; check_done prints the count
// and gives the exit code.
#pragma once

#include <cstdarg>
#include <cstdio>

inline int check_failures = 0;

// Checks `ok`; prints "FAIL: CASE: WHAT" (printf-style) when it does not hold.
[[gnu::format(printf, 3, 4)]] inline void check(bool ok, const char *name, const char *what, ...) {
    if (ok) return;
    check_failures++;
    std::va_list args;
    va_start(args, what);
    std::printf("FAIL: %s: ", name);
    std::vprintf(what, args);
    std::printf("\n");
    va_end(args);
    std::fflush(stdout);
}

// "NAME: N failed" or "NAME: passed"; the exit code is 1 when a check failed.
inline int check_done(const char *name) {
    if (check_failures)
        std::printf("%s: %d failed\n", name, check_failures);
    else
        std::printf("%s: passed\n", name);
    return check_failures ? 1 : 0;
}
