// art_section_test.cpp -- art and animation sections processed in place: names, relocations,
// textures over the section's own pixels, art ids and the lookups' search orders, animated
// textures, output tables of animation sections, unloading, and corrupt sections refused with
// nothing written.

#include "scene/anim/anim_block.h"
#include "scene/twod/twod.h"
#include "tests/scene/art/art_fixture.h"
#include "tools/animwriter.h"

#include <algorithm>

namespace {

using ArtSections = ArtTest;

// A model with its two textures (ordinals 0 and 1), an animated texture over them, a
// relocatable block, and the textures; the second texture's image is 12 x 10 texels of its
// 16 x 16 raster.
sec_file sample_section(u32 file_id) {
  const rww_texture_ref skin{"skin", "", 0x1102};
  sec_file f;
  f.file_id = file_id;
  rww_stream glow;
  rww_native_texture_struct(&glow, test_texture("glow", 16));
  // The corrupt cases below address these items by row: 1 is "flicker", 2 "table", 3 "skin" and 4
  // "glow". The textures stay last, because a texture row before another kind of item is refused.
  f.items = {
      sec_model_item("quad", 0, 1, rww_sample_textured_quad(&skin)),
      sec_wiff_item("flicker", 2, 0, false),
      sec_relocatable_item("table", {1, 2, 3, 4, 5, 6, 7, 8}, {0, 4}),
      sec_texture_item("skin", true, test_texture("skin")),
      sec_texture_item("glow", true, 12, 10, glow.bytes),
  };
  return f;
}

// Half-open range test: the byte just after the occupied part counts as outside.
bool inside(const void* p, const sec_slot_file* f) {
  const u8* b = static_cast<const u8*>(p);
  return b >= f->address.get() && b < f->address.get() + f->occupied;
}

TEST_F(ArtSections, ProcessingFixesTheSectionUpInPlace) {
  // Taken before the load, so that the last check of the test can show that unloading gives back
  // what loading took.
  const u32 blocks = permanent_blocks();
  sec_slot_file* f = load(FIGHTINGART, sample_section(7));
  ASSERT_EQ(f->processed, 1);
  EXPECT_EQ(f->request.get(), nullptr);
  ASSERT_EQ(f->item_count, 5);
  EXPECT_EQ(f->file_id, 7);
  u8* base = f->address.get();
  // The item table is used where it lies, directly after the header, so its records point into the
  // section's memory.
  ASSERT_EQ(f->item_table.get(), base + SEC_HEADER_SIZE);
  const sec_item_rec* it = items(f);
  EXPECT_STREQ(it[0].name.get(), "quad");
  EXPECT_STREQ(it[4].name.get(), "glow");
  EXPECT_TRUE(inside(it[4].name.get(), f));
  EXPECT_EQ(base[8] | base[9] | base[10], 0);  // the processed flag: 1
  // The flag is written into the section in the file's big-endian order, so its 1 is in the last
  // byte of the word.
  EXPECT_EQ(base[11], 1);

  // The relocatable block's words became the addresses of its payload.
  const u8* block = base + it[2].data;
  const u32* words = reinterpret_cast<const u32*>(block);
  // The block is a count, that many relocations, then the payload. With 2 relocations the payload
  // starts at 4 + 2 x 4 = 12, so offsets 0 and 4 become block + 12 and block + 16, and payload
  // byte 4 holds 5.
  EXPECT_EQ(words[0], 2u);
  EXPECT_EQ(words[1], addr_to_word(block + 12));
  EXPECT_EQ(words[2], addr_to_word(block + 16));
  EXPECT_EQ(*word_to_addr<u8>(words[2]), 5);

  // Textures over the section's own pixels, with the images' own sizes.
  RwTexture* skin = word_to_addr<RwTexture>(it[3].data);
  RwTexture* glow = word_to_addr<RwTexture>(it[4].data);
  ASSERT_NE(skin, nullptr);
  ASSERT_NE(glow, nullptr);
  EXPECT_STREQ(skin->name, "skin");
  EXPECT_EQ(RwTextureGetFilterMode(skin), rwFILTERLINEAR);
  EXPECT_TRUE(inside(skin->raster->cpPixels, f));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(skin->raster->cpPixels) % 32, 0u);
  // 8 x 8 texels of 4 bytes are 256 bytes; padding placed before the image for alignment is not
  // counted.
  EXPECT_EQ(skin->raster->pixelBytes, 8u * 8 * 4);
  EXPECT_EQ(glow->raster->width, 16);
  // The raster keeps its full 16 texels of width, and the part the image fills, 12 x 10, is kept
  // beside it.
  EXPECT_EQ(glow->raster->originalWidth, 12);
  EXPECT_EQ(glow->raster->originalHeight, 10);

