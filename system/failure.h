// The program's failure handler, shared by the back-ends: a fatal error on the main thread is
// reported there; one on the frame thread is handed to the main thread, and the frame thread
// parks until the process ends, so it is never cut off while it holds the video lock or is
// inside the sound layer.
#pragma once

// Installed by s_windows_init.
[[noreturn]] void s_fail(const char *text);
// Main thread: reports a fatal error the frame thread handed over, if there is one.
void s_take_frame_failure();

// The teardown shared by s_panic and s_shutdown: video, internal heap, timer. Safe to repeat.
void s_teardown();

// Back-end.
// Writes "caption: text" to standard error and shows it in a message box owned by s_window,
// with the error icon or the information icon (the Win32 back-end shows no box when
// KORVATH_NO_BOX is set: a switch for tests and automation, where a box would wait).
void s_report(const char *caption, const char *text, bool error);
bool s_on_main_thread(); // any thread
// Frame thread: wakes the main thread to take the handed-over failure.
void s_post_failure();
// Frame thread: ends its work for good after handing a fatal error to the main thread.
[[noreturn]] void s_park_frame_thread();
// Main thread: stop the frame thread, tear down, show the box, destroy the window, exit 0.
[[noreturn]] void s_fail_on_main(const char *text);
