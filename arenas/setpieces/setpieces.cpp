// setpieces.cpp -- a fighter exploded into his limbs, and a fighter cut in half; the set pieces'
// commands and install.

#include "arenas/setpieces/setpieces.h"

#include <bit>

#include "arenas/bgnd/bgnd.h"
#include "audio/game/game_sound.h"
#include "combat/hits/hits.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "finishers/cmds/cmds.h"
#include "finishers/gore/gore.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "platform/os.h"
#include "scene/anim/rv_anim.h"
#include "scene/cmds/script_cmds.h"
#include "scene/limbs/limbs.h"
#include "scene/obj/rv_obj.h"

namespace {

// Breaks fighters apart and connects the set pieces to the rest of the game. An explosion is only
// requested by its command: a small process carries the arguments and does the work in a single
// run, throwing each limb object it gets. The cut happens at once and hands the loose torso back
// to the caller. The table and the install function make these, the pendulum and the arena
// routines reachable, through script command numbers, handler names and service pointers, so they
// cannot be reached those ways until the install has run.
constexpr s32 kTorso = 14;
constexpr f32 kGravity = -0.003f;
constexpr f32 kJitter = 0.05f;
constexpr f32 kTumble = 0.15f;
// Motion bits that let the velocity, spin and gravity written to a limb take effect; the values
// alone do not switch them on.
constexpr u8 kFlying = RVOBJ_POS_VEL | RVOBJ_ANG_SET | RVOBJ_ANG_VEL | RVOBJ_GRAVITY;

// A null record gives an empty result, whose null fighter makes the explosion process end without
// doing anything.
limb_player player_of(plyr_info_struct* info) {
  limb_player out = {};
  if (info) SERVICE(limbs_services, player)(info, &out);
  return out;
}

}  // namespace

// Queues the explosion instead of doing it here. The direction is copied, so the caller's vector
// may go away, but info is kept as a pointer and must stay valid until the process runs.
void player_body_explode(plyr_info_struct* info, const RVVECTOR* direction, f32 speed) {
  rvhdr* data = nullptr;
  rvproc* proc =
      _create_rvproc_generic_nostack(PID_PLAYER_BODY_EXPLODE, PRIORITY_SETPIECE,
                                     p_player_body_explode, sizeof(body_explode_data), &data);
  if (!proc || !data) {
    // A process without its data block could not do its work, so it is destroyed rather than left
    // to run.
    if (proc) rvhdr_destroy(&proc->hdr);
    return;
  }
  // Cleared first, so a null direction stays zero and the limbs get only their random scatter.
  zero_pdata_payload(sizeof(body_explode_data), data);
  auto* d = reinterpret_cast<body_explode_data*>(data);
  d->info = info;
  if (direction) d->direction = *direction;
  d->speed = speed;
}

// Every path returns -1, so the process runs once. The severed-limb list is set up before the loop
// asks for limbs, and the fighter's animation process is moved to the idle routine before they are
// thrown.
f32 p_player_body_explode() {
  auto* d = reinterpret_cast<body_explode_data*>(apdata);
  if (!d) return -1.0f;
  const limb_player p = player_of(d->info);
  if (!p.fighter) return -1.0f;
  p.fighter->behaviour &= u8(~RVOBJ_HEAD_TRACK);
  bgnd_hide_mirror_guys();
  init_plyr_severed_limb_list(d->info);
  limb_sever_show_z_meat_chunks_all(p.fighter);
  if (p.record)
    if (auto* anim = reinterpret_cast<rvproc*>(item_check(&p.record->anim_proc)))
      xfer_proc(anim, p_anim_idle);
  for (s32 n = 0; n < LIMB_COUNT; ++n) {
    rvobj* limb = limb_sever_limb_obj(d->info, n);
    // A limb with no object is skipped, and the others still fly.
    if (!limb) continue;
    limb->motion |= kFlying;
    limb->gravity = kGravity;
    // The direction is not normalized, so its length scales the speed: (0, 0, 2) with speed 0.1
    // gives 0.2 along z before the scatter. Its y is ignored, and limbs start with no vertical
    // speed.
    limb->pos_vel.x = d->direction.x * d->speed + sfrand(kJitter);
    limb->pos_vel.y = 0.0f;
    limb->pos_vel.z = d->direction.z * d->speed + sfrand(kJitter);
    limb->ang_vel.x = sfrand(kTumble);
    limb->ang_vel.y = sfrand(kTumble);
    limb->ang_vel.z = sfrand(kTumble);
  }
  return -1.0f;
}