  // Lookups hand them out with reference count 2.
  EXPECT_EQ(load_named_tga_from_slot(FIGHTINGART, "skin"), skin);
  EXPECT_EQ(load_tga(FIGHTINGART, 7u << 16 | 4), glow);
  EXPECT_EQ(skin->refCount, 2);
  EXPECT_EQ(glow->refCount, 2);

  // A second processing of a processed section changes nothing.
  const std::vector<u8> before(base, base + f->occupied);
  // Only the slot file's mark is cleared; the flag inside the section still says 1. Processing has
  // to heed that flag, or it would relocate words that are already addresses.
  f->processed = 0;
  wait_for_slot_load(FIGHTINGART);
  EXPECT_EQ(f->processed, 1);
  EXPECT_EQ(std::memcmp(base, before.data(), before.size()), 0);
  // The texture record must still hold the same object, since making a new one would strand the
  // pointers handed out above.
  EXPECT_EQ(items(f)[3].data, addr_to_word(skin));

  // Unloading destroys the textures whatever their count.
  unload_section_slot(FIGHTINGART);
  EXPECT_EQ(permanent_blocks(), blocks);
}

TEST_F(ArtSections, SectionsMadeOnlyOfTexturesReadThemAll) {
  sec_file file;
  // There is no other kind of item before the first texture here, so reading must not depend on
  // finding one.
  file.items = {sec_texture_item("a", true, test_texture("a")),
                sec_texture_item("b", false, test_texture("b"))};
  sec_slot_file* f = load(FIGHTINGART, file);
  ASSERT_EQ(f->processed, 1);
  EXPECT_NE(items(f)[0].data, 0u);
  EXPECT_NE(items(f)[1].data, 0u);
  // Art id 1 is file id 0 in the upper half and item 1 in the lower half.
  EXPECT_EQ(load_tga(FIGHTINGART, 1), word_to_addr<RwTexture>(items(f)[1].data));
}

