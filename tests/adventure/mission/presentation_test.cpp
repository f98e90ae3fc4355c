// presentation_test.cpp -- the hero's own model and its transform on the fake fight (his own
// characters load nothing, show and hide, the round's transform without a model), the window's
// frame layout, the counter's format, the banner's steps, the teleport's easing and its refusals,
// and the portal arrival's conditions.
#include <cmath>
#include <cstring>

#include "adventure/mission/mission.h"
#include "adventure/tarvel/tarvel.h"
#include "kernel/proc/rv_pdata.h"
#include "tests/adventure/mission/mission_fixture.h"

namespace {

using MissionHero = MissionFixture;

TEST_F(MissionHero, TheHerosOwnCharactersLoadNoModel) {
  EXPECT_TRUE(mission_hero_is_own_character(25));
  EXPECT_TRUE(mission_hero_is_own_character(26));
  EXPECT_FALSE(mission_hero_is_own_character(24));
  // For both characters the load must leave neither a model nor a process for the hero's script.
  for (s32 character : {25, 26}) {
    g_game_info.players[0].character = character;
    trial_load_monk();
    EXPECT_EQ(trial_get_monk(), nullptr);
    EXPECT_EQ(item_check(&m->hero_script_proc), nullptr);
  }
}

// The flag records that the round's transform step is over, not which form the hero has: both
// directions set it to 1. It is cleared between the calls so that the second has to set it itself.
TEST_F(MissionHero, WithoutAModelTheRoundStartTransformsNothingAndCountsAsDone) {
  ASSERT_EQ(m->hero_transformed, 0);
  mission_transform_into_player(m);
  EXPECT_EQ(m->hero_transformed, 1);
  m->hero_transformed = 0;
  mission_transform_into_monk(m);
  EXPECT_EQ(m->hero_transformed, 1);
}

TEST(TextWindowFrame, NinePiecesAroundTheTextInTheArtsOrder) {
  frame_piece p[9];
  // Text from x 100, bottom line 300, 200 wide and 40 high; a 20-pixel font.
  text_window_frame_layout(100, 300, 200, 40, 20, p);
  // The sides lie 15 outside the text: 100 - 15 = 85 and 300 + 15 = 315. The top is smaller than
  // the bottom because y grows downwards.
  const s32 l = 85, r = 315, t = 250, b = 323;
  // The stretched pieces begin 3 past the left or top edge and are scaled in units of 16: 227 / 16
  // = 14.1875 across and 70 / 16 = 4.375 down.
  const f32 across = f32(r - l - 3) / 16.0f, down = f32(b - t - 3) / 16.0f;
  // The order is bottom row, middle row, top row, each from left to right. Corners keep scale 1,
  // edges stretch along one axis and the centre along both.
  const frame_piece expected[9] = {
      {l, b, 1, 1},        {l + 3, b, across, 1},        {r, b, 1, 1},
      {l, t + 3, 1, down}, {l + 3, t + 3, across, down}, {r, t + 3, 1, down},
      {l, t, 1, 1},        {l + 3, t, across, 1},        {r, t, 1, 1},
  };
  for (s32 k = 0; k < 9; ++k) {
    EXPECT_EQ(p[k].x, expected[k].x) << k;
    EXPECT_EQ(p[k].y, expected[k].y) << k;
    EXPECT_FLOAT_EQ(p[k].scale_x, expected[k].scale_x) << k;
    EXPECT_FLOAT_EQ(p[k].scale_y, expected[k].scale_y) << k;
  }
}

// The first %d takes 3 and the second 12; a format with only one leaves the 12 out. Other
// conversions are copied as they stand, %% becomes a single percent sign, and a null format gives
// an empty string.
TEST(MissionCounter, FillsOnlyItsTwoNumbers) {
  struct row {
    const char* format;
    const char* shown;
  } rows[] = {
      {"%d / %d", "3 / 12"},         {"HITS %d", "HITS 3"},
      {"%s %x %d %n", "%s %x 3 %n"},  // nothing else is read
      {"100%% %d", "100% 3"},        {nullptr, ""},
  };
  for (const row& r : rows) {
    char out[32];
    format_counter(out, sizeof out, r.format, 3, 12);
    EXPECT_STREQ(out, r.shown) << (r.format ? r.format : "null");
  }
  // Six bytes hold five characters and the terminator, so "123 of 456" is cut to "123 o".
  char small[6];
  format_counter(small, sizeof small, "%d of %d", 123, 456);
  EXPECT_STREQ(small, "123 o");
}

TEST(MissionAward, TheCaptionOfEachLanguage) {
  EXPECT_STREQ(mission_complete_caption(0), "MISSION COMPLETE");
  EXPECT_STREQ(mission_complete_caption(2), "AUFTRAG ERFOLGREICH");
  EXPECT_STREQ(mission_complete_caption(5), "MISSION COMPLETE");
  EXPECT_STREQ(mission_complete_caption(9), "MISSION COMPLETE");
}

// Each step that returns true counts as one tick. The message reaches 1.25 by tick 30 and holds it
// to tick 90; the last 25 ticks add 0.75 to it, bring the logo to 3.0 and take alpha from 255 to
// 5. The final values are read after the call that returned false, which must leave them in place.
TEST(FightBanner, GrowsHoldsThenGrowsAndFadesFor115Ticks) {
  banner_frames f{};
  s32 ticks = 0;
  banner_frames at_30{}, at_90{};
  while (banner_step(&f, ticks)) {
    ++ticks;
    if (ticks == 30) at_30 = f;
    if (ticks == 90) at_90 = f;
  }
  EXPECT_EQ(ticks, 115);
  EXPECT_FLOAT_EQ(at_30.message_scale, 30.0f / 24.0f);
  EXPECT_EQ(at_30.alpha, 255);
  EXPECT_FLOAT_EQ(at_90.message_scale, 30.0f / 24.0f);  // held
  EXPECT_NEAR(f.message_scale, 30.0f / 24.0f + 25 * 0.03f, 1e-4f);
  EXPECT_NEAR(f.logo_scale, 25 * 0.12f, 1e-4f);
  EXPECT_EQ(f.alpha, 5);
}

TEST(Teleport, EasesByHalfACosineAndTurnsTheShortWay) {
  EXPECT_FLOAT_EQ(teleport_ease(0, 30), 0.0f);
  EXPECT_NEAR(teleport_ease(15, 30), 0.5f, 1e-6f);
  EXPECT_NEAR(teleport_ease(180, 180), 1.0f, 1e-6f);
  // A quarter of the way gives about 0.146, where a straight line would give 0.25; the start,
  // middle and end alone could not tell the two apart.
  EXPECT_NEAR(teleport_ease(45, 180), 0.5f * (1.0f - std::cos(f32(M_PI) / 4.0f)), 1e-6f);
  // Three quarters of a turn one way becomes a quarter turn the other way, while a small angle
  // passes unchanged.
  EXPECT_NEAR(wrap_angle(1.5f * f32(M_PI)), -0.5f * f32(M_PI), 1e-5f);
  EXPECT_NEAR(wrap_angle(-1.5f * f32(M_PI)), 0.5f * f32(M_PI), 1e-5f);
  EXPECT_NEAR(wrap_angle(0.25f), 0.25f, 1e-6f);
}

class HeroSequences : public testing::Test {
 protected:
  // A top of -1 means an empty mode stack, so free roam becomes its first entry. The global record
  // must be set before the push, which takes no record of its own.
  void SetUp() override {
    record_ = {};
    record_.game_mode_top = -1;
    tarvel_pdata = &record_;
    tarvel_push_game_mode(TGM_FREE_ROAM);
  }
  // The record is a member of the fixture and goes away with it, so the global pointer must not
  // outlast it.
  void TearDown() override { tarvel_pdata = nullptr; }
  tarvel_pdata_t record_;
};

// The stack is searched as well as its top, so a teleport mode left beneath another one would also
// be caught.
TEST_F(HeroSequences, ATeleportOutsideRegionFourDoesNothing) {
  for (s32 region : {1, 3, 5}) {
    record_.region_number = region;
    tarvel_teleport_hero_to_location({1.0f, 0.0f, 2.0f});
    EXPECT_EQ(get_tarvel_game_mode(), TGM_FREE_ROAM);
    EXPECT_FALSE(is_game_mode_in_stack(TGM_TELEPORT));
    EXPECT_EQ(tarvel_hero_travelling, 0);
  }
}

TEST_F(HeroSequences, APortalArrivalNeedsAPortalFreeRoamAndNoPortalUnderway) {
  tarvel_set_current_portal_uid(0);
  tarvel_hero_portal_in();  // no portal: nothing, the stack as it was
  EXPECT_FALSE(is_game_mode_in_stack(TGM_PORTAL));
  tarvel_set_current_portal_uid(7);
  EXPECT_EQ(record_.current_portal_uid, 7);
  // Free roam is still in the stack but now lies under the map; the mode on top is the one that
  // decides. The pop further down brings it back for the last arrival.
  tarvel_push_game_mode(TGM_MAP);
  tarvel_hero_portal_in();  // not in free roam
  EXPECT_FALSE(is_game_mode_in_stack(TGM_PORTAL));
  // Without a "region_portals" row the arrival pushes its mode, finds nothing and pops it again.
  tarvel_pop_game_mode();
  tarvel_hero_portal_in();
  EXPECT_EQ(get_tarvel_game_mode(), TGM_FREE_ROAM);
  EXPECT_FALSE(is_game_mode_in_stack(TGM_PORTAL));
}

}  // namespace
