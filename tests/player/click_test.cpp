// Clicks, keys and song advance: what each changes in the player state and which music calls
// it makes.
#include "player/player.h"
#include "system/system.h"
#include "tests/player/stand_ins.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One segment rounded to float, the precision in which the player keeps its angles, so that exact
// comparisons hold.
const float SEG = static_cast<float>(SEGMENT_ANGLE);
// The product is formed in double and rounded once. Angles the player reaches step by step are
// rounded at each step and can differ from this in the last bit.
float segments(double k) {
    return static_cast<float>(k * SEGMENT_ANGLE);
}

// The part of the player state a click may change, used both to set up a case and to check it. The
// defaults are song 0 with no hidden track, greetings off at page 0 and both angles at 0.
struct State {
    int32_t current = 0, hidden = 0, greets_on = 0, greets_page = 0;
    // `base` is the angle at which the current song's segment stands straight up; `dial` is the
    // angle the dial has now, and it is the one that decides which segment a ring click hits.
    float base = 0, dial = 0;
};

std::string song(int k) {
    return std::string("play_song ") + songs[k].module;
}

struct ClickCase {
    const char *what;
    int32_t x, y;
    State before;
    int32_t song_orders;
    uint32_t order;
    bool ring;
    std::vector<std::string> calls;
    State after;
};

State with(int32_t current, int32_t hidden, int32_t greets_on, int32_t page, float base,
           float dial) {
    return State{current, hidden, greets_on, page, base, dial};
}

// The dial while song k plays at `order` of `orders`, as the frame loop computes it.
float dial_at(int k, int order, int orders) {
    // The base is rounded to float before the played share is subtracted. Song 3 at order 6 of 10
    // gives -3.6 segments, so segment 4 is nearest to the top; at order 4 the dial is at -3.4 and
    // segment 3 is still nearest. The cast to double matters, as an integer division would give 0.
    float base = segments(-k);
    return static_cast<float>(base - (double(order) / orders) * SEGMENT_ANGLE);
}