TEST_F(ArtSections, LookupsSearchInTheirOwnOrder) {
  // Sections a and b go into the same slot and share the names "dup" and "tex", so each lookup's
  // result shows the direction in which it searched.
  sec_file a, b, zero;
  a.file_id = 1;
  // This "dup" is one byte long and the one in b is two, so the size returned also tells them
  // apart.
  a.items = {sec_data_item(SEC_KIND_BINARY, "dup", {0xA}),
             sec_data_item(SEC_KIND_COLLISION, "only_a", {1, 2, 3, 4}),
             sec_texture_item("tex", true, test_texture("tex"))};
  b.file_id = 2;
  b.items = {sec_data_item(SEC_KIND_BINARY, "dup", {0xB, 0xB}),
             sec_texture_item("tex", true, test_texture("tex"))};
  zero.file_id = 0;
  zero.items = {sec_data_item(SEC_KIND_BINARY, "first", {0})};
  sec_slot_file* fa = load(FIGHTINGART, a);
  sec_slot_file* fb = load(FIGHTINGART, b);
  ASSERT_TRUE(fa->processed && fb->processed);
  // For data items the record holds an offset from the section's start, which is why the base is
  // added. For textures the same field holds the address of the texture.
  const u8* a0 = fa->address.get() + items(fa)[0].data;
  const u8* b0 = fb->address.get() + items(fb)[0].data;

  // Last to first: the later section wins.
  u32 size = 0;
  EXPECT_EQ(load_named_binary_block(FIGHTINGART, "dup", &size), b0);
  EXPECT_EQ(size, 2u);
  // First to last: the earlier one.
  EXPECT_EQ(get_artid_of_named_item_in_slot(FIGHTINGART, "dup"), 1u << 16);
  EXPECT_EQ(load_named_tga_from_slot(FIGHTINGART, "tex"),
            word_to_addr<RwTexture>(items(fa)[2].data));
  // One file only.
  EXPECT_EQ(load_named_binary_block_from_file(FIGHTINGART, 1, "dup", &size), a0);
  EXPECT_EQ(size, 1u);
  // The slot does hold a "dup", but in files 1 and 2 only; asking for file 3 must not fall back to
  // them.
  EXPECT_EQ(load_named_binary_block_from_file(FIGHTINGART, 3, "dup", &size), nullptr);
  EXPECT_EQ(load_named_binary_block_from_file(-1, 1, "dup", &size), nullptr);
  // By art id: the file whose id is the upper half, the item of the lower half.
  EXPECT_EQ(load_binary_block(FIGHTINGART, 2u << 16, &size), b0);
  EXPECT_EQ(get_cdf_data(FIGHTINGART, 1u << 16 | 1), fa->address.get() + items(fa)[1].data);
  // The same collision item is accepted by both getters, so they differ in name and not in the
  // item they take.
  EXPECT_EQ(get_nav_data(FIGHTINGART, 1u << 16 | 1), fa->address.get() + items(fa)[1].data);
  EXPECT_EQ(load_named_cdf_data_from_slot(FIGHTINGART, "only_a"),
            fa->address.get() + items(fa)[1].data);
  // This lookup returns the later section's block, so it searches last to first like
  // load_named_binary_block.
  EXPECT_EQ(load_named_bloodpath_data_from_slot(FIGHTINGART, "dup"), b0);
  EXPECT_EQ(load_binary_block(FIGHTINGART, 3u << 16, &size), nullptr);      // no file id 3
  EXPECT_EQ(load_binary_block(FIGHTINGART, 2u << 16 | 9, &size), nullptr);  // no item 9
  // An item of the wrong sort gives nothing.
  EXPECT_EQ(load_tga(FIGHTINGART, 1u << 16), nullptr);
  // Item 2 of file 1 is a texture. Its data field is an address, so treating it as an offset would
  // give a wild pointer.
  EXPECT_EQ(load_binary_block(FIGHTINGART, 1u << 16 | 2, &size), nullptr);
  // Absent names.
  EXPECT_EQ(get_artid_of_named_item_in_slot(FIGHTINGART, "none"), 0u);
  EXPECT_EQ(load_named_tga_from_slot(FIGHTINGART, "none"), nullptr);
  EXPECT_EQ(load_named_binary_block(FIGHTINGART, "none", &size), nullptr);
  EXPECT_EQ(load_named_tga_from_slot(-1, "tex"), nullptr);
  // Item 0 of file id 0 has art id 0, the same as a failed lookup.
  load(AUX, zero);
  EXPECT_EQ(get_artid_of_named_item_in_slot(AUX, "first"), 0u);
}

