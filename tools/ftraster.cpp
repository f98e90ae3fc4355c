// ftraster.cpp -- FreeType glyph rasterising for the build's bitmap fonts and pictures.

#include "tools/ftraster.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <ft2build.h>
#include FT_FREETYPE_H

// Wraps one FreeType library instance and one face, held as void pointers so that the header needs
// no FreeType types. open must succeed before glyph, ascender or descender is called, since these
// use the face without a check. The face is released before the library that owns it.
FtFont::~FtFont() {
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

bool FtFont::open(const std::string& path, int pixel_height, std::string* error) {
  // A file that cannot be read is named with the system's reason; FreeType would only say that
  // it is no font.
  std::error_code ec;
  // On Linux fopen can open a directory for reading, so the check below would not catch one.
  if (std::filesystem::is_directory(path, ec)) {
    *error = path + ": is a directory, not a file";
    return false;
  }
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
  } else {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) {
    *error = "FreeType cannot start";
    return false;
  }
  // Stored at once, so that the destructor frees it if a later step fails.
  library_ = lib;
  FT_Face face;
  if (FT_New_Face(lib, path.c_str(), 0, &face)) {
    *error = path + ": not a font FreeType can read";
    return false;
  }
  face_ = face;
  // Width 0 tells FreeType to use the height for both.
  if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixel_height))) {
    *error = path + ": cannot be scaled to " + std::to_string(pixel_height) + " pixels";
    return false;
  }
  return true;
}

FtGlyph FtFont::glyph(uint32_t code) const {
  FT_Face face = static_cast<FT_Face>(face_);
  FtGlyph g;
  // A failed load returns an empty glyph, with zero sizes and advance.
  if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) return g;
  const FT_GlyphSlot s = face->glyph;
  g.width = int(s->bitmap.width);
  g.height = int(s->bitmap.rows);
  g.left = s->bitmap_left;
  g.top = s->bitmap_top;
  // Advances are in 64ths of a pixel; adding 32 rounds to nearest: 650 becomes 682 >> 6 = 10.
  g.advance = int((s->advance.x + 32) >> 6);
  g.coverage.resize(size_t(g.width) * g.height);
  // Rows are pitch bytes apart in FreeType's bitmap, which may exceed the width, while coverage is
  // packed tightly.
  for (int y = 0; y < g.height; y++)
    for (int x = 0; x < g.width; x++)
      g.coverage[size_t(y) * g.width + x] = s->bitmap.buffer[y * s->bitmap.pitch + x];
  return g;
}

int FtFont::ascender() const {
  return int((static_cast<FT_Face>(face_)->size->metrics.ascender + 63) >> 6);
}

int FtFont::descender() const {
  // FreeType's descender is negative below the baseline: -130 gives 193 >> 6 = 3.
  return int((-static_cast<FT_Face>(face_)->size->metrics.descender + 63) >> 6);
}
