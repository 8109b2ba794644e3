// A fatal error while the surface path sets the screen up: the teardown that follows releases
// only what each path allocated (the frame buffers in the internal heap go with the heap).
#include "memory/heap.h"
#include "system/failure.h"
#include "system/system.h"
#include "system/system_sdl.h"
#include "tests/support/panic_throw.h"
#include "video/video.h"
#include "video/video_sdl.h"

#include <gtest/gtest.h>

namespace {

TEST(SurfaceSetup, HeapWithRoomForOneFrameBufferFailsAndTearsDownCleanly) {
    char program[] = "korvath";
    char *argv[] = {program, nullptr};
    s_windows_init(1, argv);
    install_throwing_panic_handler();
    v_setmode(350, 250, 16, 0);
    s_window = SDL_CreateWindow("korvath", 0, 0, 350, 250, SDL_WINDOW_HIDDEN);
    ASSERT_NE(s_window, nullptr) << SDL_GetError();

    h_init(350 * 250 * 2 + 4096); // one frame buffer fits, the second does not
    EXPECT_EQ(panic_text([] { v_initbuffer_dx(); }), "h_alloc: internal heap is full.");
    EXPECT_FALSE(dx_active());
    EXPECT_EQ(video.v_buffers[0], nullptr);
    EXPECT_EQ(video.v_buffers[1], nullptr);
    s_teardown(); // gave "free(): invalid pointer" when the heap's buffer was left behind

    SDL_DestroyWindow(s_window);
    s_window = nullptr;
}

} // namespace
