// script_cmds.h -- the script commands that reach the scene and the game: the core bindings
// (animations, objects, fighter tests, the scripted camera, puzzle, mission and arena calls), the
// thin wrappers of the vector math and of the object, bone and fighter accessors, the animation
// numbers of get_animation, and the services of the subsystems above the scene that they call.
#pragma once

#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "scene/anim/rv_anim.h"
#include "scene/obj/rv_obj.h"

// Records of the game's subsystems that the commands only pass along.
struct rvpdata_plyr;      // a fighter record
struct plyr_info_struct;  // a player-info record of g_game_info
struct moveset;           // a fighting style's moveset record
struct gusher_pattern;    // a blood gusher's pulse pattern

// Binds commands 14 to 115 (beside the kernel's control commands among them), 1,533 to 1,609
// and 1,707 to 1,713, and the animation's process entries p_animate (120) and p_anim_idle
// (121), into the script command table. The game's start-up calls it once, before
// the first script is loaded: loading copies the commands' addresses into the code.
void script_cmds_bind_commands();

// ---- Animation numbers -------------------------------------------------------------------

// A table of animation references and the number of entries it holds; entries may be null.
struct anim_table {
  const addr32<anim_script>* entries;
  s32 count;
};

// The animation that number n names: its range chooses a table and n minus the range's base
// indexes it. Null for a negative number, a number past its table's length or a missing table
// (no current fighter, say).
//   0-99 the current fighter's active moveset (its first table)   100-399 shared_ani
//   400-499 the current fighter record's own table   500-599 the opponent's active moveset (its
//   second table)   600-699 the opponent record's own table   700-899 the adventure hero's
//   900-999 the adventure cut scenes'   1000-1999 the non-player characters'
//   2000-2999 pz_shared_ani   3000 and above the current arena's bgnd_animations
anim_script* get_animation(s32 n);

// ---- Flag words addressed by bit number ----------------------------------------------------

// A flag word kept as four bytes, most significant first: bit b has the value 2^(31 - b), so
// bit 0 is 0x80 of the first byte. Bits outside 0 to 31 read 0 and set nothing.
bool flag_word_bit(const u8* word, s32 bit);
void flag_word_set_bit(u8* word, s32 bit, bool on);

// ---- Services of the subsystems above the scene ----------------------------------------------
// Each subsystem fills in its entries when it starts. A command whose entry is still null stops
// the program with "script command NAME (number N) needs CALLEE, which is not built yet".
// Grounding (rvobj_services.ground_me) and the clear colour (rv_services.set_background_color)
// come through the services the scene and the kernel already have.

struct script_cmd_services {
  // ---- Fight runtime: the current fighter, the fighter records and their accessors ----
  rvpdata_plyr* (*get_my_plyr_pdata)();  // the current-fighter globals; null when none
  rvobj* (*get_my_plyr_obj)();
  rvpdata_anim* (*get_my_plyr_anim_pdata)();
  rvpdata_plyr* (*get_his_plyr_pdata)();
  rvobj* (*get_his_plyr_obj)();
  plyr_info_struct* (*get_plyr_info)();    // of the current fighter record
  rvobj* (*get_my_sidekick_obj)();         // when its stamp still matches, else null
  rvobj* (*get_plyr_obj_plyr_num)(s32 n);  // player 0 or 1's fighter object; null otherwise
  s32 (*plyr_pdata_get_state)(rvpdata_plyr* record);
  s32 (*plyr_pdata_get_previous_state)(rvpdata_plyr* record);
  void* (*plyr_pdata_get_pchr)(rvpdata_plyr* record);  // the character data
  cmo* (*plyr_pdata_get_cmo)(rvpdata_plyr* record);
  s32 (*plyr_pdata_get_plyr_num)(rvpdata_plyr* record);
  rvpdata_plyr* (*plyr_pdata_get_his_plyr_pdata)(rvpdata_plyr* record);
  rvobj* (*plyr_pdata_get_his_obj)(rvpdata_plyr* record);
  plyr_info_struct* (*plyr_pdata_get_plyr_info)(rvpdata_plyr* record);
  rvobj* (*plyr_pdata_get_plyr_obj)(rvpdata_plyr* record);
  s32 (*plyr_pdata_sidekick_active)(rvpdata_plyr* record);
  rvobj* (*plyr_pdata_get_sidekick_obj)(rvpdata_plyr* record);
  s32 (*plyr_pdata_is_alt_costume)(rvpdata_plyr* record);
  f32 (*plyr_anim_get_frame)(rvpdata_anim* state);
  s32 (*plyr_in_spin_react)(rvobj* obj);
  // The record's flag word: its four bytes, most significant first.
  u8* (*plyr_pdata_flags)(rvpdata_plyr* record);
  // The item of the fighter's animation process.
  item* (*plyr_pdata_anim_proc)(rvpdata_plyr* record);
  // The item of severed limb `limb` of the fighter whose object obj is; null when obj is no
  // fighter's or limb is not 0 to 14.
  item* (*severed_limb_item)(rvobj* obj, s32 limb);
  // The record's own animation table, and its active moveset's first (which 0) or second
  // (which 1) table.
  anim_table (*plyr_pdata_anims)(rvpdata_plyr* record);
  anim_table (*active_moveset_anims)(rvpdata_plyr* record, s32 which);
  // What a style-switch test reads: the active moveset's index (0 to 2), the style id (first
  // word) of moveset i, the two-moveset and computer-driven flags; and one more style switch
  // counted for the fighter.
  s32 (*active_moveset_index)(rvpdata_plyr* record);
  s32 (*moveset_style_id)(rvpdata_plyr* record, s32 i);
  bool (*has_two_movesets)(rvpdata_plyr* record);
  bool (*is_computer_driven)(rvpdata_plyr* record);
  void (*count_style_switch)(rvpdata_plyr* record);
  void (*load_and_set_refl_on_weapon)();
  void (*tag_team_activate_player)(s32 member, s32 shown);

