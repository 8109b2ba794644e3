// Row mapping: which output rows show which frame rows when the frame is stretched to a height
// of out_h rows. One mapping for every presentation path, whole frame or changed rows alike:
// output row oy of the frame's rectangle shows frame row oy * height / out_h (rounded down, as a
// click maps back), so frame row y covers output rows [ceil(y * out_h / height), ceil((y + 1) *
// out_h / height)). A blitter that stretches a run of rows by its own rounding could place the
// rows of a changed run differently from the whole frame at a scale that is not a whole number;
// v_nextpiece cuts a run into pieces that every nearest-neighbour stretch shows alike.
#pragma once

#include <cstdint>

// The first output row that shows frame row y, of an output out_h rows high showing `height`
// frame rows (y = height: out_h). height > 0, out_h >= 0, 0 <= y <= height.
int32_t v_outrow(int32_t y, int32_t height, int32_t out_h);

// The frame row that output row oy (0 <= oy < out_h) shows.
int32_t v_framerow(int32_t oy, int32_t height, int32_t out_h);

// A piece of a stretched presentation: frame rows [y, y + h) onto output rows [oy, oy + oh) of
// the frame's rectangle. Either one to one (h == oh) or one frame row repeated (h == 1).
struct VideoPiece {
    int32_t y, h, oy, oh;
};

// The next piece of frame rows [*y, end), rows that show on no output row passed over: false when
// none is left. Advances *y past the piece; call again with the same `end` for the rest.
bool v_nextpiece(int32_t *y, int32_t end, int32_t height, int32_t out_h, VideoPiece *piece);
