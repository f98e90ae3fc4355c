// core_cmds_test.cpp -- the core script commands and the fighter accessors run from assembled
// scripts: animation numbers and their tables' lengths, each binding's argument words and
// results, the commands with logic of their own (style switches, camera focuses and set-ups
// around a non-player character, flags by bit number, grounding, animation states), refused
// zero addresses, results of commands that sleep, and commands whose callee is not built yet.

#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_services.h"
#include "tests/scene/cmds/cmds_fixture.h"

namespace {

// Script command numbers count from 1 while script_command_names counts from 0, so number n is
// reported under names[n - 1]. The loops use EXPECT, so one run lists every unbound number instead
// of stopping at the first.
TEST_F(CmdsTest, EveryNumberOfTheFamiliesIsBound) {
  // The kernel binds its control commands among 1 to 118; this module binds the rest.
  for (u32 n = 1; n <= 118; ++n)
    EXPECT_TRUE(script_command_is_bound(n)) << script_command_names[n - 1];
  // Both ends are included, so this range covers 77 numbers, 1533 to 1609. A command added past
  // the end needs the bound raised here, or nothing in this test looks at it.
  for (u32 n = 1533; n <= 1609; ++n)
    EXPECT_TRUE(script_command_is_bound(n)) << script_command_names[n - 1];
  for (u32 n = 1706; n <= 1713; ++n)
    EXPECT_TRUE(script_command_is_bound(n)) << script_command_names[n - 1];
  // The animation's process entries: a type-6 column or _xfer_proc names them by number.
  EXPECT_EQ(script_callable_function_table[120 - 1].raw,
            addr_to_word(reinterpret_cast<const void*>(p_animate)));
  // The same shift by one applies here: number 121 is at index 120. The comparison is on the
  // stored word, so the entry has to hold the routine's own address.
  EXPECT_EQ(script_callable_function_table[121 - 1].raw,
            addr_to_word(reinterpret_cast<const void*>(p_anim_idle)));
}

// ---- Animation numbers --------------------------------------------------------------------------

TEST_F(CmdsTest, AnimationNumbersIndexTheirTablesUpToTheirLengths) {
  // One animation number and the entry it must give; a null anim means that the number names
  // nothing.
  struct number_case {
    s32 n;
    anim_script* anim;
  };
  // Each family starts at a round base number, and the index is the number minus that base: 134 is
  // shared_ani[34], and 485 is me.own[85], the last of 86. The rows probe the first entry, the
  // last one and the first number past it, so a changed table length must be followed here. The
  // 500 and 600 families read the opponent's record, the former from the second of his two moveset
  // tables.
  const number_case cases[] = {
      {-1, nullptr},
      {INT32_MIN, nullptr},
      {0, me.moveset[0][0]},
      {MOVESET_ANIMS - 1, me.moveset[0][MOVESET_ANIMS - 1]},
      {MOVESET_ANIMS, nullptr},  // the moveset's table is shorter than its hundred numbers
      {99, nullptr},
      {100, shared_ani[0]},
      {134, shared_ani[34]},
      {387, shared_ani[287]},
      {388, nullptr},  // past the 288 entries of shared_ani
      {399, nullptr},
      {400, me.own[0]},
      {485, me.own[85]},
      {486, nullptr},
      {500, him.moveset[1][0]},
      {540, nullptr},
      {600, him.own[0]},
      {686, nullptr},
      {700, tarvel[0]},
      {730, nullptr},
      {900, nis[0]},
      {910, nullptr},
      {1000, npc[0]},
      {1050, nullptr},
      {2000, pz_shared_ani[0]},
      {2148, pz_shared_ani[148]},
      {2149, nullptr},  // past the puzzle fighters' 149
      {2999, nullptr},
      {3000, bgnd_animations[0]},
      {3032, bgnd_animations[32]},
      {3033, nullptr},  // past the arena's 33
      {INT32_MAX, nullptr},
  };
  // Each number goes through a real command, so the lookup, the word left in R1 and the argument
  // handed to the service are checked together. A number without an animation does not stop the
  // command: the service is still called, with word 0.
  for (const number_case& c : cases) {
    recorded_calls.clear();
    run("_glitch_to_ani " + std::to_string(c.n) + ", 0");
    const u32 want = addr_to_word(c.anim);
    // run() zeroes R1 beforehand, so for the null rows this check cannot tell a stored 0 from an
    // untouched register; the recorded call below settles those rows.
    EXPECT_EQ(g.reg[1], want) << "animation number " << c.n;
    EXPECT_EQ(recorded_calls, (std::vector<recorded_call>{{"glitch_to_ani", {want, 0}}}))
        << "animation number " << c.n;
  }

  // Without a current fighter, the fighters' numbers name nothing.
  have_fighters = false;
  // get_animation is asked directly here, one number for each of the four tables that live in a
  // fighter record. Number 100 must still resolve, because shared_ani does not depend on a
  // fighter.
  for (s32 n : {0, 400, 500, 600}) EXPECT_EQ(get_animation(n), nullptr) << n;
  EXPECT_EQ(get_animation(100), shared_ani[0]);
}

// ---- Bindings: argument words and results -------------------------------------------------------

struct call_case {
  // The command as script text, run as the whole body of a function.
  std::string line;
  std::vector<recorded_call> calls;
  u32 r0 = MARK;  // R0 after the command (MARK: left as it was)
  u32 r1 = 0;     // the animations the command leaves in R1 and R2
  u32 r2 = 0;
};

// Runs each line alone and compares the calls it made, R0, R1 and R2.
class Bindings : public CmdsTest {
 protected:
  // A row passes only if the names, the argument words, the order and the number of calls all
  // match. A row that leaves out r0, r1 or r2 still checks them: R0 must keep MARK, and R1 and R2
  // must still be the 0 that run() put there.
  void expect(const std::vector<call_case>& cases) {
    for (const call_case& c : cases) {
      // The whole log is compared with the row's list, so it has to start empty for each row.
      recorded_calls.clear();
      // This has to come first, since running the line is what fills the log and the registers
      // that the next three checks read.
      EXPECT_EQ(run(c.line), c.r0) << c.line;
      // The line is printed with each failure, because every row fails at the same source
      // position.
      EXPECT_EQ(recorded_calls, c.calls) << c.line;
      EXPECT_EQ(g.reg[1], c.r1) << c.line;
      EXPECT_EQ(g.reg[2], c.r2) << c.line;
    }
  }
};

// Three kinds of result are covered. Commands without one leave MARK in R0, tests return their
// service's integer, and a float result arrives in R0 as its bits. Most rows that take an
// animation also expect it in R1, but _two_player_animation_blend returns a float and leaves R1 at
// 0.
TEST_F(Bindings, MoveVerbsAndFighterTestsOfTheCurrentFighter) {
  // These words are looked up when the test runs, not written as constants, because the tables are
  // filled at run time and number 0 depends on the current fighter's active moveset.
  const u32 a100 = anim_word(100), a134 = anim_word(134), a0 = anim_word(0);
  const u32 I = CANNED_INT;
  // The script's name and the service's name can differ: _drone_xfer_him ends in
  // reaction_xfer_him_nohit, and _set_player_hiframe in set_anim_hiframe. Neighbouring arguments
  // mostly have different values, so two swapped ones show up. Negative integers are compared as
  // unsigned words, so -4 is expected as 0xFFFFFFFC.
  expect({
      {"_blend_to_ani 134, 7, 2.5", {{"blend_to_ani", {a134, 7, f2w(2.5f)}}}, MARK, a134},
      {"_disable_impale_check", {{"disable_impale_check", {}}}, I},
      {"_am_i_flipped", {{"am_i_flipped", {}}}, I},
      {"_am_i_flipped_or_turned", {{"am_i_flipped_or_turned", {}}}, I},
      {"_is_he_flipped", {{"is_he_flipped", {}}}, I},
      {"_am_i_on_the_left", {{"am_i_on_the_left", {}}}, I},
      {"_am_i_on_the_left2 3, -4", {{"am_i_on_the_left2", {3, u32(-4)}}}, I},
      {"_is_my_chest_to_screen", {{"is_my_chest_to_screen", {}}}, I},
      {"_is_his_chest_to_screen", {{"is_his_chest_to_screen", {}}}, I},
      {"_am_i_blocking", {{"am_i_blocking", {}}}, I},
      {"_am_i_airborn", {{"am_i_airborn", {}}}, I},
      {"_was_button_pressed 2", {{"was_button_pressed", {2}}}, 0},
      {"_is_fast_getup", {{"is_fast_getup", {}}}, I},
      {"_two_player_animation 100, 0.5", {{"two_player_animation", {a100, f2w(0.5f)}}}, MARK, a100},
      {"_two_player_animation_match_attacker 100, 0.5",
       {{"two_player_animation_match_attacker", {a100, f2w(0.5f)}}},
       MARK,
       a100},
      {"_two_player_animation_flip 100, 0.5",
       {{"two_player_animation_flip", {a100, f2w(0.5f)}}},
       MARK,
       a100},
      {"_attack_to_frame_x 100, 1.0, 2.0, 3.0, 4.0, 5, 6, 7",
       {{"attack_to_frame_x", {a100, f2w(1), f2w(2), f2w(3), f2w(4), 5, 6, 7}}},
       MARK,
       a100},
      {"_launch_n_land_ani 0, 1.0, 2.0, 3.0, 4, 5.0, 6.0, 7.0",
       {{"launch_n_land_ani", {a0, f2w(1), f2w(2), f2w(3), 4, f2w(5), f2w(6), f2w(7)}}},
       MARK,
       a0},
      {"_glitch_to_ani 100, 3", {{"glitch_to_ani", {a100, 3}}}, MARK, a100},
      {"_blend_to_ani_frame 500, 4, 1.5, 2.5",
       {{"blend_to_ani_frame", {anim_word(500), 4, f2w(1.5f), f2w(2.5f)}}},
       MARK,
       anim_word(500)},
      {"_glitch_to_ani_frame 600, 4, 1.5",
       {{"glitch_to_ani_frame", {anim_word(600), 4, f2w(1.5f)}}},
       MARK,
       anim_word(600)},
      // Both animations go to the registers.
      {"_blend_to_ani_inout 100, 134, 0.1, 0.2, 0.3",
       {{"blend_to_ani_INOUT", {a100, a134, f2w(0.1f), f2w(0.2f), f2w(0.3f)}}},
       MARK,
       a100,
       a134},
      {"_newani_to_frame_x 700, 1.0, 2.0, 3.0, 4.0, 5",
       {{"newani_to_frame_x", {anim_word(700), f2w(1), f2w(2), f2w(3), f2w(4), 5}}},
       MARK,
       anim_word(700)},
      {"_set_player_hiframe 12.5", {{"set_anim_hiframe", {f2w(12.5f)}}}},
      {"_was_button_and_direction 1, 2", {{"was_button_and_direction", {1, 2}}}, I},
      {"_ani_col_abort 1.0, 2, 3.0, 4.0, 5, 6.0, 7",
       {{"ani_col_abort", {f2w(1), 2, f2w(3), f2w(4), 5, f2w(6), 7}}},
       I},
      {"_was_i_hit_x_times 3", {{"was_i_hit_x_times", {3}}}, I},
      {"_drone_xfer_him 9", {{"reaction_xfer_him_nohit", {9}}}},
      {"_attack_opponent_with 134, 1, 2", {{"attack_opponent_with", {a134, 1, 2}}}, MARK, a134},
      {"_two_player_animation_blend 100, 1.0, 2.0, 3, 4",
       {{"two_player_animation_blend", {a100, f2w(1), f2w(2), 3, 4}}},
       f2w(CANNED_FLOAT)},
      // A negative or out-of-range number passes the null animation on.
      {"_glitch_to_ani -1, 0", {{"glitch_to_ani", {0, 0}}}},
      {"_glitch_to_ani 399, 0", {{"glitch_to_ani", {0, 0}}}},
  });
}

TEST_F(Bindings, ArenaPuzzleMissionFinisherEffectAndStyleCalls) {
  // The record's address as script text, ready to be joined into a command line; the expected
  // argument is the same address as a word.
  const std::string rec = w(&me);
  const u32 I = CANNED_INT, A = canned_address();
  // The script writes this entry as cmd:p_idle. The expected word is read from the callable table
  // itself, number 124 at index 123, so the test does not depend on how the table encodes an
  // entry.
  const u32 p_idle_word = script_callable_function_table[124 - 1].raw;
  // Some expected words are not in the script line, because the command supplies them: the last
  // word of the trial rows, 2 or 0, and the heart_beat address that leads start_gusher. Narrowing
  // applies to the byte arguments only: 0x1203 becomes 3 and 0x104 becomes 4, while _fx_transfer
  // hands on 0x10203 whole.
  expect({
      {"_deep_quarry_ani_to_point 3000, 1.0, 2.0, 3.0, 4, 5.0, 6.0, 7.0, 8, 9",
       {{"deep_quarry_ani_to_point",
         {anim_word(3000), f2w(1), f2w(2), f2w(3), 4, f2w(5), f2w(6), f2w(7), 8, 9}}},
       MARK,
       anim_word(3000)},
      {"_clear_fight_hud", {{"setup_screen_for_endstrike", {}}}},
      {"_obj_setup_for_animation 1, 2, 3, 4", {{"obj_setup_for_animation", {1, 2, 3, 4}}}},
      {"_animate_obj " + rec + ", 100, 1, 2, 3, 4.0, 5",
       {{"animate_obj", {addr_to_word(&me), anim_word(100), 1, 2, 3, f2w(4), 5}}},
       I},
      {"_bgnd_sobj_set_texture_kl_values 1, 2, 3, 4.0, 5",
       {{"bgnd_sobj_set_texture_kl_values", {1, 2, 3, f2w(4), 5}}}},
      {"_bgnd_force_specularity_off_for_material 6, 7",
       {{"bgnd_force_specularity_off_for_material", {6, 7}}}},
      {"_pz_fighter_attack 2000, 1, 2",
       {{"pz_fighter_attack", {anim_word(2000), 1, 2}}},
       MARK,
       anim_word(2000)},
      {"_pz_fighter_startup_attack 2148, 1.0, 2.0, 3.0, 4.0, 5, 6, 7, 8, 9.0",
       {{"pz_fighter_startup_attack",
         {anim_word(2148), f2w(1), f2w(2), f2w(3), f2w(4), 5, 6, 7, 8, f2w(9)}}},
       MARK,
       anim_word(2148)},
      {"_pz_fighter_should_continue_move", {{"pz_fighter_should_continue_move", {}}}, I},
      // Bytes are the words' low 8 bits; the mode says whether a hit is required.
      {"_trial_add_required_attack 0x1203, 0x45", {{"trial_add_required_attack", {3, 0x45, 2}}}},
      {"_trial_add_required_attack_nohit 7, 0x1FF", {{"trial_add_required_attack", {7, 0xFF, 0}}}},
      // Not one of the commands that leave their animation in R1.
      {"_drone_blend_to_ani 1000, 0xFFFFFFFF, 0.5",
       {{"drone_blend_to_ani", {anim_word(1000), 0xFFFFFFFF, f2w(0.5f)}}}},
      {"_npc_set_anim_proc cmd:p_idle", {{"npc_set_anim_proc", {p_idle_word}}}},
      {"_plyr_spawn_his_anim_limb 1, 2, 3, 100, 5, cmd:p_idle, 0.5",
       {{"plyr_spawn_his_anim_limb", {1, 2, 3, anim_word(100), 5, p_idle_word, f2w(0.5f)}}},
       I},
      // The pulse pattern comes first.
      {"_start_gusher 1, 2, 3, 4, 5",
       {{"start_gusher", {addr_to_word(cmd_mode_services.heart_beat), 1, 2, 3, 4, 5}}},
       I},
      {"_fx_transfer 0x10203, 0x40506", {{"fx_transfer", {0x10203, 0x40506}}}},
      {"_get_active_moveset_from_pdata " + rec,
       {{"get_active_moveset_from_pdata", {addr_to_word(&me)}}},
       A},
      {"_advance_active_moveset " + rec, {{"advance_active_moveset", {addr_to_word(&me)}}}},
      {"_load_and_set_refl_on_weapon", {{"load_and_set_refl_on_weapon", {}}}},
      {"_tag_team_activate_player 1, 0", {{"tag_team_activate_player", {1, 0}}}},
      {"_set_background_color 0x1FF, 2, 3, 0x104", {{"set_background_color", {0xFF, 2, 3, 4}}}},
  });
}

TEST_F(Bindings, TheScriptedCamera) {
  const u32 A = canned_address();
  const u32 p_idle_word = script_callable_function_table[124 - 1].raw;
  // The expected words are the vector's contents, not its address, so the three components are
  // checked in the order x, y, z.
  const std::vector<u32> v123 = {f2w(1), f2w(2), f2w(3)};
  // A focus selector makes two calls, first the lookup of the object and then the setter with the
  // object found, which is why A is the setter's argument. Selectors outside 0 to 3 must make
  // neither call. The _obj variant takes an address directly and passes 0 on without a fault.
  expect({
      // Vectors are three float words, handed on by address.
      {"_camera_set_movement_offset 1.0, 2.0, 3.0", {{"camera_set_movement_offset", v123}}},
      {"_camera_set_movement_offset_obj_rel 1.0, 2.0, 3.0",
       {{"camera_set_movement_offset_obj_rel", v123}}},
      {"_camera_set_lookat_offset 1.0, 2.0, 3.0", {{"camera_set_lookat_offset", v123}}},
      {"_camera_set_lookat_offset_obj_rel 1.0, 2.0, 3.0",
       {{"camera_set_lookat_offset_obj_rel", v123}}},
      {"_camera_set_position 1.0, 2.0, 3.0", {{"set_camera_position", v123}}},
      {"_camera_set_angle 1.0, 2.0, 3.0", {{"set_camera_angle", v123}}},
      {"_camera_set_destination 1.0, 2.0, 3.0", {{"set_camera_destination", v123}}},
      {"_camera_set_target 1.0, 2.0, 3.0", {{"set_camera_target_angle", v123}}},
      // Focus selectors: the players' fighters, the victim, the attacker; others do nothing.
      {"_camera_set_lookat_focus 0",
       {{"get_plyr_obj_plyr_num", {0}}, {"camera_set_lookat_focus", {A}}}},
      {"_camera_set_lookat_focus 1",
       {{"get_plyr_obj_plyr_num", {1}}, {"camera_set_lookat_focus", {A}}}},
      {"_camera_set_lookat_focus 2", {{"camera_get_victim", {}}, {"camera_set_lookat_focus", {A}}}},
      {"_camera_set_lookat_focus 3",
       {{"camera_get_attacker", {}}, {"camera_set_lookat_focus", {A}}}},
      {"_camera_set_lookat_focus 4", {}},
      {"_camera_set_lookat_focus -1", {}},
      {"_camera_set_movement_focus 2",
       {{"camera_get_victim", {}}, {"camera_set_movement_focus_obj", {A}}}},
      {"_camera_set_movement_focus 4", {}},
      {"_camera_set_lookat_focus_obj 0", {{"camera_set_lookat_focus", {0}}}},
      {"_camera_init_animation 100",
       {{"camera_init_animation", {anim_word(100), p_idle_word /* the intro's entry */}}}},
      {"_xfer_camera cmd:p_idle, 1", {{"xfer_camera", {p_idle_word, 1}}}},
  });
}

// The four set-ups share a beginning: the character's object becomes both the movement focus and
// the look-at focus before any mode or offset is set. The order is part of the expectation, since
// the whole call lists are compared.
TEST_F(Bindings, CameraSetUpsAroundANonPlayerCharacter) {
  RpClump* clump = make_clump({1});
  npc_obj = get_rvobj(1, clump);
  // The position differs from the offsets in the scripts below, so the centre of rotation expected
  // in the last set-up, 4, 5, 6, can only have come from the object.
  npc_obj->pos = {4, 5, 6};
  const u32 npc = addr_to_word(npc_obj);
  auto focus = std::vector<recorded_call>{{"camera_set_movement_focus_obj", {npc}},
                                          {"camera_set_lookat_focus", {npc}}};
  // Puts the two focus calls in front of the calls that belong to one set-up. The rows for a
  // character without an object use a plain empty list instead, since those commands must not set
  // the focus either.
  auto then = [&](std::vector<recorded_call> rest) {
    std::vector<recorded_call> all = focus;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  };
  const std::vector<u32> offset = {f2w(1), f2w(2), f2w(3)};
  // Only the height comes from the script, 1.5 in each row; the command fills in 0 for x and z.
  const std::vector<u32> lookat = {0, f2w(1.5f), 0};
  // In the orbit row, 0.5 and 1 go to the rotation, 2.5 becomes the height of the movement offset
  // and 1.5 the height of the look-at point. The modes 8 and 7 and the rate 0.1 are not in the
  // line and come from the command. In the custom orbit the calls do not follow the argument
  // order: the travel time 30.0 stands before the speeds in the script but is set after them and
  // the direction.
  expect({
      {"_camera_setup_for_orbiting_npc 3, 0.5, 1, 2.5, 1.5",
       then({{"camera_setup_simple_rotation", {f2w(0.5f), 1}},
             {"camera_set_look_mode", {8}},
             {"camera_set_movement_mode", {7}},
             {"camera_set_movement_offset", {0, f2w(2.5f), 0}},
             {"camera_set_lookat_offset", lookat},
             {"camera_set_movement_rate", {f2w(0.1f)}}})},
      {"_camera_setup_for_tracking_npc 3, 1.0, 2.0, 3.0, 1.5",
       then({{"camera_set_look_mode", {0}},
             {"camera_set_movement_mode", {2}},
             {"camera_set_movement_offset", offset},
             {"camera_set_lookat_offset", lookat},
             {"camera_set_movement_rate", {f2w(0.1f)}}})},
      {"_camera_set_position_relative_to_npc 3, 1.0, 2.0, 3.0, 1.5, 6",
       then({{"camera_set_look_mode", {9}},
             {"camera_set_movement_mode", {6}},
             {"camera_set_movement_offset", offset},
             {"camera_set_lookat_offset", lookat},
             {"camera_set_glitch_flag", {}}})},
      {"_camera_setup_for_custom_orbit_to_relative_point 3, 1.0, 2.0, 3.0, 1.5, 30.0, 0.25, "
       "0.75, -1, 5",
       then({{"camera_set_look_mode", {8}},
             {"camera_set_movement_mode", {5}},
             {"camera_set_movement_offset", offset},
             {"camera_set_lookat_offset", lookat},
             {"camera_set_initial_speed", {f2w(0.25f)}},
             {"camera_set_final_speed", {f2w(0.75f)}},
             {"camera_set_rotation_direction", {u32(-1)}},
             {"camera_set_travel_time", {f2w(30)}},
             {"camera_set_center_of_rotation", {f2w(4), f2w(5), f2w(6)}},
             {"camera_set_radial_movement", {1}},
             {"camera_set_custom_camera_movement_flag", {1}}})},
      // A character without a model object (row 4 here) leaves the camera alone.
      {"_camera_setup_for_orbiting_npc 4, 0.5, 1, 2.5, 1.5", {}},
      {"_camera_setup_for_tracking_npc 4, 1.0, 2.0, 3.0, 1.5", {}},
      {"_camera_set_position_relative_to_npc 4, 1.0, 2.0, 3.0, 1.5, 6", {}},
      {"_camera_setup_for_custom_orbit_to_relative_point 4, 1.0, 2.0, 3.0, 1.5, 30.0, 0.25, "
       "0.75, -1, 5",
       {}},
  });
}

TEST_F(Bindings, FighterRecordAccessorsAndBoneMatchers) {
  const std::string rec = w(&me);
  const u32 me_word = addr_to_word(&me);
  const u32 I = CANNED_INT, A = canned_address();
  RVVECTOR offset = {1, 2, 3};
  // Only the address matters here: the accessor must hand this pointer back unchanged. The block
  // is not set up as an animation state, so no row may run a command that works on my_state as
  // one.
  my_state = reinterpret_cast<rvpdata_anim*>(canned_block);
  // The rows with an empty call list answer from the current fighter, the opponent or the
  // animation state without a recorded call. The _plyr_pdata rows take the record as an argument
  // and must pass that same address to their service.
  expect({
      {"_get_plyr_info", {{"get_plyr_info", {}}}, A},
      {"_get_his_plyr_obj", {{"get_his_plyr_obj", {}}}, A},
      {"_get_my_sidekick_obj", {{"get_my_sidekick_obj", {}}}, A},
      {"_get_plyr_obj_plyr_num 1", {{"get_plyr_obj_plyr_num", {1}}}, A},
      {"_get_my_plyr_pdata", {}, me_word},
      {"_get_his_plyr_pdata", {}, addr_to_word(&him)},
      {"_get_my_plyr_anim_pdata", {}, canned_address()},
      {"_plyr_anim_get_frame " + w(canned_block),
       {{"plyr_anim_get_frame", {A}}},
       f2w(CANNED_FLOAT)},
      {"_plyr_pdata_get_plyr_info " + rec, {{"plyr_pdata_get_plyr_info", {me_word}}}, A},
      {"_plyr_pdata_get_his_plyr_pdata " + rec, {{"plyr_pdata_get_his_plyr_pdata", {me_word}}}, A},
      {"_plyr_pdata_get_plyr_obj " + rec, {{"plyr_pdata_get_plyr_obj", {me_word}}}, A},
      {"_plyr_pdata_get_his_obj " + rec, {{"plyr_pdata_get_his_obj", {me_word}}}, A},
      {"_plyr_pdata_get_sidekick_obj " + rec, {{"plyr_pdata_get_sidekick_obj", {me_word}}}, A},
      {"_plyr_pdata_get_cmo " + rec, {{"plyr_pdata_get_cmo", {me_word}}}, A},
      {"_plyr_pdata_sidekick_active " + rec, {{"plyr_pdata_sidekick_active", {me_word}}}, I},
      {"_plyr_pdata_get_pchr " + rec, {{"plyr_pdata_get_pchr", {me_word}}}, I},
      {"_plyr_pdata_get_state " + rec, {{"plyr_pdata_get_state", {me_word}}}, I},
      {"_plyr_pdata_get_previous_state " + rec, {{"plyr_pdata_get_previous_state", {me_word}}}, I},
      {"_plyr_pdata_is_alt_costume " + rec, {{"plyr_pdata_is_alt_costume", {me_word}}}, I},
      {"_plyr_in_spin_react " + rec, {{"plyr_in_spin_react", {me_word}}}, I},
      {"_start_bone_matcher " + rec + ", 3, " + w(&him) + ", 4, 9.0",
       {{"start_bone_matcher", {me_word, 3, addr_to_word(&him), 4, f2w(9)}}},
       A},
      {"_bone_matcher_parent_set_offset " + w(canned_block) + ", " + w(&offset),
       {{"bone_matcher_parent_set_offset", {A, f2w(1), f2w(2), f2w(3)}}}},
      {"_bone_matcher_child_set_offset " + w(canned_block) + ", " + w(&offset),
       {{"bone_matcher_child_set_offset", {A, f2w(1), f2w(2), f2w(3)}}}},
  });
  // One command reads plyr_num from the record it is given, the other from the current fighter.
  // Both are the same record here, so a single assignment serves the two checks.
  me.plyr_num = 1;
  EXPECT_EQ(run("_plyr_pdata_get_plyr_num " + rec), 1u);
  EXPECT_EQ(run("_get_current_player_number"), 1u);
  me.plyr_num = 0;
  EXPECT_EQ(run("_get_current_player_number"), 0u);
  me.plyr_num = 7;  // anything but player number 1 answers 0
  EXPECT_EQ(run("_get_current_player_number"), 0u);
}

// ---- Commands with logic of their own -----------------------------------------------------------

TEST_F(CmdsTest, StyleSwitchTestsTheMovesetAfterTheActiveOne) {
  // The command looks at the moveset after the active one, wrapping after the third, or after the
  // second when two_movesets is set. It answers 1 only if that moveset has the style asked for and
  // the player, or the computer's own choice, wants the switch.
  struct switch_case {
    const char* what;
    s32 active;
    bool two_movesets;
    bool computer;
    s32 button;
    s32 drone;
    s32 style;  // asked for; the movesets' styles are 10, 11, 12
    u32 result;
    s32 counted;
  };
  // With active 0 the next moveset is 1, whose style is 11, so asking for 12 fails even with the
  // button pressed. With active 2 the next wraps to 0, style 10. With two movesets and active 1 it
  // also wraps to 0, so style 12 is out of reach. In the last two rows the button is set against
  // the computer's choice, and the choice decides. A computer's switch answers 1 but is not
  // counted in style_switches.
  const switch_case cases[] = {
      {"the next moveset, button pressed", 0, false, false, 1, 0, 11, 1, 1},
      {"the next moveset, no button", 0, false, false, 0, 0, 11, 0, 0},
      {"another style", 0, false, false, 1, 0, 12, 0, 0},
      {"the last moveset wraps to the first", 2, false, false, 1, 0, 10, 1, 1},
      {"two movesets: the second wraps to the first", 1, true, false, 1, 0, 10, 1, 1},
      {"two movesets: never the third", 1, true, false, 1, 0, 12, 0, 0},
      {"the computer chooses", 0, false, true, 0, 1, 11, 1, 0},
      {"the computer declines", 0, false, true, 1, 0, 11, 0, 0},
  };
  for (const switch_case& c : cases) {
    // Clears the whole record so that style_switches starts from 0 in each row. This empties the
    // fighter's animation tables too, so the fighters' animation numbers cannot be used after it.
    me = {};
    me.style_ids[0] = 10;
    me.style_ids[1] = 11;
    me.style_ids[2] = 12;
    me.active_moveset = c.active;
    me.two_movesets = c.two_movesets;
    me.computer = c.computer;
    // Both inputs are static and outlive a row, so each row sets both, including the one that its
    // kind of fighter must ignore.
    button_pressed = c.button;
    drone_switches = c.drone;
    EXPECT_EQ(run("_if_switching_to " + std::to_string(c.style)), c.result) << c.what;
    EXPECT_EQ(me.style_switches, c.counted) << c.what;
  }
}

// The command acts on the result that the previous command left in R0, which the script sets by
// hand here. The value 2 shows that any nonzero word counts as true, not just 1, and that R0 keeps
// its value through the transfer.
TEST_F(CmdsTest, AReactionTransferWaitsForATrueResult) {
  EXPECT_EQ(run("ld r0, 0\n _true_xfer_him 9"), 0u);
  EXPECT_TRUE(recorded_calls.empty());
  EXPECT_EQ(run("ld r0, 2\n _true_xfer_him 9"), 2u);
  EXPECT_EQ(recorded_calls, (std::vector<recorded_call>{{"reaction_xfer_him_nohit", {9}}}));
}

TEST_F(CmdsTest, AnAttackHitsOnlyOnAHitResult) {
  // Only a result of exactly 1 is a hit; the negative value and 2 must both be turned into 0 and
  // not passed on.
  for (s32 result : {-1, 0, 1, 2}) {
    collision = result;
    EXPECT_EQ(run("_my_attack_hit"), result == 1 ? 1u : 0u) << result;
  }
}

TEST_F(CmdsTest, RandomNumbersDrawFromTheLow16BitsOfTheirRange) {
  // A fixed seed makes the 200 draws the same on every run, so the check that all five values
  // occur cannot fail by chance.
  sgenrand(7);
  // 0x10005 keeps only its low 16 bits, 5, so the draws are 0 to 4. If the whole word were used,
  // almost every draw would be far above that. The script is loaded once and called again for each
  // draw.
  cmo* s = load_text(5, "function f\n _randu0 0x10005\nend\n");
  ASSERT_NE(s, nullptr);
  bool seen[5] = {};
  for (int i = 0; i < 200; ++i) {
    const u32 r = cmdscript_call(s, 1);
    // This has to be an ASSERT, because r indexes seen on the next line and a value of 5 or more
    // would write past the array.
    ASSERT_LT(r, 5u);
    seen[r] = true;
  }
  for (bool b : seen) EXPECT_TRUE(b);
  EXPECT_EQ(run("_randu0 0x10000"), 0u);  // a range of 0 draws 0
}

// Bit n is in byte n / 8 of the word, under the mask 0x80 shifted right by n % 8. For an object
// the bytes are motion, behaviour, frame_flags and extra in that order, so bit 18 is mask 0x20 of
// frame_flags and bit 26 is mask 0x20 of extra.
TEST_F(CmdsTest, FlagWordsCountBitsFromTheMostSignificant) {
  rvobj* obj = get_rvobj_frame(1, nullptr);
  ASSERT_NE(obj, nullptr);
  const std::string o = w(obj);
  // Cleared so that the checks below can compare whole bytes and notice any extra bit that a
  // command sets.
  obj->motion = obj->behaviour = obj->extra = 0;
  const u8 own_frame = obj->frame_flags;  // the object's own frame bits stay
  run("_set_obj_flag " + o + ", 0, 1");
  EXPECT_EQ(obj->motion, RVOBJ_POS_CHANGED);  // the word's most significant bit
  // Bit 8 is given the value 5 on purpose: any nonzero value sets just the one bit, and none of
  // the value's own bits may reach the byte.
  run("_set_obj_flag " + o + ", 8, 5\n _set_obj_flag " + o + ", 18, 1\n _set_obj_flag " + o +
      ", 26, 1");
  EXPECT_EQ(obj->behaviour, RVOBJ_GROUNDED);
  EXPECT_EQ(obj->frame_flags, own_frame | RVOBJ_HIDDEN);
  EXPECT_EQ(obj->extra, RVOBJ_FIXED_SPEED);
  EXPECT_EQ(run("_get_obj_flag " + o + ", 18"), 1u);
  EXPECT_EQ(run("_get_obj_flag " + o + ", 19"), 1u);  // the bare frame the object was made with
  EXPECT_EQ(run("_get_obj_flag " + o + ", 17"), 0u);
  // The three commands share one script, so the two out-of-range bits must be passed over without
  // stopping it or undoing the clearing of bit 0.
  run("_set_obj_flag " + o + ", 0, 0\n _set_obj_flag " + o + ", 32, 1\n _set_obj_flag " + o +
      ", -1, 1");
  EXPECT_EQ(obj->motion, 0);  // cleared; bits outside 0 to 31 change nothing
  EXPECT_EQ(obj->ground_pass, 0);
  EXPECT_EQ(run("_get_obj_flag " + o + ", 32"), 0u);

  // A bone matcher's word opens its data: flag bytes A and B.
  rvhdr* matcher = get_rvpdata_generic(8 + 272);
  ASSERT_NE(matcher, nullptr);
  // The payload is zeroed so that the flag bytes can be compared exactly after two bits are set.
  zero_pdata_payload(8 + 272, matcher);
  const std::string m = w(matcher);
  run("_set_bonematcher_flag " + m + ", 1, 1\n _set_bonematcher_flag " + m + ", 15, 1");
  // The flags begin 8 bytes into the block, right after its header. Bit 1 is then mask 0x40 of the
  // first byte, and bit 15 is mask 0x01 of the second.
  const u8* flags = reinterpret_cast<const u8*>(matcher) + 8;
  EXPECT_EQ(flags[0], 0x40);  // flag A 0x40: the child takes the parent bone's matrix
  EXPECT_EQ(flags[1], 0x01);
  EXPECT_EQ(run("_get_bonematcher_flag " + m + ", 1"), 1u);
  EXPECT_EQ(run("_get_bonematcher_flag " + m + ", 0"), 0u);
  destroy_rvpdata_generic(matcher);

  // The fighter record's word, as the fight runtime keeps it.
  me.flags[0] = 0x80;
  // The bytes are written directly, so only the reading command is tested here. The last byte's
  // 0x01 is bit 31, and its neighbour bit 30, mask 0x02, must read 0.
  me.flags[3] = 0x01;
  EXPECT_EQ(run("_get_plyr_pdata_flag " + w(&me) + ", 0"), 1u);
  EXPECT_EQ(run("_get_plyr_pdata_flag " + w(&me) + ", 31"), 1u);
  EXPECT_EQ(run("_get_plyr_pdata_flag " + w(&me) + ", 30"), 0u);
}

TEST_F(CmdsTest, GroundingOfTheCurrentFightersObject) {
  // Both commands work on the current fighter's object and take no argument, so one has to be in
  // place before they run.
  my_obj = skeleton(3);
  run("_enable_grounding");
  EXPECT_TRUE(my_obj->behaviour & RVOBJ_GROUNDED);
  // Enabling does more than set the flag: the object is also handed to ground_me once. The call's
  // argument is checked to be the same object.
  EXPECT_EQ(recorded_calls, (std::vector<recorded_call>{{"ground_me", {addr_to_word(my_obj)}}}));
  run("_disable_grounding");
  EXPECT_FALSE(my_obj->behaviour & RVOBJ_GROUNDED);
}

TEST_F(CmdsTest, TheCurrentFightersAnimationState) {
  rvobj* obj = skeleton(3);
  my_state = state_on(obj);
  // Neither command has a result, so R0 still holds MARK after both.
  EXPECT_EQ(run("_set_player_movement_weight 0.25\n _set_player_step 1.5"), MARK);
  // Exact comparison is sound here, since 0.25 and 1.5 are held exactly in binary floating point.
  EXPECT_EQ(my_state->cur.move_weight, 0.25f);
  EXPECT_EQ(my_state->cur.speed, 1.5f);
}

TEST_F(CmdsTest, AnimationStatesAndProcesses) {
  // The two animations differ in length and address, so the checks below can tell which one is
  // current and which is previous.
  anim_script* walk = load("frames 11\nchannel quat bone 0\n0 0 0 0 1\n10 0 1 0 0\n");
  anim_script* run_ = load("frames 21\nchannel quat bone 0\n0 0 0 0 1\n20 0 1 0 0\n");
  // Index 5 makes this animation number 105 in the scripts below, and index 6 makes the next one
  // 106.
  shared_ani[5] = walk;
  shared_ani[6] = run_;
  rvobj* obj = skeleton(3);
  rvpdata_anim* state = nullptr;
  rvproc* process = create_rvproc_anim(0x4321, p_anim_idle, &state);
  ASSERT_NE(process, nullptr);
  item_set(&state->obj, as_rvhdr(obj));
  const std::string st = w(state);

  EXPECT_EQ(run("_anim_pdata_for_proc " + w(process)), addr_to_word(state));
  // A zero process gives 0 with no fault, unlike the accessors that refuse a zero address.
  EXPECT_EQ(run("_anim_pdata_for_proc 0"), 0u);
  // A process whose data is a game object answers the object.
  rvproc* holder = create_rvproc(20, get_rvproc_nostack(nullptr), 0x4322, p_idle, nullptr);
  ASSERT_NE(holder, nullptr);
  ASSERT_NE(rv_insert_no_own(as_rvhdr(obj), &holder->data_list), nullptr);
  EXPECT_EQ(run("_anim_pdata_for_proc " + w(holder)), addr_to_word(obj));
  EXPECT_EQ(run("_set_anim_script " + st + ", 105, 3"), MARK);  // no result
  EXPECT_EQ(state->cur.anim.get(), walk);
  // The script's last argument, 3, arrives as the hold mode. The mask leaves out the other bits of
  // flags, which this check does not cover.
  EXPECT_EQ(state->cur.flags & ANIM_MODE_MASK, ANIM_MODE_HOLD);
  EXPECT_EQ(g.reg[1], 0u);  // not one of the commands that leave their animation in R1
  // A transition moves the current animation to prev and starts the new one at the frame given
  // last, 2.0. It therefore relies on 105 having been set just before. Unlike _set_anim_script, it
  // returns 1.
  EXPECT_EQ(run("_transition_to_anim_script_frame " + st + ", 106, 0, 0.25, 2.0"), 1u);
  EXPECT_EQ(state->cur.anim.get(), run_);
  EXPECT_EQ(state->prev.anim.get(), walk);
  EXPECT_EQ(state->cur.frame, 2.0f);

  // The opponent's animation process jumps to its animation, while it lives.
  item_set(&him.anim_proc, as_rvhdr(process));
  // The state was left on 106 above, so finding 105 again shows that this command reached it
  // through the opponent's process.
  run("_glitch_him_to_ani 105, 0");
  EXPECT_EQ(state->cur.anim.get(), walk);
  EXPECT_EQ(g.reg[1], addr_to_word(walk));
  // The state was created with this process, so neither pointer may be used from here on. The
  // record's anim_proc is left as it is: the command itself has to notice that the process is
  // gone.
  rvhdr_destroy(as_rvhdr(process));
  run("_glitch_him_to_ani 106, 0");  // gone: nothing happens
}

TEST_F(CmdsTest, NewObjectsAndSeveredLimbs) {
  const u32 word = run("_get_new_rvobj 0x77");
  rvobj* obj = word_to_addr<rvobj>(word);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->id, 0x77);
  // The mask picks out two flags and the comparison needs both of them set, while other frame bits
  // are free to vary.
  EXPECT_EQ(obj->frame_flags & (RVOBJ_OWNS_FRAME | RVOBJ_BARE_FRAME),
            RVOBJ_OWNS_FRAME | RVOBJ_BARE_FRAME);

