// fontsheet.cpp -- the font layer's bitmap fonts rasterised from a TrueType font: glyphs packed
// in rows into one sheet, and their metrics block.

#include "tools/fontsheet.h"

#include <algorithm>
#include <cctype>
#include <cmath>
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

// Whether a point (relative to the picture's centre, radius r) lies in the stick picture: the
// knob in the middle and an arrowhead pointing out toward each of the four edges.
bool in_stick(float x, float y, float r) {
  if (std::hypot(x, y) <= r * 0.28f) return true;
  const float base = r * 0.55f, half_width = r * 0.5f;
  for (int k = 0; k < 4; k++) {
    const float along = k == 0 ? -y : k == 1 ? y : k == 2 ? x : -x;  // out along the arrow
    const float across = k < 2 ? x : y;
    if (along >= base && along <= r && std::fabs(across) <= (r - along) * half_width / (r - base))
      return true;
  }
  return false;
}

// A picture glyph `size` pixels square standing on the baseline, one pixel of space each side;
// each pixel's coverage sampled 4 x 4 times so that the edges are smooth.
FtGlyph picture_glyph(const FontPicture& picture, int size, const FtFont& letters) {
  FtGlyph g;
  g.width = g.height = size;
  g.left = 1;
  g.top = size;
  g.advance = size + 2;
  g.coverage.assign(size_t(size) * size, 0);
  const float c = float(size) / 2.0f;
  FtGlyph letter;
  if (picture.kind == FontPicture::BUTTON) letter = letters.glyph(uint8_t(picture.letter));
  // The letter's box centred in the disc.
  const int lx = (size - letter.width) / 2, ly = (size - letter.height) / 2;
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      int inside = 0;
      for (int sy = 0; sy < 4; sy++)
        for (int sx = 0; sx < 4; sx++) {
          const float px = float(x) + (float(sx) + 0.5f) / 4.0f - c;
          const float py = float(y) + (float(sy) + 0.5f) / 4.0f - c;
          inside +=
              picture.kind == FontPicture::BUTTON ? std::hypot(px, py) <= c : in_stick(px, py, c);
        }
      float v = float(inside) / 16.0f;
      // A button's letter is cut out of its disc.
      const int u = x - lx, w = y - ly;
      if (u >= 0 && w >= 0 && u < letter.width && w < letter.height)
        v *= 1.0f - float(letter.coverage[size_t(w) * size_t(letter.width) + size_t(u)]) / 255.0f;
      g.coverage[size_t(y) * size_t(size) + size_t(x)] = uint8_t(std::lround(v * 255.0f));
    }
  return g;
}
}  // namespace

bool font_picture_parse(const std::string& text, FontPicture* out) {
  if (text.size() < 3 || text[1] != '=' || uint8_t(text[0]) < FIRST_CODE) return false;
  out->code = uint8_t(text[0]);
  if (text.substr(2) == "stick") {
    out->kind = FontPicture::STICK;
    out->letter = 0;
    return true;
  }
  if (text.size() != 3 || !std::isalnum(uint8_t(text[2]))) return false;
  out->kind = FontPicture::BUTTON;
  out->letter = text[2];
  return true;
}

bool font_sheet_make(const std::string& font_path, int pixel_height, uint32_t width,
                     uint32_t height, FontSheet* out, std::string* error,
                     const std::vector<FontPicture>& pictures) {
  FtFont font;
  if (!font.open(font_path, pixel_height, error)) return false;
  // The pictures are as tall as the ascender; a button's letter fills about half of it.
  const int picture_size = std::max(font.ascender(), 4);
  FtFont letters;
  if (!pictures.empty() && !letters.open(font_path, std::max(picture_size * 13 / 20, 4), error))
    return false;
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
    const auto pictured = std::find_if(pictures.begin(), pictures.end(),
                                       [code](const FontPicture& p) { return p.code == code; });
    const FtGlyph g = pictured == pictures.end() ? font.glyph(code)
                                                 : picture_glyph(*pictured, picture_size, letters);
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
