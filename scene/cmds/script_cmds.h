// script_cmds.h -- the script commands that reach the scene and the game: the core bindings
// (animations, objects, fighter tests, the scripted camera, puzzle, mission and arena calls), the
// thin wrappers of the vector math and of the object, bone and fighter accessors, the animation
// numbers of get_animation, and the services of the subsystems above the scene that they call.
#pragma once

#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/services.h"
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
// (121), into the script command table. Once, before the first script is loaded: loading copies
// the commands' addresses into the code.
void script_cmds_install();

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
// The commands' calls upward, one table per provider. X(entry, type, provider, if null, what it
// is): see kernel/proc/services.h. A command whose entry is still null stops the program with
// "<table>.<entry> is not built yet (needed by _command)". Grounding (rvobj_services.ground_me)
// and the clear colour (rv_services.set_background_color) come through the tables the scene and
// the kernel already have.

// The fight runtime: the current fighter, the fighter records and their accessors.
// clang-format off
#define CMD_FIGHTER_SERVICES(X)                                                                    \
  X(get_my_plyr_pdata, rvpdata_plyr*(), fight, STOP, "the current fighter's record, or null")      \
  X(get_my_plyr_obj, rvobj*(), fight, STOP, "the current fighter's object")                        \
  X(get_my_plyr_anim_pdata, rvpdata_anim*(), fight, STOP, "the current fighter's animation")       \
  X(get_his_plyr_pdata, rvpdata_plyr*(), fight, STOP, "the opponent's record")                     \
  X(get_his_plyr_obj, rvobj*(), fight, STOP, "the opponent's object")                              \
  X(get_plyr_info, plyr_info_struct*(), fight, STOP,                                               \
    "the player-info record of the current fighter record")                                        \
  X(get_my_sidekick_obj, rvobj*(), fight, STOP,                                                    \
    "the current fighter's sidekick object when its stamp still matches, else null")               \
  X(get_plyr_obj_plyr_num, rvobj*(s32 n), fight, DEFAULT(nullptr),                                 \
    "player 0 or 1's fighter object; null otherwise, and while there are no fighters")             \
  X(plyr_pdata_get_state, s32(rvpdata_plyr* record), fight, STOP, "the fighter state")             \
  X(plyr_pdata_get_previous_state, s32(rvpdata_plyr* record), fight, STOP, "the previous state")   \
  X(plyr_pdata_get_pchr, s32(rvpdata_plyr* record), fight, STOP, "the character id, 0 to 43")      \
  X(plyr_pdata_get_cmo, cmo*(rvpdata_plyr* record), fight, STOP, "the fighter's compiled script")  \
  X(plyr_pdata_get_plyr_num, s32(rvpdata_plyr* record), fight, STOP, "0 or 1")                     \
  X(plyr_pdata_get_his_plyr_pdata, rvpdata_plyr*(rvpdata_plyr* record), fight, STOP,               \
    "the opponent's record")                                                                       \
  X(plyr_pdata_get_his_obj, rvobj*(rvpdata_plyr* record), fight, STOP, "the opponent's object")    \
  X(plyr_pdata_get_plyr_info, plyr_info_struct*(rvpdata_plyr* record), fight, STOP,                \
    "the player-info record")                                                                      \
  X(plyr_pdata_get_plyr_obj, rvobj*(rvpdata_plyr* record), fight, STOP,                            \
    "the fighter object the player-info record names")                                             \
  X(plyr_pdata_sidekick_active, s32(rvpdata_plyr* record), fight, STOP,                            \
    "the sidekick-active word")                                                                    \
  X(plyr_pdata_get_sidekick_obj, rvobj*(rvpdata_plyr* record), fight, STOP,                        \
    "the sidekick object when its stamp still matches, else null")                                 \
  X(plyr_pdata_is_alt_costume, s32(rvpdata_plyr* record), fight, STOP, "0 or 1")                   \
  X(plyr_anim_get_frame, f32(rvpdata_anim* state), fight, STOP, "the current frame")               \
  X(plyr_in_spin_react, s32(rvobj* obj), fight, STOP,                                              \
    "1 when the object's process plays one of the two spin reactions")                             \
  X(plyr_pdata_flags, u8*(rvpdata_plyr* record), fight, STOP,                                      \
    "the record's flag word: its four bytes, most significant first")                              \
  X(plyr_pdata_anim_proc, item*(rvpdata_plyr* record), fight, STOP,                                \
    "the item of the fighter's animation process")                                                 \
  X(severed_limb_item, item*(rvobj* obj, s32 limb), scene_limbs, STOP,                             \
    "the item of severed limb `limb` of the fighter whose object obj is; null when obj is no "     \
    "fighter's or limb is not 0 to 14")                                                            \
  X(plyr_pdata_anims, anim_table(rvpdata_plyr* record), fight, STOP,                               \
    "the record's own animation table")                                                            \
  X(active_moveset_anims, anim_table(rvpdata_plyr* record, s32 which), fight, STOP,                \
    "its active moveset's first (which 0) or second (which 1) table")                              \
  X(active_moveset_index, s32(rvpdata_plyr* record), fight, STOP,                                  \
    "the active moveset's index, 0 to 2")                                                          \
  X(moveset_style_id, s32(rvpdata_plyr* record, s32 i), fight, STOP,                               \
    "the style id (first word) of moveset i")                                                      \
  X(has_two_movesets, bool(rvpdata_plyr* record), fight, STOP, "the two-moveset flag")             \
  X(is_computer_driven, bool(rvpdata_plyr* record), fight, STOP, "the computer-driven flag")       \
  X(count_style_switch, void(rvpdata_plyr* record), fight, STOP,                                   \
    "counts one more style switch for the fighter")                                                \
  X(load_and_set_refl_on_weapon, void(), fight, STOP,                                              \
    "the weapon reflection texture on the weapon's atomics")                                       \
  X(tag_team_activate_player, void(s32 member, s32 shown), fight, STOP,                            \
    "shows one member of a two-partner character's model and hides the other")