// The ring is centred on (40, 180) and includes both of its borders, radius 90 and radius 115. The
// point (109, 88) is 69 right and 92 up, exactly 115 away, at about 36.9 degrees; a segment spans
// 360 / 13, about 27.7 degrees, so that is 1.33 segments and picks song 1. The ring is tested
// before the buttons: (123, 143) has radius 90.9 and starts song 2 instead of moving to the next
// order.
std::vector<ClickCase> click_cases() {
    // Used as the state after a click as well: song 0 may be started again without changing any of
    // these fields.
    const State idle;
    // Ring clicks change `base` and leave `dial` alone, while moving past the last order sets both
    // to the same angle. Angles are not wrapped to one turn. With the dial at -25 segments, a
    // click to the right of the centre is 3.25 segments from the top, so 28.25 on the dial; the
    // nearest is 28, which is song 2 (28 - 26), and the base becomes -28 segments. Likewise song
    // 12 is followed by song 0 at -13 segments, not at 0.
    return {
        {"ring inner border straight up", 40, 90, idle, 10, 0, true, {song(0)}, idle},
        {"ring outer border straight up", 40, 65, idle, 10, 0, true, {song(0)}, idle},
        {"ring outer border at 69,-92",
         109,
         88,
         idle,
         10,
         0,
         true,
         {song(1)},
         with(1, 0, 0, 0, -SEG, 0)},
        {"one pixel inside the ring is a button click on nothing",
         40,
         91,
         idle,
         10,
         0,
         false,
         {},
         idle},
        {"ring before the next-order button",
         123,
         143,
         idle,
         10,
         3,
         true,
         {song(2)},
         with(2, 0, 0, 0, segments(-2), 0)},
        {"top of the ring, first half of song 3: restarts it",
         40,
         75,
         with(3, 0, 0, 0, segments(-3), dial_at(3, 4, 10)),
         10,
         4,
         true,
         {song(3)},
         with(3, 0, 0, 0, segments(-3), dial_at(3, 4, 10))},
        {"top of the ring, second half of song 3: the next song",
         40,
         75,
         with(3, 0, 0, 0, segments(-3), dial_at(3, 6, 10)),
         10,
         6,
         true,
         {song(4)},
         with(4, 0, 0, 0, segments(-4), dial_at(3, 6, 10))},
        {"right of the centre on a turned dial",
         150,
         180,
         with(12, 0, 0, 0, segments(-25), segments(-25)),
         10,
         0,
         true,
         {song(2)},
         with(2, 0, 0, 0, segments(-28), segments(-25))},
        {"ring click ends a hidden track and keeps the greetings",
         40,
         70,
         with(7, 2, 1, 3, segments(-7), segments(-7)),
         10,
         0,
         true,
         {song(7)},
         with(7, 0, 1, 3, segments(-7), segments(-7))},
        {"next order",
         100,
         150,
         with(4, 0, 0, 0, 0, 0),
         10,
         3,
         false,
         {"seek 4"},
         with(4, 0, 0, 0, 0, 0)},
        {"next order at the last order of song 12",
         100,
         236,
         with(12, 0, 0, 0, segments(-12), dial_at(12, 9, 10)),
         10,
         9,
         false,
         {song(0)},
         with(0, 0, 0, 0, static_cast<float>(segments(-12) - SEGMENT_ANGLE),
              static_cast<float>(segments(-12) - SEGMENT_ANGLE))},
        {"next order at the last order of a hidden track",
         94,
         143,
         with(5, 1, 0, 0, segments(-5), 1.0f),
         7,
         6,
         false,
         {song(5)},
         with(5, 0, 0, 0, segments(-5), segments(-5))},
        {"previous order",
         7,
         132,
         with(4, 0, 0, 0, 0, 0),
         10,
         5,
         false,
         {"seek 4"},
         with(4, 0, 0, 0, 0, 0)},
        {"previous order at order 0 restarts",
         92,
         132,
         with(4, 0, 0, 0, 0, 0),
         10,
         0,
         false,
         {"restart"},
         with(4, 0, 0, 0, 0, 0)},
        {"greetings on starts at page 0",
         85,
         0,
         with(0, 0, 0, 3, 0, 0),
         10,
         0,
         false,
         {},
         with(0, 0, 1, 0, 0, 0)},
        {"greetings off resets the page",
         167,
         68,
         with(0, 0, 1, 2, 0, 0),
         10,
         0,
         false,
         {},
         with(0, 0, 0, 0, 0, 0)},
        {"page down", 287, 220, with(0, 0, 1, 3, 0, 0), 10, 0, false, {}, with(0, 0, 1, 2, 0, 0)},
        {"page down at page 0",
         300,
         233,
         with(0, 0, 1, 0, 0, 0),
         10,
         0,
         false,
         {},
         with(0, 0, 1, 0, 0, 0)},
        {"close keeps the page",
         302,
         219,
         with(0, 0, 1, 3, 0, 0),
         10,
         0,
         false,
         {},
         with(0, 0, 0, 3, 0, 0)},
        {"page up", 320, 220, with(0, 0, 1, 2, 0, 0), 10, 0, false, {}, with(0, 0, 1, 3, 0, 0)},
        {"page up at page 4",
         332,
         233,
         with(0, 0, 1, 4, 0, 0),
         10,
         0,
         false,
         {},
         with(0, 0, 1, 4, 0, 0)},
        {"page down while the greetings are hidden",
         290,
         225,
         with(0, 0, 0, 3, 0, 0),
         10,
         0,
         false,
         {},
         with(0, 0, 0, 3, 0, 0)},
        {"close while the greetings are hidden",
         310,
         225,
         with(0, 0, 0, 3, 0, 0),
         10,
         0,
         false,
         {},
         with(0, 0, 0, 3, 0, 0)},
        {"page up while the greetings are hidden",
         325,
         225,
         with(0, 0, 0, 3, 0, 0),
         10,
         0,
         false,
         {},
         with(0, 0, 0, 3, 0, 0)},
        {"between page down and close",
         301,
         225,
         with(0, 0, 1, 3, 0, 0),
         10,
         0,
         false,
         {},
         with(0, 0, 1, 3, 0, 0)},
        {"hidden track 1 at the bottom-right pixel",
         349,
         249,
         with(6, 0, 0, 0, 0, 0),
         10,
         0,
         false,
         {"play_hidden 0 111"},
         with(6, 1, 0, 0, 0, 0)},
        {"hidden track 1 again while it plays",
         348,
         248,
         with(6, 1, 1, 2, 0, 0),
         10,
         0,
         false,
         {"play_hidden 0 111"},
         with(6, 1, 1, 2, 0, 0)},
        {"left of the hidden-track spot",
         347,
         249,
         with(6, 0, 0, 0, 0, 0),
         10,
         0,
         false,
         {},
         with(6, 0, 0, 0, 0, 0)},
        {"nowhere",
         200,
         100,
         with(6, 2, 1, 1, 0.5f, 0.25f),
         10,
         0,
         false,
         {},
         with(6, 2, 1, 1, 0.5f, 0.25f)},
    };
}

// The player, the angles, the key tables and the music record are globals, so each test starts by
// resetting them.
class Clicks : public testing::Test {
  protected:
    void SetUp() override { reset_stand_ins(); }
};

