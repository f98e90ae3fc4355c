// nis_test.cpp -- in-game cinematics: the waits' limits and the override in a process of their
// own, a cinematic run from an assembled script through its commands (the game state, the runner,
// the end), the skip press that moves the runner into its cancel function and is eaten on both
// ports, a runner that cannot be made, the relic that sinks upright to its resting height, the
// adventure's ending run as the mode's process up to its jump to the credits, the unlock screen
// shown and faded out, and the sample
// arena's cinematic from the disc, played through its cues or skipped.

#include "finishers/nis/nis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "finishers/endstrike/endstrike.h"
#include "kernel/proc/rv_pdata.h"
#include "scene/obj/rv_obj.h"
#include "adventure/tarvel/tarvel.h"
#include "arenas/bgnd/bgnd.h"
#include "fight/loop/main_loop.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/section/section.h"
#include "saves/card/memcard.h"
#include "renderkit/rwcore.h"
#include "particles/twod/pfx2d.h"
#include "scene/twod/twod.h"
#include "tests/fight/fighter/fighter_fixture.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"

namespace {

struct sound_call {
  s32 id;
  f32 volume;
  bool operator==(const sound_call&) const = default;
};
std::vector<sound_call> sounds;

// The scene waits for event 4, marks r5, shows the skip message, waits for event 9 and marks r6;
// the cancel function marks r7.
const char* const kScript = R"(
function scene
  _nis_wait_for_event 4, -1
  ld r5, 1
  _nis_show_cancel_message
  _nis_wait_for_event 9, -1
  ld r6, 1
end
function cancel
  ld r7, 1
end
function start
  _nis_init fn:scene, fn:cancel
end
function start_without_cancel
  _nis_init fn:scene, 0
end
function signal
  _nis_signal_event 4
  _nis_set_wait_override 0
end
function done
  _nis_scene_done
end
function finish
  _nis_end
end
)";

// The waits a test process runs: event, limit, and the ticks each took.
struct wait_case {
  s32 event, limit;
};
wait_case pending_wait;
s32 wait_ticks = -1;

f32 p_wait() {
  const s32 start = exec_tick_ctr;
  nis_wait_for_event(pending_wait.event, pending_wait.limit);
  wait_ticks = exec_tick_ctr - start;
  return -1.0f;
}

}  // namespace

extern "C" hsl_sound_handle __wrap__Z11snd_req_volif(s32 id, f32 volume) {
  sounds.push_back({id, volume});
  return 0x77;
}

class Cinematics : public FighterTest {
 protected:
  void SetUp() override {
    FighterTest::SetUp();
    if (HasFatalFailure()) return;
    script = load_text(5, kScript, "nis.rvb");
    ASSERT_TRUE(script);
    reset_game_state();
    push_game_state(GAME_STATE_FIGHT);
    nis_clear_event_list();
    sounds.clear();
    turn_controllers_on();
    for (s32 n = 0; n < 2; ++n) {
      g_game_info.players[n].port = n;
      port_info_struct& port = g_game_info.ports[n];
      port.flags = PORT_CONNECTED;
      port.owner = &g_game_info.players[n];
      port.held = port.pressed = port.previous = 0;
    }
  }

  // One frame: the frame counter and every due process.
  static void step(s32 frames = 1) {
    for (s32 f = 0; f < frames; ++f) {
      ++exec_tick_ctr;
      rvproc_dispatch();
    }
  }
  // Runs one of the script's functions on the global interpreter; returns R0.
  u32 call(const char* name) { return cmdscript_call(script, fn(script, name)); }
  static cmdscript* runner_state() {
    rvproc* runner = find_rvproc_pid(PID_NIS_RUNNER);
    return runner ? get_cmdscript_for_proc(runner) : nullptr;
  }
  s32 wait_in_process(s32 event, s32 limit, s32 max_frames) {
    pending_wait = {event, limit};
    wait_ticks = -1;
    rvhdr* data = nullptr;
    EXPECT_TRUE(_create_rvproc_generic_tinystack(0x7777, 31, p_wait, 12, &data));
    for (s32 f = 0; f < max_frames && wait_ticks < 0; ++f) step();
    return wait_ticks;
  }

  cmo* script = nullptr;
};

