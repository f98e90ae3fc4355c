// families_test.cpp -- the arena and finisher families of script commands once the whole program
// has installed its bindings: every number of both families walked against the families' table
// (its name in the command table, bound, and for rows read by kind their kinds and result), the
// commands without an operation, the text words of the two families, the stop of a command whose
// operation is not built yet, scripts assembled from text that call commands of several groups
// against stand-ins, and one that calls a command of each group against recording fakes.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "adventure/npc/npc.h"
#include "ai/drone/drone.h"
#include "arenas/bgnd/bgnd.h"
#include "arenas/cmds/cmds.h"
#include "arenas/debris/debris.h"
#include "arenas/setpieces/setpieces.h"
#include "audio/game/game_sound.h"
#include "boardgame/boardgame.h"
#include "combat/hits/hits.h"
#include "combat/projectiles/projectiles.h"
#include "combat/weapons/weapons.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "finishers/blood/blood.h"
#include "finishers/cmds/cmds.h"
#include "finishers/endstrike/endstrike.h"
#include "finishers/gore/gore.h"
#include "finishers/moves/moves.h"
#include "finishers/nis/nis.h"
#include "finishers/scriptutil/scriptutil.h"
#include "kernel/math/mtrand2.h"
#include "kernel/math/rv_math.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "kernel/scriptdef/script_command_names.h"
#include "puzzle/fighters/fighters.h"
#include "puzzle/fighters/fighters_local.h"
#include "scene/cloth/cloth.h"
#include "scene/cmds/script_cmds.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/obj/rv_obj.h"
#include "tests/arenas/cmds/families_table.h"
#include "tests/installed_family.h"

// ---- Recording fakes of operations called directly (linked in place of the real ones) ---------
// One operation of each group of the two families whose commands call their operations directly;
// the groups whose operations are service entries use stand-ins of the entries.

RECORDING_FAKE(_Z17bgnd_sobj_set_posifff, bgnd_sobj_set_pos, (s32 a, f32 b, f32 c, f32 d),
               (a, b, c, d))
RECORDING_FAKE(_Z19bgnd_pulsate_objectiiiff, bgnd_pulsate_object,
               (s32 a, s32 b, s32 c, f32 d, f32 e), (a, b, c, d, e))
RECORDING_FAKE(_Z38bgnd_rotate_xz_about_orgin_active_sobjf, bgnd_rotate_xz_about_orgin_active_sobj,
               (f32 a), (a))
RECORDING_FAKE(_Z23bgnd_create_danger_zonejjjfj, bgnd_create_danger_zone,
               (u32 a, u32 b, u32 c, f32 d, u32 e), (a, b, c, d, e))
RECORDING_FAKE(_Z16bgnd_act_at_timejifff, bgnd_act_at_time, (u32 a, s32 b, f32 c, f32 d, f32 e),
               (a, b, c, d, e))
RECORDING_FAKE(_Z16bgnd_npc_set_posifff, bgnd_npc_set_pos, (s32 a, f32 b, f32 c, f32 d),
               (a, b, c, d))
RECORDING_FAKE(_Z32bgnd_launch_fx_at_plyr_pos_and_yPKcf, bgnd_launch_fx_at_plyr_pos_and_y,
               (const char* a, f32 b), (a, b))
RECORDING_FAKE(_Z18dont_fence_plyr_ini, dont_fence_plyr_in, (s32 a), (a))
RECORDING_FAKE(_Z25bgnd_set_new_ground_planef, bgnd_set_new_ground_plane, (f32 a), (a))
RECORDING_FAKE(_Z54bgnd_make_displayed_item_pickupable_at_active_sobj_posj,
               bgnd_make_displayed_item_pickupable_at_active_sobj_pos, (u32 a), (a))
RECORDING_FAKE(_Z19bgnd_create_pebblesjiiji, bgnd_create_pebbles,
               (u32 a, s32 b, s32 c, u32 d, s32 e), (a, b, c, d, e))
RECORDING_FAKE(_Z37bgnd_set_kill_plane_for_launched_sobjj, bgnd_set_kill_plane_for_launched_sobj,
               (u32 a), (a))
RECORDING_FAKE(_Z38bgnd_place_crack_when_plyr_hits_groundi, bgnd_place_crack_when_plyr_hits_ground,
               (s32 a), (a))
