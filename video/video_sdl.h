// SDL back-end of the video layer: what its files share with each other and with the system
// back-end. SDL's video calls are made on the main thread only.
#pragma once

#include <cstdint>
#include <mutex>

// The video lock: held for one whole presentation and for the teardown, never while drawing.
extern std::mutex v_lock;

// The "gdi" path: a streaming texture scaled nearest-neighbour over the whole output.
void v_initbuffer();
void v_putbuffer(uint8_t *buffer); // lock held; releases it before a fatal error
void v_releasebuffer();            // lock held

// The surface path: the window's own surface in the screen's format, written by the row
// converter that dx_pickconverter chose. True when it is ready; false after releasing it.
bool v_initbuffer_dx();
bool dx_active();
void dx_present(uint8_t *buffer); // lock held; a frame that cannot be shown is dropped
void dx_release();                // lock held
void dx_damage(); // lock held: the window's contents may be spoilt; the next frame goes whole

// Main thread: shows the frame the frame thread handed over in v_present, if any, once the
// display's next refresh is due.
void v_serve();
// Main thread: how long (ms) the event loop may wait before v_serve has a frame to show.
int32_t v_servewait();
// Main thread: the window was exposed or resized; the next frame is sent whole.
void v_damage();
// Any thread: wakes a frame thread waiting in v_present so it sees a stop request.
void v_wake();
