// secwriter_test.cpp -- the section writer's layout (header, item table, name pool, data with
// aligned renderer streams), its refusals, the lister, and the sectool program on a manifest.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tools/secwriter.h"
#include "tools/texture.h"

namespace {

// Used on finished sections, where item offsets count from the start of the file and can be passed
// straight in.
u32 be32(const std::vector<u8>& b, size_t at) {
  return u32(b[at]) << 24 | u32(b[at + 1]) << 16 | u32(b[at + 2]) << 8 | b[at + 3];
}

// The image is 4 x 4 pixels of 4 bytes, 64 in all. The name is left to the caller because its
// length shifts the data behind it, which the alignment checks rely on.
rww_native_texture small_texture(const char* name) {
  rww_native_texture t;
  t.name = name;
  t.width = t.height = 4;
  t.image.assign(64, 0x5A);  // 4 x 4 RGBA8
  return t;
}

// Puts one item of each sort into a section, with the textures last as the writer demands, then
// checks the raw bytes first and the lister's reading of them second.
TEST(SectionWriter, LaysOutHeaderTableNamesAndAlignedData) {
  sec_file f;
  f.file_id = 7;
  f.items.push_back(sec_data_item(SEC_KIND_BINARY, "blob", {1, 2, 3}));
  f.items.push_back(sec_model_item("quad", 0, 0, rww_sample_textured_quad(nullptr)));
  f.items.push_back(sec_relocatable_item("table", {9, 9, 9, 9, 8, 8, 8, 8}, {0, 4}));
  f.items.push_back(sec_wiff_item("flame", 2, 1, true));
  f.items.push_back(sec_texture_item("skin", true, small_texture("skin")));
  f.items.push_back(sec_texture_item("s", false, small_texture("s")));
  std::vector<u8> b;
  std::string err;
  ASSERT_TRUE(sec_write(f, b, &err)) << err;
  EXPECT_EQ(be32(b, 0), SEC_TAG);
  EXPECT_EQ(be32(b, 8), 0u);  // processed flag
  EXPECT_EQ(be32(b, 12), 7u);
  EXPECT_EQ(be32(b, 16), 6u);
  const u32 names = SEC_HEADER_SIZE + 6 * SEC_ITEM_SIZE;
  // The item table starts at byte 28 with records of 16 bytes, whose word at 12 is the name's
  // offset in the pool. The second name is at 5, after four letters and a zero byte.
  EXPECT_EQ(be32(b, 28 + 12), 0u);
  EXPECT_EQ(be32(b, 28 + 16 + 12), 5u);  // after "blob\0"
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[names + 5]), "quad");

  u32 id = 0;
  std::vector<sec_listed_item> items;
  ASSERT_TRUE(sec_list(b, &id, items, &err)) << err;
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].kind, SEC_KIND_BINARY);
  EXPECT_EQ(items[0].size, 3u);
  EXPECT_EQ(b[items[0].offset + 2], 3);
  // The model's clump stream and each texture's native chunk start on multiples of 32.
  EXPECT_EQ((items[1].offset + 8) % 32, 0u);
  EXPECT_EQ(be32(b, items[1].offset + 8), 0x10u);
  // A texture item opens with a length byte, the name and two words, and the native chunk behind
  // them must be aligned. For "skin" that head is 1 + 4 + 8 = 13 bytes and for "s" it is 10, so
  // the items must start at 19 and 22 past a multiple of 32. Two name lengths show that the
  // padding follows the name.
  for (size_t i : {4, 5}) {
    const u32 head = 1 + b[items[i].offset] + 8;
    EXPECT_EQ((items[i].offset + head) % 32, 0u) << items[i].name;
    EXPECT_EQ(be32(b, items[i].offset + head), 1u);      // the struct chunk
    EXPECT_EQ(be32(b, items[i].offset + head - 8), 4u);  // the image's width
  }
  EXPECT_EQ(items[4].kind, SEC_KIND_TEXTURE_ORDINAL);
  EXPECT_EQ(items[5].kind, SEC_KIND_TEXTURE);
  // The relocatable block: count, then block offsets of the payload's words, then the payload.
  EXPECT_EQ(be32(b, items[2].offset), 2u);
  // The count and two entries take 12 bytes ahead of the payload, so its words at 0 and 4 are
  // listed as 12 and 16, measured from the start of the block.
  EXPECT_EQ(be32(b, items[2].offset + 4), 12u);
  EXPECT_EQ(be32(b, items[2].offset + 8), 16u);
  EXPECT_EQ(b[items[2].offset + 12], 9);
  EXPECT_EQ(be32(b, items[3].offset + 8), 1u);  // the wiff's alpha word
}

