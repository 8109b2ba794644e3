// Marker walking and segment parsing: what the header parser accepts and every rejection.
#include "picture/jpeg/jpeg.h"
#include "tests/jpeg/jpeg_support.h"
#include "tests/support/panic_throw.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Returns the panic's text, or an empty string when the header is accepted. The parser keeps its
// results in the `jpeg` namespace, so a test can look at `in_pos`, `frame` and the tables after
// this call.
std::string header_message(const Bytes &f) {
    return panic_text([&] {
        jpeg::reset(f.data(), static_cast<int32_t>(f.size()));
        jpeg::read_header();
    });
}

Segments grey_file() {
    return split_jpeg(encode_jpeg(test_picture(16, 16, 1), 16, 16, 1, 75));
}
Segments colour_file() {
    return split_jpeg(encode_jpeg(test_picture(32, 16, 3), 32, 16, 3, 75, 2, 2));
}

// Index of the first segment with this marker (and first payload byte, when given).
size_t find(const Segments &s, int marker, int first = -1) {
    for (size_t i = 0; i < s.list.size(); i++)
        if (s.list[i].first == marker && (first < 0 || s.list[i].second.at(0) == first)) return i;
    // Throwing keeps a case from editing or erasing at a wrong index when the encoder's file lacks
    // the segment.
    throw std::runtime_error("segment not found");
}

Bytes with_marker_first(int code) {
    // After the marker come a length of 4, two zero payload bytes and two spare bytes, so a code
    // that is refused is not mistaken for a file that is too short.
    return {0xFF, 0xD8, 0xFF, static_cast<uint8_t>(code), 0, 4, 0, 0, 0, 0};
}

// The payload is 14 bytes plus three for each thumbnail pixel. A `thumb` of 2 gives 14 + 12 = 26
// bytes, a size that agrees with the thumbnail fields.
Bytes jfif(int major, int minor, int thumb = 0) {
    Bytes p = {'J', 'F', 'I', 'F', 0, static_cast<uint8_t>(major), static_cast<uint8_t>(minor),
               0,   0,   1,   0,   1, static_cast<uint8_t>(thumb), static_cast<uint8_t>(thumb)};
    p.resize(p.size() + 3 * thumb * thumb);
    return p;
}

} // namespace