  my_obj = get_rvobj_frame(0x1001, nullptr);
  rvobj* limb = get_rvobj_frame(0x1005, nullptr);
  item_set(&me.limbs[3], as_rvhdr(limb));
  const std::string o = w(my_obj);
  // The limb comes from the record of the fighter whose object is passed, here the current one.
  // limbs has 15 entries, so 14 is the last valid number and 15 must give 0 instead of reading
  // beyond the array.
  EXPECT_EQ(run("_get_limb_obj " + o + ", 3"), addr_to_word(limb));
  EXPECT_EQ(run("_get_limb_obj " + o + ", 4"), 0u);   // never severed
  EXPECT_EQ(run("_get_limb_obj " + o + ", 15"), 0u);  // no such limb
  // me.limbs[3] is not cleared by hand. The item must stop answering for a destroyed object, so
  // that a script never gets a stale address.
  destroy_rvobj(limb);
  EXPECT_EQ(run("_get_limb_obj " + o + ", 3"), 0u);  // destroyed since
}

TEST_F(CmdsTest, MissionScriptsAndPuzzleAttributes) {
  cmo* s = load_text(5, "function f\n _nis_init 7, 8\n _set_move_pz_attributes_to 0x1234\nend\n");
  ASSERT_NE(s, nullptr);
  // The script is loaded by hand instead of through run(), because the test needs its address:
  // _nis_init passes the calling script itself ahead of the two numbers from the text.
  cmdscript_call(s, 1);
  EXPECT_EQ(recorded_calls, (std::vector<recorded_call>{{"nis_init", {addr_to_word(s), 7, 8}}}));
  // The attributes word is kept in the interpreter's own state and is still there after the script
  // has ended.
  EXPECT_EQ(g.data_table, 0x1234u);

  my_obj = get_rvobj_frame(1, nullptr);
  run("_pz_fighter_set_y_constrain 1, 2.5");
  // Only the newest call is looked at, as nis_init was recorded earlier in this test. The first
  // argument is the current fighter's object, which the command adds by itself.
  EXPECT_EQ(recorded_calls.back(),
            (recorded_call{"pz_fighter_set_y_constrain", {addr_to_word(my_obj), 1, f2w(2.5f)}}));
}