RECORDING_FAKE(_Z16bgnd_start_gw_fxv, bgnd_start_gw_fx, (), ())
RECORDING_FAKE(_Z20kt_set_impact_vectorf, kt_set_impact_vector, (f32 a), (a))
RECORDING_FAKE(_Z13get_soul_sinei, get_soul_sine, (s32 a), (a))
RECORDING_FAKE(_Z31start_hw_beetles_live_top_floorv, start_hw_beetles_live_top_floor, (), ())
RECORDING_FAKE(_Z34set_active_projectile_block_scripti, set_active_projectile_block_script, (s32 a),
               (a))
RECORDING_FAKE(_Z25is_special_move_availableP12rvpdata_plyri, is_special_move_available,
               (rvpdata_plyr * a, s32 b), (a, b))
RECORDING_FAKE(_Z17obj_set_z_offsetsP5rvobjf, obj_set_z_offsets, (rvobj * a, f32 b), (a, b))
RECORDING_FAKE(_Z13snd_req_delayii, snd_req_delay, (s32 a, s32 b), (a, b))
RECORDING_FAKE(_Z25launch_fx_at_pos_with_objjfff, launch_fx_at_pos_with_obj,
               (u32 a, f32 b, f32 c, f32 d), (a, b, c, d))
RECORDING_FAKE(_Z5frandf, frand, (f32 a), (a))
RECORDING_FAKE(_Z17is_blood_disabledv, is_blood_disabled, (), ())
RECORDING_FAKE(_Z32drone_ai_increase_big_boss_stageP12rvpdata_plyr,
               drone_ai_increase_big_boss_stage, (rvpdata_plyr * a), (a))
RECORDING_FAKE(_Z24set_victim_v3_units_awayff, set_victim_v3_units_away, (f32 a, f32 b), (a, b))
RECORDING_FAKE(_Z15obj_grnd_bounceP5rvobjPK8RVVECTORffif, obj_grnd_bounce,
               (rvobj * a, const RVVECTOR* b, f32 c, f32 d, s32 e, f32 f), (a, b, c, d, e, f))
RECORDING_FAKE(_Z27rvh_start_endstrike_iceballi, rvh_start_endstrike_iceball, (s32 a), (a))
RECORDING_FAKE(_Z18nis_wait_for_eventii, nis_wait_for_event, (s32 a, s32 b), (a, b))
RECORDING_FAKE(_Z15spawn_bld_splatPKcP12rvpdata_plyrPK8RVVECTOR, spawn_bld_splat,
               (const char* a, rvpdata_plyr* b, const RVVECTOR* c), (a, b, c))
RECORDING_FAKE(_Z21start_sweat_particlesiiP12rvpdata_plyrP5rvobj, start_sweat_particles,
               (s32 a, s32 b, rvpdata_plyr* c, rvobj* d), (a, b, c, d))
RECORDING_FAKE(_Z33limb_sever_update_slide_end_coeffP16limb_motion_dataf,
               limb_sever_update_slide_end_coeff, (limb_motion_data * a, f32 b), (a, b))
RECORDING_FAKE(_Z36insert_rvobj_spearproc_parentobjitemP5rvobjP6rvproc,
               insert_rvobj_spearproc_parentobjitem, (rvobj * a, rvproc* b), (a, b))
RECORDING_FAKE(_Z31zov_camera_wall_show_hide_alphaP11camera_zone, zov_camera_wall_show_hide_alpha,
               (camera_zone * a), (a))
RECORDING_FAKE(_Z16kill_pallux_eyesv, kill_pallux_eyes, (), ())
RECORDING_FAKE(_Z20get_taunts_performedv, get_taunts_performed, (), ())
RECORDING_FAKE(_Z15load_bgnd_styleiPKc, load_bgnd_style, (s32 a, const char* b), (a, b))
RECORDING_FAKE(_Z20bgnd_light_set_colorifff, bgnd_light_set_color, (s32 a, f32 b, f32 c, f32 d),
               (a, b, c, d))
RECORDING_FAKE(_Z19do_lightning_strikePK16plyr_info_structPK8RVVECTOR, do_lightning_strike,
               (const plyr_info_struct* a, const RVVECTOR* b), (a, b))
RECORDING_FAKE(_Z16bgnd_init_timersi, bgnd_init_timers, (s32 a), (a))
RECORDING_FAKE(_Z22bgnd_npc_set_ani_speedif, bgnd_npc_set_ani_speed, (s32 a, f32 b), (a, b))
RECORDING_FAKE(_Z21bgnd_hide_preload_obji, bgnd_hide_preload_obj, (s32 a), (a))
RECORDING_FAKE(_Z38rvh_xfer_collision_info_plyr_to_scriptii, rvh_xfer_collision_info_plyr_to_script,
               (s32 a, s32 b), (a, b))
