// endstrike_test.cpp -- the finisher machinery on two fighters whose character script (assembled)
// holds a finisher record and the performer's and victim's functions: the distance window, the
// circle test, refused and accepted starts run in the performer's own process tick by tick, the
// self-finisher and the closing sound. The camera's and the combat layer's calls are recorded.

#include "finishers/endstrike/endstrike.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "combat/buttons/buttons.h"
#include "combat/hits/hits.h"
#include "arenas/bgnd/bgnd.h"
#include "df_sample_disc.h"
#include "fight/gameutil/gameutil.h"
#include "kernel/file/rv_hwfile.h"
#include "kernel/section/section.h"
#include "kernel/script/script_functions.h"
#include "kernel/scriptdef/script_command_names.h"
#include "fight/loading/loading.h"
#include "fight/round/round.h"
#include "particles/twod/pfx2d.h"
#include "scene/art/art.h"
#include "scene/twod/twod.h"
#include "scene/display/display.h"
#include "tests/combat/states/two_fighters.h"
#include "tests/finishers/endstrike/recorded_sounds.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"

namespace {

std::vector<std::string> calls;
std::vector<s32>& sounds = requested_sounds;
std::vector<hsl_sound_handle>& stopped = stopped_sounds;
constexpr hsl_sound_handle SOUND_HANDLE = RECORDED_SOUND_HANDLE;

// Registers the functions mark: the performer's r5 (the state's address) and r6 (which function
// ran), the victim's r7 (the state's address).
const char* const kCharacterScript = R"(
table finisher string int int float float int string int int float float int int int int int
  row "open_1", fn:perform_1, fn:suffer, 1.5, 3.0, 0, "open_2", fn:perform_2, 0, 0.5, 2.0, 0, 0, fn:self, fn:self_partner, 0
end
function perform_1
  ldv r5, v3
  ld r6, 1
  _script_sleep 1
end
function suffer
  ldv r7, v3
end
function perform_2
  ldv r5, v3
  ld r6, 2
end
function self
  ldv r5, v3
  ld r6, 3
end
function self_partner
  ld r6, 4
end
function arena_level_0
  ld r8, 5
end
function arena_level_1
  ldv r9, v3
  ld r8, 7
end
function commands
  _get_endstrike_state_ptr
  mov r10, r0
  ldv r0, v3
  feed r0, 1
  _est_bgnd_char_setup_radius_check 0
end
)";

struct blood_call {
  s32 type, bone;
  rvobj* limb;
  bool operator==(const blood_call&) const = default;
};
std::vector<blood_call> blood;

f32 explode_player_2() {
  endstrike_explode_victim(&g_game_info.players[1], 1.0f, 2.0f);
  return 1000.0f;
}

}  // namespace

extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  sounds.push_back(id);
  return SOUND_HANDLE;
}
extern "C" void __wrap__Z8snd_stopj(hsl_sound_handle handle) { stopped.push_back(handle); }

class Endstrike : public TwoFighters {
 protected:
  void SetUp() override {
    with_stacks = true;
    TwoFighters::SetUp();
    if (HasFatalFailure()) return;
    calls.clear();
    sounds.clear();
    stopped.clear();
    endstrike_services.xfer_idle_camera = [] { calls.push_back("idle camera"); };
    endstrike_services.camera_init_animation = [](anim_script*, rvproc_entry*) {
      calls.push_back("camera animation");
    };
    endstrike_services.camera_set_animation_parent_angle = [](const RVVECTOR*, s32) {};
    endstrike_services.camera_set_animation_parent_position = [](const RVVECTOR*) {};
    endstrike_services.camera_run_animation = [](s32) { calls.push_back("camera runs"); };
    endstrike_services.camera_set_animation_mirror_plane = [](s32 plane) {
      calls.push_back("mirror " + std::to_string(plane));
    };
    endstrike_services.init_ground_move = [] { calls.push_back("ground move"); };
    endstrike_services.set_ani_speed = [](f32) {};
    endstrike_services.glitch_to_stance = [](f32) { calls.push_back("stance"); };
    endstrike_services.face_opponent_now = [] { calls.push_back("face"); };
    endstrike_services.is_my_chest_to_screen = [] { return s32(1); };
    endstrike_services.advance_active_moveset = [](rvpdata_plyr*) { calls.push_back("style"); };
    endstrike_services.release_other_player = [] { calls.push_back("release"); };
    endstrike_services.two_player_animation_blend = [](anim_script*, s32, s32 side, f32, f32) {
      calls.push_back("paired " + std::to_string(side));
    };
    endstrike_services.is_a_to_the_right_of_b = [](rvobj* a, rvobj* b) {
      return s32(a->pos.x > b->pos.x);
    };
    round_services.unimpale_victim = [](rvpdata_plyr*) {};
    hits_services.run_reaction_cleanup_function = [](rvpdata_plyr*) {};

    script = load_text(5, kCharacterScript, "character.rvb");
    ASSERT_TRUE(script);
    record = {};
    record.finisher = addr_to_word(get_data_table(script, 1));
    for (s32 n = 0; n < 2; ++n) {
      r[n]->char_record = &record;
      r[n]->script = script;
      item_set(&r[n]->his_proc, &proc[1 - n]->hdr);
    }
    reset_game_state();
    push_game_state(GAME_STATE_FIGHT);
    g_game_info.endstrike_kind = -1;
    f_endstrike_finished = 0;
    endstrike_loop_sound = 0;
  }
  void TearDown() override {
    TwoFighters::TearDown();
    unload_script(5);
  }

