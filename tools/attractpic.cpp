// attractpic.cpp -- draws the attract mode's full-screen pictures for the sample disc: a picture
// 768 pixels wide in two halves (a left half 512 wide and a right half 256 wide, the widths the
// console's textures allow), lines of text set in a system font over a vertical gradient.
//   usage: attractpic FONT.ttf HEIGHT OUT_PREFIX TOP_RGB BOTTOM_RGB TEXT_RGB SIZE:Y:TEXT...
// writes OUT_PREFIX_left.png and OUT_PREFIX_right.png.

#include "tools/ftraster.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/png.h"

namespace {

// Reads a height, three colours and a list of text lines from the arguments, paints one RGBA
// picture in memory and saves it as two PNG files. main checks the numbers, colours and lines
// before it allocates the picture, so a misused command line ends with status 2 and writes
// nothing. The gradient goes down first because draw_line blends text into the pixels already
// there. write_half then copies each side out of the finished picture; a font or write failure
// ends with status 1.
constexpr int kWidth = 768, kLeftWidth = 512;

const char kUsage[] =
    "usage: attractpic FONT.ttf HEIGHT OUT_PREFIX TOP_RGB BOTTOM_RGB TEXT_RGB SIZE:Y:TEXT...\n"
    "  Draws a picture 768 pixels wide and HEIGHT high: a vertical gradient from TOP_RGB to\n"
    "  BOTTOM_RGB (six hex digits each) and each line of text centred across the middle 640\n"
    "  pixels, SIZE pixels high with its baseline at Y, in TEXT_RGB. Writes the left 512 pixels "
    "to\n"
    "  OUT_PREFIX_left.png and the right 256 to OUT_PREFIX_right.png.\n";

bool parse_rgb(const std::string& s, int rgb[3]) {
  // Exactly six hex digits leave no room for a sign or a 0x prefix, and the value fits in 24 bits:
  // FF8000 gives 255, 128, 0.
  if (s.size() != 6 || s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  const unsigned long v = std::strtoul(s.c_str(), nullptr, 16);
  rgb[0] = int(v >> 16 & 0xFF);
  rgb[1] = int(v >> 8 & 0xFF);
  rgb[2] = int(v & 0xFF);
  return true;
}

bool parse_int(const std::string& s, int lo, int hi, int* out) {
  // At most five digits keep atoi within int, and a minus sign is refused as a non-digit.
  if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *out = std::atoi(s.c_str());
  return *out >= lo && *out <= hi;
}

struct Line {
  int size = 0, baseline = 0;
  std::string text;
};

void draw_line(const FtFont& font, const Line& line, const int rgb[3], int height,
               std::vector<uint8_t>* rgba) {
  std::vector<FtGlyph> glyphs;
  int width = 0;
  for (unsigned char c : line.text) {
    glyphs.push_back(font.glyph(c));
    width += glyphs.back().advance;
  }
  int pen = (kWidth - width) / 2;
  for (const FtGlyph& g : glyphs) {
    for (int y = 0; y < g.height; ++y)
      for (int x = 0; x < g.width; ++x) {
        const int px = pen + g.left + x, py = line.baseline - g.top + y;
        if (px < 0 || px >= kWidth || py < 0 || py >= height) continue;
        const int a = g.coverage[size_t(y * g.width + x)];
        uint8_t* p = &(*rgba)[(size_t(py) * kWidth + size_t(px)) * 4];
        // Coverage 0 keeps the background and 255 gives the pure text colour; the alpha byte p[3]
        // stays as main set it.
        for (int k = 0; k < 3; ++k) p[k] = uint8_t((p[k] * (255 - a) + rgb[k] * a) / 255);
      }
    pen += g.advance;
  }
}

bool write_half(const std::string& path, const std::vector<uint8_t>& rgba, int x0, int w,
                int height) {
  std::vector<uint8_t> half(size_t(w) * size_t(height) * 4);
  for (int y = 0; y < height; ++y)
    std::copy_n(&rgba[(size_t(y) * kWidth + size_t(x0)) * 4], size_t(w) * 4,
                &half[size_t(y) * size_t(w) * 4]);
  std::string error;
  if (!png_write(path.c_str(), half.data(), u32(w), u32(height), &error)) {
    std::fprintf(stderr, "attractpic: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  int height = 0;
  int top[3], bottom[3], text[3];
  if (!parse_int(argv[2], 1, 1024, &height) || !parse_rgb(argv[4], top) ||
      !parse_rgb(argv[5], bottom) || !parse_rgb(argv[6], text)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::vector<Line> lines;
  for (int i = 7; i < argc; ++i) {
    const std::string arg = argv[i];
    // Only the first two colons divide the argument, so 40:200:A:B draws A:B. b is npos when
    // either colon is absent, and testing it first keeps the substr calls in range.
    const size_t a = arg.find(':'), b = a == std::string::npos ? a : arg.find(':', a + 1);
    Line line;
    if (b == std::string::npos || !parse_int(arg.substr(0, a), 4, 200, &line.size) ||
        !parse_int(arg.substr(a + 1, b - a - 1), 0, height, &line.baseline)) {
      std::fprintf(stderr, "attractpic: bad line '%s' (SIZE:Y:TEXT)\n", arg.c_str());
      return 2;
    }
    line.text = arg.substr(b + 1);
    lines.push_back(line);
  }

  std::vector<uint8_t> rgba(size_t(kWidth) * size_t(height) * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &rgba[(size_t(y) * kWidth + size_t(x)) * 4];
      // Multiplying before dividing keeps the steps fine: from 0 to 255 over 256 rows, row 128
      // gets 127 and the last row 254.
      for (int k = 0; k < 3; ++k) p[k] = uint8_t(top[k] + (bottom[k] - top[k]) * y / height);
      p[3] = 255;
    }
  for (const Line& line : lines) {
    // The size is fixed when a font is opened, so each line opens its own.
    FtFont font;
    std::string error;
    if (!font.open(argv[1], line.size, &error)) {
      std::fprintf(stderr, "attractpic: %s\n", error.c_str());
      return 1;
    }
    draw_line(font, line, text, height, &rgba);
  }
  const std::string prefix = argv[3];
  if (!write_half(prefix + "_left.png", rgba, 0, kLeftWidth, height) ||
      !write_half(prefix + "_right.png", rgba, kLeftWidth, kWidth - kLeftWidth, height))
    return 1;
  return 0;
}
