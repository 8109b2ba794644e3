// A 5 x 7 pixel font for the templates' labels (tools/disktool/glyphs.cpp).
#pragma once

constexpr int GLYPH_COLUMNS = 5, GLYPH_ROWS = 7;

// The glyph of C (letters in either case) as GLYPH_ROWS rows of GLYPH_COLUMNS characters, '#'
// inked; nullptr for a space or a sign the font lacks.
const char *glyph_rows(char c);
