// fontsheet_main.cpp -- the font sheet tool: writes a font's texture sheet (PNG) and its metrics
// block for the font layer.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/fontsheet.h"
#include "tools/texture.h"

namespace {
// Command-line front end that turns a font into a PNG sheet and a metrics file. main strips the
// leading options, checks the five positional arguments, lets font_sheet_make fill a FontSheet in
// memory and then writes its two halves, the PNG first. Exit status 2 means bad arguments, 1 a
// failure while making or writing the sheet, and 0 success or help.
int usage(FILE* to, int status) {
  std::fprintf(to,
               "usage: fontsheet [--grey] [--picture C=L|C=stick]... FONT.ttf PIXELS WIDTH HEIGHT "
               "OUT\n"
               "  Rasterises codes 32 to 255 (Latin-1) of FONT.ttf at PIXELS pixels into a\n"
               "  WIDTH x HEIGHT sheet, written as OUT.png, and its metrics block as OUT.ftm.\n"
               "  The glyphs are white with their coverage as alpha; with --grey the colour is\n"
               "  the coverage too, for sheets stored as intensity alone (i4, i8), which\n"
               "  the display reads back as alpha. --picture draws character C as a pad\n"
               "  picture in place of its glyph: the round button of letter or digit L cut\n"
               "  out of it, or (C=stick) the control stick; it may be given several times.\n");
  return status;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")))
    return usage(stdout, 0);
  bool grey = false;
  std::vector<FontPicture> pictures;
  // Each pass drops the option just handled by moving argv up, so argv[1] is the next candidate
  // and, after the loop, the font path. With "--grey F.ttf 20 256 256 out", argc goes from 7 to
  // the 6 tested below.
  while (argc > 1 && argv[1][0] == '-' && argv[1][1] == '-') {
    if (!std::strcmp(argv[1], "--grey")) {
      grey = true;
    } else if (!std::strcmp(argv[1], "--picture") && argc > 2) {
      FontPicture picture;
      if (!font_picture_parse(argv[2], &picture)) {
        std::fprintf(stderr, "fontsheet: --picture %s: not C=L (a letter or digit) or C=stick\n",
                     argv[2]);
        return 2;
      }
      // The extra step here drops the picture's value; the shared step at the loop's end drops the
      // option word.
      pictures.push_back(picture);
      --argc;
      ++argv;
    } else {
      return usage(stderr, 2);
    }
    --argc;
    ++argv;
  }
  if (argc != 6) return usage(stderr, 2);
  // atoi gives 0 for text without a leading number, which the range check below refuses.
  const int pixels = std::atoi(argv[2]);
  const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
  if (pixels < 4 || pixels > 128 || w < 16 || w > 1024 || h < 16 || h > 1024) {
    std::fprintf(stderr, "fontsheet: PIXELS must be 4 to 128, WIDTH and HEIGHT 16 to 1024\n");
    return 2;
  }
  FontSheet sheet;
  std::string error;
  if (!font_sheet_make(argv[1], pixels, uint32_t(w), uint32_t(h), &sheet, &error, pictures)) {
    std::fprintf(stderr, "fontsheet: %s\n", error.c_str());
    return 1;
  }
  // Uncovered texels are white with alpha 0, so copying alpha into the colour turns them black.
  if (grey)
    for (size_t i = 0; i < sheet.rgba.size(); i += 4)
      sheet.rgba[i] = sheet.rgba[i + 1] = sheet.rgba[i + 2] = sheet.rgba[i + 3];
  const std::string out = argv[5];
  if (!png_write((out + ".png").c_str(), sheet.rgba.data(), sheet.width, sheet.height, &error)) {
    std::fprintf(stderr, "fontsheet: %s\n", error.c_str());
    return 1;
  }
  FILE* f = std::fopen((out + ".ftm").c_str(), "wb");
  // Buffered bytes may reach the disk only at fclose, so its result counts as part of the write.
  if (!f || std::fwrite(sheet.metrics.data(), 1, sheet.metrics.size(), f) != sheet.metrics.size() ||
      std::fclose(f) != 0) {
    std::fprintf(stderr, "fontsheet: cannot write %s.ftm\n", out.c_str());
    return 1;
  }
  return 0;
}
