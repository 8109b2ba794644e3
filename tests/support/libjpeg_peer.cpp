// libjpeg-turbo as the peer of our JPEG decoder: files made by its encoder, its reference decode.
#include "tests/support/libjpeg_peer.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

std::vector<uint8_t> encode_jpeg(const std::vector<uint8_t> &pixels, int w, int h, int channels,
                                 int quality, int hs, int vs) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error handler must be in place before the create call, which can already report through
    // it. The standard one prints the message and exits the process.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself and enlarges it as needed; the caller
    // owns it and frees it below.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = channels;
    c.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Reads the colour space set above and resets quality and sampling, so those two must be set
    // after it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (channels == 3) {
        // Component 0 is luma, and chroma stays at 1 x 1: factors 2 x 2 give one chroma sample for
        // four pixels.
        c.comp_info[0].h_samp_factor = hs;
        c.comp_info[0].v_samp_factor = vs;
    }
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // Writing a row advances next_scanline. Row 3 of a 10-pixel-wide RGB picture starts at
        // byte 90.
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() +
                                            static_cast<size_t>(c.next_scanline) * w * channels);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Only after the finish call has flushed the last bytes do `out` and `size` describe the whole
    // file.
    std::vector<uint8_t> file(out, out + size);
    std::free(out);
    return file;
}

std::vector<uint8_t> libjpeg_decode(const std::vector<uint8_t> &file, int channels, int *w,
                                    int *h) {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), file.size());
    jpeg_read_header(&d, TRUE);
    // Reading the header sets the defaults, so these choices come after it and before
    // decompression starts.
    d.dct_method = JDCT_FLOAT;
    d.do_fancy_upsampling = FALSE;
    d.out_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&d);
    // The output size is settled by jpeg_start_decompress, so the buffer cannot be sized earlier.
    std::vector<uint8_t> out(static_cast<size_t>(d.output_width) * d.output_height * channels);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row =
            out.data() + static_cast<size_t>(d.output_scanline) * d.output_width * channels;
        jpeg_read_scanlines(&d, &row, 1);
    }
    if (w) *w = static_cast<int>(d.output_width);
    if (h) *h = static_cast<int>(d.output_height);
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}