// clang-format on
SERVICE_TABLE(cmd_fighter_services, CMD_FIGHTER_SERVICES);

// The fight runtime: the scripted camera.
// clang-format off
#define CMD_CAMERA_SERVICES(X)                                                                     \
  X(camera_set_movement_focus_obj, void(rvobj* obj), fight, STOP, "the object the camera follows") \
  X(camera_set_lookat_focus, void(rvobj* obj), fight, STOP, "the object the camera looks at")      \
  X(camera_get_victim, rvobj*(), fight, STOP, "the camera's victim")                               \
  X(camera_get_attacker, rvobj*(), fight, STOP, "the camera's attacker")                           \
  X(camera_set_look_mode, void(s32 mode), fight, STOP, "the look mode")                            \
  X(camera_set_movement_mode, void(s32 mode), fight, STOP, "the movement mode")                    \
  X(camera_set_movement_offset, void(const RVVECTOR* offset), fight, STOP, "the movement offset")  \
  X(camera_set_movement_offset_obj_rel, void(const RVVECTOR* offset), fight, STOP,                 \
    "the movement offset in the focus object's space")                                             \
  X(camera_set_lookat_offset, void(const RVVECTOR* offset), fight, STOP, "the look-at offset")     \
  X(camera_set_lookat_offset_obj_rel, void(const RVVECTOR* offset), fight, STOP,                   \
    "the look-at offset in the focus object's space")                                              \
  X(camera_set_movement_rate, void(f32 rate), fight, STOP, "the movement rate")                    \
  X(camera_set_initial_speed, void(f32 speed), fight, STOP, "the initial speed")                   \
  X(camera_set_final_speed, void(f32 speed), fight, STOP, "the final speed")                       \
  X(camera_set_rotation_direction, void(s32 direction), fight, STOP, "the rotation direction")     \
  X(camera_set_travel_time, void(f32 ticks), fight, STOP, "the travel time")                       \
  X(camera_set_center_of_rotation, void(const RVVECTOR* center), fight, STOP,                      \
    "the centre of rotation")                                                                      \
  X(camera_set_radial_movement, void(s32 on), fight, STOP, "radial movement on or off")            \
  X(camera_set_custom_camera_movement_flag, void(s32 on), fight, STOP, "the custom-movement flag") \
  X(camera_set_glitch_flag, void(), fight, STOP, "the glitch flag")                                \
  X(camera_setup_simple_rotation, void(f32 angle, s32 direction), fight, STOP,                     \
    "a simple rotation")                                                                           \
  X(set_camera_position, void(const RVVECTOR* position), fight, STOP, "the position")              \
  X(set_camera_angle, void(const RVVECTOR* angles), fight, STOP, "the angles")                     \
  X(set_camera_destination, void(const RVVECTOR* position), fight, STOP, "the destination")        \
  X(set_camera_target_angle, void(const RVVECTOR* angles), fight, STOP, "the target angles")       \
  X(camera_init_animation, void(anim_script* anim, rvproc_entry* entry), fight, STOP,              \
    "an animated camera, passing the entry when done")                                             \
  X(p_animated_intro_done, rvproc_entry, fight, STOP, "the entry the intro camera passes")         \
  X(xfer_camera, void(rvproc_entry* entry, s32 reset), fight, STOP,                                \
    "moves the camera process to the entry")
