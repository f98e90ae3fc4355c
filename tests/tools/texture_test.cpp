// texture_test.cpp -- the console texture encoders' byte layouts and errors, and the PNG writer
// and reader.

#include <gtest/gtest.h>

#include "platform/sdl/gx.h"
#include "tools/texture.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Feeds small RGBA pictures, mostly of one colour so that the expected bytes can be worked out by
// hand, to the encoders and compares bytes at the places that tell one layout from another. Pixels
// are four bytes each, row by row, as built here. The PNG tests go through real files in the
// test's temporary directory and remove them at the end; an ASSERT that fails returns earlier and
// leaves the file behind.
std::vector<u8> flat(u32 w, u32 h, u8 r, u8 g, u8 b, u8 a) {
  std::vector<u8> px(w * h * 4);
  for (u32 i = 0; i < w * h; i++) {
    px[i * 4] = r;
    px[i * 4 + 1] = g;
    px[i * 4 + 2] = b;
    px[i * 4 + 3] = a;
  }
  return px;
}

// Joins without a separator, because TempDir() returns a path that already ends in one.
std::string temp_path(const char* name) { return std::string(::testing::TempDir()) + name; }

}  // namespace

// Sizes are whole tiles, so a 9x8 I4 image needs two 8x8 tiles of 32 bytes, and a 1x1 CMPR image
// still fills one tile. The unknown format 0x3F has size 0.
TEST(TexEncode, LevelSizesFollowTheTileSizes) {
  const struct {
    u32 fmt, w, h, size;
  } cases[] = {
      {GX_TF_I4, 8, 8, 32},     {GX_TF_I4, 9, 8, 64},    {GX_TF_I8, 8, 4, 32},
      {GX_TF_IA4, 16, 4, 64},   {GX_TF_IA8, 4, 4, 32},   {GX_TF_RGB565, 5, 4, 64},
      {GX_TF_RGB5A3, 4, 5, 64}, {GX_TF_RGBA8, 4, 4, 64}, {GX_TF_CMPR, 8, 8, 32},
      {GX_TF_CMPR, 1, 1, 32},   {GX_TF_C4, 8, 8, 32},    {GX_TF_C8, 8, 4, 32},
      {GX_TF_C14X2, 4, 4, 32},  {0x3F, 4, 4, 0},
  };
  for (auto& c : cases)
    EXPECT_EQ(tex_level_size(c.w, c.h, c.fmt), c.size)
        << "format " << c.fmt << " " << c.w << "x" << c.h;
  // The last argument is the highest level, not a count: 8x8 is four 64-byte tiles, then 4x4, 2x2
  // and 1x1 take one tile each.
  EXPECT_EQ(GXGetTexBufferSize(8, 8, GX_TF_RGBA8, TRUE, 3), 256u + 64 + 64 + 64);
}

