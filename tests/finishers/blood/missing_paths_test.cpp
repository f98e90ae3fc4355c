// missing_paths_test.cpp -- a fighter whose shared art has no blood-path item for his costume (the
// sample disc holds "BLOODPATH" only, so the alternate costume asks for "ALT_BLOODPATH" in vain):
// he is made all the same, the program says what he goes without, he does not bleed along paths
// while his other blood runs, and the other fighter and the art keep their blood paths.

#include <fstream>
#include <iterator>
#include <string>

#include "scene/art/art.h"
#include "tests/finishers/blood/blood_fixture.h"

namespace {

class MissingPaths : public BloodTest {
 protected:
  void TearDown() override {
    gamelogic_jump(JUMP_FIGHT, p_idle);  // the fighters go with the mode
    for (plyr_info_struct& info : g_game_info.players) init_plyr_info_struct(&info);
    BloodTest::TearDown();
  }
  static s32 data_count(s32 pid) {
    s32 n = 0;
    for (rvproc* p : procs(pid))
      for (rvptr* node = first_rvptr(&p->data_list); node; node = next_rvptr(node)) ++n;
    return n;
  }
};

TEST_F(MissingPaths, AFighterWithoutHisCostumesItemIsMadeAndBleedsOnlyOffPaths) {
  fake_fx::add("bdexsw");
  for (plyr_info_struct& info : g_game_info.players) info.character = 0;
  g_game_info.players[0].flags[0] |= PLYR_ALT_COSTUME;
  testing::internal::CaptureStderr();
  ASSERT_EQ(create_player(0, &g_game_info.players[0]), 1);
  ASSERT_EQ(create_player(1, &g_game_info.players[1]), 1);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("the art has no item ALT_BLOODPATH"), std::string::npos) << said;
  EXPECT_EQ(said.find("the art has no item BLOODPATH"), std::string::npos) << said;

  rvpdata_plyr* without = g_game_info.players[0].pdata;
  rvpdata_plyr* with = g_game_info.players[1].pdata;
  ASSERT_TRUE(without && with);
  EXPECT_EQ(bld_polys(plyr_bld_block(without)), nullptr);
  EXPECT_EQ(plyr_bld_block(without)->blob, 0u);
  EXPECT_NE(bld_polys(plyr_bld_block(with)), nullptr);
  EXPECT_EQ(procs(PID_FOOTPRINT).size(), 2u);  // both leave footprints

  // No bleeding along paths for him, and the 45-tick gap is not taken; the other fighter bleeds.
  bleed_init();
  bleed_startup();
  plyr_bleed_mouth(without);
  plyr_bleed_large_ext(without, 9, without);
  plyr_bleed_medium_cycle(without, 9);
  plyr_bleed_small_cycle_ext(without, 9, without);
  EXPECT_EQ(data_count(PID_BLEED), 0);
  EXPECT_EQ(data_count(PID_PFX_BLEED), 0);
  EXPECT_EQ(plyr_bld_block(without)->next_bleed_tick, 0u);
  plyr_bleed_large_ext(with, 9, with);
  EXPECT_EQ(data_count(PID_BLEED), BLD_PATHS);
  // His blood particles do not need paths.
  start_blood_particles(1 << 3, BLD_BONE_SELF, without, g_game_info.players[0].obj);
  EXPECT_EQ(fake_fx::count("next", "bdexsw"), 1);

  // The art is read, never written: both players' shared art still holds the item as built.
  std::ifstream in(DF_SAMPLE_BLOODPATH, std::ios::binary);
  const std::vector<u8> built{std::istreambuf_iterator<char>(in), {}};
  ASSERT_FALSE(built.empty());
  for (sec_slot_handle slot : PLAYER_SHARED_SLOT) {
    u32 size = 0;
    const auto* bytes = static_cast<const u8*>(load_named_binary_block(slot, "BLOODPATH", &size));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::vector<u8>(bytes, bytes + size), built);
  }
}

}  // namespace
