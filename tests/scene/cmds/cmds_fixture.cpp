// cmds_fixture.cpp -- the stand-ins of the subsystems above the scene, the fighters of the
// stand-in fight runtime and the animation tables the script commands' tests start from.

#include "tests/scene/cmds/cmds_fixture.h"

#include <cstring>

#include "kernel/proc/rv_services.h"

// Builds the world that the script command tests run in: service tables filled with substitutes,
// animation tables with known entries, and a way to run a few lines of script. SetUp clears the
// fighters and the steering values, then installs the substitutes and fills the tables, in that
// order, because the filling writes into the freshly cleared fighters. The lambdas capture
// nothing, so what they read is static state that outlives a single test; a test changes it after
// SetUp and the next service call sees the new value. Calls that matter are appended to
// recorded_calls, and TearDown unloads the scripts and wipes the shared tables.
void CmdsTest::install_stand_ins() {
  // The fight runtime. The fighters, their records' fields and the current object and
  // animation state come from the fixture; the other accessors answer canned values.
  cmd_fighter_services.get_my_plyr_pdata = [] { return have_fighters ? as_record(&me) : nullptr; };
  // Clearing have_fighters makes this accessor and the one for my record both return null, which
  // is how a test gets a scene without a fight.
  cmd_fighter_services.get_his_plyr_pdata = [] {
    return have_fighters ? as_record(&him) : nullptr;
  };
  cmd_fighter_services.get_my_plyr_obj = [] { return my_obj; };
  cmd_fighter_services.get_my_plyr_anim_pdata = [] { return my_state; };
  // as_fighter turns the opaque record pointer back into a fixture fighter, so r has to be a
  // pointer that as_record made from me or him. The same holds for the accessors below that take
  // r.
  cmd_fighter_services.plyr_pdata_get_plyr_num = [](rvpdata_plyr* r) {
    return as_fighter(r)->plyr_num;
  };
  cmd_fighter_services.plyr_pdata_flags = [](rvpdata_plyr* r) { return as_fighter(r)->flags; };
  cmd_fighter_services.plyr_pdata_anim_proc = [](rvpdata_plyr* r) {
    return &as_fighter(r)->anim_proc;
  };
  // Limbs exist for my_obj alone: another object, or a limb outside 0 to 14, gives null. Limb 14
  // gives the last item, limb 15 null.
  cmd_fighter_services.severed_limb_item = [](rvobj* obj, s32 limb) -> item* {
    return obj == my_obj && limb >= 0 && limb < 15 ? &me.limbs[limb] : nullptr;
  };
  cmd_fighter_services.plyr_pdata_anims = [](rvpdata_plyr* r) {
    return anim_table{as_fighter(r)->own, OWN_ANIMS};
  };
  // The index is used unchecked, so a caller must pass a moveset the fighter has. The table
  // carries MOVESET_ANIMS as its count, which lets a command detect a number past the end.
  cmd_fighter_services.active_moveset_anims = [](rvpdata_plyr* r, s32 which) {
    return anim_table{as_fighter(r)->moveset[which], MOVESET_ANIMS};
  };
  cmd_fighter_services.active_moveset_index = [](rvpdata_plyr* r) {
    return as_fighter(r)->active_moveset;
  };
  cmd_fighter_services.moveset_style_id = [](rvpdata_plyr* r, s32 i) {
    return as_fighter(r)->style_ids[i];
  };
  cmd_fighter_services.has_two_movesets = [](rvpdata_plyr* r) {
    return as_fighter(r)->two_movesets;
  };
  cmd_fighter_services.is_computer_driven = [](rvpdata_plyr* r) { return as_fighter(r)->computer; };
  // Counts in the fighter's own record, so a test can tell which side switched; SetUp's reset of
  // me and him brings it back to zero.
  cmd_fighter_services.count_style_switch = [](rvpdata_plyr* r) {
    ++as_fighter(r)->style_switches;
  };
  STAND_IN(cmd_fighter_services, get_his_plyr_obj);
  STAND_IN(cmd_fighter_services, get_plyr_info);
  STAND_IN(cmd_fighter_services, get_my_sidekick_obj);
  STAND_IN(cmd_fighter_services, get_plyr_obj_plyr_num);
  STAND_IN(cmd_fighter_services, plyr_pdata_get_state);
  STAND_IN(cmd_fighter_services, plyr_pdata_get_previous_state);
  STAND_IN(cmd_fighter_services, plyr_pdata_get_pchr);
  STAND_IN(cmd_fighter_services, plyr_pdata_get_cmo);
  STAND_IN(cmd_fighter_services, plyr_pdata_get_his_plyr_pdata);
  STAND_IN(cmd_fighter_services, plyr_pdata_get_his_obj);
  STAND_IN(cmd_fighter_services, plyr_pdata_get_plyr_info);
  STAND_IN(cmd_fighter_services, plyr_pdata_get_plyr_obj);
  STAND_IN(cmd_fighter_services, plyr_pdata_sidekick_active);
  STAND_IN(cmd_fighter_services, plyr_pdata_get_sidekick_obj);
  STAND_IN(cmd_fighter_services, plyr_pdata_is_alt_costume);
  STAND_IN(cmd_fighter_services, plyr_anim_get_frame);
  STAND_IN(cmd_fighter_services, plyr_in_spin_react);
  STAND_IN(cmd_fighter_services, load_and_set_refl_on_weapon);
  STAND_IN(cmd_fighter_services, tag_team_activate_player);

  // The camera.
  STAND_IN(cmd_camera_services, camera_set_movement_focus_obj);
  STAND_IN(cmd_camera_services, camera_set_lookat_focus);
  STAND_IN(cmd_camera_services, camera_get_victim);
  STAND_IN(cmd_camera_services, camera_get_attacker);
  STAND_IN(cmd_camera_services, camera_set_look_mode);
  STAND_IN(cmd_camera_services, camera_set_movement_mode);
  STAND_IN(cmd_camera_services, camera_set_movement_offset);
  STAND_IN(cmd_camera_services, camera_set_movement_offset_obj_rel);
  STAND_IN(cmd_camera_services, camera_set_lookat_offset);
  STAND_IN(cmd_camera_services, camera_set_lookat_offset_obj_rel);
  STAND_IN(cmd_camera_services, camera_set_movement_rate);
  STAND_IN(cmd_camera_services, camera_set_initial_speed);
  STAND_IN(cmd_camera_services, camera_set_final_speed);
  STAND_IN(cmd_camera_services, camera_set_rotation_direction);
  STAND_IN(cmd_camera_services, camera_set_travel_time);
  STAND_IN(cmd_camera_services, camera_set_center_of_rotation);
  STAND_IN(cmd_camera_services, camera_set_radial_movement);
  STAND_IN(cmd_camera_services, camera_set_custom_camera_movement_flag);
  STAND_IN(cmd_camera_services, camera_set_glitch_flag);
  STAND_IN(cmd_camera_services, camera_setup_simple_rotation);
  STAND_IN(cmd_camera_services, set_camera_position);
  STAND_IN(cmd_camera_services, set_camera_angle);
  STAND_IN(cmd_camera_services, set_camera_destination);
  STAND_IN(cmd_camera_services, set_camera_target_angle);
  STAND_IN(cmd_camera_services, camera_init_animation);
  cmd_camera_services.p_animated_intro_done = p_idle;
  STAND_IN(cmd_camera_services, xfer_camera);

  // Combat and the computer opponent: the style button and the computer's switch choice come
  // from the fixture.
  STAND_IN(cmd_combat_services, blend_to_ani);
  STAND_IN(cmd_combat_services, disable_impale_check);
  STAND_IN(cmd_combat_services, am_i_flipped);
  STAND_IN(cmd_combat_services, am_i_flipped_or_turned);
  STAND_IN(cmd_combat_services, is_he_flipped);
  STAND_IN(cmd_combat_services, am_i_on_the_left);
  STAND_IN(cmd_combat_services, am_i_on_the_left2);
  STAND_IN(cmd_combat_services, is_my_chest_to_screen);
  STAND_IN(cmd_combat_services, is_his_chest_to_screen);
  STAND_IN(cmd_combat_services, am_i_blocking);
  STAND_IN(cmd_combat_services, am_i_airborn);
  // Records which button was asked about, but answers button_pressed whatever the button is, so a
  // test can check the query and choose the branch separately.
  cmd_combat_services.was_button_pressed = [](s32 button) {
    recorded_calls.push_back({"was_button_pressed", {u32(button)}});
    return button_pressed;
  };
  STAND_IN(cmd_combat_services, is_fast_getup);
  STAND_IN(cmd_combat_services, two_player_animation);
  STAND_IN(cmd_combat_services, two_player_animation_match_attacker);
  STAND_IN(cmd_combat_services, two_player_animation_flip);
  STAND_IN(cmd_combat_services, attack_to_frame_x);
  STAND_IN(cmd_combat_services, launch_n_land_ani);
  STAND_IN(cmd_combat_services, glitch_to_ani);
  STAND_IN(cmd_combat_services, blend_to_ani_frame);
  STAND_IN(cmd_combat_services, glitch_to_ani_frame);
  STAND_IN(cmd_combat_services, blend_to_ani_INOUT);
  STAND_IN(cmd_combat_services, newani_to_frame_x);
  STAND_IN(cmd_combat_services, set_anim_hiframe);
  STAND_IN(cmd_combat_services, was_button_and_direction);
  STAND_IN(cmd_combat_services, ani_col_abort);
  STAND_IN(cmd_combat_services, was_i_hit_x_times);
  STAND_IN(cmd_combat_services, reaction_xfer_him_nohit);
  STAND_IN(cmd_combat_services, attack_opponent_with);
  STAND_IN(cmd_combat_services, two_player_animation_blend);
  STAND_IN(cmd_combat_services, get_active_moveset_from_pdata);
  STAND_IN(cmd_combat_services, advance_active_moveset);
  // The argument is ignored and nothing is recorded: the answer is whatever the test put in
  // drone_switches, 0 by default.
  cmd_combat_services.drone_ai_check_switching_to = [](s32) { return drone_switches; };

  // Arenas, finishers, the adventure and puzzle modes, effects and bone matchers.
  STAND_IN(cmd_mode_services, deep_quarry_ani_to_point);
  STAND_IN(cmd_mode_services, setup_screen_for_endstrike);
  STAND_IN(cmd_mode_services, obj_setup_for_animation);
  STAND_IN(cmd_mode_services, animate_obj);
  STAND_IN(cmd_mode_services, bgnd_sobj_set_texture_kl_values);
  STAND_IN(cmd_mode_services, bgnd_force_specularity_off_for_material);
  STAND_IN(cmd_mode_services, plyr_spawn_his_anim_limb);
  STAND_IN(cmd_mode_services, start_gusher);
  // A data pointer rather than a function, so it gets a fixed address within canned_block. The
  // cast only relabels that address; it builds no pattern there.
  cmd_mode_services.heart_beat = reinterpret_cast<const gusher_pattern*>(canned_block + 8);
  STAND_IN(cmd_mode_services, nis_init);
  STAND_IN(cmd_mode_services, trial_add_required_attack);
  STAND_IN(cmd_mode_services, drone_blend_to_ani);
  STAND_IN(cmd_mode_services, npc_set_anim_proc);
  // Only row 3 can find an object, and npc_obj is null until a test sets it, so by default each
  // row answers null.
  cmd_mode_services.find_npc_obj_by_data = [](s32 row) { return row == 3 ? npc_obj : nullptr; };
  // The counts here and in the next two tables are written out by hand and must not exceed the
  // lengths of the arrays.
  cmd_mode_services.tarvel_animations = [] { return anim_table{tarvel, 30}; };
  cmd_mode_services.tarv_nis_anims = [] { return anim_table{nis, 10}; };
  cmd_mode_services.npc_fast_anims = [] { return anim_table{npc, 50}; };
  STAND_IN(cmd_mode_services, pz_fighter_attack);
  STAND_IN(cmd_mode_services, pz_fighter_set_y_constrain);
  STAND_IN(cmd_mode_services, pz_fighter_startup_attack);
  STAND_IN(cmd_mode_services, pz_fighter_should_continue_move);
  STAND_IN(cmd_scene_services, fx_transfer);
  STAND_IN(cmd_scene_services, start_bone_matcher);
  STAND_IN(cmd_scene_services, bone_matcher_parent_set_offset);
  STAND_IN(cmd_scene_services, bone_matcher_child_set_offset);

  // The kernel's and the scene's own services that commands reach.
  script_services.collision_result = [] { return collision; };
  rv_services.set_background_color = [](u8 r, u8 g, u8 b, u8 a) {
    recorded_calls.push_back({"set_background_color", {r, g, b, a}});
  };
  // Logs the object's address as a word and leaves the object where it is, so a test checks that
  // the call was made, not its effect.
  rvobj_services.ground_me = [](rvobj* obj) {
    recorded_calls.push_back({"ground_me", {addr_to_word(obj)}});
  };
}