TEST(TexEncode, ByteLayoutsAreTheConsoles) {
  // Four different channel values, so a swapped pair of channels would change the bytes checked.
  std::vector<u8> px = flat(4, 4, 0x12, 0x34, 0x56, 0x78), out;
  std::string err;
  // RGBA8: alpha-red pairs for the 16 texels, then green-blue pairs.
  ASSERT_TRUE(tex_encode(px.data(), 4, 4, GX_TF_RGBA8, 1, out, &err)) << err;
  ASSERT_EQ(out.size(), 64u);
  EXPECT_EQ(out[0], 0x78);
  EXPECT_EQ(out[1], 0x12);
  EXPECT_EQ(out[32], 0x34);
  EXPECT_EQ(out[33], 0x56);
  // RGB565, big-endian.
  px = flat(4, 4, 255, 0, 255, 255);
  ASSERT_TRUE(tex_encode(px.data(), 4, 4, GX_TF_RGB565, 1, out, &err));
  // Magenta is 11111 000000 11111 in 5-6-5 bits, which is 0xF81F.
  EXPECT_EQ(out[0], 0xF8);
  EXPECT_EQ(out[1], 0x1F);
  // RGB5A3: opaque texels set the top bit; translucent ones keep 3 bits of alpha.
  ASSERT_TRUE(tex_encode(px.data(), 4, 4, GX_TF_RGB5A3, 1, out, &err));
  // The top bit, then 11111 00000 11111, makes 0xFC1F.
  EXPECT_EQ(out[0], 0xFC);
  EXPECT_EQ(out[1], 0x1F);
  px = flat(4, 4, 255, 255, 255, 0);
  ASSERT_TRUE(tex_encode(px.data(), 4, 4, GX_TF_RGB5A3, 1, out, &err));
  // Top bit clear, alpha 000, then 4 bits for each colour: 0x0FFF for a fully transparent white.
  EXPECT_EQ(out[0], 0x0F);
  EXPECT_EQ(out[1], 0xFF);
  // IA8: alpha, then intensity; IA4: alpha in the high nibble.
  px = flat(4, 4, 200, 200, 200, 0x40);
  ASSERT_TRUE(tex_encode(px.data(), 4, 4, GX_TF_IA8, 1, out, &err));
  EXPECT_EQ(out[0], 0x40);
  EXPECT_EQ(out[1], 200);
  // The same 16 texels are read as 8x2. Alpha 0x40 becomes 4 and intensity 200 becomes 12, hence
  // 0x4C.
  ASSERT_TRUE(tex_encode(px.data(), 8, 2, GX_TF_IA4, 1, out, &err));
  EXPECT_EQ(out[0], 0x4C);
  // I4: the first texel in the high nibble.
  std::vector<u8> two(8 * 8 * 4, 255);
  // Only the first texel turns black; its neighbour stays white and fills the low nibble.
  two[0] = two[1] = two[2] = 0;
  ASSERT_TRUE(tex_encode(two.data(), 8, 8, GX_TF_I4, 1, out, &err));
  EXPECT_EQ(out[0], 0x0F);
  // CMPR: a flat red block has red end points and index 0 everywhere.
  px = flat(8, 8, 255, 0, 0, 255);
  ASSERT_TRUE(tex_encode(px.data(), 8, 8, GX_TF_CMPR, 1, out, &err));
  // One 8x8 tile holds four 4x4 blocks of 8 bytes: two 16-bit end points, then four bytes of
  // indices. The checks look at the first block.
  ASSERT_EQ(out.size(), 32u);
  EXPECT_EQ(out[0], 0xF8);
  EXPECT_EQ(out[1], 0x00);
  EXPECT_EQ(out[4], 0);
  EXPECT_EQ(out[7], 0);
}