  // Player 1's fighter process jumps into the start body; `ticks` frames run.
  void start(rvproc_entry* body, s32 ticks) {
    if (plyr_pdata) exit_plyr_proc();
    xfer_proc(proc[0], body);
    step(ticks);
  }
  void step(s32 ticks) {
    for (s32 t = 0; t < ticks; ++t) rvproc_dispatch();
  }
  u32 reg(s32 n, s32 k) { return get_cmdscript_for_proc(proc[n])->reg[k]; }
  // The finisher state's word at a byte offset, as scripts read it.
  u32 state_word(u32 offset) {
    u32 w;
    std::memcpy(&w, reinterpret_cast<const u8*>(get_endstrike_state_ptr()) + offset, 4);
    return w;
  }

  // The far plane already at 10: the fade does not sleep.
  void no_fade() {
    if (Camera) RwCameraSetFarClipPlane(Camera, ENDSTRIKE_FAR_PLANE);
  }

  cmo* script = nullptr;
  static inline character_record record;
};

TEST_F(Endstrike, DistanceWindowIsStrictAndOnlyForTheFinishers) {
  // The fighters stand 2 apart; finisher 2's window is (0.5, 2.0).
  auto* info = const_cast<endstrike_info*>(endstrike_info_of(r[0]));
  ASSERT_TRUE(info);
  struct window {
    f32 min, max;
    s32 pass;
  };
  become(0);
  const u32 first = codeaddr32<rvproc_entry>(do_my_endstrike).raw;
  const u32 second = codeaddr32<rvproc_entry>(do_my_2nd_endstrike).raw;
  for (window w : {window{2.0f, 3.0f, 0}, window{1.0f, 2.0f, 0}, window{1.0f, 3.0f, 1},
                   window{2.5f, 3.0f, 0}, window{0.0f, 1.9f, 0}}) {
    info->min_distance_1 = w.min;
    info->max_distance_1 = w.max;
    EXPECT_EQ(endstrike_check_distance(first), w.pass) << w.min << " to " << w.max;
  }
  EXPECT_EQ(endstrike_check_distance(second), 0);  // the exact maximum
  EXPECT_EQ(endstrike_check_distance(codeaddr32<rvproc_entry>(do_my_suicide).raw), 1);
  EXPECT_EQ(endstrike_check_distance(0x1234), 1);
  record.finisher = 0;  // no finishers: the finisher actions are refused, the others pass
  EXPECT_EQ(endstrike_check_distance(first), 0);
  EXPECT_EQ(endstrike_check_distance(0x1234), 1);
}

TEST_F(Endstrike, CircleTest) {
  struct circle_case {
    const char* what;
    s32 mode;
    f32 radius;
    f32 performer_x, victim_x;
    s32 character, kind;
    s32 result;
    f32 moved_performer_x, moved_victim_x, moved_camera_x;
  };
  // Centre (0, 0, 0). The move puts the farther fighter at 0.65 r along his direction and moves
  // the other and the camera (at x 0) by the same offset: victim 3 -> 0.65, offset -2.35.
  const circle_case cases[] = {
      {"test, both inside", 0, 2.0f, -1.0f, 1.5f, 0, 1, 1, -1.0f, 1.5f, 0.0f},
      {"test, one outside", 0, 2.0f, -1.0f, 2.5f, 0, 1, 0, -1.0f, 2.5f, 0.0f},
      {"test outside, both out", 0, -2.0f, -3.0f, 2.0f, 0, 1, 1, -3.0f, 2.0f, 0.0f},
      {"test outside, one in", 0, -2.0f, -3.0f, 1.0f, 0, 1, 0, -3.0f, 1.0f, 0.0f},
      {"move the farther in", 1, 1.0f, -0.5f, 3.0f, 0, 1, 1, -2.85f, 0.65f, -2.35f},
      {"move, exactly on the circle", 1, 2.0f, -1.0f, 2.0f, 0, 1, 1, -1.0f, 2.0f, 0.0f},
      {"character 18's first", 1, 1.0f, -0.5f, 3.0f, 18, 1, 1, -0.5f, 3.0f, 0.0f},
      {"character 18's second", 1, 1.0f, -0.5f, 3.0f, 18, 2, 1, -2.85f, 0.65f, -2.35f},
      {"move outside answers as the test", 1, -2.0f, -3.0f, 1.0f, 0, 1, 0, -3.0f, 1.0f, 0.0f},
      {"move outside, both out", 1, -2.0f, -3.0f, 2.5f, 0, 1, 1, -3.0f, 2.5f, 0.0f},
  };
  rvobj* cam = as_rvobj(item_check(&camera_item));
  for (const circle_case& c : cases) {
    SCOPED_TRACE(c.what);
    obj[0]->pos = {c.performer_x, 0.0f, 0.0f};
    obj[1]->pos = {c.victim_x, 0.0f, 0.0f};
    if (cam) cam->pos = {0.0f, 1.0f, -5.0f};
    r[0]->character = c.character;
    g_game_info.endstrike_kind = c.kind;
    become(0);
    const endstrike_circle circle = {c.mode, {0.0f, 7.0f, 0.0f}, c.radius};
    EXPECT_EQ(est_bgnd_char_setup_radius_check(&circle), c.result);
    EXPECT_NEAR(obj[0]->pos.x, c.moved_performer_x, 1e-5f);
    EXPECT_NEAR(obj[1]->pos.x, c.moved_victim_x, 1e-5f);
    EXPECT_EQ(obj[1]->pos.z, 0.0f);
    if (cam) {
      EXPECT_NEAR(cam->pos.x, c.moved_camera_x, 1e-5f);
    }
  }
}