TEST_F(ArtSections, AlphaTexturesAreTheNextItemOfTheSameName) {
  sec_file file;
  // The first two items share a name while their native textures are called "eye" and "eye_a", so
  // it is the item's name that pairs them.
  file.items = {sec_texture_item("eye", true, test_texture("eye")),
                sec_texture_item("eye", true, test_texture("eye_a")),
                sec_texture_item("solo", true, test_texture("solo"))};
  sec_slot_file* f = load(FIGHTINGART, file);
  RwTexture* alpha = load_named_alpha_texture_from_slot(FIGHTINGART, "eye");
  EXPECT_EQ(alpha, word_to_addr<RwTexture>(items(f)[1].data));
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->refCount, 2);
  // The texture takes its item's name in place of the "eye_a" written in its native data.
  EXPECT_STREQ(alpha->name, "eye");
  // "solo" exists, but no item of that name follows it, so there is no alpha texture to return.
  EXPECT_EQ(load_named_alpha_texture_from_slot(FIGHTINGART, "solo"), nullptr);
  EXPECT_EQ(load_named_alpha_texture_from_slot(-1, "eye"), nullptr);
}

TEST_F(ArtSections, AnimatedTexturesTakeTheirFramesFromTheTextureOrdinals) {
  sec_file file;
  file.file_id = 3;
  // The numbers are the frame count and the first texture ordinal. "plain", written with false,
  // takes no ordinal, so 0, 1 and 2 are t0, t1 and t2. "two" therefore gets items 6 and 7, and
  // "short" would need ordinal 3, which does not exist.
  file.items = {sec_wiff_item("two", 2, 1, false),
                sec_wiff_item("pair", 1, 0, true),
                sec_wiff_item("short", 3, 1, false),
                sec_data_item(SEC_KIND_BINARY, "b", {1}),
                sec_texture_item("plain", false, test_texture("plain")),
                sec_texture_item("t0", true, test_texture("t0")),
                sec_texture_item("t1", true, test_texture("t1", 12)),
                sec_texture_item("t2", true, test_texture("t2"))};
  sec_slot_file* f = load(FIGHTINGART, file);
  // Call this only after the load, when the data field of a texture item has become the texture's
  // address.
  auto tex = [&](s32 i) { return word_to_addr<RwTexture>(items(f)[i].data); };

  ani_texture_control* two = load_named_wiff_from_slot(FIGHTINGART, "two");
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(get_ani_texture_numframes(two), 2);
  EXPECT_EQ(two->frame_rate, 1.0f);
  EXPECT_EQ(get_ani_texture_rwtexture(two, 0), tex(6));
  EXPECT_EQ(get_ani_texture_rwtexture(two, 1), tex(7));
  // 12 is not a power of two and this texture is clamped, while the 8 x 8 one after it wraps.
  EXPECT_EQ(RwTextureGetAddressingU(tex(6)), rwTEXTUREADDRESSCLAMP);  // 12 x 12
  EXPECT_EQ(RwTextureGetAddressingV(tex(7)), rwTEXTUREADDRESSWRAP);
  EXPECT_EQ(RwTextureGetFilterMode(tex(7)), rwFILTERLINEAR);
  EXPECT_EQ(two->flags & ATC_ALPHA_FRAMES, 0);

  ani_texture_control* pair = get_wiff_atc_block(FIGHTINGART, 3u << 16 | 1);
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(get_ani_texture_numframes(pair), 1);
  EXPECT_EQ(get_ani_texture_rwtexture(pair, 0), tex(5));
  // With alpha frames, the one colour frame is ordinal 0 and its alpha frame the next ordinal, 1,
  // which is item 6.
  EXPECT_EQ(pair->alpha_frames[0].get(), tex(6));
  EXPECT_NE(pair->flags & ATC_ALPHA_FRAMES, 0);

  // A frame past the last texture: no control.
  EXPECT_EQ(load_named_wiff_from_slot(FIGHTINGART, "short"), nullptr);
  // A texture or a block that is no wiff header.
  EXPECT_EQ(get_wiff_atc_block(FIGHTINGART, 3u << 16 | 5), nullptr);
  EXPECT_EQ(get_wiff_atc_block(FIGHTINGART, 3u << 16 | 3), nullptr);
  // The caller owns the controls and destroys them; the frames they point to remain the section's
  // textures.
  destroy_ani_texture_control(two);
  destroy_ani_texture_control(pair);
}

