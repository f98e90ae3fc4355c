// osfont.cpp -- the ROM font calls over the font image the build rasterised (osfont_rom.S).

#include "platform/osfont.h"

#include <cstring>

// Serves glyph lookups from a font image linked into the program. OSInitFont copies the image into
// the caller's buffer and keeps a pointer to it, so it must succeed before either lookup, and the
// buffer must stay valid while lookups go on.
extern "C" const u8 os_font_rom_begin[];
extern "C" const u8 os_font_rom_end[];

namespace {
const OSFontHeader* g_font;  // the font OSInitFont last filled

// Zero-based from firstChar: with firstChar 32, code 65 gives 33.
u32 glyph_index(const OSFontHeader* f, u8 c) {
  const u32 code = c < f->firstChar || c > f->lastChar ? f->invalChar : c;
  return code - f->firstChar;
}
}  // namespace

const u8* os_font_rom_image(u32* size) {
  *size = u32(os_font_rom_end - os_font_rom_begin);
  return os_font_rom_begin;
}

u16 OSGetFontEncode() { return OS_FONT_ENCODE_ANSI; }

BOOL OSInitFont(OSFontHeader* fontData) {
  // The sheets' offset is a multiple of 32, so an aligned buffer aligns their texels too.
  if (!fontData || reinterpret_cast<uintptr_t>(fontData) % 32) return FALSE;
  u32 size;
  const u8* rom = os_font_rom_image(&size);
  static_assert(OS_FONT_SIZE_ANSI >= sizeof(OSFontHeader));
  if (size > OS_FONT_SIZE_ANSI) return FALSE;
  std::memcpy(fontData, rom, size);
  g_font = fontData;
  return TRUE;
}

const char* OSGetFontWidth(const char* string, s32* width) {
  // Table offsets count bytes from the header, hence the byte pointer.
  const u8* base = reinterpret_cast<const u8*>(g_font);
  *width = base[g_font->widthTable + glyph_index(g_font, u8(*string))];
  return string + 1;
}

const char* OSGetFontTexture(const char* string, void** image, s32* x, s32* y, s32* width) {
  const OSFontHeader* f = g_font;
  const u32 index = glyph_index(f, u8(*string));
  const u32 per_sheet = u32(f->sheetColumn) * f->sheetRow;
  // With 8 columns and 4 rows, index 45 is cell 13 of sheet 1: column 5, row 1.
  const u32 cell = index % per_sheet;
  *image = const_cast<u8*>(reinterpret_cast<const u8*>(f) + f->sheetImage +
                           index / per_sheet * f->sheetSize);
  *x = s32(cell % f->sheetColumn * f->cellWidth);
  *y = s32(cell / f->sheetColumn * f->cellHeight);
  return OSGetFontWidth(string, width);
}
