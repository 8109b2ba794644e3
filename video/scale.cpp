// v_fitrect and v_mapclick: the frame scaled to an output without changing its shape, and clicks
// mapped back into frame pixels.
#include "video/scale.h"
#include "video/rowmap.h"
#include "video/video.h"

VideoRect v_fitrect(int32_t out_w, int32_t out_h, int32_t frame_w, int32_t frame_h) {
    if (out_w <= 0 || out_h <= 0 || frame_w <= 0 || frame_h <= 0) return VideoRect{0, 0, 0, 0};
    const int64_t ow = out_w, oh = out_h, fw = frame_w, fh = frame_h;
    // The fitting scale is ow / fw when the output is narrower than the frame's shape, else
    // oh / fh; the other side follows, rounded to the nearest pixel.
    int64_t w, h;
    if (ow * fh <= oh * fw) {
        w = ow;
        h = (ow * fh * 2 + fw) / (2 * fw);
    } else {
        h = oh;
        w = (oh * fw * 2 + fh) / (2 * fh);
    }
    // A whole scale n with n / fitting >= 0.9, that is 10 n >= 9 w / fw.
    const int64_t n = w / fw;
    if (n >= 1 && 10 * n * fw >= 9 * w) {
        w = n * fw;
        h = n * fh;
    }
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    return VideoRect{int32_t((ow - w) / 2), int32_t((oh - h) / 2), int32_t(w), int32_t(h)};
}

bool v_mapclick(const VideoRect &rect, int32_t frame_w, int32_t frame_h, int32_t out_x,
                int32_t out_y, int32_t *frame_x, int32_t *frame_y) {
    const int64_t dx = int64_t{out_x} - rect.x, dy = int64_t{out_y} - rect.y;
    if (rect.w <= 0 || rect.h <= 0 || dx < 0 || dy < 0 || dx >= rect.w || dy >= rect.h)
        return false;
    // The frame pixel whose scaled square holds the point.
    *frame_x = int32_t(dx * frame_w / rect.w);
    *frame_y = v_framerow(int32_t(dy), frame_h, rect.h);
    return true;
}

int32_t v_scale100(const VideoRect &rect, int32_t frame_w) {
    if (frame_w <= 0) return 0;
    return int32_t((int64_t{rect.w} * 100 + frame_w / 2) / frame_w);
}

int32_t v_borders(int32_t out_w, int32_t out_h, const VideoRect &rect, VideoRect borders[4]) {
    const VideoRect all[4] = {
        {0, 0, out_w, rect.y},
        {0, rect.y + rect.h, out_w, out_h - rect.y - rect.h},
        {0, rect.y, rect.x, rect.h},
        {rect.x + rect.w, rect.y, out_w - rect.x - rect.w, rect.h},
    };
    int32_t n = 0;
    for (const VideoRect &b : all)
        if (b.w > 0 && b.h > 0) borders[n++] = b;
    return n;
}

bool v_clickpoint(int32_t out_w, int32_t out_h, int32_t out_x, int32_t out_y, int32_t *frame_x,
                  int32_t *frame_y) {
    VideoRect rect = v_fitrect(out_w, out_h, video.width, video.height);
    return v_mapclick(rect, video.width, video.height, out_x, out_y, frame_x, frame_y);
}