// ---- Faults -------------------------------------------------------------------------------------

TEST_F(CmdsTest, AZeroAddressIsRefusedAndTheScriptStops) {
  // The nines would be overwritten if the command wrote a position in spite of the refused object.
  RVVECTOR out = {9, 9, 9};
  testing::internal::CaptureStderr();
  // The load of 7 after each command is a probe: R0 would be 7 if the script went on, so MARK
  // shows that it stopped at the refused command.
  EXPECT_EQ(run("_obj_get_pos 0, " + w(&out) + "\n ld r0, 7"), MARK);
  EXPECT_EQ(run("_get_plyr_pdata_flag 0, 1\n ld r0, 7"), MARK);
  EXPECT_EQ(run("_plyr_pdata_get_state 0\n ld r0, 7"), MARK);
  const std::string err = testing::internal::GetCapturedStderr();
  expect_v3(out, 9, 9, 9);
  // The refusal comes before the service is called, so not even plyr_pdata_get_state may be in the
  // log.
  EXPECT_TRUE(recorded_calls.empty());
  // The message names the command and counts its arguments from 1.
  EXPECT_NE(err.find("_obj_get_pos: argument 1 is 0 where an address is needed"), std::string::npos)
      << err;
  // A zero ground table is no fault: the object stops being grounded.
  rvobj* obj = get_rvobj_frame(1, nullptr);
  run("_obj_set_ground_colls " + w(obj) + ", 0");
  EXPECT_EQ(obj->ground_colls.get(), nullptr);
}