TEST_F(Endstrike, RefusedPerformersLeaveTheStateStackAlone) {
  for (s32 character : {2, 13}) {
    SCOPED_TRACE(character);
    r[0]->character = character;
    f_endstrike_finished = 0;
    sounds.clear();
    rvproc_entry* victim_body = proc[1]->entry.get();
    start(start_endstrike, 1);
    EXPECT_EQ(g_game_info.endstrike_kind, ENDSTRIKE_NONE);
    EXPECT_EQ(f_endstrike_finished, 1);
    step(ENDSTRIKE_END_TICKS + 2);
    EXPECT_EQ(game_state_depth, 0);
    EXPECT_EQ(get_game_state(), GAME_STATE_FIGHT);
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(proc[1]->entry.get(), victim_body);
    EXPECT_TRUE(calls.empty());
  }
}

TEST_F(Endstrike, AcceptedFinisherRunsBothScriptsAndEnds) {
  if (!Camera) init_camera();
  ASSERT_TRUE(Camera);
  RwCameraSetFarClipPlane(Camera, 40.0f);
  obj[0]->pos.x = 1.0f;  // the performer on the right
  obj[1]->pos.x = -1.0f;
  const u32 state = addr_to_word(get_endstrike_state_ptr());
  std::memset(get_endstrike_state_ptr(), 0xAB, sizeof(endstrike_state));

  start(start_endstrike, 1);
  EXPECT_EQ(g_game_info.endstrike_kind, ENDSTRIKE_FIRST);
  EXPECT_EQ(get_game_state(), GAME_STATE_FINISHER);
  EXPECT_EQ(state_word(0), addr_to_word(&g_game_info.players[0]));
  EXPECT_EQ(state_word(4), addr_to_word(obj[0]));
  EXPECT_EQ(state_word(8), addr_to_word(proc[0]));
  EXPECT_EQ(state_word(16), addr_to_word(anim[0]));
  EXPECT_EQ(state_word(20), addr_to_word(r[0]));
  EXPECT_EQ(state_word(24), addr_to_word(&g_game_info.players[1]));
  EXPECT_EQ(state_word(28), addr_to_word(obj[1]));
  EXPECT_EQ(state_word(32), addr_to_word(proc[1]));
  EXPECT_EQ(state_word(40), addr_to_word(anim[1]));
  EXPECT_EQ(state_word(44), addr_to_word(r[1]));
  for (u32 offset : {52u, 132u, 172u}) EXPECT_EQ(state_word(offset), 0u) << offset;
  EXPECT_EQ(state_word(62), 0xABABABABu);  // the scripts' own bytes stay
  EXPECT_EQ((std::vector<std::string>{"ground move", "stance", "idle camera"}), calls);

  // The far plane sinks from 40 to 10 in 30 ticks: the first tick took the first step.
  EXPECT_FLOAT_EQ(RwCameraGetFarClipPlane(Camera), 39.0f);
  step(28);
  EXPECT_FLOAT_EQ(RwCameraGetFarClipPlane(Camera), 11.0f);
  EXPECT_TRUE(sounds.empty());
  step(1);
  EXPECT_FLOAT_EQ(RwCameraGetFarClipPlane(Camera), 10.0f);
  step(1);  // the fade's last sleep ends: the start sound and the sequence to its one-tick wait
  EXPECT_EQ(sounds, std::vector<s32>{SND_ENDSTRIKE_START});
  EXPECT_EQ(state_word(48), 1u);
  step(1);  // the performer's function to its sleep, then the victim's in his own process
  EXPECT_EQ(reg(0, 5), state);
  EXPECT_EQ(reg(0, 6), 1u);
  EXPECT_EQ(reg(1, 7), state);
  EXPECT_EQ(f_endstrike_finished, 0);
  step(1);  // the performer's function ends: the end
  EXPECT_EQ(f_endstrike_finished, 1);
  EXPECT_EQ(proc[1]->entry.get(), player_sleep_forever);
  EXPECT_EQ(get_game_state(), GAME_STATE_FINISHER);
  step(ENDSTRIKE_END_TICKS - 1);
  EXPECT_EQ(get_game_state(), GAME_STATE_FINISHER);
  step(2);
  EXPECT_EQ(get_game_state(), GAME_STATE_FIGHT);
  EXPECT_EQ(game_state_depth, 0);

  stopped.clear();
  play_final_endstrike_music();
  EXPECT_EQ(stopped, std::vector<hsl_sound_handle>{SOUND_HANDLE});
  EXPECT_EQ(sounds, (std::vector<s32>{SND_ENDSTRIKE_START, SND_ENDSTRIKE_CLOSE}));
}