// In a section that is not art, an item without data is told apart by a data offset of 0, the word
// at 4 of its record. The item with 64 bytes is there to show that a real offset is not 0.
TEST(SectionWriter, EmptyAnimationItemsGetOffsetZero) {
  sec_file f;
  f.art = false;
  f.items.push_back(sec_data_item(SEC_KIND_ANIMATION, "idle", std::vector<u8>(64, 1)));
  f.items.push_back(sec_data_item(SEC_KIND_ANIMATION, "gone", {}));
  std::vector<u8> b;
  // The error text is optional, and a null pointer is accepted for it.
  ASSERT_TRUE(sec_write(f, b, nullptr));
  EXPECT_NE(be32(b, 28 + 4), 0u);
  EXPECT_EQ(be32(b, 28 + 16 + 4), 0u);
}

TEST(SectionWriter, RefusesWhatTheLoaderCouldNotRead) {
  struct Case {
    // The braces fill file id, art flag and items in that order. The name with a NUL is built with
    // an explicit length of 3, as it would otherwise end after "a".
    const char* what;
    sec_file file;
  } cases[] = {
      {"a texture before another item",
       {0,
        true,
        {sec_texture_item("t", true, small_texture("t")), sec_wiff_item("w", 1, 0, false)}}},
      {"a texture in an animation section",
       {0, false, {sec_texture_item("t", true, small_texture("t"))}}},
      {"a file id above 16 bits", {0x10000, true, {}}},
      {"a name of 256 characters",
       {0, true, {sec_data_item(SEC_KIND_BINARY, std::string(256, 'n'), {})}}},
      {"a name holding a NUL",
       {0, true, {sec_data_item(SEC_KIND_BINARY, std::string("a\0b", 3), {})}}},
  };
  for (const Case& c : cases) {
    std::vector<u8> b;
    std::string err;
    EXPECT_FALSE(sec_write(c.file, b, &err)) << c.what;
    EXPECT_FALSE(err.empty()) << c.what;
  }
  // The tag is right and the last byte sets the item count to 9, but the file stops after its
  // 28-byte header. The lister must compare the count with the size it was given before it reads
  // the table, which would need 9 x 16 = 144 more bytes.
  std::vector<u8> junk = {'S', 'E', 'C', ' ', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9};
  junk.resize(28);
  u32 id = 0;
  std::vector<sec_listed_item> items;
  std::string err;
  EXPECT_FALSE(sec_list(junk, &id, items, &err));
  EXPECT_NE(err.find("9 items"), std::string::npos) << err;
}

