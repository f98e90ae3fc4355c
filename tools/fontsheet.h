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

// A character drawn as a pad picture in place of its glyph, for texts that show which control to
// use: a round button with a letter cut out of it, or the control stick seen from above (a ring
// round its knob). Both stand on the baseline, as tall as the font's ascender.
struct FontPicture {
  enum Kind { BUTTON, STICK } kind = BUTTON;
  uint8_t code = 0;  // the character replaced
  char letter = 0;   // a button's letter
};

// Parses a picture argument: "C=L" (character C drawn as the button of letter L) or "C=stick".
// False for anything else.
bool font_picture_parse(const std::string& text, FontPicture* out);

// Rasterises the font at a pixel height into a sheet of width x height texels (powers of two),
// the pictured characters drawn as their pictures. False, with a message in *error, when the
// font cannot be read or the glyphs do not fit.
bool font_sheet_make(const std::string& font_path, int pixel_height, uint32_t width,
                     uint32_t height, FontSheet* out, std::string* error,
                     const std::vector<FontPicture>& pictures = {});
