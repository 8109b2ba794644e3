// The program's failure handler, shared by the back-ends: a fatal error on the main thread is
// reported there; one on the frame thread is handed to the main thread, and the frame thread
// parks until the process ends, so it is never cut off while it holds the video lock or is
// inside the sound layer.
#pragma once

// Installed by s_windows_init.
[[noreturn]] void s_fail(const char *text);
// Main thread: reports a fatal error the frame thread handed over, if there is one.
void s_take_frame_failure();

// Back-end.
bool s_on_main_thread(); // any thread
// Frame thread: wakes the main thread to take the handed-over failure.
void s_post_failure();
// Frame thread: ends its work for good after handing a fatal error to the main thread.
[[noreturn]] void s_park_frame_thread();
// Main thread: stop the frame thread, tear down, show the box, destroy the window, exit 0.
[[noreturn]] void s_fail_on_main(const char *text);