// Severs limb 14 and returns it as a separate object, or null when there is no fighter, no limb
// set, an earlier cut or a failed sever. Callers must therefore be ready for null.
rvobj* cut_player_in_half(rvobj* fighter) {
  if (!fighter) return nullptr;
  // An object that is not the first player's is taken to be the second player's, so only a
  // player's own object should be passed.
  const bool first = g_game_info.players[0].obj.get() == fighter;
  plyr_info_struct* info = &g_game_info.players[first ? 0 : 1];
  if (limb_sever_limb_obj(info, kTorso)) return nullptr;  // already cut
  rvsobj* skin = obj_first_sobj(fighter);
  const limbset* limbs = skin ? skin->limbs.get() : nullptr;
  // Bit 14 of the mask, 0x4000, marks the torso as severed even when no limb object for it is
  // found.
  if (!limbs || (limbs->severed_mask & (1u << kTorso))) return nullptr;
  rvobj* torso = rvh_limb_sever(fighter, kTorso, 1);
  if (!torso) return nullptr;
  limb_sever_show_z_meat_chunks(fighter, kTorso, 1);
  // Switches on movement and turning but sets no speeds and no gravity; the caller gives the torso
  // its motion through the returned object.
  torso->motion |= RVOBJ_POS_SET | RVOBJ_POS_VEL | RVOBJ_ANG_SET | RVOBJ_ANG_VEL;
  return torso;
}

// ---- Commands ----------------------------------------------------------------------------------