// Every table gets entries at its first and last index, each a different animation; the
// fighters' moveset tables are shorter than their hundred numbers.
void CmdsTest::fill_anim_tables() {
  // One running index serves all the tables, so an entry identifies the table and end it came
  // from. The seven calls of ends use anims[0] to anims[13] and the two lines after them 14 and
  // 15, so anims needs at least 16 elements.
  int next = 0;
  // next is captured by reference so that the count carries on from table to table: shared_ani
  // takes 0 and 1, pz_shared_ani 2 and 3. A table must have at least one entry, since count - 1 is
  // used as an index.
  auto ends = [&](addr32<anim_script>* table, s32 count) {
    table[0] = &anims[next++];
    table[count - 1] = &anims[next++];
  };
  ends(shared_ani, SHARED_ANI_COUNT);
  ends(pz_shared_ani, PZ_SHARED_ANI_COUNT);
  ends(bgnd_animations, BGND_ANIMATION_COUNT);
  // My fighter gets moveset 0 and the opponent moveset 1, so looking in the wrong fighter's set or
  // the wrong index does not find the expected animation.
  ends(me.moveset[0], MOVESET_ANIMS);
  ends(me.own, OWN_ANIMS);
  ends(him.moveset[1], MOVESET_ANIMS);
  ends(him.own, OWN_ANIMS);
  // These three tables share a single animation, anims[14], and only in their first entry; a test
  // can't tell them apart by it.
  tarvel[0] = nis[0] = npc[0] = &anims[next++];
  shared_ani[34] = &anims[next++];
}

