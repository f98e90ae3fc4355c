// fontsheet.h -- a bitmap font for the font layer made from a TrueType font: every character of
// the fonts' 8-bit set (Latin-1, codes 32 to 255) rasterised into one texture sheet, and the
// font metrics block (big-endian, as the disc holds it) that places each glyph.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FontSheet {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;     // white, alpha = coverage; rows from the top
  std::vector<uint8_t> metrics;  // the 8116-byte metrics block, big-endian
};

// Rasterises the font at a pixel height into a sheet of width x height texels (powers of two).
// False, with a message in *error, when the font cannot be read or the glyphs do not fit.
bool font_sheet_make(const std::string& font_path, int pixel_height, uint32_t width,
                     uint32_t height, FontSheet* out, std::string* error);
