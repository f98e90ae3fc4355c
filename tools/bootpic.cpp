// bootpic.cpp -- makes the boot picture that shows while the game starts: 256 x 256 colour
// indices (rows from the top) and a 256-entry palette of 15-bit colours (red in bits 0-4, green
// in 5-9, blue in 10-14): a forge-glow ring around the game's name.
//   usage: bootpic FONT.ttf OUT.bin    (OUT: 65,536 index bytes, then 256 little-endian u16)

#include "tools/ftraster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kSide = 256;
constexpr char kTitle[] = "DUELFORGE";

// Index i is a glow intensity: black through ember red and orange to a pale yellow.
uint16_t palette_entry(int i) {
  const double t = i / 255.0;
  auto ch = [](double v) { return uint16_t(std::lround(std::clamp(v, 0.0, 1.0) * 31)); };
  return uint16_t(ch(t * 1.6) | ch(t * 1.4 - 0.4) << 5 | ch(t * 1.5 - 0.9) << 10);
}

const char kUsage[] =
    "usage: bootpic FONT.ttf OUT.bin\n"
    "  Draws the boot picture the game shows while it starts, a glowing ring round the game's\n"
    "  name set in FONT.ttf, and writes it to OUT.bin: 256 x 256 colour indices (rows from the\n"
    "  top), then a palette of 256 little-endian 15-bit colours.\n";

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
  if (!font.open(argv[1], 30, &error)) {
    std::fprintf(stderr, "bootpic: %s\n", error.c_str());
    return 1;
  }
  std::vector<uint8_t> index(kSide * kSide);
  for (int y = 0; y < kSide; y++)
    for (int x = 0; x < kSide; x++) {
      const double d = std::hypot(x - 127.5, y - 127.5);
      double v = 70 * std::max(0.0, 1 - d / 180);                        // glow
      v = std::max(v, 230 * std::max(0.0, 1 - std::fabs(d - 104) / 6));  // ring
      index[size_t(y) * kSide + x] = uint8_t(std::lround(v));
    }
  std::vector<FtGlyph> glyphs;
  int width = 0;
  for (const char* c = kTitle; *c; c++) {
    glyphs.push_back(font.glyph(uint8_t(*c)));
    width += glyphs.back().advance;
  }
  int pen = (kSide - width) / 2;
  const int baseline = kSide / 2 + font.ascender() / 2;
  for (const FtGlyph& g : glyphs) {
    for (int y = 0; y < g.height; y++)
      for (int x = 0; x < g.width; x++) {
        const int px = pen + g.left + x, py = baseline - g.top + y;
        if (px < 0 || py < 0 || px >= kSide || py >= kSide) continue;
        uint8_t& dst = index[size_t(py) * kSide + px];
        dst = std::max<uint8_t>(dst, g.coverage[size_t(y) * g.width + x]);
      }
    pen += g.advance;
  }
  std::vector<uint8_t> out(index);
  for (int i = 0; i < 256; i++) {
    const uint16_t e = palette_entry(i);
    out.push_back(uint8_t(e));
    out.push_back(uint8_t(e >> 8));
  }
  std::FILE* f = std::fopen(argv[2], "wb");
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f)) {
    std::fprintf(stderr, "bootpic: %s cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
