// fontsheet.cpp -- the font layer's bitmap fonts rasterised from a TrueType font: glyphs packed
// in rows into one sheet, and their metrics block.

#include "tools/fontsheet.h"

#include <cstring>

#include "tools/ftraster.h"

namespace {
constexpr uint32_t FIRST_CODE = 32, CODE_COUNT = 224;
constexpr uint32_t HEADER_BYTES = 36, METRICS_BYTES = 0x34 + 36 * CODE_COUNT;
constexpr uint32_t TAG = 0x464E544Du, VERSION = 1;
constexpr int PAD = 1;  // empty texels between glyphs, so that filtering never bleeds

void put_u32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
  b[at] = uint8_t(v >> 24);
  b[at + 1] = uint8_t(v >> 16);
  b[at + 2] = uint8_t(v >> 8);
  b[at + 3] = uint8_t(v);
}
void put_f32(std::vector<uint8_t>& b, uint32_t at, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  put_u32(b, at, v);
}

// Codes 127 to 159 are control characters of the set: they draw nothing.
bool printable(uint32_t code) { return code < 127 || code > 159; }
}  // namespace

bool font_sheet_make(const std::string& font_path, int pixel_height, uint32_t width,
                     uint32_t height, FontSheet* out, std::string* error) {
  FtFont font;
  if (!font.open(font_path, pixel_height, error)) return false;
  out->width = width;
  out->height = height;
  out->rgba.assign(size_t(width) * height * 4, 0);
  for (size_t i = 0; i < out->rgba.size(); i += 4)
    out->rgba[i] = out->rgba[i + 1] = out->rgba[i + 2] = 255;
  out->metrics.assign(METRICS_BYTES, 0);
  std::vector<uint8_t>& m = out->metrics;
  put_u32(m, 0, TAG);
  put_u32(m, 4, VERSION);
  put_u32(m, 8, width);
  put_u32(m, 12, height);

  const FtGlyph space = font.glyph(' ');
  put_f32(m, HEADER_BYTES + 0, float(font.ascender()));                     // nominal height
  put_f32(m, HEADER_BYTES + 4, 0);                                          // spacing
  put_f32(m, HEADER_BYTES + 8, float(font.ascender() + font.descender()));  // line height
  put_f32(m, HEADER_BYTES + 12, float(space.advance));                      // space width

  int x = PAD, y = PAD, row_height = 0;
  for (uint32_t code = FIRST_CODE; code < FIRST_CODE + CODE_COUNT; code++) {
    const uint32_t at = 0x34 + (code - FIRST_CODE) * 36;
    if (!printable(code)) continue;
    const FtGlyph g = font.glyph(code);
    if (x + g.width + PAD > int(width)) {
      x = PAD;
      y += row_height + PAD;
      row_height = 0;
    }
    if (y + g.height + PAD > int(height)) {
      *error = font_path + ": the glyphs at " + std::to_string(pixel_height) +
               " pixels do not fit a " + std::to_string(width) + " x " + std::to_string(height) +
               " sheet";
      return false;
    }
    for (int gy = 0; gy < g.height; gy++)
      for (int gx = 0; gx < g.width; gx++)
        out->rgba[(size_t(y + gy) * width + size_t(x + gx)) * 4 + 3] =
            g.coverage[size_t(gy) * size_t(g.width) + size_t(gx)];
    put_f32(m, at + 0, float(g.width));
    put_f32(m, at + 4, float(g.height));
    put_f32(m, at + 8, float(-g.left));
    put_f32(m, at + 12, float(g.top));
    put_f32(m, at + 16, float(x) / float(width));
    put_f32(m, at + 20, float(x + g.width) / float(width));
    put_f32(m, at + 24, float(y) / float(height));
    put_f32(m, at + 28, float(y + g.height) / float(height));
    put_f32(m, at + 32, float(g.advance));
    x += g.width + PAD;
    if (g.height > row_height) row_height = g.height;
  }
  return true;
}