TEST_F(Clicks, EdgeCases) {
    for (const ClickCase &c : click_cases()) {
        // All cases share one test, so without this the calls recorded for one case would show up
        // in the next.
        reset_stand_ins();
        player.current = c.before.current;
        player.hidden = c.before.hidden;
        player.greets_on = c.before.greets_on;
        player.greets_page = c.before.greets_page;
        // Together with music_record.order this decides whether the next-order button seeks or
        // leaves the song: order 3 of 10 seeks to 4, order 9 of 10 is the last.
        player.song_orders = c.song_orders;
        base_angle = c.before.base;
        dial_angle = c.before.dial;
        music_record.order = c.order;

        EXPECT_EQ(handle_click(c.x, c.y), c.ring) << c.what;
        EXPECT_EQ(music_record.calls, c.calls) << c.what;
        EXPECT_EQ(player.current, c.after.current) << c.what;
        EXPECT_EQ(player.hidden, c.after.hidden) << c.what;
        EXPECT_EQ(player.greets_on, c.after.greets_on) << c.what;
        EXPECT_EQ(player.greets_page, c.after.greets_page) << c.what;
        // Compared exactly, which works because the expected angles go through the same float
        // roundings as the player's own.
        EXPECT_EQ(base_angle, c.after.base) << c.what;
        EXPECT_EQ(dial_angle, c.after.dial) << c.what;
    }
}

// Every point of the ring picks the segment nearest to it on the dial, whatever the dial's
// turn, and sets the dial so that segment stands straight up.
TEST_F(Clicks, RingPicksTheNearestSegment) {
    const double pi = 3.141592653589793;
    // Nine turns from -30 to 26 segments, more than two full turns back and two forward, so the
    // pick must cope with angles outside one turn and with negative ones.
    for (int turn = -30; turn <= 30; turn += 7) {
        for (int k = 0; k < 13; k++) {
            // A point at radius 100 whose screen angle is 0.2 segments off segment k's centre.
            dial_angle = segments(turn);
            // 0.2 segments is about 5.5 degrees. Rounding to whole pixels at radius 100 shifts the
            // point by less than half a degree, so it stays well short of the 0.5 segments at
            // which the neighbour would be nearer.
            double screen = (k + 0.2) * SEGMENT_ANGLE + dial_angle;
            // Screen angles run clockwise from straight up and y grows downwards, hence the sine
            // for x and the subtracted cosine for y. Angle 0 gives (40, 80).
            int32_t x = static_cast<int32_t>(std::lround(40 + 100 * std::sin(screen)));
            int32_t y = static_cast<int32_t>(std::lround(180 - 100 * std::cos(screen)));
            // Only the record is cleared, so the base angle left by the previous click carries
            // over and must not affect the pick.
            music_record.calls.clear();
            ASSERT_TRUE(handle_click(x, y));
            EXPECT_EQ(player.current, k) << "turn " << turn << " at " << x << "," << y;
            // The base may be whole turns away from -k segments, so the difference is reduced to
            // the nearest multiple of a full turn before it is compared with 0.
            EXPECT_NEAR(std::remainder(base_angle + k * SEGMENT_ANGLE, 2 * pi), 0, 1e-5);
            EXPECT_EQ(music_record.calls, std::vector<std::string>{song(k)});
        }
    }
}

TEST_F(Clicks, ShiftWithControlStartsHiddenTrack2) {
    struct Case {
        bool shift, control;
        int32_t hidden;
        std::vector<std::string> calls;
    };
    // Only both keys together start the track. The state counts hidden tracks from 1 while
    // play_hidden counts from 0, so track 2 is recorded as play_hidden 1.
    const Case cases[] = {
        {true, true, 2, {"play_hidden 1 222"}},
        {true, false, 0, {}},
        {false, true, 0, {}},
        {false, false, 0, {}},
    };
    for (const Case &c : cases) {
        reset_stand_ins();
        // KeyState tells whether a key is down now, indexed by key code: 16 is Shift and 17 is
        // Control. It is not used up by handle_keys, unlike the KeyPressed entries that
        // handle_media clears.
        KeyState[16] = c.shift;
        KeyState[17] = c.control;
        handle_keys();
        EXPECT_EQ(player.hidden, c.hidden);
        EXPECT_EQ(music_record.calls, c.calls);
    }
    // Held down, it starts the track again on every pass.
    KeyState[16] = KeyState[17] = 1;
    handle_keys();
    handle_keys();
    // No reset is needed before this part: the last case above pressed nothing and left the record
    // empty, so these two calls come from the two passes.
    EXPECT_EQ(music_record.calls,
              (std::vector<std::string>{"play_hidden 1 222", "play_hidden 1 222"}));
}

TEST_F(Clicks, AdvanceSongWrapsAndTurnsTheDialOneSegment) {
    player.current = 11;
    base_angle = segments(-11);
    advance_song();
    EXPECT_EQ(player.current, 12);
    // Computed from the rounded start angle as advance_song does, and not as segments(-12), which
    // is rounded once and may differ in the last bit.
    EXPECT_EQ(base_angle, static_cast<float>(segments(-11) - SEGMENT_ANGLE));
    advance_song();
    EXPECT_EQ(player.current, 0);
    EXPECT_EQ(music_record.calls, (std::vector<std::string>{song(12), song(0)}));
    // Song 0 is reached by turning on to about -13 segments. Going back to 0 would spin the dial
    // almost a full turn the wrong way and fail here.
    EXPECT_LT(base_angle, segments(-12) + SEG / 2);
}

