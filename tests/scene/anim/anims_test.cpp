// anims_test.cpp -- the loaders of the shared animation sets, on a disc of bundles packed from
// animation sections: which slot each fills, the output tables and their hand-pose part, null
// entries for items without data, emptied and kept slots, and the 50 Hz arena variant.

#include "tests/kernel/section/section_fixture.h"

#include <cstring>

#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_services.h"
#include "kernel/section/section.h"
#include "scene/anim/rv_anim.h"
#include "scene/art/art.h"
#include "tools/animwriter.h"
#include "tools/secwriter.h"

// The bundle tables that the disc's generated file tables hold in the game.
rv_file_table misc_anims_list_file_table[section_test::MAX_MEMBERS + 2];
rv_file_table puzzlefighter_file_table[section_test::MAX_MEMBERS + 2];

namespace {

using section_test::TestBundle;

// A block of `frames` frames.
std::vector<u8> block(u32 frames) {
  AnimDesc d;
  d.frames = frames;
  d.channels.push_back({ANIM_CH_POS, 1, 0, {{0, {}}}});
  if (frames > 1) d.channels[0].keys.push_back({frames - 1, {}});
  std::vector<u8> out;
  std::string error;
  EXPECT_TRUE(anim_write(d, &out, &error)) << error;
  return out;
}

// An animation section whose items are blocks of the given frame counts (0: an item without
// data).
BundleMember section(const char* name, std::vector<u32> frame_counts) {
  sec_file file;
  file.art = false;
  for (u32 frames : frame_counts) {
    std::string item = "a";  // appended, not prepended: g++ 12 warns falsely on "a" + string
    item += std::to_string(frames);
    file.items.push_back(
        sec_data_item(SEC_KIND_ANIMATION, item, frames ? block(frames) : std::vector<u8>{}));
  }
  BundleMember m{name, BUNDLE_KIND_ANIM, {}};
  std::string error;
  EXPECT_TRUE(sec_write(file, m.data, &error)) << error;
  return m;
}

// Makes the generated table `table` list the bundle b, as the build's tables would.
void adopt(rv_file_table* table, TestBundle& b) {
  std::memcpy(table, b.rows, sizeof b.rows);
  b.self.table = table;
  for (s32 i = 0; i < b.count; ++i) b.records[i].table = table;
}

TestBundle misc, misc_small, puzzle, arena;

u32 frames_of(const addr32<anim_script>& a) { return a ? a->frame_count : 0; }

class AnimsTest : public ::testing::Test {
 protected:
  static inline s32 mode = 0;

  static void SetUpTestSuite() {
    section_test::make_bundle(
        misc, "misc_anims.ssf",
        {section("shared_anims.sec", {10, 0, 12}), section("hand_anims.sec", {1, 2})});
    section_test::make_bundle(misc_small, "misc_small.ssf",
                              {section("shared_anims.sec", {7}), section("hand_anims.sec", {3})});
    section_test::make_bundle(
        puzzle, "puzzle_fighters.ssf",
        {section("reduced_shared_anims.sec", {4, 5}), section("pz_shared_anims.sec", {6, 0, 8})});
    section_test::make_bundle(
        arena, "arena.ssf",
        {section("arena_anims.sec", {20}), section("arena_anims_50.sec", {50})});
  }

  void SetUp() override {
    art_install();
    rv_services.mode_of_play = &mode;
    mode = 0;
    section_test::test_refresh_rate = 60;
    for (auto& a : shared_ani) a = nullptr;
    for (auto& a : pz_shared_ani) a = nullptr;
    for (auto& a : bgnd_animations) a = nullptr;
    adopt(misc_anims_list_file_table, misc);
    adopt(puzzlefighter_file_table, puzzle);
  }
  void TearDown() override {
    for (sec_slot_handle h : {0xf0006, 0x7003a, 0x70051, 0x2001e})
      if (get_sec_slot_from_handle(h)) unload_section_slot(h);
    set_section_readers(nullptr);
  }
  service_guard services_;  // the entries the tests replace go back after each test
};

TEST_F(AnimsTest, SharedAndHandAnimationsFillTheirPartsOfTheTable) {
  set_section_memory_scheme(SMM_FIGHTING);
  load_shared_and_hand_anims();
  EXPECT_EQ(frames_of(shared_ani[0]), 10u);
  EXPECT_EQ(shared_ani[1].get(), nullptr);  // an item without data keeps its place
  EXPECT_EQ(frames_of(shared_ani[2]), 12u);
  EXPECT_EQ(shared_ani[2]->index, 2);
  EXPECT_EQ(shared_ani[3].get(), nullptr);
  EXPECT_EQ(frames_of(shared_ani[SHARED_ANI_HAND_BASE]), 1u);
  EXPECT_EQ(frames_of(shared_ani[SHARED_ANI_HAND_BASE + 1]), 2u);
  EXPECT_EQ(get_slot_file_count(0xf0006), 2);

  // Loading again empties the slot first: what the smaller set does not fill is null again.
  adopt(misc_anims_list_file_table, misc_small);
  load_shared_and_hand_anims();
  EXPECT_EQ(get_slot_file_count(0xf0006), 2);
  EXPECT_EQ(frames_of(shared_ani[0]), 7u);
  EXPECT_EQ(shared_ani[2].get(), nullptr);
  EXPECT_EQ(frames_of(shared_ani[SHARED_ANI_HAND_BASE]), 3u);
  EXPECT_EQ(shared_ani[SHARED_ANI_HAND_BASE + 1].get(), nullptr);
}

TEST_F(AnimsTest, ThePuzzleSetsComeFromThePuzzleFightersBundle) {
  set_section_memory_scheme(SMM_PUZZLE);
  load_reduced_shared_and_hand_anims();
  EXPECT_EQ(frames_of(shared_ani[0]), 4u);
  EXPECT_EQ(frames_of(shared_ani[1]), 5u);
  EXPECT_EQ(frames_of(shared_ani[SHARED_ANI_HAND_BASE + 1]), 2u);
  EXPECT_EQ(get_slot_file_count(0x7003a), 2);
  // The reduced set's slot is not emptied: its files stay and are not queued twice.
  load_reduced_shared_and_hand_anims();
  EXPECT_EQ(get_slot_file_count(0x7003a), 2);
  EXPECT_EQ(frames_of(shared_ani[0]), 4u);

  load_pz_shared_anims();
  EXPECT_EQ(frames_of(pz_shared_ani[0]), 6u);
  EXPECT_EQ(pz_shared_ani[1].get(), nullptr);
  EXPECT_EQ(frames_of(pz_shared_ani[2]), 8u);
}

TEST_F(AnimsTest, ArenaAnimationsTakeThe50HzVariantAt50Hz) {
  set_section_memory_scheme(SMM_FIGHTING);
  load_ssf(arena.table());
  load_background_anims("arena_anims.sec", 3);
  EXPECT_EQ(frames_of(bgnd_animations[0]), 20u);
  unload_section_slot(0x2001e);
  EXPECT_EQ(bgnd_animations[0].get(), nullptr);
  section_test::test_refresh_rate = 50;
  load_background_anims("arena_anims.sec", 3);
  EXPECT_EQ(frames_of(bgnd_animations[0]), 50u);
}

}  // namespace