TEST_F(Endstrike, VictimFunctionZeroLeavesTheVictimsProcessAlone) {
  no_fade();
  start(start_2nd_endstrike, 2);
  EXPECT_EQ(reg(0, 6), 2u);
  EXPECT_EQ(f_endstrike_finished, 1);
  EXPECT_EQ(reg(1, 7), 0u);
  EXPECT_EQ(get_cmdscript_for_proc(proc[1])->next_function, 0);
}

TEST_F(Endstrike, SelfFinisher) {
  no_fade();
  start(start_suicide, 2);
  EXPECT_EQ(g_game_info.endstrike_kind, ENDSTRIKE_SELF);
  EXPECT_EQ(reg(0, 6), 3u);
  EXPECT_EQ(reg(0, 5), addr_to_word(get_endstrike_state_ptr()));
  EXPECT_EQ(state_word(24), state_word(0));
  EXPECT_EQ(state_word(28), addr_to_word(obj[1]));
  EXPECT_EQ(sounds.front(), SND_SELF_ENDSTRIKE_START);
  play_final_endstrike_music();
  EXPECT_EQ(sounds.back(), SND_SELF_ENDSTRIKE_CLOSE);
}

TEST_F(Endstrike, PartnerCharacterTakesHisSecondPartnersEntries) {
  r[0]->character = CHAR_PARTNERS;
  r[0]->sidekick_active = 1;
  no_fade();
  start(start_suicide, 2);
  EXPECT_EQ(reg(0, 6), 4u);
  // With his first partner in front he may not perform finisher 2: nothing runs.
  r[0]->sidekick_active = 0;
  get_cmdscript_for_proc(proc[0])->reg[6] = 0;
  start(start_2nd_endstrike, 2);
  EXPECT_EQ(reg(0, 6), 0u);
  EXPECT_EQ(f_endstrike_finished, 1);
}

TEST_F(Endstrike, ArenaHookRunsOnlyWhenLevelRowZeroHasOne) {
  static bgnd_level_row levels[2];
  static bgnd_data_table_row row;
  row.levels = levels;
  g_game_info.bgnd.bgnd_data = &row;
  g_game_info.bgnd.bgnd_level = &levels[1];
  g_game_info.bgnd.bgnd_script = script;
  struct hook_case {
    s32 level_0, current;
    u32 mark;  // r8: 7 when the current level's routine ran
  };
  const s32 f0 = fn(script, "arena_level_0"), f1 = fn(script, "arena_level_1");
  for (hook_case c : {hook_case{0, f1, 0}, hook_case{f0, 0, 0}, hook_case{f0, f1, 7}}) {
    levels[0].endstrike_routine = c.level_0;
    levels[1].endstrike_routine = c.current;
    get_cmdscript_for_proc(proc[0])->reg[8] = 0;
    no_fade();
    start(start_2nd_endstrike, 1);
    EXPECT_EQ(reg(0, 8), c.mark) << c.level_0 << ", " << c.current;
    if (c.mark) {
      EXPECT_EQ(reg(0, 9), addr_to_word(get_endstrike_state_ptr()));
    }
  }
  g_game_info.bgnd.bgnd_data = nullptr;
  g_game_info.bgnd.bgnd_level = nullptr;
  g_game_info.bgnd.bgnd_script = nullptr;
}

TEST_F(Endstrike, BurstSkipsGoneLimbsAndPausesTenTicks) {
  blood.clear();
  endstrike_services.start_blood_particles = [](s32 type, s32 bone, rvpdata_plyr*, rvobj* limb) {
    blood.push_back({type, bone, limb});
    return s32(1);
  };
  rvobj* limb[3] = {};
  const s32 alive[3] = {0, 13, 14};  // every other limb is gone
  for (s32 i = 0; i < 3; ++i) {
    limb[i] = get_rvobj_frame(RVOBJ_ID_LIMB_2, nullptr);
    item_set(&r[1]->limbs[alive[i]], as_rvhdr(limb[i]));
  }
  start(explode_player_2, 1);
  // Limb 13 has no bone 3 and takes bone 0.
  EXPECT_EQ(blood, (std::vector<blood_call>{{24, 16, limb[0]}, {24, 0, limb[1]}, {2, 0, limb[1]}}));
  step(9);
  EXPECT_EQ(blood.size(), 3u);
  step(1);
  // Limb 14 has no bone 13 and takes bone 9 for its second spray.
  EXPECT_EQ(blood, (std::vector<blood_call>{{24, 16, limb[0]},
                                            {24, 0, limb[1]},
                                            {2, 0, limb[1]},
                                            {24, 15, limb[2]},
                                            {1, 9, limb[2]}}));
}