TEST_F(Cinematics, WaitsEndByEventOrByTheirLimit) {
  // Limit 0 returns at once; a positive limit waits at most that long; a negative one waits for
  // the event.
  EXPECT_EQ(wait_in_process(3, 0, 5), 0);
  EXPECT_EQ(wait_in_process(3, 12, 40), 12);
  nis_signal_event(3);
  EXPECT_EQ(wait_in_process(3, -1, 5), 0);
  // The override waits out the limit even with the event set, and only the limit ends it.
  nis_set_wait_override(1);
  EXPECT_EQ(wait_in_process(3, 30, 60), 30);
  EXPECT_EQ(wait_in_process(3, -1, 50), -1);
  nis_set_wait_override(0);
  step();
  EXPECT_GE(wait_ticks, 0);
  // Events outside 0..127 are never set.
  nis_signal_event(128);
  nis_signal_event(-1);
  EXPECT_EQ(nis_event_list[0], 1u << 3);
  EXPECT_EQ(nis_event_list[1] | nis_event_list[2] | nis_event_list[3], 0u);
  nis_signal_event(127);
  EXPECT_EQ(nis_event_list[3], 0x80000000u);
  EXPECT_EQ(wait_in_process(200, 5, 20), 5);
  nis_clear_event_list();
  EXPECT_EQ(nis_event_list[0] | nis_event_list[3], 0u);
}

TEST_F(Cinematics, AScriptRunsACinematicFromStartToEnd) {
  call("start");
  EXPECT_EQ(get_game_state(), GAME_STATE_CINEMATIC);
  rvproc* runner = find_rvproc_pid(PID_NIS_RUNNER);
  ASSERT_TRUE(runner);
  EXPECT_EQ(runner->hdr.vtbl.get(), &vtbl_rvproc_bigstack.base);  // a stack of its own
  EXPECT_EQ(call("done"), 0u);
  step(3);
  ASSERT_TRUE(runner_state());
  EXPECT_EQ(runner_state()->reg[5], 0u);  // waiting for event 4
  call("signal");
  step();
  EXPECT_EQ(runner_state()->reg[5], 1u);
  EXPECT_TRUE(find_rvproc_pid(PID_NIS_SKIP));
  nis_signal_event(9);
  step();
  EXPECT_FALSE(rvproc_lives(runner));  // the scene ended: the runner died, its watcher with it
  EXPECT_FALSE(find_rvproc_pid(PID_NIS_SKIP));
  EXPECT_EQ(call("done"), 1u);
  // The state stays until the script ends the cinematic.
  EXPECT_EQ(get_game_state(), GAME_STATE_CINEMATIC);
  call("finish");
  EXPECT_EQ(get_game_state(), GAME_STATE_FIGHT);
}

TEST_F(Cinematics, TheSkipPressMovesTheRunnerIntoItsCancelFunction) {
  call("start");
  nis_signal_event(4);
  step(2);
  ASSERT_TRUE(find_rvproc_pid(PID_NIS_SKIP));
  step();
  const u32 skip = default_switch_map.rows[NIS_SKIP_ROW].switch_bit;
  // Another button does nothing.
  g_game_info.ports[1].pressed = default_switch_map.rows[NIS_SKIP_ROW + 1].switch_bit;
  step();
  ASSERT_TRUE(find_rvproc_pid(PID_NIS_SKIP));
  // Both players press: the runner skips and the press is eaten on both ports.
  g_game_info.ports[0].pressed = skip;
  g_game_info.ports[1].pressed = skip;
  step();
  EXPECT_FALSE(find_rvproc_pid(PID_NIS_SKIP));
  for (s32 port = 0; port < 2; ++port) {
    EXPECT_EQ(g_game_info.ports[port].pressed & skip, 0u) << port;
    EXPECT_EQ(g_game_info.ports[port].held & skip, skip) << port;
  }
  ASSERT_TRUE(runner_state());
  step();  // the cancel function runs; the scene is abandoned where it stood
  EXPECT_EQ(call("done"), 1u);
  call("finish");
  EXPECT_EQ(get_game_state(), GAME_STATE_FIGHT);
}

// The runner's registers 5, 6 and 7 after each of its turns.
u32 seen_r5, seen_r6, seen_r7;

