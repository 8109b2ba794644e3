// Row mapping: output rows of frame rows and the pieces a blitter is given (see rowmap.h).
#include "video/rowmap.h"

int32_t v_outrow(int32_t y, int32_t height, int32_t out_h) {
    return int32_t((int64_t{y} * out_h + height - 1) / height);
}

int32_t v_framerow(int32_t oy, int32_t height, int32_t out_h) {
    return int32_t(int64_t{oy} * height / out_h);
}

bool v_nextpiece(int32_t *y, int32_t end, int32_t height, int32_t out_h, VideoPiece *piece) {
    for (; *y < end; ++*y) {
        const int32_t oy = v_outrow(*y, height, out_h);
        const int32_t oh = v_outrow(*y + 1, height, out_h) - oy;
        if (oh == 0) continue; // shown on no output row
        if (oh > 1) {          // one frame row on several output rows
            *piece = VideoPiece{*y, 1, oy, oh};
            ++*y;
            return true;
        }
        // Rows shown on exactly one output row each: one to one while that lasts.
        int32_t next = *y + 1;
        while (next < end && v_outrow(next + 1, height, out_h) - v_outrow(next, height, out_h) == 1)
            next++;
        *piece = VideoPiece{*y, next - *y, oy, next - *y};
        *y = next;
        return true;
    }
    return false;
}