TEST_F(Endstrike, CommandsAreBoundUnderTheirNumbers) {
  struct command {
    u32 n;
    const char* name;
  };
  for (command c :
       {command{1397, "_obj_match_obj_pos"}, command{1433, "_endstrike_release_other_player"},
        command{1435, "_es_fake_bone_matcher"}, command{1438, "_est_bgnd_char_setup_radius_check"},
        command{1456, "_bone_matcher_reset_dest_mat_rot"},
        command{1485, "_fire_multi_emitter_pfx_via_tbl"},
        command{1518, "_get_endstrike_state_ptr"}}) {
    EXPECT_TRUE(script_command_is_bound(c.n)) << c.name;
    EXPECT_STREQ(script_command_names[c.n - 1], c.name);
  }
  // A circle test from a script: both fighters 1 from the centre, inside radius 2.
  become(0);
  static endstrike_circle circle = {0, {0.0f, 0.0f, 0.0f}, 2.0f};
  const u32 args[] = {addr_to_word(&circle)};
  EXPECT_EQ(cmdscript_call(script, fn(script, "commands"), 1, args), 1u);
  EXPECT_EQ(global_script_interpreter.reg[10], addr_to_word(get_endstrike_state_ptr()));
  circle.radius = 0.5f;
  EXPECT_EQ(cmdscript_call(script, fn(script, "commands"), 1, args), 0u);
}

TEST_F(Endstrike, MissingArtAndEffectsStartNothing) {
  become(0);
  start_bodyslam_bodysplat(1.0f, 2.0f, 1.0f, 3.0f, 0.5f);  // no "BODYSPLAT" in the art slot
  EXPECT_EQ(find_rvproc_pid(PID_BODYSPLAT), nullptr);
  EXPECT_EQ(load_cloth_boned_model("NO_SUCH_PROP", 0, 0, 0x6100, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(pfxhandle_spawn_at_bid("no_such_effect", obj[0], BONE_OBJECT), 0u);
  EXPECT_EQ(pfxhandle_spawn_at_bid_next(0, obj[0], 3), 0u);
  EXPECT_EQ(pfxhandle_spawn_at_bid_next_bind_render(0, obj[0], 3), 0u);
  EXPECT_EQ(pfxhandle_bgnd_spawn_at_sobj_id("no_such_effect", 4), 0u);
  fx_handle out[2] = {7, 7};
  const multi_emitter_row rows[] = {{3, {1.0f, 2.0f, 3.0f}}, {-1, {}}};
  fire_multi_emitter_pfx_via_tbl("no_such_effect", rows, obj[0], out);
  EXPECT_EQ(out[0], 7u);
}

TEST_F(Endstrike, PlacingTheVictimTurnsTheOffsetWithThePerformer) {
  obj[0]->pos = {1.0f, 0.0f, 2.0f};
  obj[0]->ang = {0.0f, RV_PI / 2.0f, 0.0f};  // a quarter turn: his z axis points along +x
  obj[0]->motion |= RVOBJ_ANG_SET | RVOBJ_POS_SET;
  update_rvobj(obj[0]);
  obj[1]->pos.y = 0.25f;
  become(0);
  set_victim_v3_units_away(0.0f, 3.0f);
  // The matrix comes from the game's fast sine, good to about 1e-5 of a unit.
  EXPECT_NEAR(obj[1]->pos.x, 4.0f, 1e-4f);
  EXPECT_NEAR(obj[1]->pos.z, 2.0f, 1e-4f);
  EXPECT_EQ(obj[1]->pos.y, 0.25f);
}

TEST_F(Endstrike, AdvanceToWeaponStyleStopsAtOneOrAfterThreeTurns) {
  struct advance_case {
    s32 character;
    s32 weapon_style;  // the index of the weapon style, -1 none
    s32 advances;
  };
  static s32 style, weapon, advanced;
  endstrike_services.is_weapon_style = [](const moveset*) { return s32(style == weapon); };
  endstrike_services.advance_active_moveset = [](rvpdata_plyr*) {
    style = (style + 1) % 3;
    ++advanced;
  };
  for (advance_case c : {advance_case{0, 0, 0}, advance_case{0, 2, 2}, advance_case{0, -1, 3},
                         advance_case{CHAR_PARTNERS, 2, 0}}) {
    style = advanced = 0;
    weapon = c.weapon_style;
    r[0]->character = c.character;
    advance_to_weapon_style(r[0]);
    EXPECT_EQ(advanced, c.advances) << c.character << ", " << c.weapon_style;
  }
}

TEST_F(Endstrike, PartnerVictimKeepsTheSlotAndLosesHisPartnerProcesses) {
  // Player 2 (player number 1) is the partner character: his partner processes are 0xc029's.
  r[1]->character = CHAR_PARTNERS;
  g_game_info.players[1].character = CHAR_PARTNERS;
  rvproc* partner[2] = {};
  for (s32 n = 0; n < 2; ++n) {
    partner[n] = _create_rvproc_generic_nostack(
        n == 0 ? 0xc028 : 0xc029, 20, [] { return 1.0f; }, 0, nullptr);
    ASSERT_TRUE(partner[n]);
  }
  no_fade();
  start(start_endstrike, 1);
  for (s32 t = 0; t < 10 && !f_endstrike_finished; ++t) step(1);
  EXPECT_EQ(f_endstrike_finished, 1);
  EXPECT_EQ(find_rvproc_pid(0xc029), nullptr);
  EXPECT_EQ(find_rvproc_pid(0xc028), partner[0]);  // player 1's stay
  destroy_rvprocs_pid(0xc028);
  g_game_info.players[1].character = 0;
}

TEST_F(Endstrike, AcceptedFinisherTurnsTheVictimToThePerformer) {
  obj[0]->ang.y = 0.25f;
  obj[1]->ang.y = 2.0f;
  no_fade();
  start(start_endstrike, 2);
  // Facing each other: half a turn apart, however the angle is wrapped.
  EXPECT_NEAR(std::remainder(obj[1]->ang.y - obj[0]->ang.y - RV_PI, 2.0f * RV_PI), 0.0f, 1e-5f);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "paired 0"), calls.end());
}