TEST_F(Cinematics, TheCancelFunctionRunsInTheRunnersInterpreter) {
  call("start");
  nis_signal_event(4);
  step(3);
  rvproc* runner = find_rvproc_pid(PID_NIS_RUNNER);
  ASSERT_TRUE(runner);
  seen_r6 = seen_r7 = 0;
  runner->sleep_hook = [](rvproc* p) {
    if (cmdscript* s = get_cmdscript_for_proc(p)) {
      seen_r6 |= s->reg[6];
      seen_r7 |= s->reg[7];
    }
  };
  g_game_info.ports[1].pressed = default_switch_map.rows[NIS_SKIP_ROW].switch_bit;
  step(3);
  EXPECT_FALSE(rvproc_lives(runner));
  EXPECT_EQ(seen_r7, 1u);  // the cancel function ran
  EXPECT_EQ(seen_r6, 0u);  // the scene never got past its wait
  call("finish");
}

TEST_F(Cinematics, WithoutACancelFunctionThereIsNoSkipMessage) {
  turn_controllers_off();
  call("start_without_cancel");
  nis_signal_event(4);
  step(3);
  EXPECT_FALSE(find_rvproc_pid(PID_NIS_SKIP));
  EXPECT_EQ(g_game_info.flags[1] & GI1_CONTROLLERS_OFF, 0);  // but the controllers are on
  nis_end();
  EXPECT_FALSE(find_rvproc_pid(PID_NIS_RUNNER));
  nis_show_cancel_message();  // no runner: nothing but the controllers
  EXPECT_FALSE(find_rvproc_pid(PID_NIS_SKIP));
}

TEST_F(Cinematics, ARunnerThatCannotBeMadeLeavesTheStateForTheScriptsEnd) {
  // Every own stack taken: the runner (which runs on one) cannot be made.
  std::vector<rvproc*> hogs;
  for (s32 n = 0; n < 4096; ++n) {
    rvproc* p = _create_rvproc_generic_bigstack(0x7778, 31, p_idle, 0, nullptr);
    if (!p) break;
    hogs.push_back(p);
  }
  ASSERT_FALSE(_create_rvproc_generic_bigstack(0x7778, 31, p_idle, 0, nullptr));
  nis_signal_event(1);
  nis_set_wait_override(1);
  nis_init(script, fn(script, "scene"), 0);
  for (rvproc* p : hogs) rvhdr_destroy(as_rvhdr(p));
  EXPECT_EQ(get_game_state(), GAME_STATE_CINEMATIC);
  EXPECT_EQ(nis_event_list[0], 0u);
  EXPECT_EQ(nis_wait_override, 0);
  EXPECT_EQ(nis_scene_done(), 1);
  nis_end();
  EXPECT_EQ(get_game_state(), GAME_STATE_FIGHT);
}

TEST_F(Cinematics, AReleasedRelicSinksUprightToItsRestingHeight) {
  struct run {
    f32 start_height;
    f32 after_20, after_40;
  };
  for (const run& r : {run{1.5f, 1.4f, 1.4f}, run{1.45f, 1.4f, 1.4f}, run{1.2f, 1.2f, 1.2f}}) {
    rvobj* relic = get_rvobj_frame(0x7001, nullptr);
    ASSERT_TRUE(relic);
    const RVVECTOR tilt = {0.0f, 0.0f, 1.0f};
    YXZ_angles_to_RVMATRIX(&tilt, relic->matrix);
    relic->matrix->pos = {2.0f, r.start_height, 3.0f};
    sounds.clear();
    release_thalmirite(relic, nullptr);
    EXPECT_EQ(sounds, (std::vector<sound_call>{{RELIC_DROP_SOUND, RELIC_DROP_VOLUME}}));
    rvproc* drop = find_rvproc_pid(PID_RELIC_DROP);
    ASSERT_TRUE(drop);
    step(20);
    EXPECT_NEAR(relic->pos.y, r.after_20, 1e-4f) << r.start_height;
    step(20);
    EXPECT_NEAR(relic->matrix->pos.y, r.after_40, 1e-4f) << r.start_height;
    EXPECT_FLOAT_EQ(relic->pos.x, 2.0f);
    step(400);
    EXPECT_NEAR(relic->matrix->up.y, 1.0f, 1e-3f);  // upright
    EXPECT_TRUE(rvproc_lives(drop));                // stays until the relic goes
    destroy_rvobj(relic);
    step();
    EXPECT_FALSE(rvproc_lives(drop));
  }
}

