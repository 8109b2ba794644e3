// MO3's bit stream: control bits, MSB first, in bytes placed in the stream where the unpacker
// first needs one of their bits; other bytes go between them as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Mo3Bits {
    std::vector<uint8_t> out;
    size_t control = 0; // where the control byte being filled sits
    int used = 8;       // bits of it already given

    void bit(int b) {
        if (used == 8) {
            control = out.size();
            out.push_back(0);
            used = 0;
        }
        if (b) out[control] |= static_cast<uint8_t>(0x80 >> used);
        used++;
    }
    void gamma(uint32_t v) {
        int top = 31;
        while (!(v >> top)) top--;
        for (int i = top - 1; i >= 0; i--) {
            bit((v >> i) & 1);
            bit(i > 0);
        }
    }
    void length(uint32_t n) {
        if (n <= 3) {
            bit(n >> 1);
            bit(n & 1);
        } else {
            bit(0);
            bit(0);
            gamma(n - 2);
        }
    }
};