RECORDING_FAKE(_Z14pebble_set_posiiPK8RVVECTOR, pebble_set_pos, (s32 a, s32 b, const RVVECTOR* c),
               (a, b, c))
RECORDING_FAKE(_Z31cloudspire_set_fence_pebble_veliifff, cloudspire_set_fence_pebble_vel,
               (s32 a, s32 b, f32 c, f32 d, f32 e), (a, b, c, d, e))
RECORDING_FAKE(_Z19start_cliff_watcherf, start_cliff_watcher, (f32 a), (a))
RECORDING_FAKE(_Z28bgnd_insert_obj_ctrl_sectionii, bgnd_insert_obj_ctrl_section, (s32 a, s32 b),
               (a, b))
RECORDING_FAKE(_Z28bgnd_attach_rope_to_bgnd_objiii, bgnd_attach_rope_to_bgnd_obj,
               (s32 a, s32 b, s32 c), (a, b, c))
RECORDING_FAKE(_Z24misc_data_set_col_obj_idi, misc_data_set_col_obj_id, (s32 a), (a))
RECORDING_FAKE(_Z13damage_playerP12rvpdata_plyrf, damage_player, (rvpdata_plyr * a, f32 b), (a, b))
RECORDING_FAKE(_Z29cloth_change_ground_plane_forf, cloth_change_ground_plane_for, (f32 a), (a))
RECORDING_FAKE(_Z18set_far_clip_planef, set_far_clip_plane, (f32 a), (a))
RECORDING_FAKE(_Z20wait_for_region_loadv, wait_for_region_load, (), ())
RECORDING_FAKE(_Z17rv_chess_air_movev, rv_chess_air_move, (), ())
RECORDING_FAKE(_Z11midpoint_v3P8RVVECTORPKS_S2_, midpoint_v3,
               (RVVECTOR * a, const RVVECTOR* b, const RVVECTOR* c), (a, b, c))
RECORDING_FAKE(_Z21pan_vol_pitch_snd_reqifff, pan_vol_pitch_snd_req, (s32 a, f32 b, f32 c, f32 d),
               (a, b, c, d))
RECORDING_FAKE(_Z13regrab_weaponiP5rvobjS0_iPK8RVVECTORS3_S3_, regrab_weapon,
               (s32 a, rvobj* b, rvobj* c, s32 d, const RVVECTOR* e, const RVVECTOR* f,
                const RVVECTOR* g),
               (a, b, c, d, e, f, g))
RECORDING_FAKE(_Z15clone_my_weaponPK11weapon_descP16plyr_info_struct, clone_my_weapon,
               (const weapon_desc* a, plyr_info_struct* b), (a, b))
RECORDING_FAKE(_Z27weapon_reflection_show_hideP12rvpdata_plyrii, weapon_reflection_show_hide,
               (rvpdata_plyr * a, s32 b, s32 c), (a, b, c))
RECORDING_FAKE(_Z58pz_fighter_create_space_between_fighters_for_special_movesv,
               pz_fighter_create_space_between_fighters_for_special_moves, (), ())
RECORDING_FAKE(_Z22plyr_turn_on_mirrorguyP16plyr_info_struct, plyr_turn_on_mirrorguy,
               (plyr_info_struct * a), (a))
RECORDING_FAKE(_Z23plyr_turn_off_shadowboxP16plyr_info_struct, plyr_turn_off_shadowbox,
               (plyr_info_struct * a), (a))

