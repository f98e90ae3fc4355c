// accessors.cpp -- the fight-script utilities that read or set one word of the fighters, their
// animation records and the scripts' own records: the drone and online answers, the single
// collision test, both fighters' release, the lodged projectiles, the life, the opponent's sounds,
// the arena's effect bound to a sub-object and the records a script destroys.

#include "arenas/bgnd/bgnd.h"
#include "audio/game/game_sound.h"
#include "combat/hits/hits.h"
#include "combat/lifebars/lifebars.h"
#include "combat/projectiles/projectiles.h"
#include "fight/collision/collision.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "finishers/blood/blood.h"
#include "finishers/scriptutil/scriptutil.h"
#include "kernel/proc/rv_proc.h"
#include "scene/anim/rv_anim.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/obj/rv_obj.h"
#include "scene/pfx/rv_particle.h"

namespace {

bool online() { return (g_game_info.flags[4] & GI4_ONLINE) != 0; }

// The record destroyed through its own table while its stamp is live.
void destroy_live(rvhdr* record) {
  if (record && rv_read_instance(record) != 0) rvhdr_destroy(record);
}

// Runs `request` with the opponent as the current fighter and switches back; 0 without him.
template <class F>
s32 as_opponent(F request) {
  rvpdata_plyr* me = plyr_pdata;
  if (!me || !me->his_pdata) return 0;
  plyr_pdata = me->his_pdata;
  const s32 result = s32(request());
  plyr_pdata = plyr_pdata->his_pdata;
  return result;
}

}  // namespace

// ---- Answers and emptied operations ------------------------------------------------------------

s32 is_drone() { return plyr_pdata && plyr_pdata->computer_controlled != 0 ? 1 : 0; }

s32 check_for_online_condition(rvpdata_plyr* record) {
  if (!online() || !record || !record->his_pdata) return 0;
  return record->his_pdata->online_condition != -1 ? 1 : 0;
}

// Online they would mark the fighter or record his combo for the other console; offline, and with
// no online game on this host, there is nothing to mark.
void enable_no_adjustment_f(s32) {}
void enable_no_sync_anim_f(s32) {}
void online_combo_record() {}
void online_combo_adjust() {}
void zov_script_debug_quickie(s32, f32, s32) {}

// ---- Collision and the fighters ----------------------------------------------------------------

s32 single_frame_collision_check(s32 region, f32 a, f32 b, s32 reaction, s32 argument, f32 damage) {
  if (!collision_2(region, a, b)) return 0;
  set_collision_made_flag();
  reaction_xfer_him(reaction, argument, damage);
  return 1;
}

void set_constrain_last_pos_pdata(const RVVECTOR* position) {
  if (plyr_pdata && position) set_constrain_last_pos(plyr_pdata->plyr_num, position);
}

void release_both_players() {
  if (!plyr_pdata) return;
  check_release_other_player();
  swap_active_plyr_proc();
  check_release_other_player();
  swap_active_plyr_proc();
}

void remove_impaled_projectiles() {
  destroy_rvprocs_pid(PID_PROJECTILE);
  for (plyr_info_struct& info : g_game_info.players)
    if (info.pdata) info.pdata->lodged_projectiles = 0;
}

void kill_plyr_life(s32 player) { adjust_player_life(player, -1.0f); }

// ---- Animation records -------------------------------------------------------------------------

f32 plyr_get_anim_frame() { return plyr_anim_pdata ? plyr_anim_pdata->cur.frame : 0.0f; }
f32 plyr_get_anim_hiframe() { return plyr_anim_pdata ? plyr_anim_pdata->cur.high_frame : 0.0f; }
f32 animpdata_get_anim_hiframe(rvpdata_anim* anim) { return anim ? anim->cur.high_frame : 0.0f; }

void set_pdata_anim_step(rvpdata_anim* anim, f32 step) {
  if (anim) anim->cur.speed = step;
}

rvproc* proc_of_anim_pdata(rvpdata_anim* anim) {
  return anim ? reinterpret_cast<rvproc*>(item_check(&anim->process)) : nullptr;
}

// ---- Effects, models and the scripts' records --------------------------------------------------

void rvh_bgnd_pfx_bind_to_sobj(const char* name, s32 sobj_id) {
  rvobj* bg = g_game_info.bgnd.bgnd_obj.get();
  rvsobj* sobj = bg ? obj_find_sobj_by_id(bg, u32(sobj_id)) : nullptr;
  pfx* effect = name ? find_pfx_by_name(name) : nullptr;
  if (!sobj || !effect) return;
  restart_effect_ppfx(effect);
  pfx_bind_emitter_to_sobj(effect, sobj, false);
  if (pfx_binding* b = effect->bindings.get()) b[0].flags &= u8(~PFX_BINDING_OWNS);
}

void rvh_npc_build_bones_tbl(s32 slot, const s32* tags) {
  if (rvobj* model = bgnd_get_preload_obj(slot); model && tags) build_bones_tbl(model, tags);
}

void rvscripts_rvobj_insert_rvobj_cleanuplist(rvhdr* record, rvobj* obj) {
  if (record && obj) rv_insert(record, &obj->further_list);
}

void rvscripts_destroy_bonematcher(rvhdr* matcher) { destroy_live(matcher); }
void rvscripts_destroy_fk_bonematcher(rvhdr* matcher) { destroy_live(matcher); }
void rvscripts_destroy_gusher(rvhdr* gusher) { kill_gusher(gusher); }

// ---- The opponent's sounds ---------------------------------------------------------------------

s32 play_his_snd_req(s32 sound) {
  return as_opponent([sound] { return plyr_snd_req(sound); });
}

s32 play_his_random_voice(s32 row) {
  return as_opponent([row] { return random_voice(row); });
}
