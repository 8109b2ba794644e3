// The row converters: 16-bit 5-6-5 frame rows into the screen's pixel format.
#pragma once

#include "video/video.h"

// One row of the converter table: the source layout, the screen layout, and the routine.
struct ConverterRow {
    uint32_t src_bpp, src_red, src_green, src_blue, src_alpha;
    uint32_t dst_bpp, dst_red, dst_green, dst_blue, dst_alpha;
    RowConverter convert;
};

constexpr int DX_CONVERTER_COUNT = 11;
extern const ConverterRow dx_converters[DX_CONVERTER_COUNT];
