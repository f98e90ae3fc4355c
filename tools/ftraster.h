// ftraster.h -- glyphs of a TrueType font rasterised through FreeType into 8-bit coverage, for
// the build's bitmap fonts and pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FtGlyph {
  int width = 0, height = 0;      // bitmap size in pixels
  int left = 0, top = 0;          // bitmap origin from the pen: right of it and above the baseline
  int advance = 0;                // pen advance in whole pixels (rounded)
  std::vector<uint8_t> coverage;  // width * height, rows from the top
};

class FtFont {
 public:
  FtFont() = default;
  FtFont(const FtFont&) = delete;
  FtFont& operator=(const FtFont&) = delete;
  ~FtFont();
  // Opens the font at a pixel height; FALSE with a message in *error when it cannot be read.
  bool open(const std::string& path, int pixel_height, std::string* error);
  // The glyph of a Unicode code point (the font's missing-glyph box when it has none).
  FtGlyph glyph(uint32_t code) const;
  int ascender() const;   // pixels above the baseline, rounded up
  int descender() const;  // pixels below it, rounded up, positive

 private:
  void* library_ = nullptr;
  void* face_ = nullptr;
};