// clang-format on
SERVICE_TABLE(cmd_camera_services, CMD_CAMERA_SERVICES);

// Combat: move verbs and fighter tests of the current fighter; the computer opponent's switch.
// clang-format off
#define CMD_COMBAT_SERVICES(X)                                                                     \
  X(blend_to_ani, void(anim_script* anim, s32 frames, f32 rate), combat, STOP,                     \
    "a move verb of the current fighter")                                                          \
  X(disable_impale_check, s32(), combat, STOP, "a test of the current fighter")                    \
  X(am_i_flipped, s32(), combat, STOP, "a test of the current fighter")                            \
  X(am_i_flipped_or_turned, s32(), combat, STOP, "a test of the current fighter")                  \
  X(is_he_flipped, s32(), combat, STOP, "a test of the current fighter")                           \
  X(am_i_on_the_left, s32(), combat, STOP, "a test of the current fighter")                        \
  X(am_i_on_the_left2, s32(s32 a, s32 b), combat, STOP, "a test of the current fighter")           \
  X(is_my_chest_to_screen, s32(), combat, STOP, "a test of the current fighter")                   \
  X(is_his_chest_to_screen, s32(), combat, STOP, "a test of the current fighter")                  \
  X(am_i_blocking, s32(), combat, STOP, "a test of the current fighter")                           \
  X(am_i_airborn, s32(), combat, STOP, "a test of the current fighter")                            \
  X(was_button_pressed, s32(s32 button), combat, STOP, "a test of the current fighter")            \
  X(is_fast_getup, s32(), combat, STOP, "a test of the current fighter")                           \
  X(two_player_animation, void(anim_script* anim, f32 f), combat, STOP,                            \
    "a move verb of the current fighter")                                                          \
  X(two_player_animation_match_attacker, void(anim_script* anim, f32 f), combat, STOP,             \
    "a move verb of the current fighter")                                                          \
  X(two_player_animation_flip, void(anim_script* anim, f32 f), combat, STOP,                       \
    "a move verb of the current fighter")                                                          \
  X(attack_to_frame_x, void(anim_script* anim, f32, f32, f32, f32, s32, s32, s32), combat, STOP,   \
    "a move verb of the current fighter")                                                          \
  X(launch_n_land_ani, void(anim_script* anim, f32, f32, f32, s32, f32, f32, f32), combat, STOP,   \
    "a move verb of the current fighter")                                                          \
  X(glitch_to_ani, void(anim_script* anim, s32 flags), combat, STOP,                               \
    "a move verb of the current fighter")                                                          \
  X(blend_to_ani_frame, void(anim_script* anim, s32, f32, f32), combat, STOP,                      \
    "a move verb of the current fighter")                                                          \
  X(glitch_to_ani_frame, void(anim_script* anim, s32, f32), combat, STOP,                          \
    "a move verb of the current fighter")                                                          \
  X(blend_to_ani_INOUT, void(anim_script* in, anim_script* out, f32, f32, f32), combat, STOP,      \
    "a move verb of the current fighter")                                                          \
  X(newani_to_frame_x, void(anim_script* anim, f32, f32, f32, f32, s32), combat, STOP,             \
    "a move verb of the current fighter")                                                          \
  X(set_anim_hiframe, void(f32 frame), combat, STOP, "a move verb of the current fighter")         \
  X(was_button_and_direction, s32(s32 button, s32 direction), combat, STOP,                        \
    "a test of the current fighter")                                                               \
  X(ani_col_abort, s32(f32, s32, f32, f32, s32, f32, s32), combat, STOP,                           \
    "a move verb of the current fighter")                                                          \
  X(was_i_hit_x_times, s32(s32 times), combat, STOP, "a test of the current fighter")              \
  X(reaction_xfer_him_nohit, void(s32 reaction), combat, STOP,                                     \
    "a move verb of the current fighter")                                                          \
  X(attack_opponent_with, void(anim_script* anim, s32, s32), combat, STOP,                         \
    "a move verb of the current fighter")                                                          \
  X(two_player_animation_blend, f32(anim_script* anim, f32, f32, s32, s32), combat, STOP,          \
    "a move verb of the current fighter")                                                          \
  X(get_active_moveset_from_pdata, moveset*(rvpdata_plyr* record), combat, STOP,                   \
    "the record's active moveset")                                                                 \
  X(advance_active_moveset, void(rvpdata_plyr* record), combat, STOP, "the record's next moveset") \
  X(drone_ai_check_switching_to, s32(s32 style_id), ai, STOP,                                      \
    "whether the computer chooses the switch to the style")
// clang-format on
SERVICE_TABLE(cmd_combat_services, CMD_COMBAT_SERVICES);