namespace {

// Each row ties a command number and script name to a call. Arguments count from 1 and results go
// back through set_r0. Several script names differ from the functions they run, so search by
// number when tracing a script.
const script_binding kBindings[] = {
    {1337, "_player_body_explode",
     [] {
       player_body_explode(addr_arg<plyr_info_struct>(1), addr_arg<const RVVECTOR>(2),
                           float_arg(3));
     }},
    {1358, "_cut_player_in_half",
     [] { set_r0(addr_to_word(cut_player_in_half(addr_arg<rvobj>(1)))); }},
    {822, "_bgnd_start_gw_fx", [] { bgnd_start_gw_fx(); }},
    {823, "_bgnd_gw_level_1", [] { bgnd_gw_level_1(); }},
    {824, "_bgnd_gw_level_2", [] { bgnd_gw_level_2(); }},
    {825, "_bgnd_clean_gristhall", [] { bgnd_clean_marrowmill(); }},  // the format's name
    {843, "_start_bl_beetles_live_top_floor", [] { start_hw_beetles_live_top_floor(); }},
    {844, "_bgnd_clean_mirehollow", [] { bgnd_clean_hivewarren(); }},
    {817, "_bgnd_reg_col_cb_for_mire_hollow", [] { bgnd_reg_col_cb_for_hive_warren(); }},
    {1129, "_get_cliff_data", [] { set_r0(addr_to_word(get_cliff_data())); }},
    {1130, "_start_cliff_watcher", [] { start_cliff_watcher(float_arg(1)); }},
    {1131, "_clear_cliff_data", [] { clear_cliff_data(); }},
    {1132, "_get_cliff_watcher_round", [] { set_r0(u32(get_cliff_watcher_round())); }},
    {1133, "_set_cliff_watcher_round", [] { set_cliff_watcher_round(int_arg(1)); }},
    {1134, "_get_exec_tick_ctr", [] { set_r0(get_exec_tick_ctr()); }},
    {1140, "_can_crumbledrop_fall", [] { set_r0(u32(can_crumbledrop_fall())); }},
    {1152, "_start_shadow_watcher", [] { start_shadow_watcher(); }},
    SCRIPT_ROW(1333, duskmere_make_fish_jump,
               duskmere_make_fish_jump(addr_arg<fish_model>(1), int_arg(2))),
    SCRIPT_ROW(1334, duskmere_set_good_fish_hide_flag,
               duskmere_set_good_fish_hide_flag(addr_arg<fish_model>(1), int_arg(2), int_arg(3))),
    SCRIPT_ROW(1335, duskmere_set_bad_fish_hide_flag,
               duskmere_set_bad_fish_hide_flag(addr_arg<fish_model>(1), int_arg(2), int_arg(3))),
    SCRIPT_ROW(1354, start_fish_attack,
               start_fish_attack(addr_arg<rvobj>(1), addr_arg<fish_model>(2), int_arg(3))),
    SCRIPT_ROW(1368, zv_is_evil_time_active, set_r0(zv_is_evil_time_active())),
    SCRIPT_ROW(1369, set_evil_condition, set_evil_condition(int_arg(1))),
    SCRIPT_ROW(1370, ok_to_do_evil_swap, set_r0(ok_to_do_evil_swap())),
    SCRIPT_ROW(1371, set_evil_swap_status, set_evil_swap_status(int_arg(1))),
    SCRIPT_ROW(1375, duskmere_play_good_tune, duskmere_play_good_tune()),
    SCRIPT_ROW(1376, duskmere_play_evil_tune, duskmere_play_evil_tune()),
    SCRIPT_ROW(1377, duskmere_reset_music_index, duskmere_reset_music_index()),
    // The compiled-script format names 686, 968 and 969 by other prefixes.
    {686, "_rd_set_impact_vector", [] { kt_set_impact_vector(float_arg(1)); }},
    SCRIPT_ROW(942, bgnd_twq_debug_info,
               bgnd_twq_debug_info(float_arg(1), float_arg(2), float_arg(3))),
    {968, "_nb_npc_slave_plyr_process_collision",
     [] { ql_npc_slave_plyr_process_collision(int_arg(1)); }},
    {969, "_nb_place_slave_in_bgnd",
     [] {
       // The order must match the function's parameters: 5 to 7 are the anchor, 8 the rope length,
       // 9 to 11 the rope's starting turn, 12 to 14 the body's angles, then mass, force and extra.
       ql_place_slave_in_bgnd(int_arg(1), int_arg(2), script_text_arg(3), int_arg(4), float_arg(5),
                              float_arg(6), float_arg(7), float_arg(8), float_arg(9), float_arg(10),
                              float_arg(11), float_arg(12), float_arg(13), float_arg(14),
                              float_arg(15), float_arg(16), float_arg(17));
     }},
};

}  // namespace

// Fills the tables and service pointers through which other modules call this code without naming
// it directly.
void setpieces_install() {
  script_bind_family("setpieces_install", kBindings);
  reaction_handler_bind("p_gw_throw_plyr_in_grinder", p_gw_throw_plyr_in_grinder);
  // The handler name and the function differ; code that looks up r_arena_fall_transition gets the
  // hive warren routine.
  reaction_handler_bind("r_arena_fall_transition", r_hive_warren_transition);
  hits_services.check_damage_valid_yq = check_damage_valid_yq;
  cmd_mode_services.deep_quarry_ani_to_point = deep_quarry_ani_to_point;
  cmd_mode_services.obj_setup_for_animation = obj_setup_for_animation;
  snd_services.duskmere_start_music = duskmere_start_music;
  snd_services.duskmere_stop_music = duskmere_stop_music;
  snd_services.duskmere_finish_music = duskmere_finish_music;
  finisher_cmd_services.cloudspire_make_scream_sound = cloudspire_make_scream_sound;
  finisher_cmd_services.cloudspire_player_explode = cloudspire_player_explode;
  // The service passes the object as a script word, so this wrapper turns it back into a pointer
  // first.
  finisher_cmd_services.do_duskmere_statue_explosion = [](s32 obj) {
    do_duskmere_statue_explosion(word_to_addr<rvobj>(u32(obj)));
  };
  bgnd_add_forgetting(forget_setpieces);
}
