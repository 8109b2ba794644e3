// The video layer's record and the frame-buffer pixel formats.
#include "video/video.h"

// All zero until the screen is opened; converter_row is meaningful once convert is set.
VideoState video;

const PixelFormat v_format16 = {16, 5, 6, 5, 11, 5, 0, 0xF800, 0x07E0, 0x001F, 0};
const PixelFormat v_format32 = {32, 8, 8, 8, 16, 8, 0, 0x00FF0000, 0x0000FF00, 0x000000FF, 0};
