// The disk's screen layout: where the program draws and where it takes clicks, in frame pixels
// (x from 0 at the left, y from 0 at the top, growing downwards). The player draws and hit-tests
// with these; disktool draws the maker's templates and the README's layout picture from them, so
// the drawings cannot drift from the program. Plain values only: nothing here includes the player.
#pragma once

#include <cstdint>

// The frame.
constexpr int32_t FRAME_W = 350, FRAME_H = 250;

// The programme: thirteen songs, one dial segment each, segment k centred k x SEGMENT_ANGLE
// clockwise from the dial picture's own top.
constexpr int SONG_COUNT = 13;
constexpr double SEGMENT_ANGLE = 0.483321946706122; // 2 pi / 13

// The dial: a DIAL_SIZE square picture centred on (DIAL_X, DIAL_Y), turned; texel 0 transparent.
// A click between RING_INNER and RING_OUTER pixels from the centre (both included) picks a song.
constexpr int32_t DIAL_X = 40, DIAL_Y = 180;
constexpr int32_t DIAL_SIZE = 256;
constexpr float RING_INNER = 90, RING_OUTER = 115;

// The picture panel: a song's, a hidden track's or a greetings page's picture, PANEL_W x PANEL_H
// with its top-left pixel at (PANEL_X, PANEL_Y); nothing in it is transparent.
constexpr int32_t PANEL_X = 178, PANEL_Y = 10, PANEL_W = 160, PANEL_H = 230;

// The clock "m:ss" over the panel's top right: GLYPH_H rows from CLOCK_Y, right-aligned so the
// glyph run starting at CLOCK_RIGHT - DIGIT_W x (characters) ends at column CLOCK_RIGHT - 4.
// Its font picture is FONT_W x GLYPH_H: digits 0-9 DIGIT_W columns each, then the colon
// (COLON_W columns from COLON_X).
constexpr int32_t CLOCK_Y = 19, CLOCK_RIGHT = 334, GLYPH_H = 9;
constexpr int32_t FONT_W = 63, DIGIT_W = 6, COLON_X = 60, COLON_W = 3;

// Pictures: the background covers the whole frame.
constexpr int32_t BACKGROUND_W = FRAME_W, BACKGROUND_H = FRAME_H;

// A clickable rectangle, both edges included.
struct ClickRect {
    int32_t left, top, right, bottom;
};

// The seven buttons, tested in this order (player/input.cpp): the first three until one was
// pressed, the three greetings page buttons only while the greetings are shown, the hidden spot
// always.
constexpr ClickRect BUTTON_NEXT_ORDER = {94, 143, 123, 236};
constexpr ClickRect BUTTON_PREVIOUS_ORDER = {7, 92, 92, 132};
constexpr ClickRect BUTTON_GREETS = {85, 0, 167, 68};
constexpr ClickRect BUTTON_PAGE_DOWN = {287, 220, 300, 233};
constexpr ClickRect BUTTON_GREETS_CLOSE = {302, 219, 317, 234};
constexpr ClickRect BUTTON_PAGE_UP = {320, 220, 332, 233};
constexpr ClickRect BUTTON_HIDDEN = {348, 248, 349, 249}; // the frame's bottom-right 2 x 2 pixels