// Words of a written section.
void put_be(std::vector<u8>& b, size_t at, u32 v) {
  // Writes the highest byte first: 0x10000 becomes 0, 1, 0, 0. The vector must already reach at +
  // 4, as nothing here makes it longer.
  for (int i = 0; i < 4; ++i) b[at + i] = u8(v >> (24 - 8 * i));
}
u32 get_be(const std::vector<u8>& b, size_t at) {
  return u32(b[at]) << 24 | u32(b[at + 1]) << 16 | u32(b[at + 2]) << 8 | b[at + 3];
}
// Byte position of one word in an item's row. Row 2's OFFSET is at 28 + 32 + 4 = 64, with the
// 28-byte header.
size_t row(u32 item, u32 field) { return SEC_HEADER_SIZE + 16 * item + 4 * field; }
// The order is that of the words in a row; row() multiplies these values by 4, so they cannot be
// rearranged.
enum { KIND, OFFSET, SIZE, NAME };

// Builds a block with one position channel, keyed on the first and last frame. Pass at least 2:
// with 1 both keys fall on frame 0, and with 0 the unsigned frames - 1 wraps around.
std::vector<u8> anim_block(u32 frames) {
  AnimDesc d;
  d.name = "test";
  d.frames = frames;
  AnimChannelDesc pos;
  pos.type = ANIM_CH_POS;
  pos.keys = {{0, {1, 2, 3}}, {frames - 1, {4, 5, 6}}};
  d.channels = {pos};
  std::vector<u8> out;
  std::string err;
  EXPECT_TRUE(anim_write(d, &out, &err)) << err;
  return out;
}

TEST_F(ArtSections, AnimationSectionsFillTheirOutputTableInItemOrder) {
  static addr32<void> table[4];
  std::vector<u8> broken = anim_block(4);
  broken[27] = 0;  // no frames: the animation module refuses the block
  sec_file file;
  file.art = false;
  // The empty and the refused item lie between and after good ones, to show that each leaves a
  // null at its own place without shifting the others.
  file.items = {sec_data_item(SEC_KIND_ANIMATION, "idle", anim_block(10)),
                sec_data_item(SEC_KIND_ANIMATION, "gone", {}),
                sec_data_item(SEC_KIND_ANIMATION, "walk", anim_block(20)),
                sec_data_item(SEC_KIND_ANIMATION, "broken", broken)};
  std::vector<u8> bytes;
  ASSERT_TRUE(sec_write(file, bytes, nullptr));
  sec_slot_file* f = put(AUX, bytes, RV_FILE_ANIM);
  // put() leaves the section unprocessed, so the table can be attached first. Processing fills it,
  // and attaching it after wait_for_slot_load would be too late.
  f->output_table = table;
  f->output_count = 4;
  wait_for_slot_load(AUX);
  ASSERT_EQ(f->processed, 1);
  EXPECT_EQ(f->item_count, 4);
  ASSERT_NE(table[0].get(), nullptr);
  EXPECT_EQ(table[1].get(), nullptr);
  ASSERT_NE(table[2].get(), nullptr);
  EXPECT_EQ(table[3].get(), nullptr);
  // The offset is read from the test's own copy of the bytes, which processing has not touched and
  // which is still big-endian.
  EXPECT_EQ(table[0].get(), f->address.get() + get_be(bytes, row(0, OFFSET)));
  const auto* walk = static_cast<const anim_script*>(table[2].get());
  EXPECT_EQ(walk->frame_count, 20u);  // native order
  // The index is the item's position in the section, 2, even though the item before it produced no
  // animation.
  EXPECT_EQ(walk->index, 2);
  EXPECT_EQ(static_cast<const anim_script*>(table[0].get())->index, 0);
  // Not searched by name: the names are not fixed up.
  EXPECT_EQ(get_artid_of_named_item_in_slot(AUX, "walk"), 0u);
  // With this flag unloading also nulls the table's entries, which would otherwise point into
  // released memory.
  f->flags = SEC_SLOT_FILE_CLEAR_ON_UNLOAD;
  unload_section_slot(AUX);
  EXPECT_EQ(table[2].get(), nullptr);

  // A table too small for the section gets the items it has room for, and nothing beyond.
  static addr32<void> small[3];
  // The entry past the stated count of 2 gets a recognisable value, so a write beyond the table
  // would show.
  small[2] = table;
  f = put(AUX, bytes, RV_FILE_ANIM);
  f->output_table = small;
  f->output_count = 2;
  testing::internal::CaptureStderr();
  wait_for_slot_load(AUX);
  const std::string report = testing::internal::GetCapturedStderr();
  // A table that is too small is reported but does not make the section fail, unlike the corrupt
  // sections below.
  ASSERT_EQ(f->processed, 1);
  EXPECT_NE(small[0].get(), nullptr);
  EXPECT_EQ(small[2].get(), table);
  EXPECT_NE(report.find("4 animations for a table of 2"), std::string::npos) << report;
}