namespace {

// Commands listed with a result whose operation answers none: R0 is left alone.
constexpr u32 kNoAnswer[] = {913, 1396, 1445};

const family_command* listed(u32 n) {
  for (const family_command& c : kFamilyCommands)
    if (c.n == n) return &c;
  return nullptr;
}

using Families = InstalledFamily;

TEST_F(Families, EveryNumberOfBothFamiliesIsBoundUnderItsName) {
  u32 want = 672;
  for (const family_command& c : kFamilyCommands) {
    if (want == 1016) want = 1096;
    EXPECT_EQ(c.n, want++) << c.name;
    EXPECT_STREQ(script_command_names[c.n - 1], c.format_name ? c.format_name : c.name) << c.n;
    EXPECT_TRUE(script_command_is_bound(c.n)) << c.n << " " << c.name;
  }
  EXPECT_EQ(want, 1533u);
  // _nis_init is the control family's, reached through its service.
  EXPECT_TRUE(script_command_is_bound(89));
  EXPECT_NE(cmd_mode_services.nis_init, nullptr);
}

TEST_F(Families, RowsReadByKindReadTheListedKindsAndKeepTheirNumbers) {
  int rows = 0;
  for (auto table : {arena_cmd_outside_toolkit_bindings(), finisher_cmd_bindings()}) {
    for (const script_binding& b : table) {
      const family_command* c = listed(b.n);
      ASSERT_TRUE(c) << b.name;
      // No other family bound the number after this one.
      EXPECT_EQ(script_callable_function_table[b.n - 1].raw,
                addr_to_word(reinterpret_cast<const void*>(b.fn)))
          << b.name;
      if (!b.kinds) continue;
      ++rows;
      EXPECT_STREQ(b.kinds, c->kinds) << b.name;
      const bool no_answer =
          std::find(std::begin(kNoAnswer), std::end(kNoAnswer), b.n) != std::end(kNoAnswer);
      EXPECT_EQ(b.result, no_answer ? 0 : c->result) << b.name;
    }
  }
  EXPECT_GT(rows, 240);  // the weapons' and the puzzle fighters' rows are bound by their modules
}

// Empty operations and commands without one: R0 stays, except 1139's 0; words are not read.
TEST_F(Families, CommandsWithoutAnOperationDoNothingAndOneStoresZero) {
  for (const family_command& c : kFamilyCommands) {
    if (c.operation == OPERATION || c.n == 1144) continue;  // the computer's style: its own test
    const std::string line = std::string(" ") + script_command_names[c.n - 1] + " 1, 2, 3";
    EXPECT_EQ(run(line), c.result == 'i' ? 0u : MARK) << c.name;
  }
}

TEST_F(Families, TextWordsAreNullThePoolOrALoadedTextAndNothingElse) {
  cmo* s = load_text(SLOT, "function f\n _rvh_bgnd_pfx_bind_to_sobj \"spark\", 2\nend\n");
  ASSERT_TRUE(s);
  // The words as the assembler wrote them: offsets into the pool.
  static cmdscript state;
  cmdscript_clear(&state);
  state.script = s;
  active_cmdscript = &state;
  const char* pool = s->string_pool;
  u32 words[3] = {2, 0, 1};
  current_args = words;
  const auto text = [&](u32 w) {
    words[1] = w;
    return script_text_arg(1);
  };
  EXPECT_EQ(text(0), nullptr);
  EXPECT_EQ(text(1), pool);
  EXPECT_EQ(text(addr_to_word(pool)), pool);  // an address inside the image
  static const char outside[] = "not a script's";
  EXPECT_EQ(text(addr_to_word(outside)), nullptr);
  // A text that runs to the end of the image without ending is no text.
  char* last = reinterpret_cast<char*>(s->buffer.get()) + s->buffer_size - 1;
  const char keep = *last;
  *last = 'x';
  EXPECT_EQ(text(addr_to_word(last)), nullptr);
  *last = keep;
  active_cmdscript = nullptr;

  // The operation itself: no background here, so it binds nothing and answers nothing.
  EXPECT_EQ(run(" _rvh_bgnd_pfx_bind_to_sobj \"spark\", 2"), MARK);
}

TEST_F(Families, ACommandWhoseOperationIsNotBuiltStopsNamingBoth) {
  // Every entry of the two tables is filled today: one emptied stands for an unbuilt callee.
  arena_cmd_services.get_fraxa_difficulty = nullptr;
  EXPECT_DEATH(run(" _get_fraxa_difficulty"),
               "arena_cmd_services.get_fraxa_difficulty is not built yet \\(needed by "
               "_get_fraxa_difficulty\\)");
}

// The auxiliary weapon's description comes by address: a row of a loaded script's table is handed
// on, an address anywhere else is not; and the weapons' own check reads the row's model name, bone
// list and other references only where they lie inside a loaded script.
TEST_F(Families, TheAuxiliaryWeaponsDescriptionIsReadOnlyFromALoadedScript) {
  static std::vector<const void*> descs;
  descs.clear();
  fighter_services.load_weapon = [](const void* desc, rvobj*) -> rvobj* {
    descs.push_back(desc);
    return nullptr;
  };
  static rvpdata_plyr me;
  static rvobj body;
  plyr_pdata = &me;
  plyr_obj = &body;
  static const u32 outside[28] = {};
  // Model, bone list, grab bone, 9 floats, trail, trail bones, anchors (count and list), tails,
  // reflection, an unread word, collision (4), flags, effect (3), impale: one row each.
  const std::string columns =
      " table int float float float float float float float float float string word int word word "
      "string word float float float float int float float float word\n";
  const std::string tail =
      ", 25, 0, 0, 0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0\nend\n";
  cmo* script =
      load_text(SLOT,
                "table tags int\n row 1\n row 0\nend\n"
                "table good string" +
                    columns + "  row \"SPEAR\", tab:tags" + tail + "table no_text word" + columns +
                    "  row " + w(outside) + ", tab:tags" + tail + "table stray_bones string word" +
                    columns.substr(6) + "  row \"SPEAR\", " + w(outside) + tail +
                    "function f\n"
                    " ldtab r1, good\n feed r1, 1\n _load_aux_weapon 0\n"
                    " ldtab r1, no_text\n feed r1, 1\n _load_aux_weapon 0\n"
                    " ldtab r1, stray_bones\n feed r1, 1\n _load_aux_weapon 0\n"
                    " _load_aux_weapon " +
                    w(outside) +
                    "\n"
                    " _load_aux_weapon 0\n"
                    "end\n");
  ASSERT_NE(script, nullptr);
  cmdscript_call(script, 1);
  plyr_pdata = nullptr;
  plyr_obj = nullptr;
  ASSERT_EQ(descs.size(), 3u);  // the three rows; not the outside address, not 0
  const auto* good = static_cast<const weapon_desc*>(descs[0]);
  EXPECT_STREQ(good->model.get(), "SPEAR");
  EXPECT_EQ(good->grab_bone, 25);
  EXPECT_EQ(good->grab_offset.z, 0.5f);
  EXPECT_EQ(good->bones.get()[0], 1);
  EXPECT_TRUE(weapon_desc_in_loaded_script(good));
  EXPECT_FALSE(weapon_desc_in_loaded_script(static_cast<const weapon_desc*>(descs[1])));
  EXPECT_FALSE(weapon_desc_in_loaded_script(static_cast<const weapon_desc*>(descs[2])));
  EXPECT_FALSE(weapon_desc_in_loaded_script(reinterpret_cast<const weapon_desc*>(outside)));
  EXPECT_FALSE(weapon_desc_in_loaded_script(nullptr));
}

TEST_F(Families, AZeroAddressIsRefusedAndTheOperationNotCalled) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(run(" _hide_obj 0"), MARK);
  const std::string out =
      testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("_hide_obj: argument 1 is 0 where an address is needed"), std::string::npos)
      << out;
}

