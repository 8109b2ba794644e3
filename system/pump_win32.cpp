// s_pump and s_wndproc: the main thread's message loop and the window procedure with the key
// and mouse state; the window's destruction ends the frame thread and shuts down.
#include "system/system.h"
#include "system/system_win32.h"
#include "video/scale.h"
#include "video/video.h"
#include "video/video_win32.h"

namespace {

void destroyed() {
    s_window_gone = true; // later boxes have no owner, and nothing destroys the window again
    s_destroy_steps();
    s_window = nullptr;
    PostQuitMessage(0);
}

// WM_APPCOMMAND's commands for the media buttons, as their keys' codes; 0 for the others.
uint8_t media_code(int command) {
    constexpr int NEXTTRACK = 11, PREVIOUSTRACK = 12, PLAY_PAUSE = 14, PLAY = 46, PAUSE = 47;
    switch (command) {
    case NEXTTRACK: return S_VK_MEDIA_NEXT;
    case PREVIOUSTRACK: return S_VK_MEDIA_PREV;
    case PLAY_PAUSE: return S_VK_MEDIA_PLAY_PAUSE;
    case PLAY: return S_VK_PLAY;
    case PAUSE: return S_VK_HOLD;
    default: return 0;
    }
}

} // namespace

LRESULT CALLBACK s_wndproc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_DESTROY: destroyed(); return 0;
    case WM_KEYDOWN:
        // Bit 30: the key was down already, an auto-repeat.
        s_key_down(uint8_t(wparam & 0xFF), (lparam >> 30) & 1);
        return 0;
    case WM_KEYUP: KeyState[wparam & 0xFF] = 0; return 0;
    case WM_SYSKEYUP:
        // A key released while Alt is held comes as a system key: it is up all the same. The
        // default procedure still sees it (menus, Alt+F4).
        KeyState[wparam & 0xFF] = 0;
        return DefWindowProcW(window, message, wparam, lparam);
    case WM_KILLFOCUS:
        // The releases that follow go to another window.
        s_release_keys();
        return DefWindowProcW(window, message, wparam, lparam);
    case WM_LBUTTONDOWN: {
        // Client pixels to frame pixels through the frame's place in the client area; a press
        // on the black border around it is nothing. The position first, then the flag: the
        // frame thread clears the flag before reading.
        int32_t out_w, out_h, x, y;
        v_outputsize(&out_w, &out_h);
        if (!v_clickpoint(out_w, out_h, int16_t(lparam & 0xFFFF), int16_t((lparam >> 16) & 0xFFFF),
                          &x, &y))
            return 0;
        MouseClick.x = x;
        MouseClick.y = y;
        MouseClick.pending = 1;
        return 0;
    }
    case WM_PAINT:
    case WM_MOVE:
    case WM_SIZE:
    case WM_DISPLAYCHANGE:
        v_damage(); // the frame thread sends its next frame whole
        return DefWindowProcW(window, message, wparam, lparam);
    case WM_APPCOMMAND: {
        // The keyboard's and headsets' media buttons, as the desktop sends them to the window
        // with the focus: handed to the frame loop as the media keys' codes.
        uint8_t code = media_code(int((lparam >> 16) & 0x0FFF));
        if (!code) return DefWindowProcW(window, message, wparam, lparam);
        KeyPressed[code] = 1;
        return TRUE;
    }
    case S_MSG_FAILURE: s_take_frame_failure(); return 0;
    default: return DefWindowProcW(window, message, wparam, lparam);
    }
}

int32_t s_pump() {
    MSG message;
    for (;;) {
        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) return int32_t(message.wParam);
        if (got < 0) return 0;
        TranslateMessage(&message);
        DispatchMessageW(&message);
        s_frame_wake(); // input or the window: the frame loop looks at once
    }
}
