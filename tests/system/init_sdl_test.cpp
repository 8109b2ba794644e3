// s_windows_init (SDL): the command line joined and lower-cased, the key state cleared; and the
// map from SDL keys to virtual-key codes.
#include "system/system.h"
#include "system/system_sdl.h"
#include "tests/support/panic_throw.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SWindowsInit, JoinsArgumentsAndLowerCasesAToZOnly) {
    KeyState[27] = 1;
    char program[] = "korvath", a[] = "-GDI", b[] = "/FullScreen", c[] = "\xc3\x89t\xc3\xa9";
    char *argv[] = {program, a, b, c, nullptr};
    s_windows_init(4, argv);
    install_throwing_panic_handler(); // s_windows_init installs the program's own handler
    EXPECT_EQ(std::string(s_cmdline), "-gdi /fullscreen \xc3\x89t\xc3\xa9");
    EXPECT_EQ(s_option("gdi"), 1);
    EXPECT_EQ(s_option("fullscreen"), 1);
    EXPECT_EQ(KeyState[27], 0);
}

TEST(SWindowsInit, NoArgumentsGiveAnEmptyCommandLine) {
    char program[] = "korvath";
    char *argv[] = {program, nullptr};
    s_windows_init(1, argv);
    install_throwing_panic_handler();
    EXPECT_EQ(std::string(s_cmdline), "");
}

struct KeyCase {
    SDL_Keycode key;
    uint8_t vkey;
};

const KeyCase keys[] = {
    {SDLK_LSHIFT, 16}, {SDLK_RSHIFT, 16}, {SDLK_LCTRL, 17}, {SDLK_RCTRL, 17},
    {SDLK_ESCAPE, 27}, {SDLK_SPACE, 32},  {SDLK_a, 'A'},    {SDLK_z, 'Z'},
    {SDLK_0, '0'},     {SDLK_9, '9'},     {SDLK_LEFT, 37},  {SDLK_F1, 112},
    {SDLK_F12, 123},   {SDLK_F10, 0},     {SDLK_LALT, 0},   {SDLK_MENU, 0},
};

TEST(SVkey, MapsSdlKeysToVirtualKeyCodes) {
    for (const KeyCase &k : keys) EXPECT_EQ(s_vkey(k.key), k.vkey) << SDL_GetKeyName(k.key);
}

// A shutdown before s_saver_off has looked (a fatal error during start-up) leaves the screen
// saver as it was; after it, the saver is switched back on only if it was on.
TEST(SSaver, RestoresOnlyWhatItFound) {
    char program[] = "korvath";
    char *argv[] = {program, nullptr};
    s_windows_init(1, argv);
    install_throwing_panic_handler();
    SDL_DisableScreenSaver();
    s_saver_on(); // s_saver_off never ran
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    s_saver_off(); // found off
    s_saver_on();
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    SDL_EnableScreenSaver();
    s_saver_off(); // found on: off while the program runs, on again after
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    s_saver_on();
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
}

} // namespace
