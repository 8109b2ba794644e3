// A fake DirectDraw for the presentation's unit tests: dx_create (defined in fake_ddraw.cpp, in
// place of the one that loads ddraw.dll) hands out an IDirectDraw2 whose surfaces keep their
// pixels in memory and count the calls made on them. The display can be taken away (every
// surface lost, Restore failing while it is) and its mode changed (surfaces made before are lost
// for good: Restore answers DDERR_WRONGMODE).
#pragma once

#include <windows.h>

#include <ddraw.h>

#include <cstdint>
#include <vector>

struct FakeDisplay {
    DWORD bpp = 32; // the display's format: 32-bit XRGB or 16-bit 5-6-5
    int mode = 0;   // counts display mode changes
    bool taken = false;
    // Calls on the surfaces.
    int locks = 0, restores = 0, flips = 0, blits = 0, primaries = 0;
    std::vector<RECT> blit_sources; // the source rectangles of the blits
    std::vector<RECT> blit_targets; // and their destinations, on the screen
};
extern FakeDisplay fake;
