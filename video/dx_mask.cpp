// Channel masks of the screen and the choice of row converter.
#include "memory/heap.h"
#include "system/panic.h"
#include "video/convert.h"

#include <bit>

// Turns a channel mask into the length of its run of ones and the position of its lowest set bit:
// 0xF800 gives 5 bits at shift 11, and a zero mask gives 0 and 0. A second run panics.
// dx_setscreenformat stores these results beside the raw masks, which dx_pickconverter then
// compares, so the screen format must be set before a converter is picked.
void dx_decodemask(uint32_t mask, uint32_t *bits, uint32_t *shift) {
    if (mask == 0) {
        *bits = *shift = 0;
        return;
    }
    uint32_t low = static_cast<uint32_t>(std::countr_zero(mask));
    uint32_t run = static_cast<uint32_t>(std::countr_one(mask >> low));
    // A run that reaches bit 31 makes low + run equal 32, and shifting a 32-bit value by 32 is
    // undefined, hence the test.
    uint32_t above = low + run < 32 ? mask >> (low + run) : 0;
    if (above != 0)
        s_panic("dx_decodemask: invalid mask (%08lx)", static_cast<unsigned long>(above));
    *bits = run;
    *shift = low;
}

bool dx_pickconverter() {
    const PixelFormat &src = video.buffer_format;
    const PixelFormat &dst = video.screen_format;
    // The first row whose depths and masks all match exactly wins; without one, the converter is
    // null and the row -1.
    for (int i = 0; i < DX_CONVERTER_COUNT; i++) {
        const ConverterRow &r = dx_converters[i];
        if (r.src_bpp == static_cast<uint32_t>(video.bpp) && r.src_red == src.red_mask &&
            r.src_green == src.green_mask && r.src_blue == src.blue_mask &&
            r.src_alpha == src.alpha_mask && r.dst_bpp == dst.bpp && r.dst_red == dst.red_mask &&
            r.dst_green == dst.green_mask && r.dst_blue == dst.blue_mask &&
            r.dst_alpha == dst.alpha_mask) {
            video.convert = r.convert;
            video.converter_row = i;
            return true;
        }
    }
    video.convert = nullptr;
    video.converter_row = -1;
    return false;
}

void dx_setscreenformat(uint32_t bpp, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    PixelFormat &s = video.screen_format;
    s = PixelFormat{};
    s.bpp = bpp;
    s.red_mask = red;
    s.green_mask = green;
    s.blue_mask = blue;
    s.alpha_mask = alpha;
    // The alpha mask is kept for matching rows but not decoded.
    uint32_t bits, shift;
    dx_decodemask(s.red_mask, &bits, &shift);
    s.red_bits = uint8_t(bits), s.red_shift = uint8_t(shift);
    dx_decodemask(s.green_mask, &bits, &shift);
    s.green_bits = uint8_t(bits), s.green_shift = uint8_t(shift);
    dx_decodemask(s.blue_mask, &bits, &shift);
    s.blue_bits = uint8_t(bits), s.blue_shift = uint8_t(shift);
}

void dx_heapbuffers() {
    video.buffer_size = video.height * video.pitch;
    uint8_t *front = h_alloc(video.buffer_size, 2);
    uint8_t *spare = h_alloc(video.buffer_size, 2);
    // Both allocations are checked before either pointer reaches v_buffers.
    if (!front || !spare) s_panic("v_initbuffer_dx: not enough memory for v_buffers.");
    video.v_buffers[0] = front;
    video.v_buffers[1] = spare;
}