TEST_F(CmdsTest, CommandsOfTheCurrentFighterAreRefusedWithoutOne) {
  have_fighters = false;
  testing::internal::CaptureStderr();
  // The three commands need different things of the current fighter, namely its record, its object
  // and its animation state, and each must be refused. The load of 7 shows again that the script
  // ends there.
  EXPECT_EQ(run("_if_switching_to 10\n ld r0, 7"), MARK);
  EXPECT_EQ(run("_enable_grounding\n ld r0, 7"), MARK);
  EXPECT_EQ(run("_set_player_step 1.0\n ld r0, 7"), MARK);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("_if_switching_to: there is no current fighter"), std::string::npos) << err;
  // Without an opponent there is no animation process of his to move.
  run("_glitch_him_to_ani 100, 0");
  // The animation is still looked up and left in R1, so the missing opponent only skips the jump.
  // Number 100 is used because the shared table needs no fighter.
  EXPECT_EQ(g.reg[1], anim_word(100));
}

// A command whose routine sleeps the process: its arguments are read first, and its result
// lands in its own interpreter state after the other scripts have run meanwhile.
f32 hit_times_sleeping(s32 times) {
  // Gives up the processor for a frame in the middle of the command, so the other script runs
  // before this call returns its value.
  rvproc_sleep(1);
  return f32(times * 10);
}

