// l_gifrule: which rule of the GIF decoder's subset a file breaks, in words for the person who
// made it. The decoder itself does not look (it reads the image descriptor right after the colour
// table whatever is there, so such a file decodes to a wrong picture or fails on a later field
// with a message about sizes or memory); this walk names the cause instead. It reads the same
// fields in the same order, within `size` bytes, and never changes what the decoder accepts.
#include "picture/picture.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

char rule_text[256]; // the answer of the last l_gifrule
char last_rule[256]; // the rule the picture loaded last broke

const char *say(const char *format, ...) __attribute__((format(printf, 1, 2)));
const char *say(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(rule_text, sizeof rule_text, format, args);
    va_end(args);
    return rule_text;
}

// What a file that is not a GIF is, by its first bytes.
const char *other_format(const uint8_t *b, int32_t size) {
    if (size >= 8 && !std::memcmp(b, "\x89PNG\r\n\x1a\n", 8)) return "a PNG picture";
    if (size >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return "a JPEG picture";
    if (size >= 2 && b[0] == 'B' && b[1] == 'M') return "a BMP picture";
    if (size >= 4 && (!std::memcmp(b, "II*", 4) || !std::memcmp(b, "MM\0*", 4)))
        return "a TIFF picture";
    if (size >= 12 && !std::memcmp(b, "RIFF", 4) && !std::memcmp(b + 8, "WEBP", 4))
        return "a WebP picture";
    return nullptr;
}

} // namespace

const char *l_gifrule(const uint8_t *b, int32_t size) {
    if (size < 6) return say("only %d bytes: too short for a GIF file", size);
    if (std::memcmp(b, "GIF", 3) && std::memcmp(b, "F& ", 3)) {
        if (const char *what = other_format(b, size)) return say("%s, not a GIF file", what);
        return say("not a GIF file (it does not start with \"GIF\")");
    }
    if (size < 13) return say("it ends at byte %d, inside the screen descriptor", size);
    if (!(b[10] & 0x80)) return say("no global colour table (the decoder reads its colours there)");
    int32_t at = 13 + 3 * (2 << (b[10] & 7));
    if (size < at) return say("it ends at byte %d, inside the global colour table", size);
    if (at >= size) return say("it ends at byte %d, before the image", size);
    if (b[at] == 0x21)
        return say("an extension block at byte %d (GIF89a transparency, animation or a comment; "
                   "the image must follow the colour table directly)",
                   at);
    if (b[at] == 0x3B) return say("no image (the trailer at byte %d)", at);
    if (b[at] != 0x2C)
        return say("byte %d is 0x%02X, where the image descriptor must follow the colour table", at,
                   b[at]);
    if (size < at + 11) return say("it ends at byte %d, inside the image descriptor", size);
    int width = b[at + 5] | b[at + 6] << 8, height = b[at + 7] | b[at + 8] << 8;
    if (width == 0 || height == 0) return say("an image of %d x %d pixels", width, height);
    if (b[at + 9] & 0x80)
        return say("a local colour table (in the image descriptor at byte %d)", at);
    if (b[at + 9] & 0x40) return say("interlaced (the image descriptor at byte %d)", at);
    int m = b[at + 10];
    if (m < 2 || m > 9) return say("an LZW minimum code size of %d (2 to 9 are read)", m);
    // The data sub-blocks, then whatever follows: extensions are skipped, a second image is not.
    at += 11;
    bool image = true;
    for (;;) {
        for (;;) {
            if (at >= size) {
                if (image) return say("it ends at byte %d, inside the image data", size);
                return nullptr;
            }
            int n = b[at++];
            if (n == 0) break;
            at += n;
        }
        image = false;
        if (at >= size || b[at] == 0x3B) return nullptr;
        if (b[at] == 0x2C)
            return say("a second image at byte %d (an animation: only the first image is read)",
                       at);
        if (b[at] != 0x21) return nullptr; // past the picture: never read
        at += 2;                           // introducer and label, then its sub-blocks
    }
}

void l_setpicrule(const char *rule) {
    std::snprintf(last_rule, sizeof last_rule, "%s", rule ? rule : "");
}

const char *l_picrule() {
    return last_rule;
}
