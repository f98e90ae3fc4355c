// spray.cpp -- blood and sweat particles started at a bone, the heavy glops thrown as little
// falling objects that splat where they land, pools under a bone, and the splat watcher that hands
// the dripping effects' particles to the splat decal at a fight's start.

#include <cmath>

#include "combat/states/states.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "finishers/blood/blood.h"
#include "finishers/blood/blood_local.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"

// Starts the named blood and sweat effects on a bone, throws glops, and marks the ground with
// splats and pools. A start takes a bit mask in which bit n selects entry n of the name array, and
// blood types must also pass their level in the map below. Glop types leave that path for
// trigger_blood_glops, which creates a process running p_watch_obj_for_gnd_coll to follow the
// pieces down. Landed glops and pools both end in spawn_bld_splat. Effects are looked up by name
// and owner bits, so each fighter draws on his own bank.
const char* const rvpfx_zov_blood_type_map_array[15] = {
    "bltrsh", "bltrlg", "bltrin", "bdexsw", "bdexfs",   "bdgp",       "bdgp", "bdgp",
    "bdgp",   "bdgpdn", "bdgpup", "bdgpzz", "bdsp_4x4", "bdsp_4x4lg", nullptr};
// Shares its index with the name array, without an entry for the closing null: types 0 to 2 ask
// for level 6, 3 and 4 for 9, 5 to 11 for 7. A new type needs an entry in both.
const s32 rvpfx_type_to_blood_level_map[14] = {6, 6, 6, 9, 9, 7, 7, 7, 7, 7, 7, 7, 8, 8};
const char* const rvpfx_zov_sweat_type_map_array[3] = {"swtrsh", "swexsw", "swexfs"};

namespace {

// Types 11 to 13 have names and levels, but their mask bits are ignored and trigger_blood_glops
// refuses them.
constexpr s32 kStartedTypes = 11;  // types 0 to 10
constexpr s32 kFirstGlop = 5, kLastGlop = 8;

bool has_bone(rvobj* obj, s32 bone) { return bone == BLD_BONE_SELF || obj_bone(obj, bone); }

fx_handle start_one(const char* name, s32 bits, s32 bone, rvobj* obj) {
  const fx_handle h = blood_fx.find(name, bits);
  const fx_handle emitter = h ? blood_fx.next_emitter(h) : 0;
  if (!emitter) return 0;
  blood_fx.resume(emitter);
  if (bone == BLD_BONE_SELF)
    blood_fx.bind_obj(emitter, obj);
  else
    blood_fx.bind_obj_bone(emitter, obj, bone);
  return emitter;
}

// The fighter's command script is the active one while his effects start, so that they resolve as
// in his own scripts; the previous one comes back after.
struct fighter_script_scope {
  // Set before the constructor body runs, so it holds the earlier script even when the body
  // replaces it, and every return path restores it.
  cmdscript* saved = active_cmdscript;
  explicit fighter_script_scope(rvpdata_plyr* record) {
    auto* process = record ? reinterpret_cast<rvproc*>(item_check(&record->own_proc)) : nullptr;
    if (cmdscript* s = process ? get_cmdscript_for_proc(process) : nullptr) active_cmdscript = s;
  }
  ~fighter_script_scope() { active_cmdscript = saved; }
};

void bone_point(rvobj* obj, s32 bone, RVVECTOR* out) {
  if (bone == BLD_BONE_SELF)
    *out = obj->pos;
  else
    get_bone_world_pos(obj, bone, out);
}

}  // namespace