// One script, one command of several groups: words reach the operations' parameters by kind
// (ints in order, floats in order), results reach R0, extra words are ignored.
TEST_F(Families, AnAssembledScriptReachesTheOperationsWithTheirWords) {
  STAND_IN(finisher_cmd_services, cloudspire_player_explode);
  EXPECT_EQ(run(" _wz_taunt_at_screen 9, 9"), MARK);  // no fighter here: no boss to move
  EXPECT_EQ(run(" _cloudspire_player_explode 1, 2.0, 3.0, 4.0"), MARK);
  const std::vector<recorded_call> want = {
      {"cloudspire_player_explode", {1, f2w(2.0f), f2w(3.0f), f2w(4.0f)}},
  };
  EXPECT_EQ(recorded_calls, want);
  // Operations called directly: numbers of the kernel and the fight runtime.
  EXPECT_EQ(run(" _float_to_int -2.5"), u32(-2));
  EXPECT_EQ(run(" _script_fabs -1.5"), f2w(1.5f));
  EXPECT_EQ(run(" _get_inverse_game_speed"), f2w(inverse_game_speed));
  EXPECT_EQ(run(" _get_game_speed"), f2w(game_speed));
  EXPECT_EQ(run(" _rad_to_degrees 0.0"), f2w(0.0f));
}

// The switches of a fighter's double and shadow box take the player-info record the script holds:
// 0 reaches the operation as none, a word outside console memory makes the command do nothing.
TEST_F(Families, TheDoubleAndShadowBoxCommandsReadAPlayerInfoRecord) {
  plyr_info_struct* info = &g_game_info.players[1];
  const std::string outside = std::to_string(addr_to_word(console_arena_hi() - 4));
  EXPECT_EQ(run(" _plyr_turn_on_mirrorguy " + w(info) + ", 7"), MARK);
  EXPECT_EQ(run(" _plyr_turn_off_shadowbox 0"), MARK);
  EXPECT_EQ(run(" _plyr_turn_on_mirrorguy " + outside), MARK);
  EXPECT_EQ(run(" _plyr_turn_off_shadowbox " + outside), MARK);
  const std::vector<recorded_call> want = {
      {"plyr_turn_on_mirrorguy", {addr_to_word(info)}},
      {"plyr_turn_off_shadowbox", {0}},
  };
  EXPECT_EQ(recorded_calls, want);
}