TEST_F(Cinematics, TheRelicLeavesTheMatcherThatHeldIt) {
  rvobj* relic = get_rvobj_frame(0x7001, nullptr);
  rvobj* hand = get_rvobj_frame(0x7002, nullptr);
  ASSERT_TRUE(relic && hand);
  hand->pos = {0.0f, 2.0f, 0.0f};
  update_rvobj(hand);
  fake_bone_matcher* m = es_fake_bone_matcher(relic, hand, -1, nullptr, nullptr, nullptr, 0, 0.0f);
  ASSERT_TRUE(m);
  ASSERT_TRUE(get_fake_bone_matcher_proc(m));
  step();
  release_thalmirite(relic, m);
  EXPECT_FALSE(find_rvproc_pid(PID_FAKE_BONE_MATCHER));
  EXPECT_NE(rv_read_instance(as_rvhdr(relic)), 0u);  // the relic lives on, sinking
  step(10);
  EXPECT_NEAR(relic->pos.y, 1.95f, 1e-4f);
  destroy_rvobj(relic);
  destroy_rvobj(hand);
}

namespace {
f32 p_show_unlock() {
  show_odrevan_unlock_screen(3);
  return -1.0f;
}
// The unlock screen's pictures: their x positions and the alpha each draws with.
std::vector<rvpdata_screen_obj*> unlock_pictures() {
  std::vector<rvpdata_screen_obj*> out;
  for (rvptr* n = first_rvptr(&screen_obj_list); n; n = next_rvptr(n)) {
    auto* p = reinterpret_cast<rvpdata_screen_obj*>(n->target.get());
    if (p->hdr.vtbl == &vtbl_rvpdata_screen_obj && p->id == UNLOCK_SCREEN_ID) out.push_back(p);
  }
  return out;
}
}  // namespace

TEST_F(Cinematics, TheUnlockScreenShowsForItsTicksThenFadesOutAndGoes) {
  static RwTexture* art = nullptr;
  if (!art)
    art = RwTextureCreate(RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888));
  static std::vector<std::string> names;
  names.clear();
  const auto keep = twod_services.load_named_tga_from_slot;
  twod_services.load_named_tga_from_slot = [](sec_slot_handle slot, const char* name) {
    names.push_back(name);
    return slot == UNLOCK_ART_SLOT ? art : nullptr;
  };
  ASSERT_TRUE(_create_rvproc_generic_tinystack(0x7778, 31, p_show_unlock, 0, nullptr));
  step();
  ASSERT_GE(names.size(), 2u);  // then the fade from black's box
  EXPECT_EQ(names[0], "ODREVAN_UNLOCKED_A");
  EXPECT_EQ(names[1], "ODREVAN_UNLOCKED_B");
  std::vector<rvpdata_screen_obj*> shown = unlock_pictures();
  ASSERT_EQ(shown.size(), 2u);
  const s32 left = (screen_width - 768) / 2;
  EXPECT_EQ(std::min(shown[0]->x, shown[1]->x), left);
  EXPECT_EQ(std::max(shown[0]->x, shown[1]->x), left + 512);
  // Shown for 180 ticks, then the fade waits 60 more before its first step.
  s32 ticks = 1;
  while (!find_rvproc_pid(PID_UNLOCK_FADE) && ticks < 400) {
    step();
    ++ticks;
  }
  EXPECT_GE(ticks, 181);  // the caller's 180 ticks, and the turn that starts the fade
  EXPECT_LE(ticks, 182);
  std::vector<s32> alphas;
  for (s32 t = 0; t < 60 + 130 && !unlock_pictures().empty(); ++t) {
    step();
    alphas.push_back(unlock_pictures().empty() ? -1 : unlock_pictures()[0]->sprite->vertices[0].a);
  }
  // Untouched through the fade's wait of 60 ticks, then 255, 253, ... 3, then 0 for a tick, then
  // taken down.
  const auto first_step = std::find(alphas.begin(), alphas.end(), 253);
  ASSERT_NE(first_step, alphas.end());
  const size_t k = size_t(first_step - alphas.begin());
  EXPECT_GE(k, 59u);
  EXPECT_LE(k, 61u);
  ASSERT_GE(alphas.size(), k + 127);
  EXPECT_EQ(alphas[k - 1], 255);
  EXPECT_EQ(alphas[k + 125], 3);
  EXPECT_EQ(alphas[k + 126], 0);
  step(2);
  EXPECT_TRUE(unlock_pictures().empty());
  EXPECT_FALSE(find_rvproc_pid(PID_UNLOCK_FADE));
  twod_services.load_named_tga_from_slot = keep;
}

