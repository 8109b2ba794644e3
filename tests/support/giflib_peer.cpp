// giflib's encoder and decoder over bytes in memory.
#include "tests/support/giflib_peer.h"

#include <algorithm>
#include <cstring>

namespace {

// UserData is the vector given to EGifOpen. giflib takes a count other than `length` as a failed
// write, so the full length is returned.
int write_to_bytes(GifFileType *gif, const GifByteType *data, int length) {
    auto *out = static_cast<std::vector<uint8_t> *>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

} // namespace

std::vector<uint8_t> giflib_encode(int width, int height, int colours,
                                   const std::vector<uint8_t> &palette,
                                   const std::vector<uint8_t> &pixels) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, write_to_bytes, &error);
    if (!gif) return {};
    // giflib makes a map only for a power of two up to 256, so `colours` must be one; `palette`
    // must hold three bytes for each.
    ColorMapObject *map = GifMakeMapObject(colours, nullptr);
    for (int i = 0; i < colours; i++)
        map->Colors[i] = {palette[size_t(3 * i)], palette[size_t(3 * i + 1)],
                          palette[size_t(3 * i + 2)]};
    bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < height; y++)
        ok = EGifPutLine(gif, const_cast<GifPixelType *>(&pixels[size_t(y * width)]), width) ==
             GIF_OK;
    // The close stands before `&& ok` so that it runs even after a failed line: it writes the
    // trailer and frees gif.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    // giflib keeps its own copy of the map, so this one is still ours to free.
    GifFreeMapObject(map);
    return ok ? out : std::vector<uint8_t>{};
}

int giflib_read_memory(GifFileType *gif, GifByteType *data, int length) {
    auto *in = static_cast<GifMemoryInput *>(gif->UserData);
    // Gives no more than is left: with 10 bytes and pos 8, a request for 4 gets 2, and the next
    // gets 0.
    size_t n = std::min(size_t(length), in->bytes->size() - in->pos);
    std::memcpy(data, in->bytes->data() + in->pos, n);
    in->pos += n;
    return int(n);
}

std::vector<uint8_t> giflib_decode(const std::vector<uint8_t> &file) {
    GifMemoryInput in{&file, 0};
    int error = 0;
    GifFileType *gif = DGifOpen(&in, giflib_read_memory, &error);
    if (!gif) return {};
    std::vector<uint8_t> pixels;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
        const SavedImage &image = gif->SavedImages[0];
        // One byte per pixel, a colour index. They are copied out here because closing the file
        // frees the raster.
        pixels.assign(image.RasterBits,
                      image.RasterBits + image.ImageDesc.Width * image.ImageDesc.Height);
    }
    DGifCloseFile(gif, &error);
    return pixels;
}