TEST(TexEncode, ColourIndexedImagesBuildTheirTable) {
  std::vector<u8> px(8 * 4 * 4);
  const u8 colours[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
  // The colours cycle through the texels, so the first four indices must be 0, 1, 2, 0 if entries
  // are added in order of first use.
  for (u32 i = 0; i < 32; i++) std::copy(colours[i % 3], colours[i % 3] + 4, &px[i * 4]);
  std::vector<u8> image, tlut;
  u32 n = 0;
  std::string err;
  ASSERT_TRUE(tex_encode_ci(px.data(), 8, 4, GX_TF_C8, GX_TL_RGB565, image, tlut, &n, &err)) << err;
  EXPECT_EQ(n, 3u);
  ASSERT_EQ(tlut.size(), 6u);
  // Entries are two big-endian bytes: red 0xF800, green 0x07E0, blue 0x001F. One telling byte of
  // each is checked.
  EXPECT_EQ(tlut[0], 0xF8);
  EXPECT_EQ(tlut[2], 0x07);
  EXPECT_EQ(tlut[5], 0x1F);
  EXPECT_EQ(image[0], 0);
  EXPECT_EQ(image[1], 1);
  EXPECT_EQ(image[2], 2);
  EXPECT_EQ(image[3], 0);
  // More colours than 4-bit indices hold: the rest take the nearest entry.
  std::vector<u8> many(8 * 8 * 4);
  // Red runs 0, 4, ... 252, giving 64 different colours for 16 entries.
  for (u32 i = 0; i < 64; i++) {
    many[i * 4] = u8(i * 4);
    many[i * 4 + 3] = 255;
  }
  ASSERT_TRUE(tex_encode_ci(many.data(), 8, 8, GX_TF_C4, GX_TL_IA8, image, tlut, &n, &err));
  EXPECT_EQ(n, 16u);
}

TEST(TexEncode, BadFormatsSizesAndLevelsAreRefused) {
  std::vector<u8> px = flat(8, 8, 1, 2, 3, 4), out, tlut;
  std::string err;
  u32 n;
  EXPECT_FALSE(tex_encode(px.data(), 8, 8, 0x3F, 1, out, &err));
  EXPECT_FALSE(err.empty());
  // Indexed formats need a colour table, which this function has no way to return; tex_encode_ci
  // takes them.
  EXPECT_FALSE(tex_encode(px.data(), 8, 8, GX_TF_C8, 1, out, &err));
  EXPECT_FALSE(tex_encode(px.data(), 0, 8, GX_TF_I8, 1, out, &err));
  // px holds only 8x8 texels, so the refusal has to come before a pixel is read.
  EXPECT_FALSE(tex_encode(px.data(), 2048, 8, GX_TF_I8, 1, out, &err));
  EXPECT_FALSE(tex_encode(px.data(), 8, 8, GX_TF_I8, 5, out, &err));  // 8x8 has 4 levels
  EXPECT_TRUE(tex_encode(px.data(), 8, 8, GX_TF_I8, 4, out, &err)) << err;
  EXPECT_EQ(out.size(), 64u + 32 + 32 + 32);  // 8x8 is two 8x4 tiles; every smaller level one
  EXPECT_FALSE(tex_encode_ci(px.data(), 8, 8, GX_TF_I8, GX_TL_IA8, out, tlut, &n, &err));
  EXPECT_FALSE(tex_encode_ci(px.data(), 8, 8, GX_TF_C8, 9, out, tlut, &n, &err));
}

TEST(Png, WrittenPicturesReadBackExactly) {
  std::vector<u8> px(5 * 3 * 4);
  // The step of 7 makes neighbouring bytes differ and varies alpha too, so a lost alpha, a swapped
  // channel or a shifted row would be seen.
  for (size_t i = 0; i < px.size(); i++) px[i] = u8(i * 7);
  std::string path = temp_path("texture_test_roundtrip.png"), err;
  ASSERT_TRUE(png_write(path.c_str(), px.data(), 5, 3, &err)) << err;
  std::vector<u8> back;
  u32 w = 0, h = 0;
  ASSERT_TRUE(png_read(path.c_str(), back, &w, &h, &err)) << err;
  EXPECT_EQ(w, 5u);
  EXPECT_EQ(h, 3u);
  EXPECT_EQ(back, px);
  std::remove(path.c_str());
}

TEST(Png, BadFilesAreRefusedWithTheirName) {
  std::string err;
  std::vector<u8> px;
  u32 w, h;
  EXPECT_FALSE(png_read("/nonexistent/x.png", px, &w, &h, &err));
  EXPECT_NE(err.find("/nonexistent/x.png"), std::string::npos);
  std::string path = temp_path("texture_test_bad.png");
  const struct {
    const char* name;
    std::vector<u8> bytes;
  } files[] = {
      {"not a png", {'h', 'e', 'l', 'l', 'o'}},
      {"signature only", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}},
      {"chunk past the end",
       {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 1, 0, 'I', 'H', 'D', 'R'}},
  };
  for (auto& f : files) {
    FILE* fp = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(fp);
    std::fwrite(f.bytes.data(), 1, f.bytes.size(), fp);
    std::fclose(fp);
    // Without this, the path left in err by the previous round could satisfy the check below.
    err.clear();
    EXPECT_FALSE(png_read(path.c_str(), px, &w, &h, &err)) << f.name;
    EXPECT_NE(err.find(path), std::string::npos) << f.name;
  }
  // A good file cut short.
  std::vector<u8> pic(16 * 16 * 4, 9);
  ASSERT_TRUE(png_write(path.c_str(), pic.data(), 16, 16, &err));
  FILE* fp = std::fopen(path.c_str(), "rb");
  std::vector<u8> all(4096);
  // Shrinks the buffer to the bytes read, so that half of all.size() is half of the file.
  all.resize(std::fread(all.data(), 1, all.size(), fp));
  std::fclose(fp);
  fp = std::fopen(path.c_str(), "wb");
  std::fwrite(all.data(), 1, all.size() / 2, fp);
  std::fclose(fp);
  EXPECT_FALSE(png_read(path.c_str(), px, &w, &h, &err));
  std::remove(path.c_str());
}
