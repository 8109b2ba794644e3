// Posts WM_APPCOMMAND to the disk's window as a keyboard's or headset's media button does:
//   appcommand.exe TITLE COMMAND   (COMMAND: 11 next track, 12 previous track, 14 play/pause)
// Exit code 0 when the message was posted, 1 when no window has that title.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: appcommand TITLE COMMAND\n");
        return 2;
    }
    wchar_t title[256];
    if (!MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, title, 256)) return 2;
    HWND window = FindWindowW(nullptr, title);
    if (!window) {
        std::fprintf(stderr, "appcommand: no window titled %s\n", argv[1]);
        return 1;
    }
    // The command in the high word's low 12 bits; the device bits 0: a key.
    LPARAM command = LPARAM(std::atoi(argv[2]) & 0x0FFF) << 16;
    return PostMessageW(window, WM_APPCOMMAND, WPARAM(window), command) ? 0 : 1;
}
