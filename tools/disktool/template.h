// The maker's starting pictures (disktool new) and the layout picture (disktool layout): PNG
// templates at the sizes the program demands that show where the program draws and takes
// clicks, all from player/layout.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An RGBA picture, 8 bits a channel, rows top-down.
struct Rgba {
    uint8_t r, g, b, a;
};
struct Sheet {
    int32_t width = 0, height = 0;
    std::vector<Rgba> px;
};

// The templates.
Sheet template_background(); // 350 x 250: every box and button, the ring, the hidden spot
Sheet template_dial();       // 256 x 256: 13 numbered segments on the ring, hub and corners clear
Sheet template_panel(const std::string &label, int32_t hue, bool greets); // 160 x 230
Sheet template_digits(); // 63 x 9: 0-9, then the colon
// The frame as the program shows the starter disk with the dial at rest, song 1 in the panel,
// the clock at 0:00 (and the greetings page buttons outlined), then scaled up by `scale`
// (nearest neighbour), with a legend below.
Sheet template_layout(int32_t scale);

// Writes SHEET as an 8-bit RGBA PNG (RGB when every pixel is opaque); false on failure.
bool sheet_write_png(const Sheet &sheet, const std::string &path);