TEST_F(ArtSections, CorruptSectionsAreRefusedWithNothingWritten) {
  std::vector<u8> good;
  ASSERT_TRUE(sec_write(sample_section(7), good, nullptr));
  const u32 length = u32(good.size());
  // The start of the relocatable block "table": its count is at this offset and its first
  // relocation 4 bytes later.
  const u32 reloc = get_be(good, row(2, OFFSET));
  struct Case {
    const char* what;
    // The cases are plain function pointers and cannot capture, so the section's length and the
    // block's offset are passed in.
    void (*spoil)(std::vector<u8>& b, u32 length, u32 reloc);
    s32 occupied = -1;  // when not -1: the bytes the slot file says were read
  } cases[] = {
      {"nothing read", [](std::vector<u8>&, u32, u32) {}, 0},
      {"shorter than the header", [](std::vector<u8>&, u32, u32) {}, 20},
      {"not 'SEC '", [](std::vector<u8>& b, u32, u32) { b[0] = 'X'; }},
      {"items past the end", [](std::vector<u8>& b, u32, u32) { put_be(b, 16, 0x10000000); }},
      {"name past the end",
       [](std::vector<u8>& b, u32, u32) { put_be(b, row(0, NAME), 0xFFFF00); }},
      {"name without its end",
       [](std::vector<u8>& b, u32 n, u32) { put_be(b, row(4, NAME), n - 4 - (28 + 5 * 16)); }},
      {"name longer than 255 characters",
       [](std::vector<u8>& b, u32, u32) {
         for (size_t i = 0; i < 300; ++i) b.push_back('n');
         b.push_back(0);
         // Names are offsets from the end of the item table, 28 + 5 x 16 = 108. Taking off the 301
         // bytes just added gives the first 'n'. The name has its terminator, so only its length
         // can be the reason for refusal.
         put_be(b, row(0, NAME), u32(b.size() - 301 - (28 + 5 * 16)));
       }},
      {"data past the end", [](std::vector<u8>& b, u32 n, u32) { put_be(b, row(1, OFFSET), n); }},
      {"size past the end", [](std::vector<u8>& b, u32 n, u32) { put_be(b, row(1, SIZE), n); }},
      {"data over the item table",
       [](std::vector<u8>& b, u32, u32) { put_be(b, row(1, OFFSET), 40); }},
      {"data over the names",
       [](std::vector<u8>& b, u32, u32) { put_be(b, row(1, OFFSET), 28 + 80); }},
      {"file id above 16 bits", [](std::vector<u8>& b, u32, u32) { put_be(b, 12, 0x10000); }},
      {"processed flag in the file", [](std::vector<u8>& b, u32, u32) { put_be(b, 8, 1); }},
      {"texture before another item",
       [](std::vector<u8>& b, u32, u32) { put_be(b, row(1, KIND), 3); }},
      {"texture offsets not ascending",
       [](std::vector<u8>& b, u32, u32) { put_be(b, row(4, OFFSET), get_be(b, row(3, OFFSET))); }},
      {"relocatable block off a word boundary",
       [](std::vector<u8>& b, u32, u32 r) { put_be(b, row(2, OFFSET), r + 1); }},
      {"relocations past their block", [](std::vector<u8>& b, u32, u32 r) { put_be(b, r, 1000); }},
      {"relocation outside the section",
       [](std::vector<u8>& b, u32, u32 r) { put_be(b, r + 4, 0x7FFFFFF0); }},
      {"overlapping relocatable blocks",
       [](std::vector<u8>& b, u32, u32 r) {
         // Item 1 becomes a second relocatable block over item 2's bytes. Both are sound alone,
         // but the shared words would be relocated twice.
         put_be(b, row(1, KIND), 9);
         put_be(b, row(1, OFFSET), r);
         put_be(b, row(1, SIZE), get_be(b, row(2, SIZE)));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case spoils a fresh copy, so one fault cannot hide behind another.
    std::vector<u8> bytes = good;
    c.spoil(bytes, length, reloc);
    sec_slot_file* f = put(FIGHTINGART, bytes);
    // Only the size the slot file claims is changed; the bytes stay good. 20 is short of the
    // 28-byte header.
    if (c.occupied >= 0) f->occupied = u32(c.occupied);
    testing::internal::CaptureStderr();
    wait_for_slot_load(FIGHTINGART);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(f->processed, 0);
    EXPECT_EQ(f->item_count, 0);
    // The whole section is compared, so every check has to be made before the first byte is
    // changed in place.
    EXPECT_EQ(std::memcmp(f->address.get(), bytes.data(), bytes.size()), 0);
    if (c.occupied == 0) {
      EXPECT_EQ(report, "");  // the file layer, which read nothing, says why
    } else {                  // one line naming the section and the bundle file that holds it
      // rfind with position 0 can match only at the start, so this tests the report's prefix.
      EXPECT_EQ(report.rfind("section test", 0), 0u) << report;
      EXPECT_NE(report.find(".sec (in test.ssf): "), std::string::npos) << report;
      EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
    }
    // The bytes still contain a "skin" item, but a refused section must not take part in lookups.
    EXPECT_EQ(load_named_tga_from_slot(FIGHTINGART, "skin"), nullptr);
    unload_section_slot(FIGHTINGART);
  }
}

TEST_F(ArtSections, CorruptAnimationSectionsAreRefusedWithNothingWritten) {
  sec_file file;
  file.art = false;
  // Two valid blocks are needed so that the second row can be moved onto the first.
  file.items = {sec_data_item(SEC_KIND_ANIMATION, "a", anim_block(4)),
                sec_data_item(SEC_KIND_ANIMATION, "b", anim_block(4))};
  std::vector<u8> good;
  ASSERT_TRUE(sec_write(file, good, nullptr));
  struct Case {
    const char* what;
    void (*spoil)(std::vector<u8>& b);
  } cases[] = {
      {"block past the end", [](std::vector<u8>& b) { put_be(b, row(1, SIZE), u32(b.size())); }},
      {"blocks overlapping",
       [](std::vector<u8>& b) { put_be(b, row(1, OFFSET), get_be(b, row(0, OFFSET)) + 8); }},
      {"items past the end", [](std::vector<u8>& b) { put_be(b, 16, 0x01000000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<u8> bytes = good;
    c.spoil(bytes);
    sec_slot_file* f = put(AUX, bytes, RV_FILE_ANIM);
    // The report is captured only to keep the test's output quiet; its wording is checked for art
    // sections above.
    testing::internal::CaptureStderr();
    wait_for_slot_load(AUX);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(f->processed, 0);
    // Accepted blocks are turned to native order in place, so a bad second row must be found
    // before the first block is converted.
    EXPECT_EQ(std::memcmp(f->address.get(), bytes.data(), bytes.size()), 0);
    unload_section_slot(AUX);
  }
}

}  // namespace
