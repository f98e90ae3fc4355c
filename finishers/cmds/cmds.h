// cmds.h -- the finisher family's script commands whose operations lie outside the finisher
// machinery's own modules: the fighters' animations, moves, weapons and projectiles, objects and
// sub-objects, the fight runtime and the camera, sound, kernel services, endings, the adventure
// mode's cut scenes, the fight-script utilities not built yet, and the commands without an
// operation. Each reads its words by the kinds listed for it (int and text words filling the
// operation's integer and address parameters in order, float words its float parameters in order)
// and leaves a result in R0 only when it has one.
#pragma once

#include <span>

#include "kernel/proc/services.h"
#include "kernel/script/script_functions.h"
#include "platform/types.h"

// Operations that commands of the family call and that are not built yet (or are built in a
// subsystem that does not export them). A command whose entry is null stops the program naming
// the command and the entry.
// clang-format off
#define FINISHER_CMD_SERVICES(X) \
  X(check_for_online_condition, s32(s32), finishers_scriptutil, STOP, "1 when an online condition holds (always false offline)") \
  X(remove_impaled_projectiles, void(), finishers_scriptutil, STOP, "removes the projectiles stuck in the current fighter") \
  X(release_both_players, void(), finishers_scriptutil, STOP, "releases both fighters from a hold") \
  X(is_drone, s32(), finishers_scriptutil, STOP, "1 when the current fighter is the computer's") \
  X(set_constrain_last_pos_pdata, void(s32 record), finishers_scriptutil, STOP, "keeps a fighter's last constrained position") \
  X(enable_no_adjustment_f, void(s32 on), finishers_scriptutil, STOP, "the current fighter's no-adjustment flag") \
  X(enable_no_sync_anim_f, void(s32 on), finishers_scriptutil, STOP, "the current fighter's no-sync-animation flag") \
  X(kill_plyr_life, void(s32 player), finishers_scriptutil, STOP, "takes a fighter's life") \
  X(update_my_last_switch, void(), finishers_scriptutil, STOP, "records the current fighter's last switch") \
  X(single_frame_collision_check, s32(s32 bone, f32 radius, f32 reach, s32 flags, s32 side, f32 height), finishers_scriptutil, STOP, "a collision test of one frame") \
  X(plyr_get_anim_frame, f32(), finishers_scriptutil, STOP, "the current fighter's animation frame") \
  X(plyr_get_anim_hiframe, f32(), finishers_scriptutil, STOP, "the current fighter's animation's last frame") \
  X(animpdata_get_anim_hiframe, f32(s32 anim_state), finishers_scriptutil, STOP, "an animation state's last frame") \
  X(rvh_bgnd_pfx_bind_to_sobj, void(const char* effect, s32 sobj_id), finishers_scriptutil, STOP, "binds an arena effect to a scene object") \
  X(rvh_npc_build_bones_tbl, void(s32 actor, s32 table), finishers_scriptutil, STOP, "builds an actor's bone table") \
  X(cloudspire_make_scream_sound, void(s32 player), arenas_setpieces, STOP, "a fighter's scream as he falls off the cloudspire arena") \
  X(cloudspire_player_explode, void(s32 player, f32 x, f32 y, f32 z), arenas_setpieces, STOP, "a fighter explodes on the cloudspire arena") \
  X(do_duskmere_statue_explosion, void(s32 obj), arenas_setpieces, STOP, "the island arena's statue explodes") \
  X(ending_show_image, void(s32 n), fight, STOP, "shows an ending's picture") \
  X(ending_show_text, void(s32 text_id, s32 ticks), fight, STOP, "shows an ending's text for its ticks") \
  X(are_death_traps_on, s32(), fight, STOP, "1 when both the blood level and the death traps are on") \
  X(zov_script_debug_quickie, void(s32 a, f32 b, s32 c), finishers_scriptutil, STOP, "a debugging hook of fight scripts") \
  X(plyr_turn_off_mirrorguy, void(s32 player), fight, STOP, "hides a fighter's mirror double") \
  X(plyr_turn_on_mirrorguy, void(s32 player), fight, STOP, "shows a fighter's mirror double") \
  X(plyr_turn_off_shadowbox, void(s32 player), fight, STOP, "turns a fighter's shadow box off") \
  X(plyr_turn_on_shadowbox, void(s32 player), fight, STOP, "turns a fighter's shadow box on") \
  X(set_pdata_anim_step, void(s32 anim_state, f32 step), finishers_scriptutil, STOP, "sets an animation state's step") \
  X(proc_of_anim_pdata, s32(s32 anim_state), finishers_scriptutil, STOP, "the process of an animation state") \
  X(play_his_random_voice, s32(s32 kind), finishers_scriptutil, STOP, "a random voice of the opponent") \
  X(play_his_snd_req, s32(s32 id), finishers_scriptutil, STOP, "a sound of the opponent") \
  X(clone_weapon_to_secondary, void(s32 record, s32 weapon), finishers_endstrike, STOP, "copies a weapon into the secondary slot") \
  X(clone_my_weapon, s32(s32 record, s32 weapon), finishers_endstrike, STOP, "a copy of the fighter's weapon") \
  X(show_single_weapon, s32(s32 record, s32 weapon), finishers_endstrike, STOP, "shows one of a pair of weapons") \
  X(weapon_reflection_show_hide, void(s32 record, s32 weapon, s32 show), finishers_endstrike, STOP, "shows or hides a weapon's reflection") \
  X(regrab_weapon, s32(s32 a, s32 b, s32 c, s32 d, s32 e, s32 f, s32 g), finishers_endstrike, STOP, "puts a weapon back into a hand") \
  X(weapon_bm_ignore, s32(s32 record, s32 weapon), finishers_endstrike, STOP, "keeps a weapon out of the bone matcher") \
  X(rvscripts_destroy_bonematcher, void(s32 matcher), finishers_scriptutil, STOP, "destroys a bone matcher a script made") \
  X(rvscripts_destroy_fk_bonematcher, void(s32 matcher), finishers_scriptutil, STOP, "destroys a fake bone matcher a script made") \
  X(rvscripts_destroy_gusher, void(s32 gusher), finishers_scriptutil, STOP, "destroys a gusher a script made") \
  X(rvscripts_rvobj_insert_rvobj_cleanuplist, void(s32 obj, s32 owner), finishers_scriptutil, STOP, "puts an object on another's clean-up list")
// clang-format on
SERVICE_TABLE(finisher_cmd_services, FINISHER_CMD_SERVICES);

// Binds the commands into the script command table, once before the first script loads.
void finishers_cmds_install();

// Every binding, by number.
std::span<const script_binding> finisher_cmd_bindings();