// Returns the last emitter started. Glops add nothing to the result, so mask 0x21 (types 0 and 5)
// gives type 0's emitter and 0x20 alone gives 0 even when glops fly.
fx_handle start_blood_particles(s32 types, s32 bone, rvpdata_plyr* record, rvobj* obj) {
  if (!obj || !has_bone(obj, bone)) return 0;
  fighter_script_scope scope(record);
  fx_handle result = 0;
  for (s32 type = 0; type < kStartedTypes; ++type) {
    if (!(types & (1 << type)) || !blood_level_reaches(rvpfx_type_to_blood_level_map[type]))
      continue;
    if (type >= kFirstGlop && type <= kLastGlop) {
      trigger_blood_glops(record, bone, obj, type);
      continue;
    }
    if (const fx_handle e =
            start_one(rvpfx_zov_blood_type_map_array[type], plyr_bankowner(record), bone, obj))
      result = e;
  }
  return result;
}

fx_handle start_blood_particles_scripts(s32 types, s32 bone) {
  return start_blood_particles(types, bone, plyr_pdata, get_my_plyr_obj());
}

// Unlike blood, sweat is not tested against the blood level, and a missing effect skips only its
// own type.
void start_sweat_particles(s32 types, s32 bone, rvpdata_plyr* record, rvobj* obj) {
  if (!obj || !has_bone(obj, bone)) return;
  fighter_script_scope scope(record);
  for (s32 type = 0; type < 3; ++type) {
    if (!(types & (1 << type))) continue;
    const fx_handle h = blood_fx.find(rvpfx_zov_sweat_type_map_array[type], plyr_bankowner(record));
    const fx_handle emitter = h ? blood_fx.next_emitter(h) : 0;
    if (!emitter) continue;
    blood_fx.resume(emitter);
    blood_fx.bind_obj_bone(emitter, obj, bone);
  }
}

void start_sweat_particles_scripts(s32 types, s32 bone) {
  start_sweat_particles(types, bone, plyr_pdata, get_my_plyr_obj());
}

// ---- Glops -------------------------------------------------------------------------------------

void trigger_blood_glops(rvpdata_plyr* record, s32 bone, rvobj* obj, s32 type) {
  if (!obj || type < 0 || type >= kStartedTypes) return;
  // Looked up before the gap test, so a missing effect does not use up the fighter's next throw.
  const fx_handle h = blood_fx.find(rvpfx_zov_blood_type_map_array[type], plyr_bankowner(record));
  if (!h) return;
  plyr_bld_data* block = plyr_bld_block(record);
  const u32 now = u32(exec_tick_ctr);
  if (block) {
    // The tick equal to next_glop_tick is still refused, so several glop bits in one mask give one
    // throw. A record without a block has no such limit.
    if (now <= block->next_glop_tick) return;
    block->next_glop_tick = now + GLOP_GAP_TICKS;
  }
  rvproc* process = nullptr;
  // The watcher comes first: if it can't be made, no glop is left falling with nothing to land it.
  rvhdr* data = bld_generic_proc(PID_DROP_WATCHER, PRIORITY_DROP_WATCHER, p_watch_obj_for_gnd_coll,
                                 sizeof(glop_watch_rec), &process);
  if (!data) return;
  auto* w = reinterpret_cast<glop_watch_rec*>(data);
  w->owner = record;
  const bool pushed = mode_of_play != MODE_OF_PLAY_PUZZLE && !(record && record->f_constrained);
  RVVECTOR at;
  rvobj_get_matrix_at(obj, &at);
  f32 a = frand(3.14159265f);
  // Three pieces 2.094393 radians apart, a third of a turn, from a random first angle.
  for (s32 g = 0; g < 3; ++g) {
    rvobj* glop = get_rvobj_frame(BLD_PARTICLE_OBJ_ID, nullptr);
    if (!glop) continue;
    const fx_handle emitter = blood_fx.next_emitter(h);
    if (!emitter) {
      // This object is not yet inserted or known to the watcher, so it must be destroyed here.
      rvhdr_destroy(&glop->hdr);
      break;
    }
    blood_fx.resume(emitter);
    blood_fx.bind_obj(emitter, glop);
    insert_particle_rvobj(glop);
    glop->motion |= RVOBJ_POS_CHANGED | RVOBJ_POS_VEL | RVOBJ_GRAVITY;
    RVVECTOR pos;
    bone_point(obj, bone, &pos);
    if (pushed) {
      const bool high = (record && is_plyr_airborn(obj, record)) || (obj->motion & RVOBJ_GRAVITY);
      // Moves the start back along the object's at axis. With at = (0, 0, 1) and z = 5, a grounded
      // fighter gives 4.3; an airborne one gives 4.8 and 0.3 more height.
      const f32 back = high ? 0.2f : 0.7f;
      pos.x -= at.x * back;
      pos.z -= at.z * back;
      pos.y -= at.y * back;
      if (high) pos.y += 0.3f;
    }
    glop->pos = pos;
    glop->pos_vel = {std::sin(a) * (0.02f + frand(0.03f)), frand(0.005f),
                     std::cos(a) * (0.02f + frand(0.03f))};
    glop->gravity = -0.002f;
    update_rvobj(glop);
    item_set(&w->glops[g], &glop->hdr);
    w->emitters[g] = emitter;
    a += 2.094393f;
  }
}