// The arrows, Space and the desktop's media controls, each pressed once from song 5 at rest
// (and from hidden track 1 where it says so): the ring's next or previous segment, pause, play.
TEST_F(Clicks, MediaKeysStepTheRingAndPause) {
    // `codes` are all marked as pressed before a single call of handle_media. `calls` also gives
    // the expected return value: true when something was done, false when the list is empty.
    struct Case {
        const char *what;
        std::vector<uint8_t> codes;
        int32_t hidden, paused; // before
        std::vector<std::string> calls;
        int32_t current;
        double base_segments; // the dial's rest after, in segments
    };
    // Next is handled before previous, so both together play song 6 and then song 5 and end where
    // they began. Space and play/pause toggle, while the desktop's Pause and Play each ask for one
    // state: Pause calls "pause" even when already paused. Next from a hidden track goes to song
    // 6, counting from the song selected underneath.
    const Case cases[] = {
        {"Right", {S_VK_RIGHT}, 0, 0, {song(6)}, 6, -6},
        {"next track", {S_VK_MEDIA_NEXT}, 0, 0, {song(6)}, 6, -6},
        {"Left", {S_VK_LEFT}, 0, 0, {song(4)}, 4, -4},
        {"previous track", {S_VK_MEDIA_PREV}, 0, 0, {song(4)}, 4, -4},
        {"next from a hidden track", {S_VK_MEDIA_NEXT}, 1, 0, {song(6)}, 6, -6},
        {"Right and Left together", {S_VK_RIGHT, S_VK_LEFT}, 0, 0, {song(6), song(5)}, 5, -5},
        {"Space", {S_VK_SPACE}, 0, 0, {"pause"}, 5, -5},
        {"Space while paused", {S_VK_SPACE}, 0, 1, {"play on"}, 5, -5},
        {"play/pause", {S_VK_MEDIA_PLAY_PAUSE}, 0, 0, {"pause"}, 5, -5},
        {"the desktop's Pause", {S_VK_HOLD}, 0, 0, {"pause"}, 5, -5},
        {"the desktop's Pause while paused", {S_VK_HOLD}, 0, 1, {"pause"}, 5, -5},
        {"the desktop's Play", {S_VK_PLAY}, 0, 1, {"play on"}, 5, -5},
        {"other keys", {S_VK_ESCAPE, 'A', 38, 40}, 0, 0, {}, 5, -5},
    };
    for (const Case &c : cases) {
        reset_stand_ins();
        player.current = 5;
        player.hidden = c.hidden;
        player.paused = c.paused;
        base_angle = dial_angle = segments(-5);
        for (uint8_t code : c.codes) KeyPressed[code] = 1;
        EXPECT_EQ(handle_media(), !c.calls.empty()) << c.what;
        EXPECT_EQ(music_record.calls, c.calls) << c.what;
        EXPECT_EQ(player.current, c.current) << c.what;
        // Stepping there and back rounds the float more than once, so a small tolerance is
        // allowed.
        EXPECT_NEAR(base_angle, segments(c.base_segments), 1e-5) << c.what;
        // Starting a song of the ring ends a hidden track; the pausing keys are not checked for
        // this.
        if (c.calls.size() && c.calls[0].rfind("play_song", 0) == 0) {
            EXPECT_EQ(player.hidden, 0) << c.what;
        }
        // Each press is acted on once; Escape is left for the frame loop.
        for (uint8_t code : {S_VK_RIGHT, S_VK_LEFT, S_VK_SPACE, S_VK_MEDIA_NEXT, S_VK_MEDIA_PREV,
                             S_VK_MEDIA_PLAY_PAUSE, S_VK_HOLD, S_VK_PLAY})
            EXPECT_EQ(KeyPressed[code], 0) << c.what << " code " << int(code);
    }
    // Escape was pressed by the last case, "other keys", and handle_media must leave it set.
    EXPECT_EQ(KeyPressed[S_VK_ESCAPE], 1);
}

TEST_F(Clicks, PreviousSegmentWrapsBack) {
    player.current = 0;
    base_angle = 0;
    previous_segment();
    EXPECT_EQ(player.current, 12);
    // Song 12 is reached by turning one segment back from 0, to +1 segment. That is the same
    // position as -12 segments, a full turn apart, but without the long way round.
    EXPECT_EQ(base_angle, SEG);
    EXPECT_EQ(music_record.calls, std::vector<std::string>{song(12)});
}

} // namespace
