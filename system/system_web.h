// Web back-end of the system services: what its files share with each other and with the video
// and sound back-ends. One thread: the frame routine runs on the page's main thread and yields to
// the browser at each presentation (the build's ASYNCIFY), so no locks are needed.
#pragma once

#include <cstdint>

// DOM events (keys, the page losing focus) into the input state; installed by s_windows_init,
// with s_pointer_init's (the canvas's mouse button, pen and fingers).
void s_events_init();
void s_pointer_init();
// Set by s_pump while the disk has ended and waits for a click to start again; such a click
// restarts the disk instead of reaching the frame loop.
extern bool s_web_ended;
extern bool s_web_restart;