// Runs the real program through the shell, so manifest parsing, file reading and exit codes are
// tested along with the library.
TEST(SectionTool, PacksAManifestAndListsIt) {
  namespace fs = std::filesystem;
  // The process id keeps runs at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("sectool_test_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::vector<u8> rgba(8 * 8 * 4, 200);
  std::string err;
  ASSERT_TRUE(png_write((dir / "skin.png").c_str(), rgba.data(), 8, 8, &err)) << err;
  rww_stream model;
  rww_clump_chunk(&model, rww_sample_textured_quad(nullptr));
  std::ofstream((dir / "quad.rws"), std::ios::binary)
      .write(reinterpret_cast<const char*>(model.bytes.data()), model.bytes.size());
  std::ofstream((dir / "blob.bin"), std::ios::binary) << "twelve bytes";
  // The manifest names its inputs without a directory, and the test does not change its own, so
  // the program has to look for them beside the manifest.
  std::ofstream(dir / "art.txt") << "# a small art section\n"
                                    "section art 3\n"
                                    "model quad quad.rws 0 0\n"
                                    "binary blob blob.bin\n"
                                    "reloc table blob.bin 0 4\n"
                                    "wiff flame 1 0\n"
                                    "at 6\n"
                                    "texture skin skin.png rgb565 ordinal mips 2\n";
  const std::string sectool = SECTOOL;
  const std::string out = (dir / "art.sec").string();
  ASSERT_EQ(std::system((sectool + " pack " + (dir / "art.txt").string() + " -o " + out).c_str()),
            0);
  std::ifstream in(out, std::ios::binary);
  std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  u32 id = 0;
  std::vector<sec_listed_item> items;
  ASSERT_TRUE(sec_list(bytes, &id, items, &err)) << err;
  EXPECT_EQ(id, 3u);
  ASSERT_EQ(items.size(), 7u);
  // The text "twelve bytes" is 12 characters and is written without a line end.
  EXPECT_EQ(items[1].size, 12u);
  // A count word, two offset words for 0 and 4, then the 12 bytes of the blob.
  EXPECT_EQ(items[2].size, 4u + 8u + 12u);
  // "at 6" put the texture at index 6 after two empty items.
  for (size_t i : {4, 5}) {
    EXPECT_EQ(items[i].kind, SEC_KIND_BINARY);
    EXPECT_EQ(items[i].name, "");
    EXPECT_EQ(items[i].size, 0u);
  }
  EXPECT_EQ(items[6].kind, SEC_KIND_TEXTURE_ORDINAL);
  // The texture: 8 x 8 RGB565 with a 4 x 4 level, depth 16, mipmapped.
  const u32 chunk = items[6].offset + 1 + 4 + 8;
  // The chunk begins after the length byte, the four letters of "skin" and two words. Its 12-byte
  // header and 88 bytes of fields come before the format word. The mask keeps the bits for pixel
  // format and mipmaps and drops the rest.
  EXPECT_EQ(be32(bytes, chunk + 12 + 88) & 0xFF00u, 0x8200u);
  EXPECT_EQ(bytes[chunk + 12 + 88 + 8], 16);
  // Two levels, counting the full 8 x 8 image as the first.
  EXPECT_EQ(bytes[chunk + 12 + 88 + 10], 2);
  EXPECT_EQ(std::system((sectool + " list " + out + " > /dev/null").c_str()), 0);
  // A wrong line is named with its number; "at" cannot go back over items already listed.
  const struct {
    const char* manifest;
    std::string message;
  } faults[] = {
      {"section art 3\nmodel quad missing.rws\n",
       "bad.txt:2: " + (dir / "missing.rws").string() + ": " + std::strerror(ENOENT)},
      {"section art 3\nbinary blob blob.bin\nat 0\n", "bad.txt:3: at: expected an item index"},
  };
  for (const auto& fault : faults) {
    std::ofstream(dir / "bad.txt") << fault.manifest;
    // The program's stderr goes to a file that the shell empties on each run, so a message from
    // the previous case cannot satisfy this one.
    EXPECT_NE(std::system((sectool + " pack " + (dir / "bad.txt").string() + " -o " + out + " 2> " +
                           (dir / "err.txt").string())
                              .c_str()),
              0);
    std::ifstream errors(dir / "err.txt");
    std::string message((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
    EXPECT_NE(message.find(fault.message), std::string::npos) << message;
  }
  fs::remove_all(dir);
}

}  // namespace
