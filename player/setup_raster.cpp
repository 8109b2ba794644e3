// setup_raster: the rasterizer pointed at the frame buffer and the dial.
#include "player/player.h"
#include "raster/raster.h"
#include "video/video.h"

void setup_raster() {
    for (int32_t i = 0; i < video.height; i++) tri_rows[i] = video.v_buffers[0] + i * video.pitch;
    tri_height = video.height;
    tri_clipright = video.width * 65536;
    tri_pitch = video.pitch;
    tri_spanfn = tri_span;
    tri_texture = dial_pic;
    tri_colors = dial_colors;
}