// The program fills the machinery's neighbours: the paired animation of the combat layer, the
// fight display's clearing of the arenas and the disc's finisher bundle.
TEST_F(Endstrike, ProgramFillsTheFinishersNeighbours) {
  endstrike_install();
  EXPECT_EQ(endstrike_services.two_player_animation_blend, &two_player_animation_blend);
  EXPECT_EQ(endstrike_services.setup_screen_for_endstrike, &setup_screen_for_endstrike);
  ASSERT_TRUE(endstrike_services.finisher_bundle);
  EXPECT_EQ(endstrike_services.finisher_bundle(), &endstrikeanims_file_table[0]);
}

// The sample disc's finisher 1: its section in the finisher bundle fills the performer's table
// from entry 35 (the opening) with the camera at 47 and its 50 Hz timing at 48, and the camera
// animation starts.
TEST_F(Endstrike, SampleDiscFinisherSectionFillsTheTableFromEntry35) {
  set_section_memory_scheme(SMM_FIGHTING);
  endstrike_services.finisher_bundle = [] { return &endstrikeanims_file_table[0]; };
  auto* info = const_cast<endstrike_info*>(endstrike_info_of(r[0]));
  ASSERT_TRUE(info);
  static const char kSection[] = "endstrike_1.sec";
  info->section_1 = kSection;
  for (s32 e = ENDSTRIKE_ANIM_ENTRY; e <= ENDSTRIKE_CAMERA_ENTRY_50HZ; ++e)
    r[0]->anims[e] = nullptr;
  no_fade();
  start(start_endstrike, 1);
  // The finisher process sleeps while the section is read: the file library works between ticks,
  // for as many ticks as the file system's threads take on a loaded machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!f_endstrike_finished && std::chrono::steady_clock::now() < deadline) {
    rv_hwfile_busywait_dowork();
    step(1);
  }
  EXPECT_EQ(f_endstrike_finished, 1);
  EXPECT_EQ(endstrike_anim_slot, ENDSTRIKE_SLOT_PLAYER_1);
  EXPECT_TRUE(r[0]->anims[ENDSTRIKE_ANIM_ENTRY].get());
  EXPECT_FALSE(r[0]->anims[ENDSTRIKE_ANIM_ENTRY + 1].get());
  EXPECT_TRUE(r[0]->anims[ENDSTRIKE_CAMERA_ENTRY].get());
  EXPECT_TRUE(r[0]->anims[ENDSTRIKE_CAMERA_ENTRY_50HZ].get());
  EXPECT_EQ(endstrike_anim_script, r[0]->anims[ENDSTRIKE_CAMERA_ENTRY].get());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "camera animation"), calls.end());
  unload_section_slot_file(ENDSTRIKE_SLOT_PLAYER_1, get_slot_file_count(ENDSTRIKE_SLOT_PLAYER_1));
}