  // ---- Fight runtime: the scripted camera ----
  void (*camera_set_movement_focus_obj)(rvobj* obj);
  void (*camera_set_lookat_focus)(rvobj* obj);
  rvobj* (*camera_get_victim)();
  rvobj* (*camera_get_attacker)();
  void (*camera_set_look_mode)(s32 mode);
  void (*camera_set_movement_mode)(s32 mode);
  void (*camera_set_movement_offset)(const RVVECTOR* offset);
  void (*camera_set_movement_offset_obj_rel)(const RVVECTOR* offset);
  void (*camera_set_lookat_offset)(const RVVECTOR* offset);
  void (*camera_set_lookat_offset_obj_rel)(const RVVECTOR* offset);
  void (*camera_set_movement_rate)(f32 rate);
  void (*camera_set_initial_speed)(f32 speed);
  void (*camera_set_final_speed)(f32 speed);
  void (*camera_set_rotation_direction)(s32 direction);
  void (*camera_set_travel_time)(f32 ticks);
  void (*camera_set_center_of_rotation)(const RVVECTOR* center);
  void (*camera_set_radial_movement)(s32 on);
  void (*camera_set_custom_camera_movement_flag)(s32 on);
  void (*camera_set_glitch_flag)();
  void (*camera_setup_simple_rotation)(f32 angle, s32 direction);
  void (*set_camera_position)(const RVVECTOR* position);
  void (*set_camera_angle)(const RVVECTOR* angles);
  void (*set_camera_destination)(const RVVECTOR* position);
  void (*set_camera_target_angle)(const RVVECTOR* angles);
  void (*camera_init_animation)(anim_script* anim, rvproc_entry* entry);
  rvproc_entry* p_animated_intro_done;  // the entry the intro camera passes
  void (*xfer_camera)(rvproc_entry* entry, s32 reset);

