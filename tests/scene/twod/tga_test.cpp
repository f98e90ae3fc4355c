// tga_test.cpp -- RGBA images written as 24-bit TGA files, bottom row first, in groups of four
// rows sized from the width.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kernel/file/rv_hwfile.h"
#include "platform/dvd.h"
#include "scene/twod/twod.h"
#include "tests/kernel/section/section_fixture.h"

namespace {
// The file as the host-write device left it in its directory.
std::vector<u8> read_back(const char* name) {
  std::FILE* f = std::fopen((std::string(host_write_dir()) + "/" + name).c_str(), "rb");
  if (!f) return {};
  std::vector<u8> out;
  for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(u8(c));
  std::fclose(f);
  return out;
}

// Pixel (x, y) of row y from the top: R = x, G = y, B = x + y, A = 255.
std::vector<u8> gradient(s32 w, s32 h) {
  std::vector<u8> px(size_t(w) * size_t(h) * 4);
  for (s32 y = 0; y < h; y++)
    for (s32 x = 0; x < w; x++) {
      u8* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
      p[0] = u8(x);
      p[1] = u8(y);
      p[2] = u8(x + y);
      p[3] = 255;
    }
  return px;
}
}  // namespace

TEST(TgaWriter, WritesBottomRowFirstInBgrForAnySize) {
  struct Case {
    s32 w, h;
  };
  for (const Case c : {Case{640, 480}, Case{700, 3}, Case{5, 7}}) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    std::vector<u8> px = gradient(c.w, c.h);
    RwImage image = {c.w, c.h, 32, c.w * 4, px.data()};
    ASSERT_EQ(ImageWriteTGA(&image, "/hostwrite/shot.tga"), &image);
    // The file service closes the file on its own thread: tick the library until it has.
    const size_t expected = 18 + size_t(c.w) * size_t(c.h) * 3;
    std::vector<u8> file = read_back("shot.tga");
    for (int i = 0; i < 10000 && file.size() != expected; i++) {
      rv_hwfile_busywait_dowork();
      file = read_back("shot.tga");
    }
    ASSERT_EQ(file.size(), expected);
    EXPECT_EQ(file[2], 2);
    EXPECT_EQ(file[12] | file[13] << 8, c.w);
    EXPECT_EQ(file[14] | file[15] << 8, c.h);
    EXPECT_EQ(file[16], 24);
    EXPECT_EQ(file[17], 0);
    // First pixel written: the bottom row's first, as blue, green, red.
    const s32 bottom = c.h - 1;
    EXPECT_EQ(file[18], u8(bottom));
    EXPECT_EQ(file[19], u8(bottom));
    EXPECT_EQ(file[20], 0);
    // The last pixel: the top row's last.
    const size_t last = file.size() - 3;
    EXPECT_EQ(file[last], u8(c.w - 1));
    EXPECT_EQ(file[last + 1], 0);
    EXPECT_EQ(file[last + 2], u8(c.w - 1));
  }
}

TEST(TgaWriter, UnopenableFileGivesNull) {
  std::vector<u8> px = gradient(4, 4);
  RwImage image = {4, 4, 32, 16, px.data()};
  EXPECT_EQ(ImageWriteTGA(&image, "/nomount/shot.tga"), nullptr);
}
