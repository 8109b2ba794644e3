// The arrows, Space and the desktop's media controls (media keys, MPRIS, the web's Media
// Session), which the back-ends hand over as KeyPressed codes: next and previous ring segment,
// pause and play.
#include "player/player.h"
#include "system/system.h"

namespace {

void toggle() {
    music_pause(!player.paused);
}
void hold() {
    music_pause(true);
}
void play() {
    music_pause(false);
}

struct MediaKey {
    uint8_t code;
    void (*act)();
};

// Acted on in this order, each once per press.
constexpr MediaKey media_keys[] = {
    {S_VK_RIGHT, next_segment},
    {S_VK_MEDIA_NEXT, next_segment},
    {S_VK_LEFT, previous_segment},
    {S_VK_MEDIA_PREV, previous_segment},
    {S_VK_SPACE, toggle},
    {S_VK_MEDIA_PLAY_PAUSE, toggle},
    {S_VK_HOLD, hold},
    {S_VK_PLAY, play},
};

} // namespace

bool handle_media() {
    bool any = false;
    for (const MediaKey &k : media_keys) {
        if (!KeyPressed[k.code].exchange(0)) continue;
        k.act();
        any = true;
    }
    return any;
}