// Returns 1 while any glop was alive at the start of the pass, else -1. The pass that lands the
// last glop therefore still returns 1, and the next one ends.
f32 p_watch_obj_for_gnd_coll() {
  auto* w = reinterpret_cast<glop_watch_rec*>(apdata);
  if (!w) return -1.0f;
  bool any = false;
  const f32 ground = g_game_info.bgnd.ground_height;
  for (s32 g = 0; g < 3; ++g) {
    rvobj* glop = bld_live_obj(w->glops[g]);
    if (!glop) {
      // Gone another way (a reset): its emitter must not keep the dead object's matrix.
      bld_release_emitter(w->emitters[g]);
      w->emitters[g] = 0;
      continue;
    }
    any = true;
    if (glop->pos.y > ground) continue;
    // Released before the object goes, because the emitter is bound to it.
    bld_release_emitter(w->emitters[g]);
    glop->pos.y = ground + 0.001f;
    spawn_bld_splat("blsplat", w->owner, &glop->pos);
    item_clear(&w->glops[g]);
    rvhdr_destroy(&glop->hdr);
    w->emitters[g] = 0;
  }
  return any ? 1.0f : -1.0f;
}

// ---- Pools -------------------------------------------------------------------------------------

void rvh_spawn_blood_pool_at_bid(plyr_info_struct* info, rvobj* obj, s32 bone, s32 large) {
  if (!info) return;
  // Without an object the fighter's own is used; a caller may name another one to take the bone
  // from.
  if (!obj) obj = info->obj;
  if (!obj || !has_bone(obj, bone)) return;
  RVVECTOR pos;
  bone_point(obj, bone, &pos);
  // Only x and z come from the bone. The height of 0.01 puts a pool above the splats of landed
  // glops, which lie at 0.001.
  pos.y = g_game_info.bgnd.ground_height + 0.01f;
  spawn_bld_splat(large ? "blpuddle2" : "blpuddle", info->pdata, &pos);
}

void spawn_blood_pool_at_bid(plyr_info_struct* info, s32 bone, s32 large) {
  rvh_spawn_blood_pool_at_bid(info, nullptr, bone, large);
}

// ---- The splat watcher -------------------------------------------------------------------------

void start_blood_splat_watcher() {
  for (s32 type = 0; type < 3; ++type) {
    for (const plyr_info_struct& info : g_game_info.players) {
      // Both effects are looked up with the same player's bits, so his drips feed his own splat
      // decal; a pair with either one missing is skipped.
      const s32 bits = pfx_plyr_bankowner(&info);
      const fx_handle from = blood_fx.find(rvpfx_zov_blood_type_map_array[type], bits);
      const fx_handle splat = blood_fx.find("blsplat", bits);
      if (from && splat) blood_fx.transfer(from, splat);
    }
  }
  start_decal_emitter_watcher();
}