TEST_F(CmdsTest, AResultAfterASleepGoesToTheSleepersOwnState) {
  // The first float from the script comes back multiplied by ten, so each result shows which
  // script's call it belongs to.
  cmd_combat_services.two_player_animation_blend = [](anim_script*, f32 a, f32, s32, s32) {
    return hit_times_sleeping(s32(a));
  };
  // The scripts store through these addresses from later frames. Static storage keeps the
  // addresses valid, but it also keeps old values, hence the reset on the next line.
  static u32 results[2];
  results[0] = results[1] = 0;
  // Builds a script that makes the sleeping call and then stores R0 through the address in R6 into
  // its own slot. It uses two registers after the sleep, so any mixing of the two interpreter
  // states would spoil a slot.
  auto text = [](int i, int times) {
    return "function f\n _two_player_animation_blend 100, " + std::to_string(times) +
           ".0, 0.0, 0, 0\n ld r6, " + w(&results[i]) + "\n stm r6, r0, 4\nend\n";
  };
  cmo* a = load_text(6, text(0, 3), "a.rvb");
  cmo* b = load_text(7, text(1, 5), "b.rvb");
  // Both scripts are started before any frame runs, so their sleeps overlap; run one after the
  // other they would prove nothing about separate state.
  ASSERT_NE(one_shot_script_func(a, 1, 0), nullptr);
  ASSERT_NE(one_shot_script_func(b, 1, 0), nullptr);
  run_frames(3);
  // Script a passes 3.0 and must find 30 in its slot, and b passes 5.0 and must find 50. If the
  // scripts shared one R0, the results could be swapped or repeated.
  EXPECT_EQ(w2f(results[0]), 30.0f);
  EXPECT_EQ(w2f(results[1]), 50.0f);
}

