// bldpathwriter_test.cpp -- blood-path items written from their text form: the words of a small
// one, faulty text refused line by line, and the program's exit codes.

#include "tools/bldpathwriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Prints whole words as hex, a space after each. The space depends on the absolute index, so from
// must be a multiple of 4. Reading stops at the end of the data, so a short item gives a short
// string and a failed comparison, not a read out of range.
std::string hex_words(const std::vector<u8>& b, size_t from, size_t words) {
  std::string out;
  for (size_t i = from; i < from + words * 4 && i < b.size(); ++i) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b[i]);
    out += two;
    if (i % 4 == 3) out += ' ';
  }
  return out;
}

const char kQuad[] =
    "bone 0x11   # the first bone\n"
    "vertex 0 1 0\n"
    "vertex 1 1 0\n"
    "bone 18\n"
    "vertex 0 0 0\n"
    "vertex 1 0 -0.5\n"
    "triangle 0 2 1\n"
    "triangle 1 2 3\n"
    "path frontL 0 1\n"
    "path 9 1\n";

TEST(BloodPathWriter, WritesTheItemBigEndian) {
  BloodPathDesc desc;
  std::string errors;
  ASSERT_TRUE(bloodpath_parse(kQuad, "t.txt", &desc, &errors)) << errors;
  const std::vector<u8> item = bloodpath_write(desc);
  // Header: 4 vertices at 64, 2 triangles at 128, zero, marker 0, path records from 152.
  EXPECT_EQ(hex_words(item, 0, 8),
            "00000004 00000040 00000002 00000080 00000000 00000000 00000098 000000b4 ");
  // The header's words 6 to 15 hold the offsets of the ten path records, which are 28 bytes apart.
  EXPECT_EQ(hex_words(item, 15 * 4, 1), "00000194 ");  // path 9's record: 152 + 9 * 28
  // The fourth vertex: bone 18, x 1, y 0, z -0.5.
  EXPECT_EQ(hex_words(item, 64 + 3 * 16, 4), "00000012 3f800000 00000000 bf000000 ");
  // Three vertex numbers per triangle. Two triangles take 24 bytes from 128, which is why the path
  // records start at 152.
  EXPECT_EQ(hex_words(item, 128, 6), "00000000 00000002 00000001 00000001 00000002 00000003 ");
  // Path 0 is empty; path 1 has two targets and its edges after them, then path 9's one.
  const size_t arrays = 152 + 10 * 28;
  // The arrays begin at 152 + 280 = 432, or 0x1b0. An empty path still stores that offset for its
  // targets, with a count of 0 and no edge offset.
  EXPECT_EQ(hex_words(item, 152, 4), "00000000 00000000 000001b0 00000000 ");
  // Two targets take 8 bytes, so the edges follow at 440, or 0x1b8.
  EXPECT_EQ(hex_words(item, 152 + 28, 4), "00000000 00000002 000001b0 000001b8 ");
  // Path 1's two edge words end at 448, or 0x1c0, where path 9's single target lies; its edge
  // follows at 0x1c4.
  EXPECT_EQ(hex_words(item, 152 + 9 * 28, 4), "00000000 00000001 000001c0 000001c4 ");
  EXPECT_EQ(hex_words(item, arrays, 6), "00000000 00000001 00000000 00000000 00000001 00000000 ");
  EXPECT_EQ(item.size(), arrays + 6 * 4);
}

TEST(BloodPathWriter, RefusesFaultyTextByLine) {
  // Each text has one fault. In the case without a shared edge, the added triangle 2 (0 1 4) meets
  // triangle 1 (1 2 3) at vertex 1 alone, so a path cannot step from one to the other.
  const struct {
    std::string text;
    const char* errors;
  } cases[] = {
      {"vertex 0 0 0\n", "t.txt:1: a vertex comes after a \"bone\" line\n"},
      {"bone\n", "t.txt:1: \"bone\" takes one bone tag (decimal or 0x hex)\n"},
      {"bone 3x\n", "t.txt:1: \"bone\" takes one bone tag (decimal or 0x hex)\n"},
      {"bone 1\nvertex 0 0\n", "t.txt:2: a vertex takes x y z\n"},
      {"bone 1\nvertex 0 nan 0\n", "t.txt:2: \"nan\" is not a number\n"},
      {"triangle 0 1\n", "t.txt:1: a triangle takes three vertex numbers\n"},
      {"triangle 0 -1 2\n", "t.txt:1: a triangle takes three vertex numbers\n"},
      {"triangle 0 1 1\n", "t.txt:1: a triangle takes three different vertices\n"},
      {std::string(kQuad) + "triangle 0 1 7\n", "t.txt:11: vertex 7 is not given (there are 4)\n"},
      {std::string(kQuad) + "path 10 0\n",
       "t.txt:11: a path takes its number (0 to 9) or name, then its triangles in order\n"},
      {std::string(kQuad) + "path backR\n",
       "t.txt:11: a path takes its number (0 to 9) or name, then its triangles in order\n"},
      {std::string(kQuad) + "path 1 0\n", "t.txt:11: path 1 is already given on line 9\n"},
      {std::string(kQuad) + "path 2 0 x\n", "t.txt:11: \"x\" is not a triangle number\n"},
      {std::string(kQuad) + "path 2 0 2\n", "t.txt:11: triangle 2 is not given (there are 2)\n"},
      {std::string(kQuad) + "bone 1\nvertex 5 5 5\ntriangle 0 1 4\npath 2 2 1\n",
       "t.txt:14: path 2: triangles 2 and 1 share no edge\n"},
      {std::string(kQuad) + "wound 1\n",
       "t.txt:11: expected \"bone\", \"vertex\", \"triangle\" or \"path\", not \"wound\"\n"},
      {"# nothing\n", "t.txt: no triangle\n"},
  };
  for (const auto& c : cases) {
    BloodPathDesc desc;
    std::string errors;
    EXPECT_FALSE(bloodpath_parse(c.text, "t.txt", &desc, &errors)) << c.text;
    // The whole error text is compared, so a second message caused by the same fault would fail
    // too.
    EXPECT_EQ(errors, c.errors) << c.text;
  }
}

TEST(BloodPathWriter, TheProgramWritesOrRefuses) {
  const std::string dir = testing::TempDir();
  const std::string in = dir + "bp_in.txt", bad = dir + "bp_bad.txt", out = dir + "bp_out.bin";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // program is started.
  std::ofstream(in) << kQuad;
  std::ofstream(bad) << "triangle 0 1\n";
  // Removes what an earlier run may have left, which could otherwise pass for this run's output.
  std::remove(out.c_str());
  // The build supplies the program's path through this macro.
  const std::string tool = BLDPATHTOOL;
  EXPECT_EQ(std::system((tool + " build " + in + " -o " + out + " 2>/dev/null").c_str()), 0);
  std::ifstream written(out, std::ios::binary);
  const std::vector<u8> bytes{std::istreambuf_iterator<char>(written), {}};
  BloodPathDesc desc;
  std::string errors;
  ASSERT_TRUE(bloodpath_parse(kQuad, "t.txt", &desc, &errors));
  // The program must write the same bytes as the library called directly on the same text.
  EXPECT_EQ(bytes, bloodpath_write(desc));
  // Checks for nonzero and no particular number, because the form of the value std::system returns
  // depends on the platform.
  EXPECT_NE(std::system((tool + " build " + bad + " -o " + out + " 2>/dev/null").c_str()), 0);
  EXPECT_NE(std::system((tool + " frob 2>/dev/null").c_str()), 0);
}

}  // namespace
