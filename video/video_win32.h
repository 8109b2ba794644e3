// Win32 back-end of the video layer: what its files share with each other and with the system
// back-end. Presentation runs on the frame thread under the video lock (s_video_lock).
#pragma once

#include <cstdint>

// GDI: two top-down DIB sections whose pixel memory is the frame buffers, shown by StretchBlt.
void v_initbuffer();
void v_putbuffer(uint8_t *buffer); // lock held; releases it before a fatal error
void v_releasebuffer();            // lock held
bool v_gdi_active();

// DirectDraw through IDirectDraw2: exclusive full screen with page flipping, or a window with a
// clipper and a blit from an off-screen surface. True when it is ready; false after releasing
// everything (GDI takes over).
bool v_initbuffer_dx();
bool dx_active();
void dx_flip(uint8_t *buffer); // lock held; a frame that cannot be shown is dropped
void dx_blit(uint8_t *buffer); // lock held; likewise
void dx_release();             // lock held

// The size of the output the frame is fitted into: the client area, or the frame's own size
// while DirectDraw's full-screen display mode shows it one to one.
void v_outputsize(int32_t *width, int32_t *height);