// The body-slam splat of the sample fighters' shared art: laid just above the ground, it widens
// by its step each tick (x and z) and dies on the tick its scale reaches the end, keeping the
// last scale; one whose first step already reaches the end dies at once at scale 1.
TEST_F(Endstrike, BodySplatWidensUntilItsEndScale) {
  set_section_memory_scheme(SMM_FIGHTING);
  load_ssf(&fighters_file_table[0]);
  ASSERT_TRUE(load_art_section_by_name(PLAYER_SHARED_SLOT[0], "fighter_shared.sec"));
  g_game_info.bgnd.ground_height = 0.5f;
  become(0);
  start_bodyslam_bodysplat(1.0f, 2.0f, 1.0f, 1.5f, 0.25f);
  rvproc* process = find_rvproc_pid(PID_BODYSPLAT);
  ASSERT_TRUE(process);
  rvobj* splat = find_obj_by_id(&fgnd_rvobj_list, BODYSPLAT_OBJECT_ID);
  ASSERT_TRUE(splat);
  EXPECT_FLOAT_EQ(splat->pos.x, 1.0f);
  EXPECT_FLOAT_EQ(splat->pos.y, 0.501f);
  EXPECT_FLOAT_EQ(splat->pos.z, 2.0f);
  step(1);
  EXPECT_FLOAT_EQ(splat->scale.x, 1.25f);
  EXPECT_FLOAT_EQ(splat->scale.z, 1.25f);
  EXPECT_FLOAT_EQ(splat->scale.y, 1.0f);
  step(1);  // 1.5 reached: it dies, the scale stays
  EXPECT_EQ(find_rvproc_pid(PID_BODYSPLAT), nullptr);
  EXPECT_FLOAT_EQ(splat->scale.x, 1.25f);
  destroy_rvobj(splat);

  start_bodyslam_bodysplat(0.0f, 0.0f, 1.0f, 1.4f, 0.5f);
  splat = find_obj_by_id(&fgnd_rvobj_list, BODYSPLAT_OBJECT_ID);
  ASSERT_TRUE(splat);
  ASSERT_TRUE(find_rvproc_pid(PID_BODYSPLAT));
  step(1);
  EXPECT_EQ(find_rvproc_pid(PID_BODYSPLAT), nullptr);
  EXPECT_FLOAT_EQ(splat->scale.x, 1.0f);
  EXPECT_FLOAT_EQ(splat->scale.z, 1.0f);
  destroy_rvobj(splat);
  g_game_info.bgnd.ground_height = 0.0f;
}

TEST_F(Endstrike, RecordReadyNeedsFinisherOneAndTwoInTheAlternateCostume) {
  auto* info = const_cast<endstrike_info*>(endstrike_info_of(r[0]));
  ASSERT_TRUE(info);
  struct ready_case {
    s32 performer_1, performer_2, alt_costume, ready;
  };
  for (ready_case c : {ready_case{5, 6, 0, 1}, ready_case{5, 6, 1, 1}, ready_case{5, 0, 0, 1},
                       ready_case{5, 0, 1, 0}, ready_case{0, 6, 0, 0}}) {
    info->performer_1 = c.performer_1;
    info->performer_2 = c.performer_2;
    EXPECT_EQ(endstrike_record_ready(r[0], c.alt_costume), c.ready)
        << c.performer_1 << ", " << c.performer_2 << ", " << c.alt_costume;
  }
  record.finisher = 0;
  EXPECT_EQ(endstrike_record_ready(r[0], 0), 0);
  EXPECT_EQ(endstrike_record_ready(nullptr, 0), 0);
}

namespace {

std::vector<rvpdata_screen_obj*> title_pictures() {
  std::vector<rvpdata_screen_obj*> out;
  for (rvptr* node = first_rvptr(&screen_obj_list); node; node = next_rvptr(node))
    if (node->target->vtbl == &vtbl_rvpdata_screen_obj &&
        reinterpret_cast<rvpdata_screen_obj*>(node->target.get())->id == ENDSTRIKE_TITLES_ID)
      out.push_back(reinterpret_cast<rvpdata_screen_obj*>(node->target.get()));
  return out;
}
u8 alpha_of(const rvpdata_screen_obj* p) { return p->sprite ? p->sprite->vertices[0].a : 0; }

bool titles_done;
f32 show_titles_body() {
  show_endstrike_titles();
  titles_done = true;
  return 1000.0f;
}
f32 hide_titles_body() {
  hide_endstrike_titles();
  titles_done = true;
  return 1000.0f;
}

}  // namespace

class EndstrikeTitles : public Endstrike {
 protected:
  void SetUp() override {
    Endstrike::SetUp();
    if (HasFatalFailure()) return;
    set_section_memory_scheme(SMM_FIGHTING);
    endstrike_services.finisher_bundle = [] { return &endstrikeanims_file_table[0]; };
    round_winner = ROUND_WINNER_P1;
    g_game_info.endstrike_kind = ENDSTRIKE_FIRST;
    record.flags = 0;
  }
  void TearDown() override {
    delete_screen_obj_oid(ENDSTRIKE_TITLES_ID);
    unload_section_slot(ENDSTRIKE_TITLES_SLOT);
    record.flags = 0;
    round_winner = 0;
    Endstrike::TearDown();
  }
  // Player 1's process runs the body until it has returned; the section arrives on the file
  // system's threads, so the wait is bounded by the clock, not by ticks.
  void run_until_done(rvproc_entry* body, s32 until_sound = -1) {
    titles_done = false;
    start(body, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!titles_done && std::chrono::steady_clock::now() < deadline) {
      if (until_sound >= 0 && std::count(sounds.begin(), sounds.end(), until_sound)) return;
      rv_hwfile_busywait_dowork();
      step(1);
    }
  }
};

