// Win32 back-end of the video layer: what its files share with each other and with the system
// back-end. Presentation runs on the frame thread under the video lock (s_video_lock).
#pragma once

#include <cstdint>

// GDI: two top-down DIB sections whose pixel memory is the frame buffers, shown by StretchBlt.
void v_initbuffer();
void v_putbuffer(uint8_t *buffer); // lock held; releases it before a fatal error
void v_releasebuffer();            // lock held
bool v_gdi_active();

struct IDirectDraw;
// DirectDraw's first interface into *out, from ddraw.dll loaded at the first call; false (and
// null) without it.
bool dx_create(IDirectDraw **out);

// DirectDraw through IDirectDraw2: exclusive full screen with page flipping, or a window with a
// clipper and a blit from an off-screen surface. True when it is ready; false after releasing
// everything (GDI takes over).
bool v_initbuffer_dx();
bool dx_active();
// Lock held; false when the frame could not be shown and was dropped (lost surfaces).
bool dx_flip(uint8_t *buffer);
bool dx_blit(uint8_t *buffer); // windowed: only the rows that changed; likewise false
void dx_release();             // lock held

// Any thread (the window procedure): the window's contents may be spoilt (painted over, moved,
// resized, another display mode); the next frame goes out whole.
void v_damage();
// Frame thread, lock held: whether the window was damaged since the last call.
bool v_takedamage();

// The size of the output the frame is fitted into: the client area, or the frame's own size
// while DirectDraw's full-screen display mode shows it one to one.
void v_outputsize(int32_t *width, int32_t *height);
