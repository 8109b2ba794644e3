// The file name a disk's title gives its downloads, and the length of a UTF-8 text.
#include "tools/release/fold_table.h"
#include "tools/release/release.h"

#include <algorithm>

namespace {

// The code point starting at TEXT[at] (advancing `at`), or 0xFFFD for a byte that starts none.
uint32_t next_code(const std::string &text, size_t &at) {
    unsigned char c = text[at++];
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t code = more == 3 ? c & 7 : more == 2 ? c & 15 : more == 1 ? c & 31 : c;
    if (c >= 0x80 && !more) return 0xFFFD;
    for (; more > 0; more--) {
        if (at >= text.size() || (text[at] & 0xC0) != 0x80) return 0xFFFD;
        code = code << 6 | (text[at++] & 0x3F);
    }
    return code;
}

// What is left of a code point: itself in ASCII, its table row, a full-width ASCII form's
// ASCII, or nothing.
std::string fold(uint32_t code) {
    if (code < 0x80) return std::string(1, char(code));
    if (code >= 0xFF01 && code <= 0xFF5E) return std::string(1, char(code - 0xFF01 + 0x21));
    const FoldRow *end = fold_table + fold_table_size;
    const FoldRow *row = std::lower_bound(fold_table, end, code,
                                          [](const FoldRow &r, uint32_t c) { return r.code < c; });
    return row != end && row->code == code ? row->ascii : "";
}

} // namespace

std::string release_name(const std::string &title) {
    std::string out;
    bool gap = false;
    for (size_t at = 0; at < title.size();) {
        for (char c : fold(next_code(title, at))) {
            bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a'), keep = true;
            if (!keep) {
                gap = !out.empty();
                continue;
            }
            if (gap) out += '-';
            out += c;
            gap = false;
        }
    }
    return out.empty() ? "disk" : out;
}

size_t release_length(const std::string &text) {
    size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}