// The ending as the mode's top-level process on the sample disc: the arena of its row, whose
// script's function 1 (the intro camera's set-up) stands in for the closing cut scene, and the
// hero and his master, who are not on this disc and so are refused; then the wrap-up.
TEST_F(Cinematics, TheAdventuresEndingUnlocksTheHeroSetsItsStoryFlagAndGoesToTheCredits) {
  p1_profile.unlock_characters &= ~(u64(1) << TARVEL_ENDING_UNLOCKED_CHARACTER);
  set_tarv_profile_value(0, TARVEL_ENDING_STORY_FLAG, 0);
  ASSERT_EQ(get_tarv_profile_value(0, TARVEL_ENDING_STORY_FLAG), 0);
  set_mode_of_play(MODE_OF_PLAY_ADVENTURE);
  gamelogic_jump(JUMP_FIGHT, p_tarvel_ending);
  // Until the jump: the arena stood.
  bool arena_seen = false;
  ASSERT_TRUE(run_game_frames_until(
      [&] {
        arena_seen |= retrieve_bgnd_obj() != nullptr;
        return jump_target_mode == JUMP_MENUS;
      },
      60));
  EXPECT_TRUE(arena_seen);
  EXPECT_NE(p1_profile.unlock_characters & (u64(1) << TARVEL_ENDING_UNLOCKED_CHARACTER), 0u);
  EXPECT_EQ(get_tarv_profile_value(0, TARVEL_ENDING_STORY_FLAG), 1);
  EXPECT_FALSE(g_game_info.players[0].pdata);  // both fighters gone with the scene
  EXPECT_FALSE(g_game_info.players[1].pdata);
}

// The sample arena's cinematic from the disc, run by its director in a process of its own: the
// two cues pass the scene's two waits and the director ends the cinematic; run again, a press of
// the skip button after the first cue moves the runner into its cancel function instead.
TEST_F(Cinematics, TheSampleArenasCinematicRunsThroughItsCuesOrIsSkipped) {
  set_mode_of_play(MODE_OF_PLAY_VERSUS);
  set_section_memory_scheme(SMM_FIGHTING);
  ASSERT_EQ(load_background(0), 1);
  cmo* nis = cmdscript_loadfile_by_name(6, "nis_sample.rvb");
  ASSERT_TRUE(nis);
  const u32 skip_bit = default_switch_map.rows[NIS_SKIP_ROW].switch_bit;
  for (const bool skip : {false, true}) {
    SCOPED_TRACE(skip ? "skipped" : "played");
    ASSERT_TRUE(one_shot_script_func(nis, fn(nis, "director"), 0));
    step();
    EXPECT_EQ(get_game_state(), GAME_STATE_CINEMATIC);
    rvproc* runner = find_rvproc_pid(PID_NIS_RUNNER);
    ASSERT_TRUE(runner);
    seen_r5 = seen_r6 = seen_r7 = 0;
    runner->sleep_hook = [](rvproc* p) {
      if (cmdscript* s = get_cmdscript_for_proc(p)) {
        seen_r5 |= s->reg[5];
        seen_r6 |= s->reg[6];
        seen_r7 |= s->reg[7];
      }
    };
    step(25);
    EXPECT_EQ(seen_r5, 0u);  // before the first cue
    EXPECT_TRUE(find_rvproc_pid(PID_NIS_SKIP));
    step(10);
    EXPECT_EQ(seen_r5, 1u);
    if (skip) g_game_info.ports[0].pressed = skip_bit;
    step(40);
    EXPECT_EQ(seen_r6, skip ? 0u : 1u);
    EXPECT_EQ(seen_r7, skip ? 1u : 0u);
    EXPECT_FALSE(find_rvproc_pid(PID_NIS_RUNNER));
    EXPECT_EQ(get_game_state(), GAME_STATE_FIGHT);  // the director ended the cinematic
  }
}
