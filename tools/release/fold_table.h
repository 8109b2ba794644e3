// The table release_name folds characters with (fold_table.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

struct FoldRow {
    uint32_t code;     // a Unicode code point
    const char *ascii; // what is left of it: letters and digits, or a blank
};
extern const FoldRow fold_table[];
extern const size_t fold_table_size;
