// Golden frames: a 5-6-5 frame stored as an 8-bit RGB PNG whose top bits are the 5-6-5 values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool write_frame_png(const std::string &path, const uint16_t *frame, int w, int h);
// Reads a PNG written by write_frame_png back into 5-6-5 pixels; false if it cannot.
bool read_frame_png(const std::string &path, std::vector<uint16_t> &frame, int &w, int &h);