// A run of 0xFF before a code is fill, and FF 00 is a stuffed pair; both are passed over. In the
// last case FF 00 goes first, then FF FF 00, and FF DA is the marker found, which leaves the
// position at 7.
TEST(JpegStream, MarkersSkipFillBytesAndStuffedPairs) {
    const struct {
        Bytes bytes;
        int code;
        int pos;
    } cases[] = {
        {{0xFF, 0xC4}, 0xC4, 2},
        {{0xFF, 0xFF, 0xFF, 0xC4}, 0xC4, 4},
        {{0xFF, 0x00, 0xFF, 0xD8}, 0xD8, 4},
        {{0xFF, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0xDA}, 0xDA, 7},
    };
    for (const auto &c : cases) {
        jpeg::reset(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        EXPECT_EQ(jpeg::get_marker(), c.code);
        EXPECT_EQ(jpeg::in_pos, c.pos);
    }
    // Each of these has some other byte where a 0xFF has to stand: at the very start, or right
    // after a stuffed pair.
    const Bytes garbage[] = {{0x00, 0xD8}, {0xFF, 0x00, 0x00, 0xD8}, {0x12}};
    for (const Bytes &b : garbage)
        EXPECT_EQ(panic_text([&] {
                      jpeg::reset(b.data(), static_cast<int32_t>(b.size()));
                      jpeg::get_marker();
                  }),
                  "jpeg.get_marker: garbage data between markers");
    // Fill bytes alone are not garbage. The search goes on past them and fails at the end of the
    // data, with a different message.
    Bytes fill = {0xFF, 0xFF};
    EXPECT_EQ(panic_text([&] {
                  jpeg::reset(fill.data(), 2);
                  jpeg::get_marker();
              }),
              "jpeg.get_1: unexpected end of jpeg file");
}

TEST(JpegStream, WholeHeaderOfAnEncoderFile) {
    Segments s = grey_file();
    Bytes f = join_jpeg(s);
    // The header must be accepted before the checks below mean anything, because they read what
    // this call left in the parser.
    EXPECT_EQ(header_message(f), "");
    // The read position is the first byte after the scan header.
    EXPECT_EQ(jpeg::in_pos, static_cast<int32_t>(f.size() - s.scan.size()));
    EXPECT_EQ(jpeg::frame.width, 16);
    EXPECT_EQ(jpeg::frame.height, 16);
    EXPECT_EQ(jpeg::frame.count, 1);
    EXPECT_EQ(jpeg::frame.comp[0].h, 1);
    EXPECT_EQ(jpeg::frame.comp[0].v, 1);
}

// Each case edits an encoder's file; "" means the header is accepted.
TEST(JpegStream, SegmentsAcceptedAndRejected) {
    using Edit = std::function<void(Segments &)>;
    // The payload is captured by value, so each `Edit` owns its bytes after the temporary list is
    // gone.
    auto sof = [](Bytes payload) {
        return Edit([payload](Segments &s) { s.list[find(s, 0xC0)].second = payload; });
    };
    // A frame header holds the precision, height, width, component count and then three bytes per
    // component: {8, 0, 16, 0, 16, 1, 1, 0x11, 0} is 16 x 16 with one component. In a Huffman
    // segment byte 0 has the class in its high half and the table number in its low half, and
    // bytes 1 to 16 count the codes of each length. Setting byte 16 to 200 thus claims 200 codes
    // of 16 bits.
    const struct {
        const char *name;
        Edit edit;
        const char *message;
    } cases[] = {
        {"unchanged", [](Segments &) {}, ""},
        {"empty comment",
         [](Segments &s) {
             // An empty comment has a length field of 2, the smallest one the parser accepts.
             s.list.insert(s.list.begin() + 1, {0xFE, {}});
         },
         ""},
        {"precision 12 before the zero size", sof({12, 0, 0, 0, 0, 1, 1, 0x11, 0}),
         "jpeg.get_sof: only 8 bit channels are supported"},
        {"height 0", sof({8, 0, 0, 0, 16, 1, 1, 0x11, 0}),
         "jpeg.get_sof: invalid image dimensions"},
        {"width 0", sof({8, 0, 16, 0, 0, 1, 1, 0x11, 0}), "jpeg.get_sof: invalid image dimensions"},
        {"two components", sof({8, 0, 16, 0, 16, 2, 1, 0x11, 0, 2, 0x11, 0}),
         "jpeg.get_sof: only grayscale or rgb jpegs are supported"},
        {"four components", sof({8, 0, 16, 0, 16, 4}),
         "jpeg.get_sof: only grayscale or rgb jpegs are supported"},
        {"one spare byte", sof({8, 0, 16, 0, 16, 1, 1, 0x11, 0, 0}),
         "jpeg.get_sof: marker size mismatch"},
        {"second frame header replaces the first",
         [](Segments &s) {
             // The added header goes in before the encoder's own, so the encoder's header is read
             // last and the tables and scan still match it.
             s.list.insert(s.list.begin() + find(s, 0xC0), {0xC1, {8, 0, 9, 0, 7, 1, 1, 0x11, 0}});
         },
         ""},
        {"Huffman class 0x02", [](Segments &s) { s.list[find(s, 0xC4)].second[0] = 0x02; },
         "jpeg.get_dht: unsupported huffman table"},
        {"Huffman class 0x20", [](Segments &s) { s.list[find(s, 0xC4)].second[0] = 0x20; },
         "jpeg.get_dht: unsupported huffman table"},
        {"Huffman counts beyond the segment",
         [](Segments &s) { s.list[find(s, 0xC4)].second[16] = 200; },
         "jpeg.get_dht: huffman table overrun"},
        {"16-bit quantisation table", [](Segments &s) { s.list[find(s, 0xDB)].second[0] = 0x10; },
         "jpeg.get_dqt: too many quantization tables"},
        {"quantisation table 2", [](Segments &s) { s.list[find(s, 0xDB)].second[0] = 0x02; },
         "jpeg.get_dqt: too many quantization tables"},
        {"comments everywhere",
         [](Segments &s) {
             // Working from the back keeps the indexes still to come valid, since an insertion
             // shifts only what follows it. The last step puts a comment even before the JFIF
             // segment.
             for (size_t i = s.list.size(); i-- > 0;)
                 s.list.insert(s.list.begin() + i, {0xFE, {'c'}});
         },
         ""},
        {"no frame header", [](Segments &s) { s.list.erase(s.list.begin() + find(s, 0xC0)); },
         "jpeg.read_header: scan without frame header"},
        {"no AC table", [](Segments &s) { s.list.erase(s.list.begin() + find(s, 0xC4, 0x10)); },
         "jpeg.read_header: scan without huffman tables"},
        {"no quantisation table", [](Segments &s) { s.list.erase(s.list.begin() + find(s, 0xDB)); },
         "jpeg.read_header: scan without quantization tables"},
        {"Exif segment",
         [](Segments &s) {
             // The segment is put first, ahead of JFIF, and the message shows that it is refused
             // for its code and not for its short content.
             s.list.insert(s.list.begin(), {0xE1, {'E', 'x'}});
         },
         "jpeg.read_header: unsupported APP# marker"},
        {"restart interval",
         [](Segments &s) {
             // The two payload bytes are a restart interval of 4.
             s.list.insert(s.list.begin() + 1, {0xDD, {0, 4}});
         },
         "jpeg.read_header: DRI marker not supported"},
        {"JFIF 1.00", [](Segments &s) { s.list[find(s, 0xE0)].second = jfif(1, 0); }, ""},
        {"JFIF 1.02", [](Segments &s) { s.list[find(s, 0xE0)].second = jfif(1, 2); }, ""},
        {"JFIF 1.03", [](Segments &s) { s.list[find(s, 0xE0)].second = jfif(1, 3); },
         "jpeg.get_jfif: unsupported JFIF version"},
        {"JFIF 2.00", [](Segments &s) { s.list[find(s, 0xE0)].second = jfif(2, 0); },
         "jpeg.get_jfif: unsupported JFIF version"},
        {"JFIF 0.02", [](Segments &s) { s.list[find(s, 0xE0)].second = jfif(0, 2); },
         "jpeg.get_jfif: unsupported JFIF version"},
        {"JFIF with a thumbnail", [](Segments &s) { s.list[find(s, 0xE0)].second = jfif(1, 1, 2); },
         "jpeg.get_jfif: missized JFIF marker"},
        {"JFXX", [](Segments &s) { s.list[find(s, 0xE0)].second[3] = 'X'; },
         "jpeg.get_jfif: invalid JFIF marker"},
        {"JFIF without its zero", [](Segments &s) { s.list[find(s, 0xE0)].second[4] = ' '; },
         "jpeg.get_jfif: invalid JFIF marker"},
    };
    for (const auto &c : cases) {
        // Each case starts from a new copy of the file, so edits do not add up.
        Segments s = grey_file();
        c.edit(s);
        // Joining recomputes the segment lengths. A rejected payload is therefore refused for its
        // content, not for a length field left over from before the edit.
        EXPECT_EQ(header_message(join_jpeg(s)), c.message) << c.name;
    }
    // The second frame header's size is the one kept.
    Segments s = grey_file();
    // Here the added header follows the encoder's own, so it is read last: height 9 and width 7
    // must replace 16 x 16.
    s.list.insert(s.list.begin() + find(s, 0xC0) + 1, {0xC1, {8, 0, 9, 0, 7, 1, 1, 0x11, 0}});
    EXPECT_EQ(header_message(join_jpeg(s)), "");
    EXPECT_EQ(jpeg::frame.height, 9);
    EXPECT_EQ(jpeg::frame.width, 7);
}

TEST(JpegStream, RestartMarkersBetweenSegmentsAreIgnored) {
    Segments s = grey_file();
    Bytes f = join_jpeg(s);
    // The offset adds the two bytes of the start marker, the first segment's marker and length,
    // and its payload.
    size_t at = 2 + 4 + s.list[0].second.size(); // after the first segment
    // These markers stand alone, without a length. Each goes in at the same offset, so the file
    // has them in reverse order: D8, D7, D0.
    for (int code : {0xD0, 0xD7, 0xD8})
        f.insert(f.begin() + at, {0xFF, static_cast<uint8_t>(code)});
    // Acceptance shows that the parser did not take the bytes after such a marker for a length.
    EXPECT_EQ(header_message(f), "");
    // A stray byte there is garbage.
    f.insert(f.begin() + at, 0x00);
    EXPECT_EQ(header_message(f), "jpeg.get_marker: garbage data between markers");
}

TEST(JpegStream, MarkerCodes) {
    // The code is printed in hexadecimal when a check fails, as the loops below give no other hint
    // of which one it was.
    auto expect = [](int code, const std::string &message) {
        EXPECT_EQ(header_message(with_marker_first(code)), message) << std::hex << code;
    };
    // 0xC0 and 0xC1 are missing because those frame types are accepted. 0xC4 is the Huffman
    // segment, and 0xCC has a message of its own.
    for (int code : {0xC2, 0xC3, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF})
        expect(code, "jpeg.read_header: unsupported jpeg encoding");
    expect(0xCC, "jpeg.read_header: DAC marker not supported");
    expect(0xDD, "jpeg.read_header: DRI marker not supported");
    expect(0xD9, "jpeg.read_header: header only jpeg file");
    // The range starts after 0xE0, which is the JFIF segment and is parsed.
    for (int code = 0xE1; code <= 0xEF; code++)
        expect(code, "jpeg.read_header: unsupported APP# marker");
    // These codes lie around the known ones: 0xBF is just below the first frame header, 0xDC
    // follows the quantisation tables, and 0xFD is just below the comment.
    for (int code : {0x01, 0x02, 0x4A, 0xBF, 0xDC, 0xDE, 0xDF, 0xF0, 0xFD}) {
        char text[80];
        // The code is printed as two upper-case digits with a leading zero, so 0x01 gives "0x01".
        // The message takes 52 characters and fits the buffer.
        std::snprintf(text, sizeof text, "jpeg.read_header: unknown or unexpected marker: 0x%02X",
                      code);
        expect(code, text);
    }
}

TEST(JpegStream, HuffmanAndQuantisationSegments) {
    // All four tables in one segment, the last one with 256 codes.
    Bytes dht;
    for (int cls : {0x00, 0x10, 0x01, 0x11}) {
        dht.push_back(static_cast<uint8_t>(cls));
        Bytes counts(16, 0);
        // The small tables get two codes of 2 bits each. Index 1 stands for length 2, because the
        // counts start at length 1.
        counts[cls == 0x11 ? 15 : 1] = cls == 0x11 ? 0 : 2;
        // A count is one byte and cannot be more than 255, so 256 values need two lengths: 255
        // codes of 8 bits and one of 16 bits.
        if (cls == 0x11) counts[7] = 255, counts[15] = 1; // 256 values
        dht.insert(dht.end(), counts.begin(), counts.end());
        int n = 0;
        for (uint8_t c : counts) n += c;
        // The values are shifted by the class byte, so tables mixed up with each other would show.
        // They wrap at a byte: the last one of table 0x11 is 255 + 17 = 272, stored as 16.
        for (int i = 0; i < n; i++) dht.push_back(static_cast<uint8_t>(i + cls));
    }
    Bytes f = {0xFF, 0xD8};
    Bytes seg = segment(0xC4, dht);
    f.insert(f.end(), seg.begin(), seg.end());
    // The end marker makes the parser stop with a known message, and reaching it proves that the
    // segment before was read to exactly its end.
    f.insert(f.end(), {0xFF, 0xD9});
    EXPECT_EQ(header_message(f), "jpeg.read_header: header only jpeg file");
    for (bool have : jpeg::have_huf) EXPECT_TRUE(have);
    // The checks pick the count at its largest byte value and the very last of the 256 values,
    // where too small an index or array would show.
    EXPECT_EQ(jpeg::huf[jpeg::HUF_AC1].counts[7], 255);
    EXPECT_EQ(jpeg::huf[jpeg::HUF_AC1].values[255], (255 + 0x11) & 255);
    EXPECT_EQ(jpeg::huf[jpeg::HUF_DC1].values[1], 2);

    // 256 values in a segment of 117 bytes. (The test compares with the bytes left counting the
    // class and counts, so only a shortfall of more than 17 bytes is caught here.)
    Bytes short_dht(dht.end() - 17 - 256, dht.end() - 156);
    // The slice starts at the class byte of the last table, 17 + 256 = 273 bytes from the end, and
    // drops the final 156 bytes. That leaves the class, the counts and 100 of the 256 promised
    // values.
    f = {0xFF, 0xD8};
    seg = segment(0xC4, short_dht);
    f.insert(f.end(), seg.begin(), seg.end());
    f.insert(f.end(), {0xFF, 0xD9, 0, 0});
    EXPECT_EQ(header_message(f), "jpeg.get_dht: huffman table overrun");

    // Tables 0 and 1 in one segment of 130 bytes, stored from zig-zag to natural order.
    Bytes dqt = {0x00};
    // Each value is its own zig-zag position, so an entry read back tells where it came from. The
    // second table adds 100 to keep the two apart.
    for (int k = 0; k < 64; k++) dqt.push_back(static_cast<uint8_t>(k));
    dqt.push_back(0x01);
    for (int k = 0; k < 64; k++) dqt.push_back(static_cast<uint8_t>(100 + k));
    f = {0xFF, 0xD8};
    seg = segment(0xDB, dqt);
    f.insert(f.end(), seg.begin(), seg.end());
    f.insert(f.end(), {0xFF, 0xD9});
    EXPECT_EQ(header_message(f), "jpeg.read_header: header only jpeg file");
    EXPECT_EQ(jpeg::qt[0][0], 0);
    EXPECT_EQ(jpeg::qt[0][8], 2); // zig-zag position 2 is row 1, column 0
    EXPECT_EQ(jpeg::qt[0][63], 63);
    // Zig-zag position 1 is row 0, column 1, hence 100 + 1 at index 1. Position 3 is row 2, column
    // 0, hence 100 + 3 at index 16.
    EXPECT_EQ(jpeg::qt[1][1], 101);
    EXPECT_EQ(jpeg::qt[1][16], 103);
}

TEST(JpegStream, SegmentLengths) {
    // A length includes its own two bytes, so 0 and 1 are impossible. In the frame header case,
    // 0x0B = 11 is 2 + 6 + 3 and fits one component, while three need 2 + 6 + 9 = 17.
    const struct {
        Bytes bytes;
        const char *message;
    } cases[] = {
        // A comment whose last byte is the file's last: the length test counts two bytes twice.
        {{0xFF, 0xFE, 0x00, 0x04, 'a', 'b'}, "jpeg.get_len: marker exceeds file"},
        {{0xFF, 0xFE, 0x00, 0x04, 'a', 'b', 0xFF}, "jpeg.get_len: marker exceeds file"},
        {{0xFF, 0xFE, 0x00, 0x04, 'a', 'b', 0xFF, 0xD9}, "jpeg.read_header: header only jpeg file"},
        {{0xFF, 0xFE, 0x00, 0x01, 0xFF, 0xD9}, "jpeg.get_len: invalid marker length 1"},
        {{0xFF, 0xFE, 0x00, 0x00, 0xFF, 0xD9}, "jpeg.get_len: invalid marker length 0"},
        {{0xFF, 0xFE, 0x00}, "jpeg.get_1: unexpected end of jpeg file"},
        {{0xFF, 0xD8}, "jpeg.get_1: unexpected end of jpeg file"},
        // A frame header of three components whose length says one.
        {{0xFF, 0xC0, 0x00, 0x0B, 8, 0, 16, 0, 16, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1, 0, 0},
         "jpeg.get_sof: marker size mismatch"},
    };
    // Most of these inputs begin directly with a segment. The header parser only walks from marker
    // to marker and does not ask for a start marker first.
    for (const auto &c : cases) EXPECT_EQ(header_message(c.bytes), c.message);
}

TEST(JpegStream, ColourScanNeedsTablesOne) {
    Segments s = colour_file();
    // The unedited file has to pass first, so that the failures below come from the one table
    // taken out.
    EXPECT_EQ(header_message(join_jpeg(s)), "");
    // Each removal works on its own copy, so the second case is not refused for the first one's
    // missing table.
    Segments no_ac1 = s;
    // The grey tables with number 0 are still there; the colour scan must be refused because its
    // chroma components use number 1. Erasing the segment removes just this table only if the
    // encoder gives each table its own segment.
    no_ac1.list.erase(no_ac1.list.begin() + find(no_ac1, 0xC4, 0x11));
    EXPECT_EQ(header_message(join_jpeg(no_ac1)), "jpeg.read_header: scan without huffman tables");
    Segments no_q1 = s;
    // Here the Huffman tables are complete again, so the message has to name the quantisation
    // table.
    no_q1.list.erase(no_q1.list.begin() + find(no_q1, 0xDB, 0x01));
    EXPECT_EQ(header_message(join_jpeg(no_q1)),
              "jpeg.read_header: scan without quantization tables");
}
