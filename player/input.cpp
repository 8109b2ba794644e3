// Input handling: a click picks a song on the dial's ring or presses one of seven buttons;
// Shift with Control starts hidden track 2.
#include "player/player.h"
#include "system/system.h"

#include <cmath>

namespace {

constexpr double HALF_PI = 1.5707963267948966;
constexpr double TWO_PI = 6.283185307179586;
constexpr double SEGMENTS_PER_RADIAN = 2.0690142601946397; // 13 / (2 pi)

// Picks the song whose dial segment lies under the click's angle and stands it straight up.
void pick_song(float dx, float dy) {
    float t = std::fabs(dx) < 0.0001f ? static_cast<float>(dy >= 0 ? HALF_PI : -HALF_PI)
                                      : static_cast<float>(std::atan2(double{dy}, double{dx}));
    float theta = static_cast<float>(t + HALF_PI); // clockwise from straight up
    double n = std::nearbyint((double{dial_angle} - theta) * SEGMENTS_PER_RADIAN);
    base_angle = static_cast<float>(n * SEGMENT_ANGLE);
    long m = std::lrint(std::fmod(-n * SEGMENT_ANGLE, TWO_PI) * SEGMENTS_PER_RADIAN);
    int32_t k = static_cast<int32_t>(m % SONG_COUNT);
    player.current = k < 0 ? SONG_COUNT + k : k;
    player.hidden = 0;
    play_song(songs[player.current].module);
}

void next_order() {
    uint32_t order = music_order();
    if (int64_t{order} < int64_t{player.song_orders} - 1) {
        music_seek(order + 1);
        return;
    }
    if (player.hidden != 0) {
        player.hidden = 0;
        play_song(songs[player.current].module);
    } else {
        advance_song();
    }
    dial_angle = base_angle;
}

void previous_order() {
    uint32_t order = music_order();
    if (order > 0)
        music_seek(order - 1);
    else
        music_restart();
}

void greets_toggle() {
    player.greets_on = player.greets_on ? 0 : 1;
    player.greets_page = 0;
}
void greets_page_down() {
    if (player.greets_page > 0) player.greets_page--;
}
void greets_close() {
    player.greets_on = 0;
}
void greets_page_up() {
    if (player.greets_page < 4) player.greets_page++;
}
void hidden_track_1() {
    player.hidden = 1;
    play_hidden(hidden_data[0], hidden_size[0]);
}

// When a button is tested: only until one of the first three was pressed; only while the
// greetings are shown (and none of the first three was pressed); always.
enum ButtonRule { FIRST_OF, WHILE_GREETS, ALWAYS };

struct Button {
    ClickRect rect;
    ButtonRule rule;
    void (*press)();
};

// Tested in this order.
constexpr Button buttons[] = {
    {BUTTON_NEXT_ORDER, FIRST_OF, next_order},
    {BUTTON_PREVIOUS_ORDER, FIRST_OF, previous_order},
    {BUTTON_GREETS, FIRST_OF, greets_toggle},
    {BUTTON_PAGE_DOWN, WHILE_GREETS, greets_page_down},
    {BUTTON_GREETS_CLOSE, WHILE_GREETS, greets_close},
    {BUTTON_PAGE_UP, WHILE_GREETS, greets_page_up},
    {BUTTON_HIDDEN, ALWAYS, hidden_track_1},
};

int32_t in_rect(int32_t x, int32_t y, const ClickRect &r) {
    return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

} // namespace

bool handle_click(int32_t x, int32_t y) {
    float dx = static_cast<float>(x - DIAL_X), dy = static_cast<float>(y - DIAL_Y);
    float d = static_cast<float>(std::sqrt(double{dx} * dx + double{dy} * dy));
    if (d >= RING_INNER && d <= RING_OUTER) {
        pick_song(dx, dy);
        return true;
    }

    bool pressed = false;
    const bool greets = player.greets_on != 0;
    for (const Button &b : buttons) {
        if (b.rule == FIRST_OF && pressed) continue;
        if (b.rule == WHILE_GREETS && (pressed || !greets)) continue;
        if (!in_rect(x, y, b.rect)) continue;
        b.press();
        if (b.rule != ALWAYS) pressed = true;
    }
    return false;
}

void handle_keys() {
    if (KeyState[S_VK_SHIFT] && KeyState[S_VK_CONTROL]) {
        player.hidden = 2;
        play_hidden(hidden_data[1], hidden_size[1]);
    }
}
