// accessors_test.cpp -- the fight-script utilities that answer or set a word on two bare fighters:
// the drone and online answers, the turn's sync limit, both fighters' release, the lodged
// projectiles, the animation records, the opponent's sounds, the records scripts destroy, and
// their commands reaching them through the finisher family's rows.

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "combat/anim/anim_verbs.h"
#include "combat/projectiles/projectiles.h"
#include "fight/game/game_info.h"
#include "finishers/scriptutil/scriptutil.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/script_functions.h"
#include "scene/anim/rv_anim.h"
#include "tests/combat/states/two_fighters.h"

namespace {

u32 run_command(u32 n, std::initializer_list<u32> args) {
  static u32 words[10];
  u32 k = 0;
  words[k++] = u32(args.size());
  for (u32 a : args) words[k++] = a;
  current_args = words;
  static cmdscript state;
  cmdscript_clear(&state);
  state.reg[0] = 0xfeedu;
  active_cmdscript = &state;
  script_callable_function_table[n - 1].get()();
  active_cmdscript = nullptr;
  return state.reg[0];
}

class ScriptAccessors : public TwoFighters {
 public:
  void SetUp() override {
    TwoFighters::SetUp();
    if (HasFatalFailure()) return;
    g_game_info.flags[4] &= u8(~GI4_ONLINE);
  }
  void TearDown() override {
    g_game_info.flags[4] &= u8(~GI4_ONLINE);
    TwoFighters::TearDown();
  }
};

TEST_F(ScriptAccessors, TheDroneAndOnlineAnswers) {
  EXPECT_EQ(is_drone(), 0);  // no current fighter
  become(0);
  EXPECT_EQ(is_drone(), 0);
  r[0]->computer_controlled = 1;
  EXPECT_EQ(is_drone(), 1);
  EXPECT_EQ(run_command(1112, {}), 1u);

  EXPECT_EQ(r[1]->online_condition, -1);  // a fresh record waits on nothing
  r[1]->online_condition = 4;
  EXPECT_EQ(check_for_online_condition(r[0]), 0);  // offline: never
  g_game_info.flags[4] |= GI4_ONLINE;
  EXPECT_EQ(check_for_online_condition(r[0]), 1);
  EXPECT_EQ(check_for_online_condition(nullptr), 0);
  r[1]->online_condition = -1;
  EXPECT_EQ(check_for_online_condition(r[0]), 0);
  EXPECT_EQ(is_reaction_xfer_him_allowed(), 0);

  // The turn toward the opponent synchronises only beyond 2.7 radians either way.
  for (const auto& [angle, sync] : {std::pair{-3.0f, 1}, std::pair{2.7f, 0}, std::pair{2.71f, 1},
                                    std::pair{-2.7f, 0}, std::pair{0.0f, 0}})
    EXPECT_EQ(rotate_towards_sync(angle), sync) << angle;
}

TEST_F(ScriptAccessors, BothFightersLetGoAndTheContextEndsWhereItBegan) {
  rvhdr* matcher[2];
  for (s32 n = 0; n < 2; ++n) {
    matcher[n] = get_rvhdr_generic(16);
    ASSERT_TRUE(matcher[n]);
    item_set(&r[n]->held_opponent, matcher[n]);
  }
  become(0);
  release_both_players();
  EXPECT_EQ(plyr_pdata, r[0]);
  EXPECT_EQ(plyr_obj, obj[0]);
  for (s32 n = 0; n < 2; ++n) {
    EXPECT_EQ(item_check(&r[n]->held_opponent), nullptr) << n;
    EXPECT_EQ(rv_read_instance(matcher[n]), 0u) << n;
  }
}

TEST_F(ScriptAccessors, RemovingProjectilesEndsTheirProcessesAndBothCounts) {
  for (s32 k = 0; k < 2; ++k)
    ASSERT_TRUE(create_rvproc(
        20, get_rvproc_nostack(nullptr), PID_PROJECTILE, [] { return 1.0f; }, nullptr));
  r[0]->lodged_projectiles = 2;
  r[1]->lodged_projectiles = 3;
  become(1);
  run_command(1110, {});
  EXPECT_EQ(find_rvproc_pid(PID_PROJECTILE), nullptr);
  EXPECT_EQ(r[0]->lodged_projectiles, 0);
  EXPECT_EQ(r[1]->lodged_projectiles, 0);
}

TEST_F(ScriptAccessors, AnimationRecordsAnswerTheirFramesStepAndProcess) {
  EXPECT_EQ(plyr_get_anim_frame(), 0.0f);  // no current fighter
  anim[0]->cur.frame = 5.0f;
  anim[0]->cur.high_frame = 20.0f;
  become(0);
  EXPECT_EQ(plyr_get_anim_frame(), 5.0f);
  EXPECT_EQ(run_command(1168, {}), std::bit_cast<u32>(20.0f));
  EXPECT_EQ(animpdata_get_anim_hiframe(anim[0]), 20.0f);
  run_command(1422, {addr_to_word(anim[0]), std::bit_cast<u32>(0.5f)});
  EXPECT_EQ(anim[0]->cur.speed, 0.5f);

  rvproc* process = proc_of_anim_pdata(anim[0]);
  ASSERT_TRUE(process);
  EXPECT_EQ(as_rvhdr(process), item_check(&r[0]->anim_proc));
  item_clear(&anim[0]->process);  // the handle no longer names a live process
  EXPECT_EQ(proc_of_anim_pdata(anim[0]), nullptr);
  EXPECT_EQ(proc_of_anim_pdata(nullptr), nullptr);
}

// The request itself is the sound layer's (it calls its own snd_req, out of the wrapper's reach);
// here: the opponent is the current fighter only for the request.
TEST_F(ScriptAccessors, TheOpponentsSoundLeavesTheContextWhereItWas) {
  become(0);
  play_his_snd_req(3);
  EXPECT_EQ(plyr_pdata, r[0]);
  run_command(1442, {2});
  EXPECT_EQ(plyr_pdata, r[0]);
  r[0]->his_pdata = nullptr;
  EXPECT_EQ(play_his_snd_req(3), 0);  // no opponent: no request
  EXPECT_EQ(plyr_pdata, r[0]);
  exit_plyr_proc();
  EXPECT_EQ(play_his_random_voice(3), 0);  // no current fighter
}

TEST_F(ScriptAccessors, RecordsAreDestroyedOnlyWhileTheyLive) {
  rvhdr* record = get_rvhdr_generic(16);
  ASSERT_TRUE(record);
  run_command(1512, {addr_to_word(record)});
  EXPECT_EQ(rv_read_instance(record), 0u);
  run_command(1512, {addr_to_word(record)});  // already gone: nothing
  run_command(1514, {addr_to_word(record)});
  // A record on an object's clean-up list dies with the object.
  rvhdr* kept = get_rvhdr_generic(16);
  ASSERT_TRUE(kept);
  run_command(1515, {addr_to_word(kept), addr_to_word(obj[1])});
  g_game_info.players[1].obj = nullptr;
  r[0]->his_obj = nullptr;
  destroy_rvobj(obj[1]);
  obj[1] = nullptr;
  EXPECT_EQ(rv_read_instance(kept), 0u);
}

}  // namespace
