// Builders for test pictures.
#include "tests/picture/picture_files.h"

#include "tests/support/temp_folder.h"

#include <algorithm>
#include <fstream>

// Places the new bits above the `count` bits still pending, so `code` must fit in `width` bits:
// nothing masks it, and a stray high bit would be ORed into the next code. At most 7 bits stay
// pending after a call. From empty, put(256, 9) emits 0x00 and leaves bits = 1, count = 1.
void CodePacker::put(int code, int width) {
    bits |= static_cast<uint32_t>(code) << count;
    count += width;
    while (count >= 8) {
        bytes.push_back(static_cast<uint8_t>(bits));
        bits >>= 8;
        count -= 8;
    }
}

// Clears the pending bits but not `bytes`, so codes put later would follow the padded byte.
Bytes CodePacker::finish() {
    if (count > 0) bytes.push_back(static_cast<uint8_t>(bits));
    bits = 0;
    count = 0;
    return bytes;
}

// With m = 2, codes 4, 1, 2, 3 each take 3 bits; 2 and 3 raise next_free from 6 to 8 = 1 << 3, so
// the next code takes 4 bits.
Bytes lzw_pack(int m, const std::vector<int> &codes) {
    const int clear = 1 << m, end = clear + 1, first_free = clear + 2;
    int width = m + 1, next_free = first_free;
    bool after_clear = false;
    CodePacker p;
    for (int code : codes) {
        p.put(code, width);
        if (code == clear) {
            width = m + 1;
            next_free = first_free;
            after_clear = true;
        } else if (code == end) {
            // Codes listed after the end code are dropped.
            break;
        } else if (after_clear) {
            // The first code after a clear has no predecessor to extend, so it adds no table
            // entry.
            after_clear = false;
        } else if (next_free < 4096) {
            next_free++;
            if (next_free == 1 << width && width < 12) width++;
        }
    }
    return p.finish();
}

// `chunk` must be 1 to 255: 0 would never advance, and a larger size would not fit its length
// byte. 300 bytes become blocks of 255 and 45; empty data gives the terminator alone.
Bytes sub_blocks(const Bytes &data, size_t chunk) {
    Bytes out;
    for (size_t i = 0; i < data.size(); i += chunk) {
        size_t n = std::min(chunk, data.size() - i);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), data.begin() + long(i), data.begin() + long(i + n));
    }
    out.push_back(0);
    return out;
}

// Low byte first: 350 becomes 0x5E, 0x01.
static void put16(Bytes &b, int v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

Bytes gif_file(int width, int height, int n, const Bytes &palette, int m, const Bytes &blocks,
               const char *signature) {
    Bytes f(signature, signature + 6);
    put16(f, width);
    put16(f, height);
    // The top bit announces a global colour table and the low three bits give its size, so n = 7
    // stands for 256 entries.
    f.push_back(static_cast<uint8_t>(0xF0 | n));
    f.push_back(0);
    f.push_back(0);
    f.insert(f.end(), palette.begin(), palette.end());
    f.push_back(0x2C);
    put16(f, 0);
    put16(f, 0);
    put16(f, width);
    put16(f, height);
    f.push_back(0);
    f.push_back(static_cast<uint8_t>(m));
    f.insert(f.end(), blocks.begin(), blocks.end());
    f.push_back(0x3B);
    return f;
}

// Components wrap at 256: entry 100 is (100, 200, 44).
Bytes gif_of_codes(int width, int height, int m, const std::vector<int> &codes) {
    Bytes palette(768);
    for (int i = 0; i < 256; i++) {
        palette[3 * i] = static_cast<uint8_t>(i);
        palette[3 * i + 1] = static_cast<uint8_t>(2 * i);
        palette[3 * i + 2] = static_cast<uint8_t>(3 * i);
    }
    return gif_file(width, height, 7, palette, m, sub_blocks(lzw_pack(m, codes)));
}

Bytes rix_file(int width, int height, const Bytes &palette6, const Bytes &pixels,
               const char *signature) {
    Bytes f(signature, signature + 4);
    put16(f, width);
    put16(f, height);
    put16(f, 0);
    f.insert(f.end(), palette6.begin(), palette6.end());
    f.insert(f.end(), pixels.begin(), pixels.end());
    return f;
}

std::string write_temp(const std::string &name, const Bytes &bytes) {
    // Created by the first call and shared by later ones, so reusing a name overwrites the earlier
    // file.
    static TempFolder folder("picture");
    std::string path = folder.path(name);
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}
