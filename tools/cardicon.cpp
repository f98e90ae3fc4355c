// cardicon.cpp -- makes the icon file of the game's file on the memory card: 64 bytes that the
// card's two comments take (zero here), then one 32 x 32 RGB5A3 image in the console's tiles, a
// glowing ring round a forge spark on black.
//   usage: cardicon OUT    (OUT: 2,112 bytes)

#include "tools/texture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sdl/gx.h"

namespace {

constexpr u32 kSide = 32;
constexpr u32 kCommentBytes = 64;

const char kUsage[] =
    "usage: cardicon OUT\n"
    "  Draws the game file's memory-card icon (32 x 32, a glowing ring round a spark) and writes\n"
    "  the icon file to OUT: 64 zero bytes where the card's comments go, then the image in\n"
    "  RGB5A3.\n";

// The picture: a ring of ember light and a bright spark at its centre; transparent outside.
std::vector<u8> draw() {
  std::vector<u8> rgba(kSide * kSide * 4, 0);
  for (u32 y = 0; y < kSide; ++y) {
    for (u32 x = 0; x < kSide; ++x) {
      const double dx = x + 0.5 - kSide / 2.0, dy = y + 0.5 - kSide / 2.0;
      const double r = std::sqrt(dx * dx + dy * dy);
      const double ring = std::max(0.0, 1.0 - std::abs(r - 11.0) / 3.0);
      const double spark = std::max(0.0, 1.0 - r / 6.0);
      const double glow = std::min(1.0, ring + spark);
      u8* p = &rgba[(y * kSide + x) * 4];
      p[0] = u8(std::lround(255 * std::min(1.0, glow * 1.4)));
      p[1] = u8(std::lround(255 * std::clamp(glow * 1.3 - 0.35 + spark * 0.5, 0.0, 1.0)));
      p[2] = u8(std::lround(255 * std::clamp(spark * 1.2 - 0.4, 0.0, 1.0)));
      p[3] = r < 15.5 ? 255 : 0;
    }
  }
  return rgba;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::vector<u8> image;
  std::string error;
  if (!tex_encode(draw().data(), kSide, kSide, GX_TF_RGB5A3, 1, image, &error)) {
    std::fprintf(stderr, "cardicon: %s\n", error.c_str());
    return 1;
  }
  std::vector<u8> file(kCommentBytes, 0);
  file.insert(file.end(), image.begin(), image.end());
  FILE* out = std::fopen(argv[1], "wb");
  if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "cardicon: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