// The weapon commands of finishers: references are read where the script holds them, words beyond
// the listed ones are ignored, and a word outside console memory makes the command do nothing
// with 0 in R0.
TEST_F(Families, TheWeaponCommandsReadTheirReferencesAndAnswerInR0) {
  alignas(16) static u8 block[4096];  // objects, vectors and records handed by address
  const auto at = [](int offset) { return addr_to_word(block + offset); };
  const auto word = [&](int offset) { return std::to_string(at(offset)); };
  const std::string outside = std::to_string(addr_to_word(console_arena_hi() - 4));
  auto* vectors = reinterpret_cast<RVVECTOR*>(block + 2048);  // angles, scale, offset
  for (int k = 0; k < 3; ++k) vectors[k] = {f32(k), 0.5f, -1.0f};
  EXPECT_EQ(run(" _regrab_weapon 1, " + word(0) + ", " + word(1024) + ", 4, " + word(2048) + ", " +
                word(2060) + ", " + word(2072) + ", 8"),
            canned_address());
  EXPECT_EQ(run(" _clone_my_weapon " + word(3072) + ", " + word(3584)), canned_address());
  EXPECT_EQ(run(" _weapon_reflection_show_hide " + word(512) + ", 1, 0, 9"), MARK);
  // Refused: nothing called, 0 for the commands that answer.
  EXPECT_EQ(run(" _regrab_weapon 1, " + outside + ", " + word(1024) + ", 4, 0, 0, 0"), 0u);
  EXPECT_EQ(run(" _clone_my_weapon " + word(3072) + ", " + outside), 0u);
  EXPECT_EQ(run(" _weapon_reflection_show_hide " + outside + ", 1, 0"), MARK);
  const std::vector<recorded_call> want = {
      {"regrab_weapon",
       {1, at(0), at(1024), 4, f2w(0.0f), f2w(0.5f), f2w(-1.0f), f2w(1.0f), f2w(0.5f), f2w(-1.0f),
        f2w(2.0f), f2w(0.5f), f2w(-1.0f)}},
      {"clone_my_weapon", {at(3072), at(3584)}},
      {"weapon_reflection_show_hide", {at(512), 1, 0}},
  };
  EXPECT_EQ(recorded_calls, want);
}

// The puzzle fight's finishing request belongs to the puzzle fighters: it stops the fighter's
// script into the request, which the fighter's process then runs, and answers 0.
TEST_F(Families, TheEndHimRequestStopsTheFighterScriptIntoTheRequest) {
  EXPECT_EQ(arena_cmd_services.pz_end_him_request, &pz_end_him_request_command);
  const auto bindings = arena_cmd_outside_toolkit_bindings();
  const auto row = std::find_if(bindings.begin(), bindings.end(),
                                [](const script_binding& b) { return b.n == 706; });
  ASSERT_NE(row, bindings.end());
  static cmdscript state;
  cmdscript_clear(&state);
  state.reg[0] = MARK;
  u32 words[1] = {0};
  current_args = words;
  active_cmdscript = &state;
  row->fn();
  active_cmdscript = nullptr;
  EXPECT_EQ(state.state, CMDSCRIPT_STOP);
  EXPECT_TRUE(state.exit_continuation);
  EXPECT_EQ(state.reg[0], 0u);
}