  // ---- Combat: move verbs and fighter tests of the current fighter ----
  void (*blend_to_ani)(anim_script* anim, s32 frames, f32 rate);
  s32 (*disable_impale_check)();
  s32 (*am_i_flipped)();
  s32 (*am_i_flipped_or_turned)();
  s32 (*is_he_flipped)();
  s32 (*am_i_on_the_left)();
  s32 (*am_i_on_the_left2)(s32 a, s32 b);
  s32 (*is_my_chest_to_screen)();
  s32 (*is_his_chest_to_screen)();
  s32 (*am_i_blocking)();
  s32 (*am_i_airborn)();
  s32 (*was_button_pressed)(s32 button);
  s32 (*is_fast_getup)();
  void (*two_player_animation)(anim_script* anim, f32 f);
  void (*two_player_animation_match_attacker)(anim_script* anim, f32 f);
  void (*two_player_animation_flip)(anim_script* anim, f32 f);
  void (*attack_to_frame_x)(anim_script* anim, f32, f32, f32, f32, s32, s32, s32);
  void (*launch_n_land_ani)(anim_script* anim, f32, f32, f32, s32, f32, f32, f32);
  void (*glitch_to_ani)(anim_script* anim, s32 flags);
  void (*blend_to_ani_frame)(anim_script* anim, s32, f32, f32);
  void (*glitch_to_ani_frame)(anim_script* anim, s32, f32);
  void (*blend_to_ani_INOUT)(anim_script* in, anim_script* out, f32, f32, f32);
  void (*newani_to_frame_x)(anim_script* anim, f32, f32, f32, f32, s32);
  void (*set_anim_hiframe)(f32 frame);
  s32 (*was_button_and_direction)(s32 button, s32 direction);
  s32 (*ani_col_abort)(f32, s32, f32, f32, s32, f32, s32);
  s32 (*was_i_hit_x_times)(s32 times);
  void (*reaction_xfer_him_nohit)(s32 reaction);
  void (*attack_opponent_with)(anim_script* anim, s32, s32);
  f32 (*two_player_animation_blend)(anim_script* anim, f32, f32, s32, s32);
  moveset* (*get_active_moveset_from_pdata)(rvpdata_plyr* record);
  void (*advance_active_moveset)(rvpdata_plyr* record);

  // ---- Computer opponent ----
  s32 (*drone_ai_check_switching_to)();

  // ---- Arenas ----
  void (*deep_quarry_ani_to_point)(anim_script* anim, f32, f32, f32, s32, f32, f32, f32, s32, s32);
  void (*setup_screen_for_endstrike)();
  void (*obj_setup_for_animation)(s32, s32, s32, s32);
  s32 (*animate_obj)(rvobj* obj, anim_script* anim, s32, s32, s32, f32, s32);
  void (*bgnd_sobj_set_texture_kl_values)(s32, s32, s32, f32, s32);
  void (*bgnd_force_specularity_off_for_material)(s32, s32);

  // ---- Finishers and gore ----
  s32 (*plyr_spawn_his_anim_limb)(s32, s32, s32, anim_script* anim, s32, rvproc_entry* entry, f32);
  s32 (*start_gusher)(const gusher_pattern* pattern, s32, s32, s32, s32, s32);
  const gusher_pattern* heart_beat;  // the pulse pattern _start_gusher passes
  void (*nis_init)(cmo* script, u32, u32);

  // ---- Adventure mode ----
  void (*trial_add_required_attack)(u8, u8, s32 mode);  // mode 2 requires a hit, 0 not
  void (*drone_blend_to_ani)(anim_script* anim, u32, f32);
  void (*npc_set_anim_proc)(rvproc_entry* entry);
  // The model object of the non-player character whose data-table row is row; null when there
  // is no such character or it has no model.
  rvobj* (*find_npc_obj_by_data)(s32 row);
  anim_table (*tarvel_animations)();
  anim_table (*tarv_nis_anims)();
  anim_table (*npc_fast_anims)();

  // ---- Puzzle mode ----
  void (*pz_fighter_attack)(anim_script* anim, s32, s32);
  void (*pz_fighter_set_y_constrain)(rvobj* obj, s32 on, f32 height);
  void (*pz_fighter_startup_attack)(anim_script* anim, f32, f32, f32, f32, s32, s32, s32, s32, f32);
  s32 (*pz_fighter_should_continue_move)();  // the puzzle fighters' continue-move flag

  // ---- Effects ----
  void (*fx_transfer)(u32 handle, u32 target);

  // ---- Bone matchers (a matcher is its process data) ----
  rvhdr* (*start_bone_matcher)(rvobj* parent, s32 parent_bone, rvobj* child, s32 child_bone,
                               f32 approach_time);
  void (*bone_matcher_parent_set_offset)(rvhdr* matcher, const RVVECTOR* offset);
  void (*bone_matcher_child_set_offset)(rvhdr* matcher, const RVVECTOR* offset);
};

// The installed services (all null until the subsystems install theirs).
extern script_cmd_services g_script_cmd_services;