// The sample disc's two titles fade in 4 levels a tick from the tick they appear, side by side
// under the winner's text, with 0x19 as they start and 0x17 once whole; hiding fades them out
// over 16 ticks and removes them.
TEST_F(EndstrikeTitles, FadeInFourLevelsATickThenOutAndAway) {
  run_until_done(show_titles_body, SND_TITLES_IN);
  ASSERT_EQ(sounds, std::vector<s32>{SND_TITLES_IN});
  std::vector<rvpdata_screen_obj*> titles = title_pictures();
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(get_slot_file_count(ENDSTRIKE_TITLES_SLOT), 1);
  rvpdata_screen_obj* left = titles[0]->x < titles[1]->x ? titles[0] : titles[1];
  rvpdata_screen_obj* right = left == titles[0] ? titles[1] : titles[0];
  EXPECT_EQ(left->y, right->y);
  EXPECT_GT(right->x, left->x + left->raster->width);
  EXPECT_EQ(left->x + (right->x + right->raster->width), screen_width);  // centred together
  for (s32 tick = 1; tick <= 64; ++tick) {
    const s32 want = std::min(4 * tick, 255);
    for (rvpdata_screen_obj* p : titles) ASSERT_EQ(alpha_of(p), want) << "tick " << tick;
    EXPECT_FALSE(titles_done);
    step(1);
  }
  EXPECT_TRUE(titles_done);
  EXPECT_EQ(sounds, (std::vector<s32>{SND_TITLES_IN, SND_TITLES_SHOWN}));

  titles_done = false;
  start(hide_titles_body, 0);
  for (s32 tick = 1; tick <= 16; ++tick) {
    step(1);
    ASSERT_EQ(title_pictures().size(), 2u);
    for (rvpdata_screen_obj* p : titles)
      EXPECT_NEAR(alpha_of(p), 255.0f * f32(16 - tick) / 16.0f, 1.0f) << "tick " << tick;
  }
  step(1);
  EXPECT_TRUE(titles_done);
  EXPECT_TRUE(title_pictures().empty());
}

// Without a finishing move against an ordinary fighter nothing is shown and nothing sounds; a
// missing bundle, section or slot is reported and skipped; hiding with no titles returns at once.
TEST_F(EndstrikeTitles, RefusedOrMissingShowsNothing) {
  struct refused {
    const char* what;
    void (*set_up)();
  };
  for (refused c : {
           refused{"boss loser", [] { record.flags = CHAR_BIG_BOSS; }},
           refused{"refused finisher", [] { g_game_info.endstrike_kind = ENDSTRIKE_NONE; }},
           refused{"draw", [] { round_winner = ROUND_DRAW; }},
           refused{"no bundle",
                   [] {
                     endstrike_services.finisher_bundle = [] {
                       return static_cast<rv_file_table*>(nullptr);
                     };
                   }},
           refused{
               "no section",
               [] { endstrike_services.finisher_bundle = [] { return &fighters_file_table[0]; }; }},
           refused{"no slot", [] { set_section_memory_scheme(SMM_MENU); }},
           // The section already in the slot, its second title renamed: one title is too few.
           refused{"one title",
                   [] {
                     load_ssf(&endstrikeanims_file_table[0]);
                     add_art_section(ENDSTRIKE_TITLES_SLOT,
                                     find_section_by_name("endstrike_art.sec"));
                     sec_slot_file* f = get_nth_sec_slot_file_from_handle(ENDSTRIKE_TITLES_SLOT, 1);
                     ASSERT_TRUE(f && f->processed);
                     auto* items = reinterpret_cast<sec_item_rec*>(f->item_table.get());
                     for (s32 i = 0; i < f->item_count; ++i)
                       if (items[i].name && !std::strcmp(items[i].name.get(), "ENDSTRIKE_TITLE_2"))
                         const_cast<char*>(items[i].name.get())[0] = 'X';
                     ASSERT_TRUE(get_artid_of_named_item_in_slot(ENDSTRIKE_TITLES_SLOT,
                                                                 "ENDSTRIKE_TITLE_1"));
                     ASSERT_FALSE(get_artid_of_named_item_in_slot(ENDSTRIKE_TITLES_SLOT,
                                                                  "ENDSTRIKE_TITLE_2"));
                   }},
       }) {
    set_section_memory_scheme(SMM_FIGHTING);
    endstrike_services.finisher_bundle = [] { return &endstrikeanims_file_table[0]; };
    round_winner = ROUND_WINNER_P1;
    g_game_info.endstrike_kind = ENDSTRIKE_FIRST;
    record.flags = 0;
    sounds.clear();
    c.set_up();
    run_until_done(show_titles_body);
    EXPECT_TRUE(titles_done) << c.what;
    EXPECT_TRUE(sounds.empty()) << c.what;
    EXPECT_TRUE(title_pictures().empty()) << c.what;
    if (std::string(c.what) == "no slot")
      EXPECT_FALSE(get_sec_slot_from_handle(ENDSTRIKE_TITLES_SLOT));
    unload_section_slot(ENDSTRIKE_TITLES_SLOT);
  }
  set_section_memory_scheme(SMM_FIGHTING);
  run_until_done(hide_titles_body);
  EXPECT_TRUE(titles_done);
}
