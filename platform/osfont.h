// osfont.h -- the console's ROM font on this host: a bitmap font of 224 ISO 8859-1 characters
// in 4-bit intensity texture sheets, rasterised from a system font when the program is built.
#pragma once

#include "platform/types.h"

// Encodings of OSGetFontEncode. This host's ROM holds the ANSI (ISO 8859-1) font only.
constexpr u16 OS_FONT_ENCODE_ANSI = 0;
constexpr u16 OS_FONT_ENCODE_SJIS = 1;

// Bytes of the buffer OSInitFont fills, by encoding.
constexpr u32 OS_FONT_SIZE_ANSI = 0x20120;
constexpr u32 OS_FONT_SIZE_SJIS = 0x120F00;

// The font as OSInitFont lays it out: this header, the width table and the sheets. Offsets
// count from the header's first byte. Metrics are pixels; a glyph occupies one cell of a sheet,
// cells run left to right, then top to bottom, then on to the next sheet.
struct OSFontHeader {
  u16 fontType;   // OS_FONT_ENCODE_*
  u16 firstChar;  // the first character code with a glyph
  u16 lastChar;   // the last
  u16 invalChar;  // drawn for codes outside firstChar..lastChar
  u16 ascent;     // from the baseline up to the cell's top
  u16 descent;    // from the baseline down to the cell's bottom (ascent + descent = cellHeight)
  u16 width;      // the widest glyph's advance
  u16 leading;    // from one baseline to the next
  u16 cellWidth;
  u16 cellHeight;
  u32 sheetSize;    // bytes of one sheet
  u16 sheetFormat;  // the graphics library's texture format of the sheets (GX_TF_I4)
  u16 sheetColumn;  // cells per sheet row
  u16 sheetRow;     // cell rows per sheet
  u16 sheetWidth;   // texels
  u16 sheetHeight;
  u16 widthTable;  // offset of the advances, one byte per character from firstChar
  u32 sheetImage;  // offset of the first sheet (32-byte aligned)
  u32 numSheets;
};
static_assert(sizeof(OSFontHeader) == 44);

// The console's font encoding.
u16 OSGetFontEncode();
// Copies the ROM font into fontData, which must hold OS_FONT_SIZE_ANSI bytes and be 32-byte
// aligned. TRUE on success; FALSE when the buffer is null or misaligned.
BOOL OSInitFont(OSFontHeader* fontData);
// The glyph of the first character of string in the font OSInitFont last filled: its sheet's
// texels, the cell's top-left texel and the glyph's advance. Returns the next character.
const char* OSGetFontTexture(const char* string, void** image, s32* x, s32* y, s32* width);
// The advance of the first character of string; returns the next character.
const char* OSGetFontWidth(const char* string, s32* width);

// The ROM image the build made (header, width table and sheets, laid out as above).
const u8* os_font_rom_image(u32* size);
