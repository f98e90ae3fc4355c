// font_metrics_fuzz.cpp -- font metrics blocks: a block is refused with a reason or made native
// once, after which measuring any text gives sizes a screen can hold.

#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "particles/twod/pfx2d.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_start_heaps();
  FuzzHeapGuard guard;
  std::vector<u8> block(data, data + size);
  const char* error = nullptr;
  font_metrics* m = pfxfont_metrics_prepare(block.data(), u32(block.size()), "fuzz.ftm", &error);
  if (!m) {
    fuzz_require(error && *error, "a refused block without a reason");
    return 0;
  }
  fuzz_require(pfxfont_metrics_prepare(block.data(), u32(block.size()), "fuzz.ftm", &error) == m,
               "a native block refused on its second look");
  // Every code once, on two lines.
  char text[2 * FONT_GLYPH_COUNT + 2];
  size_t n = 0;
  for (s32 c = FONT_FIRST_GLYPH; c < 256; c++) text[n++] = char(c);
  text[n++] = '\n';
  for (s32 c = 255; c >= FONT_FIRST_GLYPH; c--) text[n++] = char(c);
  text[n] = '\0';
  const s32 w = pfxfont_get_width(m, text), h = pfxfont_get_height(m, text);
  fuzz_require(w >= -FONT_GLYPH_COUNT * 2048 && w <= FONT_GLYPH_COUNT * 2048, "width %d", w);
  fuzz_require(h >= -4096 && h <= 4096, "height %d", h);
  return 0;
}
