// process_test.cpp -- the mission's processes on the started sample disc: the hero's model shown,
// hidden and still found; a transform without its partner going on at once in its continuation;
// the countdown's numbers at their ticks (two digits as well); the disc's missions and their
// pictures; the fighter kept in view without the hero's model; a second fade dropped while one
// runs; the dialog killer; the hero's
// arrival through a portal and his teleport, his portal animation played backward from its last
// frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adventure/hero/hero.h"
#include "adventure/mission/mission.h"
#include "adventure/mission/mission_local.h"
#include "adventure/tarvel/tarvel.h"
#include "fight/camera/camera.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/section/section.h"
#include "scene/anim/rv_anim.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"
#include "tests/adventure/mode_record.h"
#include "tests/game_started.h"

namespace {

// The attract sequence is kept from switching modes, which would end the countdown's processes
// and its text halfway on a machine whose file threads lag behind the frames.
class MissionProcesses : public QuietGameOnSampleDisc {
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

// The disc's two missions, from region 1's fight bundle: each loads with its music table and its
// set-up function lays down its rules; the missions' pictures hold the window's pieces by name
// after the numbered items.
TEST_F(MissionProcesses, TheDiscsMissionsLoadAndSetUpTheirRules) {
  rv_file_table* const was = get_current_ssf_file();
  tarvel_save_data.region = 1;
  trial_load_region_fight_files();
  EXPECT_STREQ(get_string_by_id(0x20000), "Walk with care: the valley is older than the road.");
  struct Case {
    s32 number, type, rounds, seconds, sequences, nodes, next;
  } cases[] = {{1, TRIAL_DEFEAT, 1, 60, 0, 0, 0}, {2, TRIAL_REQUIRED_MOVES, 2, 45, 1, 2, 2}};
  for (const Case& c : cases) {
    m->mission_number = c.number;
    ASSERT_EQ(mission_load_script(m), 1) << c.number;
    EXPECT_EQ(m->music_rows, 10);
    EXPECT_EQ(m->music_table[0], 6988);
    mission_script_runner(1);
    ASSERT_TRUE(run_game_frames_until([] { return find_rvproc_pid(0x9028) == nullptr; }));
    EXPECT_EQ(m->trial_type, c.type) << c.number;
    EXPECT_EQ(m->rounds_to_win, c.rounds);
    EXPECT_EQ(m->round_time, c.seconds);
    EXPECT_GT(m->success_function, 1);
    EXPECT_GT(m->failure_function, 1);
    EXPECT_EQ(m->next_setup_function, c.next);
    if (c.type == TRIAL_REQUIRED_MOVES) {
      EXPECT_EQ(m->payload.moves.count, c.sequences);
      EXPECT_EQ(m->payload.moves.node_count, c.nodes);
      EXPECT_STREQ(m->payload.moves.sequences[0].name.get(), "TWO BLOWS");
    }
  }
  ASSERT_TRUE(load_art_section_by_name(MISSION_ART_SLOT, "trial_sprites.sec"));
  EXPECT_EQ(get_artid_of_named_item_in_slot(MISSION_ART_SLOT, "JNY_WINDOW01"), 0x0B500000u | 25u);
  EXPECT_NE(get_artid_of_named_item_in_slot(MISSION_ART_SLOT, "TRY_AGAIN_BUTTON"), 0u);
  unload_section_slot(MISSION_ART_SLOT);
  if (was) load_ssf(was);
}

// When the hero's model cannot be loaded (no model for his age), his fighter is not hidden.
TEST_F(MissionProcesses, WithoutTheHerosModelHisFighterStaysInView) {
  rv_file_table* const was = get_current_ssf_file();
  const s32 age = get_monk_age();
  static rvpdata_plyr record;
  record = {};
  rvobj* fighter = get_rvobj_frame(0x9003, nullptr);
  ASSERT_NE(fighter, nullptr);
  item_set(&record.obj, as_rvhdr(fighter));
  g_game_info.players[0].pdata = &record;
  g_game_info.players[0].character = 3;
  set_monk_age(8);
  static bool done;
  done = false;
  ASSERT_NE(_create_rvproc_generic_bigstack(
                0x7777, 31,
                [] {
                  trial_load_monk();
                  done = true;
                  return -1.0f;
                },
                0, nullptr),
            nullptr);
  EXPECT_TRUE(run_game_frames_until([] { return done; }));
  EXPECT_EQ(trial_get_monk(), nullptr);
  EXPECT_FALSE(fighter->frame_flags & RVOBJ_HIDDEN);
  set_monk_age(age);
  destroy_rvobj(fighter);
  if (was) load_ssf(was);
}

// A fade asked for while another runs is dropped: the running one keeps its direction and step,
// and ends on its own; a later request is taken again.
TEST_F(MissionProcesses, ASecondFadeIsIgnoredWhileTheFirstRuns) {
  const auto running = [] {
    rvproc* p = find_rvproc_pid(PID_TARVEL_FADE);
    return p ? reinterpret_cast<tarvel_fade_pdata*>(pdata_of_proc(p)) : nullptr;
  };
  tarvel_fade_from_black(8, 0);
  tarvel_fade_pdata* first = running();
  ASSERT_NE(first, nullptr);
  tarvel_fade_to_black(64, 0);
  ASSERT_EQ(running(), first);
  EXPECT_EQ(first->to_black, 0);
  EXPECT_EQ(first->step, 8);
  destroy_rvproc_nostack(find_rvproc_pid(PID_TARVEL_FADE));
  EXPECT_EQ(running(), nullptr);  // no second fade process was made
  tarvel_fade_from_black(16, 0);  // taken now that none runs
  tarvel_fade_pdata* second = running();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->step, 16);
  ASSERT_TRUE(run_game_frames_until([&] { return running() == nullptr; }));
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

// The hero of a mode record of the test's own, with held animations (entry i of 10 + i frames)
// and his state process handed to the plain animation player, as a sequence has him; a portal
// at (0, 0, 5). The attract sequence is kept from switching modes under the sequences.
class PortalArrival : public OnModeRecord<QuietGameOnSampleDisc> {
 protected:
  void SetUp() override {
    OnModeRecord::SetUp();
    if (HasFatalFailure()) return;
    tarvel_push_game_mode(TGM_FREE_ROAM);
    saved_portal_ = find_portal_position;
    saved_runner_ = teleport_script_runner;
    find_portal_position = [](s32, RVVECTOR* centre, f32* facing) {
      if (centre) *centre = RVVECTOR{0.0f, 0.0f, 5.0f};
      if (facing) *facing = 0.0f;
      return true;
    };
    make_hero([](s32 entry) { return 10 + entry; });
    if (HasFatalFailure()) return;
    suspend_hero_state_process();
    anim_ = as_rvpdata_anim(item_check(&record_.hero_anim));
    ASSERT_NE(anim_, nullptr);
  }
  void TearDown() override {
    destroy_rvprocs_pid(PID_HERO_SEQUENCE);
    destroy_hero();
    find_portal_position = saved_portal_;
    teleport_script_runner = saved_runner_;
    OnModeRecord::TearDown();
  }
  bool (*saved_portal_)(s32, RVVECTOR*, f32*) = nullptr;
  void (*saved_runner_)(const char*) = nullptr;
  rvpdata_anim* anim_ = nullptr;
};

TEST_F(PortalArrival, ThePortalAnimationPlaysBackwardFromItsLastFrameThenHeWalks) {
  rvhdr* data = nullptr;
  rvproc* sequence = _create_rvproc_generic_bigstack(PID_HERO_SEQUENCE, 31, p_hero_portal_in,
                                                     sizeof(tarvel_portal_pdata), &data);
  ASSERT_NE(sequence, nullptr);
  auto* record = reinterpret_cast<tarvel_portal_pdata*>(data);
  record->row = tarvel_portal_row{7, 0.0f, 1.0f, 0.0f, 1.0f, 2.0f, 6.0f, 0};

  const anim_script* portal = hero_animation(HERO_PORTAL_ANIMATION);
  const f32 last = anim_script_lastframe(portal);
  ASSERT_FLOAT_EQ(last, 40.0f);
  ASSERT_TRUE(run_game_frames_until([&] { return anim_->cur.anim.get() == portal; }))
      << "the arrival never played the portal animation";
  EXPECT_GE(anim_->cur.frame, last - 0.25f) << "it starts from the last frame";
  EXPECT_FLOAT_EQ(anim_->cur.speed, -0.25f);

  // A quarter frame a tick back to frame 0 (160 ticks), then the blend to walking at 0.75.
  s32 ticks = 0;
  f32 previous = anim_->cur.frame;
  while (anim_->cur.anim.get() == portal && ticks < 400) {
    run_game_frames(1);
    ++ticks;
    if (anim_->cur.anim.get() != portal) break;
    ASSERT_LE(anim_->cur.frame, previous) << "tick " << ticks;
    previous = anim_->cur.frame;
  }
  EXPECT_NEAR(ticks, 160, 3);
  EXPECT_EQ(anim_->cur.anim.get(), hero_animation(HERO_WALK));
  EXPECT_FLOAT_EQ(anim_->cur.speed, 0.75f);
  EXPECT_TRUE(rvproc_lives(sequence)) << "it waits 60 ticks before it ends";
}

TEST_F(PortalArrival, ATeleportFadesWithThePortalAnimationForwardThenBackward) {
  static std::vector<std::string> effects;
  effects.clear();
  teleport_script_runner = [](const char* function) { effects.push_back(function); };
  rvhdr* data = nullptr;
  rvproc* sequence = _create_rvproc_generic_tinystack(PID_HERO_SEQUENCE, 31, p_hero_teleport,
                                                      sizeof(tarvel_teleport_pdata), &data);
  ASSERT_NE(sequence, nullptr);
  auto* record = reinterpret_cast<tarvel_teleport_pdata*>(data);
  record->x = 3.0f;
  record->z = 4.0f;

  const anim_script* portal = hero_animation(HERO_PORTAL_ANIMATION);
  const f32 last = anim_script_lastframe(portal);
  // Forward to its last frame, then he is away.
  ASSERT_TRUE(run_game_frames_until([] { return tarvel_hero_travelling == 1; }));
  EXPECT_EQ(anim_->cur.anim.get(), portal);
  EXPECT_FLOAT_EQ(anim_->cur.frame, last);
  // After the turn and the travel he stands on the destination and the animation runs back.
  ASSERT_TRUE(run_game_frames_until([&] { return anim_->cur.speed < 0.0f; }));
  EXPECT_EQ(anim_->cur.anim.get(), portal);
  EXPECT_FLOAT_EQ(anim_->cur.speed, -0.25f);
  EXPECT_GE(anim_->cur.frame, last - 0.25f);
  EXPECT_FLOAT_EQ(hero_->pos.x, 3.0f);
  EXPECT_FLOAT_EQ(hero_->pos.z, 4.0f);
  s32 ticks = 0;
  while (rvproc_lives(sequence) && ticks < 400) {
    run_game_frames(1);
    ++ticks;
  }
  EXPECT_NEAR(ticks, 160, 3) << "a quarter frame a tick back to frame 0";
  EXPECT_EQ(tarvel_hero_travelling, 0);
  EXPECT_EQ(effects, (std::vector<std::string>{"hero_do_teleport_start_effect",
                                               "hero_do_teleport_travel_effect",
                                               "hero_do_teleport_end_effect"}));
}

}  // namespace