void CmdsTest::SetUp() {
  AnimTest::SetUp();
  game_heaps_init();  // the C-table registry lives in the swappable heap
  init_cmdscript_system();
  script_install();
  script_cmds_install();
  // Both fighters must be cleared before fill_anim_tables runs, or the reset would wipe the
  // moveset and own entries it writes.
  me = {};
  him = {};
  have_fighters = true;
  my_obj = nullptr;
  my_state = nullptr;
  npc_obj = nullptr;
  collision = -1;
  button_pressed = 0;
  drone_switches = 0;
  recorded_calls.clear();
  install_stand_ins();
  fill_anim_tables();
}

// SetUp rewrites only a few entries of the shared tables, so an animation that a test put
// elsewhere would reach the next test without this wipe. sizeof covers a whole table only while
// these names are arrays, not pointers. The fighters need no wipe here because SetUp resets them.
// The base class is torn down last, in the reverse of SetUp's order.
void CmdsTest::TearDown() {
  for (int i = 0; i < SCRIPT_SLOT_COUNT; ++i) unload_script(i);
  std::memset(shared_ani, 0, sizeof shared_ani);
  std::memset(pz_shared_ani, 0, sizeof pz_shared_ani);
  std::memset(bgnd_animations, 0, sizeof bgnd_animations);
  std::memset(tarvel, 0, sizeof tarvel);
  std::memset(nis, 0, sizeof nis);
  std::memset(npc, 0, sizeof npc);
  AnimTest::TearDown();
}

// Wraps body in a one-function script, loads it and returns what the call yields. r0 starts as
// MARK and r1 and r2 as 0, so a body that leaves r0 alone can be told from one that writes 0 to
// it. The line breaks around body are added here, so " ld r0, 7" needs none of its own.
u32 CmdsTest::run(const std::string& body) {
  std::string text = "function f\n ld r0, ";  // appended: g++ 12 warns falsely on "..." + string
  text += std::to_string(MARK) + "\n ld r1, 0\n ld r2, 0\n" + body + "\nend\n";
  cmo* s = load_text(5, text);
  // An ASSERT macro can't be used in a function that returns a value, so a failed load is reported
  // with EXPECT and the next line returns early, before the null script could be called.
  EXPECT_NE(s, nullptr);
  if (!s) return 0xDEADDEAD;
  return cmdscript_call(s, 1);
}
