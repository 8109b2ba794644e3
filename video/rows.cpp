// Changed rows: each frame compared row by row with a copy of the frame shown last.
#include "video/rows.h"

#include "video/video.h"

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> shown; // the frame shown last; empty: none
int32_t since_full = 0;     // calls since the last whole frame

bool same_row(const uint8_t *buffer, int32_t y) {
    const size_t at = size_t(y) * size_t(video.pitch);
    return std::memcmp(buffer + at, shown.data() + at, size_t(video.pitch)) == 0;
}

} // namespace

int32_t v_changedrows(const uint8_t *buffer, bool whole, VideoRun *runs, bool *full) {
    const size_t size = size_t(video.height) * size_t(video.pitch);
    *full = whole || shown.size() != size || ++since_full >= V_FULL_EVERY;
    if (*full) {
        shown.assign(buffer, buffer + size);
        since_full = 0;
        runs[0] = VideoRun{0, video.height};
        return video.height > 0 ? 1 : 0;
    }
    int32_t count = 0;
    for (int32_t y = 0; y < video.height;) {
        if (same_row(buffer, y)) {
            y++;
            continue;
        }
        int32_t end = y + 1;
        while (end < video.height && !same_row(buffer, end)) end++;
        const size_t at = size_t(y) * size_t(video.pitch);
        std::memcpy(shown.data() + at, buffer + at, size_t(end - y) * size_t(video.pitch));
        if (count == V_MAX_RUNS) // too many: the last run reaches down to this one's end
            runs[count - 1].h = end - runs[count - 1].y;
        else
            runs[count++] = VideoRun{y, end - y};
        y = end;
    }
    return count;
}

void v_forgetrows() {
    shown.clear();
    shown.shrink_to_fit();
    since_full = 0;
}
