// SDL back-end of the system services: what its files share with each other and with the video
// back-end (video/*_sdl.cpp). Everything here runs on the main thread unless it says otherwise.
#pragma once

#include <SDL.h>

#include "system/failure.h"

#include <atomic>
#include <cstdint>

// The program's one window, set by v_openscreen; the owner of every message box.
extern SDL_Window *s_window;
// Set by s_windows_init; v_openscreen refuses to run without it.
extern bool s_initialized;
// Event types the frame thread posts to the main thread: a frame to show, the window to close
// (Escape), a fatal error to report. Atomic: the signal thread, started before SDL registers
// them, posts one too.
extern std::atomic<uint32_t> s_event_present;
extern std::atomic<uint32_t> s_event_close;
extern std::atomic<uint32_t> s_event_failure;

// Posts one of the event types above to the main thread's queue (any thread).
void s_post(uint32_t type);

// Maps an SDL key to its Windows virtual-key code; 0 for keys the program does not know.
uint8_t s_vkey(SDL_Keycode key);
// A key event into KeyState and KeyPressed: every release applies; a press with Alt held, Alt
// itself and F10 are system keys and are not recorded.
void s_key(const SDL_KeyboardEvent &event);

// The window's destruction: s_destroy_steps, then the window destroyed.
void s_destroy();

// Signals (SIGINT, SIGTERM), installed by s_windows_init before SDL starts: the event loop ends
// the program when s_quit_signalled; while a message box is up (s_box_shown) a signal ends the
// process at once with code 0.
void s_signals_init();
bool s_quit_signalled(); // any thread
void s_box_shown(bool shown);
// What the signal watcher does with each signal it takes; s_signal_step_hook, when set (tests),
// runs between its two steps.
void s_take_quit_signal();
extern void (*s_signal_step_hook)();
// Once SDL's video runs on X11: a broken connection to the display ends the process with code 0.
void s_watch_display();
