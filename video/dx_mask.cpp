// Channel masks of the screen and the choice of row converter.
#include "system/panic.h"
#include "video/convert.h"

#include <bit>

void dx_decodemask(uint32_t mask, uint32_t *bits, uint32_t *shift) {
    if (mask == 0) {
        *bits = *shift = 0;
        return;
    }
    uint32_t low = static_cast<uint32_t>(std::countr_zero(mask));
    uint32_t run = static_cast<uint32_t>(std::countr_one(mask >> low));
    uint32_t above = low + run < 32 ? mask >> (low + run) : 0;
    if (above != 0)
        s_panic("dx_decodemask: invalid mask (%08lx)", static_cast<unsigned long>(above));
    *bits = run;
    *shift = low;
}

bool dx_pickconverter() {
    const PixelFormat &src = video.buffer_format;
    const PixelFormat &dst = video.screen_format;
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
