// process_test.cpp -- the mission's processes on the started sample disc: the hero's model shown,
// hidden and still found; a transform without its partner going on at once in its continuation;
// the countdown's numbers at their ticks (two digits as well); the dialog killer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adventure/mission/mission.h"
#include "fight/camera/camera.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"
#include "tests/game_started.h"

namespace {

class MissionProcesses : public GameOnSampleDisc {
 protected:
  void SetUp() override {
    ASSERT_TRUE(started_);
    saved_players_[0] = g_game_info.players[0];
    saved_players_[1] = g_game_info.players[1];
    g_game_info.players[0].control_state = PLYR_CONTROL_HUMAN;
    m = make_mission_state();
    ASSERT_NE(m, nullptr);
    m->human = &g_game_info.players[0];
    m->drone = &g_game_info.players[1];
  }
  void TearDown() override {
    for (s32 pid : {PID_FINISH_COUNTDOWN, PID_HERO_SCRIPT, PID_KILL_DIALOG, PID_TEXT_WINDOW, 0xA012,
                    0x9025, 0x7777})
      destroy_rvprocs_pid(pid);
    del_string_obj_by_id(0x9005);
    if (current_mission()) rvhdr_destroy(as_rvhdr(mission_state));
    cleanup_mission_state();
    g_game_info.players[0] = saved_players_[0];
    g_game_info.players[1] = saved_players_[1];
  }
  // The countdown's text each frame until it is gone (or `limit` frames).
  std::vector<std::string> watch_countdown(s32 limit) {
    std::vector<std::string> shown;
    for (s32 i = 0; i < limit; ++i) {
      run_game_frames(1);
      const mission_state_t* now = current_mission();
      auto* text =
          now ? reinterpret_cast<rvpdata_string_obj*>(item_check(&now->countdown_string)) : nullptr;
      if (!text) break;
      shown.push_back(text->text.get() ? text->text.get() : "");
    }
    return shown;
  }
  static inline s32 countdown_from = 3;
  mission_state_t* m = nullptr;
  plyr_info_struct saved_players_[2];
};

TEST_F(MissionProcesses, TheHerosModelHidesAndShowsAndStaysFindable) {
  rvobj* hero = get_rvobj_frame(0x9003, nullptr);
  ASSERT_NE(hero, nullptr);
  item_set(&m->hero_obj, as_rvhdr(hero));
  trial_show_monk(0);
  EXPECT_TRUE(hero->frame_flags & RVOBJ_HIDDEN);
  EXPECT_EQ(trial_get_monk(), hero);
  trial_show_monk(1);
  EXPECT_FALSE(hero->frame_flags & RVOBJ_HIDDEN);
  destroy_rvobj(hero);
  EXPECT_EQ(trial_get_monk(), nullptr);  // gone with its memory: not handed out
}

TEST_F(MissionProcesses, ATransformWithoutItsPartnerGoesOnAtOnceAsIdle) {
  rvproc* script =
      _create_rvproc_generic_bigstack(PID_HERO_SCRIPT, 31, p_transform_into_player, 0, nullptr);
  ASSERT_NE(script, nullptr);
  item_set(&m->hero_script_proc, &script->hdr);
  run_game_frames(2);
  ASSERT_TRUE(rvproc_lives(script));
  EXPECT_EQ(script->entry.get(), &p_idle);
}

TEST_F(MissionProcesses, ACountdownStepsEverySixtyTicksAndItsZeroGoesSixtyLater) {
  struct row {
    s32 from;
    std::vector<std::string> steps;
  } rows[] = {{3, {"3", "2", "1", "0"}}, {12, {"12", "11", "10", "9"}}};
  for (const row& r : rows) {
    countdown_from = r.from;
    rvproc* caller = _create_rvproc_generic_bigstack(
        0x7777, 31,
        [] {
          trial_start_countdown(countdown_from, 0.5f, 0.5f);
          return -1.0f;
        },
        0, nullptr);
    ASSERT_NE(caller, nullptr);
    const std::vector<std::string> shown = watch_countdown(60 * (r.from + 3));
    ASSERT_FALSE(shown.empty()) << r.from;
    // The first steps from ticks 0, 60, 120 and 180, looked at halfway through each.
    for (size_t k = 0; k < r.steps.size(); ++k) {
      ASSERT_GT(shown.size(), 60 * k + 30);
      EXPECT_EQ(shown[60 * k + 30], r.steps[k]) << r.from << " step " << k;
    }
    if (r.from == 3) {
      // 0 from tick 180, removed 60 ticks later.
      EXPECT_NEAR(f64(shown.size()), 240.0, 5.0);
      EXPECT_EQ(shown.back(), "0");
    }
    destroy_rvprocs_pid(PID_FINISH_COUNTDOWN);
    del_string_obj_by_id(0x9005);
  }
}

TEST_F(MissionProcesses, TheDialogKillerEndsWindowsDialogBoxesAndItself) {
  for (s32 pid : {PID_TEXT_WINDOW, 0xA012, 0x9025})
    ASSERT_NE(_create_rvproc_generic_nostack(pid, 31, p_idle, 0, nullptr), nullptr);
  kill_tarvel_dialog_procs();
  ASSERT_NE(find_rvproc_pid(PID_KILL_DIALOG), nullptr);
  run_game_frames(3);
  for (s32 pid : {PID_TEXT_WINDOW, 0xA012, 0x9025, PID_KILL_DIALOG})
    EXPECT_EQ(find_rvproc_pid(pid), nullptr) << std::hex << pid;
}

TEST_F(MissionProcesses, TheOpeningSceneStandsTheHeroInFrontMirroredForTheSecondPlayer) {
  rvobj* hero = get_rvobj_frame(0x9003, nullptr);
  ASSERT_NE(hero, nullptr);
  item_set(&m->hero_obj, as_rvhdr(hero));
  hide_obj(hero);
  for (const auto [human, x] : {std::pair{0, 1.0f}, {1, -1.0f}}) {
    m->human = &g_game_info.players[human];
    m->drone = &g_game_info.players[1 - human];
    trial_setup_nis_scene(1);
    RVVECTOR at;
    obj_get_pos(hero, &at);
    EXPECT_FLOAT_EQ(at.x, x) << human;
    EXPECT_FLOAT_EQ(at.z, 6.0f);
    EXPECT_FALSE(hero->frame_flags & RVOBJ_HIDDEN);
    RVVECTOR camera;
    get_camera_position(&camera);
    EXPECT_FLOAT_EQ(camera.y, 1.5478f);
    EXPECT_FLOAT_EQ(camera.z, 3.129f);
  }
  hide_obj(hero);
  trial_setup_nis_scene(0);  // the hero is left as he is
  EXPECT_TRUE(hero->frame_flags & RVOBJ_HIDDEN);
  destroy_rvobj(hero);
}

}  // namespace