// One script, one command of each group of both families: the words reach each operation in the
// kinds its command lists. The groups without an operation to call (the commands without one, the
// computer opponent's empty style) have their own tests above.
TEST_F(Families, AnAssembledScriptCallsOneCommandOfEachGroup) {
  STAND_IN(arena_cmd_services, get_fraxa_difficulty);
  STAND_IN(finisher_cmd_services, ending_show_text);
  alignas(16) static u8 block[64];  // a record the operation is handed by address
  static RVVECTOR vec;
  vec = {1.0f, 2.0f, 3.0f};
  const std::string at = w(block), v = w(&vec);
  cmo* s = load(
      // The arena family: the toolkit's groups.
      " _bgnd_sobj_set_pos 3, 1.5, -2.0, 0.25\n"
      " _bgnd_pulsate_object 4, 5, 0.5, 6, 1.25\n"
      " _bgnd_rotate_xz_about_orgin_active_sobj 0.75\n"
      " _bgnd_create_danger_zone 1, 2, 3, 4.5, 5\n"
      " _bgnd_act_at_time 7, 8, 1.0, 2.0, 3.0\n"
      " _bgnd_npc_set_pos 2, 4.0, 5.0, 6.0\n"
      " _bgnd_launch_fx_at_plyr_pos_and_y \"spark\", 2.5\n"
      " _dont_fence_plyr_in 1\n"
      " _bgnd_set_new_ground_plane -3.5\n"
      " _bgnd_make_displayed_item_pickupable_at_active_sobj_pos 12\n"
      " _bgnd_create_pebbles 1, 2, 3, 4, 5\n"
      " _bgnd_set_kill_plane_for_launched_sobj 9\n"
      " _bgnd_place_crack_when_plyr_hits_ground 1\n"
      " _bgnd_start_gw_fx\n"
      " _rd_set_impact_vector 0.5\n"
      " _get_soul_sine 90\n"
      " _start_bl_beetles_live_top_floor\n"
      // The arena family: fighters, camera, puzzle fighters and the other subsystems.
      " _set_active_projectile_block_script 3\n"
      " _is_special_move_available " +
      at +
      ", 2\n"
      " _pz_fighter_create_space_between_fighters_for_special_moves\n"
      " _obj_set_z_offsets " +
      at +
      ", 0.125\n"
      " _snd_req_delay 40, 3\n"
      " _launch_fx_at_pos_with_obj 5, 1.0, 2.0, 3.0\n"
      " _frand 2.0\n"
      " _get_fraxa_difficulty\n"
      " _is_blood_disabled\n"
      " _drone_ai_increase_big_boss_stage " +
      at +
      "\n"
      // The finisher family: finishers, special moves and gore.
      " _set_victim_v3_units_away 1.5, 2.5\n"
      " _obj_grnd_bounce " +
      at + ", " + v +
      ", 0.5, 0.25, 3, 4.0\n"
      " _rvh_start_endstrike_iceball 1\n"
      " _nis_wait_for_event 3, 4\n"
      " _spawn_bld_splat \"splat\", " +
      at + ", " + v +
      "\n"
      " _start_sweat_particles 1, 2, " +
      at + ", " + at +
      "\n"
      " _limb_sever_update_slide_end_coeff " +
      at +
      ", 0.5\n"
      " _insert_rvobj_spearproc_parentobjitem " +
      at + ", " + at +
      "\n"
      " _zov_camera_wall_show_hide_alpha " +
      at +
      "\n"
      " _kill_pallux_eyes\n"
      " _get_taunts_performed\n"
      // The finisher family: its arena commands.
      " _load_bgnd_style 2, \"style\"\n"
      " _bgnd_light_set_color 1, 0.5, 0.25, 0.125\n"
      " _do_lightning_strike " +
      at + ", " + v +
      "\n"
      " _bgnd_init_timers 4\n"
      " _bgnd_npc_set_ani_speed 3, 1.5\n"
      " _bgnd_hide_preload_obj 2\n"
      " _rvh_xfer_collision_info_plyr_to_script 1, 5\n"
      " _pebble_set_pos 1, 2, " +
      v +
      "\n"
      " _cloudspire_set_fence_pebble_vel 1, 2, 0.5, 1.5, 2.5\n"
      " _start_cliff_watcher 30.0\n"
      " _bgnd_insert_obj_ctrl_section 3, 4\n"
      " _bgnd_attach_rope_to_bgnd_obj 1, 2, 3\n"
      " _misc_data_set_col_obj_id 8\n"
      // The finisher family: objects, fighters, the fight runtime and the other subsystems.
      " _damage_player " +
      at +
      ", 12.5\n"
      " _cloth_change_ground_plane_for -1.5\n"
      " _set_far_clip_plane 900.0\n"
      " _wait_for_region_load\n"
      " _rv_chess_air_move\n"
      " _midpoint_v3 " +
      at + ", " + v + ", " + v +
      "\n"
      " _ending_show_text 3, 90\n"
      " _pan_vol_pitch_snd_req 7, 0.5, 1.0, 1.5\n");
  ASSERT_TRUE(s);
  cmdscript_call(s, 1);

  // A text reaches its operation as the address of the script's own text: read it, then compare
  // the word as 0.
  const auto text = [](const char* op, size_t k) -> std::string {
    for (recorded_call& c : recorded_calls)
      if (c.name == op && k < c.words.size()) {
        const char* t = word_to_addr<const char>(std::exchange(c.words[k], 0u));
        return t ? t : "(null)";
      }
    return "(not called)";
  };
  EXPECT_EQ(text("bgnd_launch_fx_at_plyr_pos_and_y", 0), "spark");
  EXPECT_EQ(text("spawn_bld_splat", 0), "splat");
  EXPECT_EQ(text("load_bgnd_style", 1), "style");
  const u32 a = addr_to_word(block), x = f2w(1.0f), y = f2w(2.0f), z = f2w(3.0f);
  const std::vector<recorded_call> want = {
      {"bgnd_sobj_set_pos", {3, f2w(1.5f), f2w(-2.0f), f2w(0.25f)}},
      {"bgnd_pulsate_object", {4, 5, 6, f2w(0.5f), f2w(1.25f)}},
      {"bgnd_rotate_xz_about_orgin_active_sobj", {f2w(0.75f)}},
      {"bgnd_create_danger_zone", {1, 2, 3, f2w(4.5f), 5}},
      {"bgnd_act_at_time", {7, 8, f2w(1.0f), f2w(2.0f), f2w(3.0f)}},
      {"bgnd_npc_set_pos", {2, f2w(4.0f), f2w(5.0f), f2w(6.0f)}},
      {"bgnd_launch_fx_at_plyr_pos_and_y", {0, f2w(2.5f)}},
      {"dont_fence_plyr_in", {1}},
      {"bgnd_set_new_ground_plane", {f2w(-3.5f)}},
      {"bgnd_make_displayed_item_pickupable_at_active_sobj_pos", {12}},
      {"bgnd_create_pebbles", {1, 2, 3, 4, 5}},
      {"bgnd_set_kill_plane_for_launched_sobj", {9}},
      {"bgnd_place_crack_when_plyr_hits_ground", {1}},
      {"bgnd_start_gw_fx", {}},
      {"kt_set_impact_vector", {f2w(0.5f)}},
      {"get_soul_sine", {90}},
      {"start_hw_beetles_live_top_floor", {}},
      {"set_active_projectile_block_script", {3}},
      {"is_special_move_available", {a, 2}},
      {"pz_fighter_create_space_between_fighters_for_special_moves", {}},
      {"obj_set_z_offsets", {a, f2w(0.125f)}},
      {"snd_req_delay", {40, 3}},
      {"launch_fx_at_pos_with_obj", {5, f2w(1.0f), f2w(2.0f), f2w(3.0f)}},
      {"frand", {f2w(2.0f)}},
      {"get_fraxa_difficulty", {}},
      {"is_blood_disabled", {}},
      {"drone_ai_increase_big_boss_stage", {a}},
      {"set_victim_v3_units_away", {f2w(1.5f), f2w(2.5f)}},
      {"obj_grnd_bounce", {a, x, y, z, f2w(0.5f), f2w(0.25f), 3, f2w(4.0f)}},
      {"rvh_start_endstrike_iceball", {1}},
      {"nis_wait_for_event", {3, 4}},
      {"spawn_bld_splat", {0, a, x, y, z}},
      {"start_sweat_particles", {1, 2, a, a}},
      {"limb_sever_update_slide_end_coeff", {a, f2w(0.5f)}},
      {"insert_rvobj_spearproc_parentobjitem", {a, a}},
      {"zov_camera_wall_show_hide_alpha", {a}},
      {"kill_pallux_eyes", {}},
      {"get_taunts_performed", {}},
      {"load_bgnd_style", {2, 0}},
      {"bgnd_light_set_color", {1, f2w(0.5f), f2w(0.25f), f2w(0.125f)}},
      {"do_lightning_strike", {a, x, y, z}},
      {"bgnd_init_timers", {4}},
      {"bgnd_npc_set_ani_speed", {3, f2w(1.5f)}},
      {"bgnd_hide_preload_obj", {2}},
      {"rvh_xfer_collision_info_plyr_to_script", {1, 5}},
      {"pebble_set_pos", {1, 2, x, y, z}},
      {"cloudspire_set_fence_pebble_vel", {1, 2, f2w(0.5f), f2w(1.5f), f2w(2.5f)}},
      {"start_cliff_watcher", {f2w(30.0f)}},
      {"bgnd_insert_obj_ctrl_section", {3, 4}},
      {"bgnd_attach_rope_to_bgnd_obj", {1, 2, 3}},
      {"misc_data_set_col_obj_id", {8}},
      {"damage_player", {a, f2w(12.5f)}},
      {"cloth_change_ground_plane_for", {f2w(-1.5f)}},
      {"set_far_clip_plane", {f2w(900.0f)}},
      {"wait_for_region_load", {}},
      {"rv_chess_air_move", {}},
      {"midpoint_v3", {a, x, y, z, x, y, z}},
      {"ending_show_text", {3, 90}},
      {"pan_vol_pitch_snd_req", {7, f2w(0.5f), f2w(1.0f), f2w(1.5f)}},
  };
  EXPECT_EQ(recorded_calls, want);
}

}  // namespace