// The modes and set pieces: arenas, finishers and gore, the adventure mode's missions and
// characters, the puzzle mode.
// clang-format off
#define CMD_MODE_SERVICES(X)                                                                       \
  X(deep_quarry_ani_to_point,                                                                      \
    void(anim_script* anim, f32, f32, f32, s32, f32, f32, f32, s32, s32), arenas, STOP,            \
    "a verb of the arena's scripts")                                                               \
  X(setup_screen_for_endstrike, void(), arenas, STOP, "clears the fight's display")                \
  X(obj_setup_for_animation, void(s32, s32, s32, s32), arenas, STOP,                               \
    "a verb of the arena's scripts")                                                               \
  X(animate_obj, s32(rvobj* obj, anim_script* anim, s32, s32, s32, f32, s32), arenas, STOP,        \
    "a verb of the arena's scripts")                                                               \
  X(bgnd_sobj_set_texture_kl_values, void(s32, s32, s32, f32, s32), arenas, STOP,                  \
    "a verb of the arena's scripts")                                                               \
  X(bgnd_force_specularity_off_for_material, void(s32, s32), arenas, STOP,                         \
    "a verb of the arena's scripts")                                                               \
  X(plyr_spawn_his_anim_limb,                                                                      \
    s32(s32, s32, s32, anim_script* anim, s32, rvproc_entry* entry, f32), finishers, STOP,         \
    "a verb of the finishers and gore")                                                            \
  X(start_gusher, s32(const gusher_pattern* pattern, s32, s32, s32, s32, s32), finishers, STOP,    \
    "a verb of the finishers and gore")                                                            \
  X(heart_beat, gusher_pattern, finishers, STOP, "the pulse pattern _start_gusher passes")         \
  X(nis_init, void(cmo* script, u32, u32), finishers, STOP, "starts an in-game cinematic")         \
  X(trial_add_required_attack, void(u8, u8, s32 mode), adventure, STOP,                            \
    "a mission's required attack; mode 2 requires a hit, 0 not")                                   \
  X(drone_blend_to_ani, void(anim_script* anim, u32, f32), adventure, STOP,                        \
    "a verb of the adventure mode")                                                                \
  X(npc_set_anim_proc, void(rvproc_entry* entry), adventure, STOP, "a verb of the adventure mode") \
  X(find_npc_obj_by_data, rvobj*(s32 row), adventure, STOP,                                        \
    "the model object of the non-player character of a data-table row; null when there is no "     \
    "such character or it has no model")                                                           \
  X(tarvel_animations, anim_table(), adventure, STOP, "the hero's animations")                     \
  X(tarv_nis_anims, anim_table(), adventure, STOP, "the cut scenes' animations")                   \
  X(npc_fast_anims, anim_table(), adventure, STOP, "the non-player characters' animations")        \
  X(pz_fighter_attack, void(anim_script* anim, s32, s32), puzzle, STOP,                            \
    "a verb of the puzzle fighters")                                                               \
  X(pz_fighter_set_y_constrain, void(rvobj* obj, s32 on, f32 height), puzzle, STOP,                \
    "a verb of the puzzle fighters")                                                               \
  X(pz_fighter_startup_attack,                                                                     \
    void(anim_script* anim, f32, f32, f32, f32, s32, s32, s32, s32, f32), puzzle, STOP,            \
    "a verb of the puzzle fighters")                                                               \
  X(pz_fighter_should_continue_move, s32(), puzzle, STOP,                                          \
    "the puzzle fighters' continue-move flag")
// clang-format on
SERVICE_TABLE(cmd_mode_services, CMD_MODE_SERVICES);

// The scene's own modules built on the commands: the effect banks and the bone matchers (a
// matcher is its process data).
// clang-format off
#define CMD_SCENE_SERVICES(X)                                                                      \
  X(fx_transfer, void(u32 handle, u32 target), scene_fxbank, STOP,                                 \
    "hands the live particles of one effect over to another")                                      \
  X(start_bone_matcher,                                                                            \
    rvhdr*(rvobj* parent, s32 parent_bone, rvobj* child, s32 child_bone, f32 approach_time),       \
    scene_morph, STOP, "starts a bone matcher")                                                    \
  X(bone_matcher_parent_set_offset, void(rvhdr* matcher, const RVVECTOR* offset), scene_morph,     \
    STOP, "the parent's offset")                                                                   \
  X(bone_matcher_child_set_offset, void(rvhdr* matcher, const RVVECTOR* offset), scene_morph,      \
    STOP, "the child's offset")
// clang-format on
SERVICE_TABLE(cmd_scene_services, CMD_SCENE_SERVICES);
