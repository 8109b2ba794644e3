// Win32 back-end of the system services: what its files share with each other and with the video
// back-end (video/*_win32.cpp). Everything here runs on the main thread unless it says otherwise.
#pragma once

#include <windows.h>

#include "system/failure.h"

#include <cstdint>
#include <string>

// Set by WinMain before s_windows_init: the module instance and the show command.
extern HINSTANCE s_instance;
extern int32_t s_show;
// The program's one window, set by v_openscreen; the owner of every message box.
extern HWND s_window;
// Set when the window receives WM_DESTROY: it is going away.
extern bool s_window_gone;
// The video lock, created by s_windows_init: one whole presentation, or the video teardown.
extern CRITICAL_SECTION s_video_lock;

// Messages the frame thread posts to the window: a fatal error to report on the main thread.
constexpr UINT S_MSG_FAILURE = WM_APP + 1;

// The window procedure that v_openscreen registers.
LRESULT CALLBACK s_wndproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// UTF-8 text as UTF-16 for the Unicode calls: the window is a Unicode window, so a title beyond
// ASCII shows as written whatever the system's code page.
std::wstring s_widen(const char *text);
// UTF-16 from a wide call (a path) as UTF-8 text.
std::string s_narrow(const wchar_t *text);

// Frame thread: sleeps `ms` milliseconds, or less when the main thread asks it to stop.
void s_frame_sleep(uint32_t ms);
