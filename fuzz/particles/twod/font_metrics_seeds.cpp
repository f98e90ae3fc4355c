// font_metrics_seeds.cpp -- seed inputs for the font metrics target, written into the folder
// named by the first argument: blocks made by the font sheet tool from the sample disc's font.

#include <cstdio>
#include <string>

#include "tools/fontsheet.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;  // the folder; the loader's name may follow
  const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  for (int pixels : {8, 16, 24}) {
    FontSheet sheet;
    std::string error;
    if (!font_sheet_make(font, pixels, 512, 512, &sheet, &error)) {
      std::fprintf(stderr, "font_metrics_seeds: %s\n", error.c_str());
      return 1;
    }
    const std::string path = std::string(argv[1]) + "/sans" + std::to_string(pixels) + ".ftm";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok =
        f && std::fwrite(sheet.metrics.data(), 1, sheet.metrics.size(), f) == sheet.metrics.size();
    if (!f || std::fclose(f) != 0 || !ok) return 1;
  }
  return 0;
}
