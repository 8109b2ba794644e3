// The title, the command line and the input state shared by the main and the frame thread.
#include "system/system.h"

char s_title[256] = "korvath";
char *s_cmdline = nullptr;

std::atomic<uint8_t> KeyState[256];
std::atomic<uint8_t> KeyPressed[256];
MouseClickState MouseClick;

void s_key_down(uint8_t vk, bool repeat) {
    KeyState[vk] = 1;
    if (!repeat) KeyPressed[vk] = 1;
}

void s_release_keys() {
    for (std::atomic<uint8_t> &key : KeyState) key = 0;
}
