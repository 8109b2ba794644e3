// System services: start-of-program bookkeeping, options, input state, clock, screen saver,
// message pump and shutdown. The platform back-end (system/*_sdl.cpp) provides the routines
// marked "back-end"; the rest is shared.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <vector>

// The window's class name and caption; "korvath" until the program copies its title in.
extern char s_title[256];
// The command line (arguments after the program's name, joined by spaces), lower-cased.
extern char *s_cmdline;

// Input state, written by the main thread's event handling and read by the frame thread.
// Indexed by Windows virtual-key code: Shift, Control and Escape below, letters and digits their
// upper-case ASCII codes.
constexpr uint8_t S_VK_SHIFT = 16, S_VK_CONTROL = 17, S_VK_ESCAPE = 27;
extern std::atomic<uint8_t> KeyState[256];
// 1 from a key-down until the frame loop has acted on it, so a tap released before the next
// pass looked at KeyState is not lost (only Escape reads it).
extern std::atomic<uint8_t> KeyPressed[256];
struct MouseClickState {
    std::atomic<int32_t> x; // client-area pixel = frame pixel
    std::atomic<int32_t> y;
    std::atomic<int32_t> pending; // 1 from the press until the frame loop takes it
};
extern MouseClickState MouseClick;

// Keys and the desktop's media controls the frame loop acts on, as KeyPressed codes: Space and
// play/pause toggle the pause, Left and previous track go one ring segment back, Right and next
// track one on. The desktop's plain Play and Pause requests (MPRIS, the web's Media Session)
// come as S_VK_PLAY and S_VK_HOLD (a code Windows leaves unassigned).
constexpr uint8_t S_VK_SPACE = 32, S_VK_LEFT = 37, S_VK_RIGHT = 39;
constexpr uint8_t S_VK_MEDIA_NEXT = 0xB0, S_VK_MEDIA_PREV = 0xB1, S_VK_MEDIA_PLAY_PAUSE = 0xB3;
constexpr uint8_t S_VK_HOLD = 0xE8, S_VK_PLAY = 0xFA;

// What plays, for the desktop's media controls. The back-end copies what it keeps.
struct SNowPlaying {
    int32_t track;     // 1-13 a song of the table, 14 and 15 the hidden tracks
    const char *title; // the song's title and composer (UTF-8), and the disk's title
    const char *composer;
    const char *album;
    double seconds;         // the module's length, 0 when unknown
    const uint8_t *picture; // its 160 x 230 panel picture
    const uint16_t *colors; // the picture's 5-6-5 colour table
    uint32_t played_ms;     // how long it has played (the clock on the panel), pauses left out
    bool paused;
};
constexpr int32_t S_ART_W = 160, S_ART_H = 230;
// Back-end, frame thread: the song changed or was paused or played on. The SDL back-end tells
// the session bus (MPRIS), the web one the page's Media Session; Windows has only the keys.
void s_now_playing(const SNowPlaying &now);
// Back-end, main thread, at the teardown: the desktop told that the disk has gone.
void s_now_playing_end();
// The picture as the desktop shows it: an RGBA PNG of the panel picture through its colour
// table and the frame's own 5-6-5 to 8-bit scaling.
void s_art_png(const uint8_t *picture, const uint16_t *colors, std::vector<uint8_t> &png);
// Main thread, a key went down: held in KeyState; a new press also in KeyPressed, while the
// keyboard's auto-repeat of a held key (`repeat`) is no new press, so Space, Escape and the arrows
// act once however long they are held.
void s_key_down(uint8_t vk, bool repeat);
// Main thread: every key up, as when the window loses the keyboard focus (the releases that
// follow go to another window).
void s_release_keys();

// 1 if "-name" or "/name" stands anywhere in s_cmdline (a plain substring test).
int32_t s_option(const char *name);

// The program's version ("1.2.3").
extern const char s_version[];
// Which answer the command line asks for before anything starts: 1 help (a whole word -help,
// --help, -h, -? or /?, any letter case), 2 version (-version, --version), 0 neither. The first
// such word counts; other words are left to s_option.
int32_t s_usage_request(int argc, char **argv);
// Prints the help (what the program is, s_title, its options) or the version on standard output
// when the command line asks for one; true when it did, and the program should exit with 0.
// Needs no display: it runs before s_windows_init.
bool s_usage(int argc, char **argv);

// Back-end: start-of-program bookkeeping. Keeps the arguments after the program's name, joined
// by single spaces and lower-cased (A-Z only), in s_cmdline; clears the input state; starts the
// platform's video services. Must precede v_openscreen.
void s_windows_init(int argc, char **argv);
// The shared part of s_windows_init: s_cmdline from the arguments after the program's name
// (joined by single spaces, A-Z lower-cased) and the input state cleared.
void s_input_init(int argc, char **argv);
// Back-end: opens the file at `path` (UTF-8) as std::fopen does with `mode`; on Windows through the
// wide calls, so a name outside the system's code page opens too.
std::FILE *s_fopen(const char *path, const char *mode);
// Back-end: the running program's full path (UTF-8) into `buffer` (cut to `size`), "" when
// unknown.
void s_exepath(char *buffer, int32_t size);
// Back-end, frame thread: true once the main thread has asked the frame thread to stop; the
// frame loop checks it between its steps and returns.
bool s_stopping();
// Back-end, frame thread: asleep for up to `ms` milliseconds, until s_frame_wake or a stop
// request, whichever comes first.
void s_frame_wait(uint32_t ms);
// Back-end, any thread: something the frame shows may have changed (input, the music, the
// window): ends the frame thread's s_frame_wait now, or its next one at once.
void s_frame_wake();
// Back-end, frame thread, after its loop: asks the main thread to close the window and waits
// until the resulting stop request arrives.
void s_close_window();
// Back-end, main thread: the frame thread, started by v_openscreen with the routine it runs;
// stopped cooperatively (asks, wakes a wait in v_present, then waits until the thread has
// returned or is parked after a fatal error).
void s_start_frame_thread(int (*body)(void *));
void s_stop_frame_thread();

// The teardown's part outside the system layer (the player stops its music there), run once by
// s_destroy_steps when the frame thread had been started.
void s_set_teardown_hook(void (*hook)());
// Main thread, when the window goes away, the same steps on every back-end: the frame thread
// stopped, the teardown hook, a fatal error the thread met meanwhile reported, the teardown.
void s_destroy_steps();

// Back-end.
uint32_t s_time();    // milliseconds, unsigned 32-bit
void s_timer_begin(); // 1 ms timer resolution (nothing to do on SDL)
void s_timer_end();
void s_saver_off();
void s_saver_on();
int32_t s_pump(); // message loop until quit; returns the quit code
void s_shutdown(const char *format, ...) __attribute__((format(printf, 1, 2)));
