// romfont.cpp -- makes the console ROM font image of this host: the ISO 8859-1 characters of a
// TrueType font rasterised into 24 x 24 cells of 4-bit intensity sheets in the graphics
// processor's tile order, behind the header that platform/osfont.h describes.
//   usage: romfont FONT.ttf OUT.bin

#include "platform/osfont.h"
#include "tools/ftraster.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kCell = 24;
constexpr int kPixelHeight = 18;
constexpr int kFirst = 0x20, kLast = 0xFF;
constexpr int kSheetSide = 256;  // texels; 10 x 10 cells
constexpr int kCellsPerRow = kSheetSide / kCell;
constexpr u16 kFormatI4 = 0x0;  // the graphics library's GX_TF_I4

// Sets texel (x, y) of a 4-bit intensity sheet: 8 x 8 texel tiles of 32 bytes, tiles row by
// row, two texels per byte with the left one in the high nibble.
void put_i4(u8* sheet, int x, int y, u8 value) {
  const int tile = (y / 8) * (kSheetSide / 8) + x / 8;
  const int byte = tile * 32 + (y % 8) * 4 + (x % 8) / 2;
  const u8 v = value >> 4;
  sheet[byte] |= (x % 2) ? v : u8(v << 4);
}

const char kUsage[] =
    "usage: romfont FONT.ttf OUT.bin\n"
    "  Makes the console's ROM font for this host: the ISO 8859-1 characters of FONT.ttf\n"
    "  rasterised at 18 pixels into 24 x 24 cells of 4-bit intensity sheets, behind the font\n"
    "  header, written to OUT.bin.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  FtFont font;
  std::string error;
  if (!font.open(argv[1], kPixelHeight, &error)) {
    std::fprintf(stderr, "romfont: %s\n", error.c_str());
    return 1;
  }
  const int count = kLast - kFirst + 1;
  const int per_sheet = kCellsPerRow * kCellsPerRow;
  const int sheets = (count + per_sheet - 1) / per_sheet;
  const int ascent = std::min(font.ascender() + 1, kCell);

  OSFontHeader h{};
  h.fontType = OS_FONT_ENCODE_ANSI;
  h.firstChar = kFirst;
  h.lastChar = kLast;
  h.invalChar = '?';
  h.ascent = u16(ascent);
  h.descent = u16(kCell - ascent);
  h.leading = kCell;
  h.cellWidth = kCell;
  h.cellHeight = kCell;
  h.sheetSize = kSheetSide * kSheetSide / 2;
  h.sheetFormat = kFormatI4;
  h.sheetColumn = kCellsPerRow;
  h.sheetRow = kCellsPerRow;
  h.sheetWidth = kSheetSide;
  h.sheetHeight = kSheetSide;
  h.widthTable = sizeof(OSFontHeader);
  h.sheetImage = (h.widthTable + count + 31) & ~31u;
  h.numSheets = u32(sheets);

  std::vector<u8> image(h.sheetImage + size_t(sheets) * h.sheetSize, 0);
  const int space = font.glyph(' ').advance;
  for (int c = kFirst; c <= kLast; c++) {
    const int i = c - kFirst;
    // The C1 controls have no glyph: they advance like a space.
    const bool control = c >= 0x7F && c <= 0x9F;
    const FtGlyph g = control ? FtGlyph{} : font.glyph(u32(c));
    const int advance = std::clamp(control ? space : g.advance, 1, kCell);
    image[h.widthTable + size_t(i)] = u8(advance);
    h.width = std::max<u16>(h.width, u16(advance));
    const int cell = i % per_sheet;
    const int cx = cell % kCellsPerRow * kCell, cy = cell / kCellsPerRow * kCell;
    const int ox = std::max(g.left, 0), oy = ascent - g.top;
    u8* sheet = &image[h.sheetImage + size_t(i / per_sheet) * h.sheetSize];
    for (int y = 0; y < g.height; y++)
      for (int x = 0; x < g.width; x++) {
        const int px = ox + x, py = oy + y;
        if (px < 0 || py < 0 || px >= kCell || py >= kCell) continue;
        put_i4(sheet, cx + px, cy + py, g.coverage[size_t(y) * g.width + x]);
      }
  }
  std::memcpy(image.data(), &h, sizeof h);
  if (image.size() > OS_FONT_SIZE_ANSI) {
    std::fprintf(stderr, "romfont: the image (%zu bytes) exceeds the font buffer (%u bytes)\n",
                 image.size(), OS_FONT_SIZE_ANSI);
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out || std::fwrite(image.data(), 1, image.size(), out) != image.size() || std::fclose(out)) {
    std::fprintf(stderr, "romfont: %s cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