using CmdsDeathTest = CmdsTest;

TEST_F(CmdsDeathTest, ACalleeNotBuiltYetStopsNamingTheCommand) {
  // The services are emptied before the first EXPECT_DEATH, so each child process starts without
  // them. The parent survives, which lets one test check three fatal stops.
  cmd_combat_services.am_i_flipped = nullptr;
  cmd_camera_services.set_camera_position = nullptr;
  cmd_mode_services.tarvel_animations = nullptr;
  // The expected text is a regular expression matched against the child's error output, so the
  // dots and parentheses of the message are escaped.
  EXPECT_DEATH(run("_am_i_flipped"),
               "cmd_combat_services\\.am_i_flipped is not built yet \\(needed by _am_i_flipped\\)");
  EXPECT_DEATH(run("_camera_set_position 1.0, 2.0, 3.0"),
               "cmd_camera_services\\.set_camera_position is not built yet \\(needed by "
               "_camera_set_position\\)");
  // A missing animation table is noticed during the number lookup, before glitch_to_ani is
  // reached. The message therefore names the number range and not the command.
  EXPECT_DEATH(run("_glitch_to_ani 700, 0"),
               "cmd_mode_services\\.tarvel_animations is not built yet \\(needed by animation "
               "numbers 700 to 899\\)");
}

}  // namespace
