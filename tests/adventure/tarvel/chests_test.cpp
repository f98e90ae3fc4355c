// chests_test.cpp -- the chests' lids and the award's wait: the lid's limits both ways, the
// trigger enabled again only once the lid is shut, the replacement distance, the award's discard
// of early presses and its end on a press that a full stack could not take, the caption's
// capitals and the award picture's section name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "adventure/tarvel/tarvel.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "scene/obj/rv_obj.h"

namespace {

TEST(ChestLid, OpensToFivePiOverFourAndShutsPastTheLimitToZero) {
  f32 angle = chest_lid_start_angle(CHEST_OPEN);
  EXPECT_FLOAT_EQ(angle, CHEST_CLOSED_FULL);
  // Opening runs from 2 pi down to 5 pi / 4, a way of 2.356, or 78.5 steps of 0.03. So 78 steps
  // return 0 and the 79th, cut short at the limit, ends the loop uncounted.
  s32 ticks = 0;
  while (!chest_lid_step(&angle, CHEST_OPEN)) ++ticks;
  EXPECT_FLOAT_EQ(angle, CHEST_OPEN_ANGLE);
  EXPECT_EQ(ticks, 78);  // (2 pi - 5 pi / 4) / 0.03, less the step that lands
  angle = chest_lid_start_angle(CHEST_CLOSE);
  EXPECT_FLOAT_EQ(angle, CHEST_OPEN_ANGLE);
  f32 last = angle;
  // Shutting turns the angle up again. The step that passes the limit sets it to 0, so the last
  // angle seen inside the loop must lie within one step of the limit; a jump to 0 part-way would
  // fail below.
  while (!chest_lid_step(&angle, CHEST_CLOSE)) {
    EXPECT_LE(angle, CHEST_SHUT_LIMIT);
    last = angle;
  }
  EXPECT_GT(last, CHEST_SHUT_LIMIT - 0.03f);
  EXPECT_FLOAT_EQ(angle, 0.0f);
  f32 other = 1.0f;
  EXPECT_EQ(chest_lid_step(&other, 7), 1);  // another state does nothing
  EXPECT_FLOAT_EQ(other, 1.0f);
}

// The offsets 0.3 and 0.4 make a distance of 0.5, which still replaces; 0.3 and 0.41 make about
// 0.508, which does not.
TEST(ChestLid, AChestWithinHalfAUnitReplacesTheOld) {
  EXPECT_TRUE(chest_replaces_old({1.0f, 0.0f, 1.0f}, {1.3f, 0.0f, 1.4f}));
  EXPECT_FALSE(chest_replaces_old({1.0f, 0.0f, 1.0f}, {1.3f, 0.0f, 1.41f}));
}

// At namespace scope, so that the lambda put into the services can reach it without a capture. It
// outlives each fixture, hence the clear in SetUp.
std::vector<std::pair<rvhdr*, s32>> trigger_calls;

class ChestProcess : public testing::Test {
 protected:
  service_guard services_;
  void SetUp() override {
    hvMemUserConfigInitMemSystem();
    rv_system_reset();
    trigger_calls.clear();
    tarvel_services.set_trigger_enabled = [](rvhdr* t, s32 on) {
      trigger_calls.push_back({t, on});
    };
  }
  void TearDown() override {
    destroy_all_rvprocs();
    purge_delayed_mem_frees();
  }
  // One pass is one tick: the processes run, then the clean-up list is emptied.
  void Frames(s32 n) {
    for (s32 i = 0; i < n; ++i) {
      rvproc_dispatch();
      purge_master_clean_up_list();
    }
  }
};

TEST_F(ChestProcess, TheTriggerComesBackOnlyWhenTheLidIsShut) {
  // The lid's process writes to this object in later frames, so it must outlive the call that
  // starts it; being static, it is cleared by hand for a repeated run.
  static rvsobj lid;
  lid = {};
  rvhdr* trigger = get_rvpdata_generic(32);
  ASSERT_NE(trigger, nullptr);
  ASSERT_NE(pui_set_chest_state(&lid, trigger, CHEST_CLOSE), nullptr);
  // Starting the process already disables the trigger, before any frame has run.
  ASSERT_EQ(trigger_calls.size(), 1u);
  EXPECT_EQ(trigger_calls[0].second, 0);
  // After 40 frames the lid is still on its way up from 5 pi / 4, so no second call may have come.
  Frames(40);
  EXPECT_EQ(trigger_calls.size(), 1u);
  EXPECT_GT(lid.ang.x, CHEST_OPEN_ANGLE);
  EXPECT_TRUE(lid.motion & RVOBJ_ANG_SET);
  Frames(60);
  ASSERT_EQ(trigger_calls.size(), 2u);
  EXPECT_EQ(trigger_calls[1].first, trigger);
  EXPECT_EQ(trigger_calls[1].second, 1);
  EXPECT_FLOAT_EQ(lid.ang.x, 0.0f);
  EXPECT_EQ(pui_set_chest_state(nullptr, trigger, CHEST_OPEN), nullptr);
}

class AwardWait : public testing::Test {
 protected:
  void SetUp() override {
    record_ = {};
    // -1 is the empty game-mode stack. TGM_FREE_ROAM then takes index 0, and the pointer to the
    // record must be set before that push.
    record_.game_mode_top = -1;
    tarvel_pdata = &record_;
    tarvel_award_action = 0;
    tarvel_push_game_mode(TGM_FREE_ROAM);
  }
  void TearDown() override { tarvel_pdata = nullptr; }
  tarvel_pdata_t record_;
};

TEST_F(AwardWait, PressesInTheFirstThirtyTicksAreDiscarded) {
  tarvel_push_game_mode(TGM_AWARD);
  for (s32 t = 0; t < AWARD_DISCARD_TICKS; ++t) {
    // A press shows as TGM_ACTION on top of the award. The wait takes it off again, which is why
    // TGM_AWARD is back on top after the loop.
    if (t == 5) tarvel_push_game_mode(TGM_ACTION);
    EXPECT_EQ(award_wait_step(t), 0) << t;
  }
  EXPECT_EQ(get_tarvel_game_mode(), TGM_AWARD);
  EXPECT_EQ(award_wait_step(AWARD_DISCARD_TICKS), 0);
  tarvel_push_game_mode(TGM_ACTION);
  EXPECT_EQ(award_wait_step(AWARD_DISCARD_TICKS + 1), 1);
}

TEST_F(AwardWait, APressThatAFullStackCouldNotTakeStillEndsTheAward) {
  tarvel_push_game_mode(TGM_NPC);
  tarvel_push_game_mode(TGM_CHEST);
  tarvel_push_game_mode(TGM_AWARD);
  // Four modes, at index 0 to 3, fill the stack, so the next push is dropped.
  ASSERT_EQ(record_.game_mode_top, 3);
  tarvel_push_game_mode(TGM_ACTION);  // no room
  ASSERT_EQ(get_tarvel_game_mode(), TGM_AWARD);
  EXPECT_EQ(award_wait_step(40), 0);
  tarvel_award_action = 1;  // what the action press sets when its push finds no room
  EXPECT_EQ(award_wait_step(41), 1);
  // The flag is used up by the step that ends the award; left set, it would end the next one too.
  EXPECT_EQ(tarvel_award_action, 0);
}

TEST(AwardCaption, CapitalsLeaveTheDivisionSignAndYDiaeresis) {
  // In Latin-1 a capital lies 0x20 below its small letter, as E9 and C9. F7 and FF must be left
  // out: the same step would make them a multiplication sign and a sharp s.
  char text[] = "key \xE9t\xE9 \xF7 \xFF \xFE z";
  award_caption_upper(text);
  EXPECT_STREQ(text, "KEY \xC9T\xC9 \xF7 \xFF \xDE Z");
  award_row coins{nullptr, 6, 250, "gold"};
  char out[64];
  award_caption_text(coins, out, sizeof out);
  EXPECT_STREQ(out, "250 GOLD");
  award_row item{"TRV_ICON_Lantern", 1, 0, "lantern"};
  award_caption_text(item, out, sizeof out);
  EXPECT_STREQ(out, "LANTERN");
  EXPECT_TRUE(award_section_name(item.picture, out, sizeof out));
  EXPECT_STREQ(out, "lantern.sec");
  // The name is what follows the prefix, in small letters with ".sec" added. An empty rest, a
  // missing prefix and a null picture each fail.
  EXPECT_FALSE(award_section_name("TRV_ICON_", out, sizeof out));
  EXPECT_FALSE(award_section_name("LANTERN", out, sizeof out));
  EXPECT_FALSE(award_section_name(nullptr, out, sizeof out));
}

}  // namespace
