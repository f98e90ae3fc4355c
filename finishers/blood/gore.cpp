// gore.cpp -- the blood level's switch, gushers, falling drops with the splat memory, the decal
// watcher, footprints, and the start, restart and reset of bleeding around a fight.

#include <cmath>
#include <cstring>

#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "finishers/blood/blood.h"
#include "finishers/blood/blood_local.h"
#include "frontend/client/client.h"
#include "kernel/math/gxmath.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"

// ---- The blood level ---------------------------------------------------------------------------

const s32 blood_type_list[BLOOD_TYPE_ROWS] = {1, 2, 2, 3, 3, 3, 3, 2, 3, 1, 2, 3};

s32 is_blood_disabled() { return get_blood_level() < 2 ? 1 : 0; }

// Level 2 reaches the decals' row (minimum 2) but not the gushers' row (minimum 3).
bool blood_level_reaches(s32 row) {
  if (row < 0 || row >= BLOOD_TYPE_ROWS) return false;
  return get_blood_level() >= blood_type_list[row];
}

// ---- The particle layer ------------------------------------------------------------------------

namespace {

void banks_bind_obj(fx_handle emitter, rvobj* obj) {
  if (pfx* p = pfx_from_emitter(emitter))
    pfx_bind_emitter_num_to_obj(p, obj, false, emitter_id_from_handle(emitter));
}
void banks_bind_obj_bone(fx_handle emitter, rvobj* obj, s32 bone) {
  if (pfx* p = pfx_from_emitter(emitter))
    pfx_bind_emitter_num_to_obj_bone(p, obj, bone, emitter_id_from_handle(emitter));
}
// The emitter keeps the pointer, not a copy, so the matrix must stay valid until another one or
// null is set. An emitter number past the effect's count is ignored.
void banks_set_emitter_matrix(fx_handle emitter, RVMATRIX* matrix) {
  pfx* p = pfx_from_emitter(emitter);
  const s32 n = emitter_id_from_handle(emitter);
  if (p && n < p->effect.emitter_count) p->effect.emitters.get()[n].transform = matrix;
}

}  // namespace

const blood_fx_layer blood_fx_banks = {
    fx_by_owner,         fx_next_emitter,          fx_resume_emit, fx_reset_emit, banks_bind_obj,
    banks_bind_obj_bone, banks_set_emitter_matrix, fx_transfer,    fx_reset,      fx_emitter0_obj,
};
blood_fx_layer blood_fx = blood_fx_banks;

// A null record counts as the first player, so drops without a fighter come from that player's
// bank.
s32 plyr_bankowner(const rvpdata_plyr* record) {
  return record && record->plyr_num == 1 ? FX_OWNER_PLAYER_2 : FX_OWNER_PLAYER_1;
}

// Players are told apart by address: any pointer other than the second entry of the game record,
// null included, gives the first player's bits.
s32 pfx_plyr_bankowner(const plyr_info_struct* info) {
  return info == &g_game_info.players[1] ? FX_OWNER_PLAYER_2 : FX_OWNER_PLAYER_1;
}

// ---- Shared helpers ----------------------------------------------------------------------------

rvhdr* bld_generic_proc(s32 pid, s32 priority, rvproc_entry* entry, u32 size, rvproc** out) {
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_nostack(pid, priority, entry, size, &data);
  // A process that came without data is destroyed here, so callers need to test only the returned
  // data.
  if (!p || !data) {
    if (p) rvhdr_destroy(&p->hdr);
    if (out) *out = nullptr;
    return nullptr;
  }
  // Callers rely on the zeroed payload for fields they do not set, such as a drop's flags, a
  // footprint's toggle or a gusher's missing offset.
  zero_pdata_payload(size, data);
  if (out) *out = p;
  return data;
}

rvobj* bld_live_obj(const item& it) { return reinterpret_cast<rvobj*>(item_check(&it)); }

void bld_release_emitter(fx_handle emitter) {
  if (!emitter) return;
  blood_fx.reset_emit(emitter);
  blood_fx.set_emitter_matrix(emitter, nullptr);
}

// ---- Gushers -----------------------------------------------------------------------------------

const gusher_pattern heart_beat[10] = {
    {"gusher0", 1.0f, 0.0f}, {"gusher0", 1.0f, 1.0f}, {"gusher0", 1.0f, 0.0f},
    {"gusher0", 1.0f, 1.0f}, {"gusher0", 1.0f, 8.0f}, {"gusher1", 0.7f, 0.0f},
    {"gusher1", 0.7f, 1.0f}, {"gusher1", 0.7f, 0.0f}, {"gusher1", 0.7f, 30.0f},
    {nullptr, 0.0f, 0.0f},
};

rvlist gusher_list = nullptr;

namespace {
constexpr f32 kUpperSpreadStart = 0.18f, kLowerSpreadStart = 0.15f;
constexpr f32 kUpperSpreadFloor = 0.01f, kLowerSpreadFloor = 0.0075f;
constexpr f32 kSpreadKeep = 0.98f;
constexpr f32 kSmallCycleChance = 0.014f;
constexpr f32 kSleepShort = 0.99f;

// The record keeps BLD_BONE_SELF itself, since p_gusher passes the unconverted bone on to the
// bleed job; only matrix work uses 0 in its place.
s32 gusher_bone(const gusher_rec* g) { return g->bone == BLD_BONE_SELF ? 0 : g->bone; }
}  // namespace

gusher_rec* start_gusher(const gusher_pattern* table, rvpdata_plyr* fighter, rvobj* obj, s32 bone,
                         const RVVECTOR* offset, const RVVECTOR* direction) {
  // Every refusal comes before the process is made, so nothing has to be undone. The fighter may
  // be null: the drops then use the first player's bank and no bleed jobs follow.
  if (!blood_level_reaches(BLOOD_ROW_GUSHERS) || !table || !obj) return nullptr;
  if (bone != BLD_BONE_SELF && !obj_bone(obj, bone)) return nullptr;
  rvhdr* data =
      bld_generic_proc(PID_GUSHER, PRIORITY_GUSHER, p_gusher, sizeof(gusher_rec), nullptr);
  if (!data) return nullptr;
  auto* g = reinterpret_cast<gusher_rec*>(data);
  g->table = table;
  g->fighter = fighter;
  item_set(&g->obj, &obj->hdr);
  g->bone = bone;
  if (offset) g->offset = *offset;
  if (direction) g->direction = *direction;
  g->upper_spread = kUpperSpreadStart;
  g->lower_spread = kLowerSpreadStart;
  g->row = table;
  return g;
}

void kill_gusher(rvhdr* object) {
  // An instance of 0 marks an object that is already gone, which must not be destroyed a second
  // time.
  if (object && rv_read_instance(object) != 0) rvhdr_destroy(object);
}

void gusher_destroy_list() {
  // The targets are destroyed while the list still names them; discarding the list first would
  // lose the way to them.
  for (rvptr* n = first_rvptr(&gusher_list); n; n = next_rvptr(n)) {
    rvhdr* o = n->target;
    if (o && o->instance != 0) rvhdr_destroy(o);
  }
  discard_list(&gusher_list);
}

// Runs as a process entry: the result is the sleep until the next run, and a negative one ends the
// gusher, as when its object or the bone's local matrix is gone.
f32 p_gusher() {
  auto* g = reinterpret_cast<gusher_rec*>(apdata);
  if (!g) return -1.0f;
  rvobj* obj = bld_live_obj(g->obj);
  rvbone* bone = obj ? obj_bone(obj, gusher_bone(g)) : nullptr;
  if (!bone || !bone->local) return -1.0f;
  // t starts one run's worth of time in the past, and each fired row adds the wait of the row
  // after it until t is no longer negative. At speed 1 the first run of heart_beat fires row 0 and
  // adds row 1's wait of 1, reaching 0. The next fires rows 1 and 2, since row 2 waits 0. Then row
  // 3 fires alone and adds 8, leaving t at 7. The wait of a table's first row is not used, and
  // some later wait must be positive or the loop would not end.
  f32 t = -game_speed;
  while (t < 0.0f) {
    if (!g->row->name) {
      g->row = g->table;
      // Each pass through the table moves the spreads 2% of the way to their floors, so the spurts
      // weaken but do not die out: the upper one goes from 0.18 to 0.01 + 0.98 x 0.17 = 0.1766.
      g->upper_spread = kUpperSpreadFloor + kSpreadKeep * (g->upper_spread - kUpperSpreadFloor);
      g->lower_spread = kLowerSpreadFloor + kSpreadKeep * (g->lower_spread - kLowerSpreadFloor);
      if (!g->row->name) return -1.0f;  // an empty table beats nothing
      continue;
    }
    const gusher_pattern* row = g->row;
    // The world matrix must be brought up to date first: both the turned direction and the drop's
    // start position are taken from it.
    calc_bone_world_mat(obj, gusher_bone(g));
    RVVECTOR dir;
    gxMat33Tx31(&dir, &g->direction, &bone->world);
    scale_v3(&dir, &dir, sfrand_ab(g->lower_spread, g->upper_spread) * row->strength);
    spawn_bld_fall(row->name, &bone->world, &g->offset, &dir, g->fighter);
    g->row = row + 1;
    t += g->row->wait;
  }
  // Keeps the sleep at 0.99 or more even when the loop stopped at exactly 0.
  t += kSleepShort;
  // The chance grows with the coming sleep, so long pauses do not make extra bleeding rarer: 0.014
  // x 29.99 is about 0.42 after the long beat, against about 0.014 for a sleep of 0.99.
  if (g->fighter && random_percent(kSmallCycleChance * t))
    plyr_bleed_small_cycle_ext(g->fighter, g->bone, g->fighter);
  return t;
}

// ---- Drops and the splat memory ----------------------------------------------------------------

splat_memory_entry zov_blood_splat_list[SPLAT_MEMORY_ENTRIES];

void clear_splat_memory() {
  std::memset(zov_blood_splat_list, 0, sizeof zov_blood_splat_list);
  // An entry far below the stage is near no drop, and its expiry of 0 makes it free to take as
  // soon as the frame counter has passed 0.
  for (splat_memory_entry& e : zov_blood_splat_list) e.pos.y = -10000.0f;
}

namespace {

constexpr f32 kDropKeepXZ = 0.7f, kDropKeepY = 0.5f;
constexpr f32 kDropJitterXZ = 0.004f, kDropJitterY = 0.002f;
constexpr f32 kDropGravity = 0.0015f, kDropDrag = 0.99f;

// Whether the drop at pos may leave a splat, crediting or taking an entry of the memory. When
// every entry is live and none lies near, or every expired one lies near, the drop makes none.
bool splat_memory_credit(const char* effect, const RVVECTOR* pos) {
  const bool fall = std::strcmp(effect, "bleedfall") == 0;
  // "bleedfall" drops spread their splats thinner than other effects: 3 within 1.8 units, against
  // 6 within 0.9.
  const f32 near_dist = fall ? 1.8f : 0.9f;
  const s32 cap = fall ? 3 : 6;
  const u32 now = u32(exec_tick_ctr);
  splat_memory_entry* near_entry = nullptr;
  splat_memory_entry* oldest = nullptr;
  u32 largest_age = 0;
  for (splat_memory_entry& e : zov_blood_splat_list) {
    if (dist_v3_to_v3(&e.pos, pos) < near_dist) near_entry = &e;
    if (e.expiry < now) {
      if (near_entry == &e) near_entry = nullptr;
      // An expired entry is at least one tick past its expiry, so it beats the starting 0. The
      // longest expired one ends up in oldest, and a tie keeps the earlier entry.
      const u32 age = now - e.expiry;
      if (age > largest_age) {
        largest_age = age;
        oldest = &e;
      }
    }
  }
  if (near_entry) {
    // A credit renews neither position nor expiry. An entry taken at tick 1000 expires at 1180 and
    // can be reused from 1181, however many splats were credited to it meanwhile.
    if (near_entry->count >= cap) return false;
    ++near_entry->count;
    return true;
  }
  if (!oldest) return false;
  oldest->pos = *pos;
  oldest->expiry = now + SPLAT_MEMORY_TICKS;
  oldest->count = 1;
  oldest->retries = 0;
  return true;
}

}  // namespace

void spawn_bld_fall(const char* effect, const RVMATRIX* matrix, const RVVECTOR* position,
                    const RVVECTOR* velocity, rvpdata_plyr* owner) {
  if (!effect || !position || !velocity) return;
  const fx_handle h = blood_fx.find(effect, plyr_bankowner(owner));
  if (!h) return;
  rvproc* process = nullptr;
  // The watcher is made before an emitter is claimed, so no drop can start falling without a
  // process to end it.
  rvhdr* data = bld_generic_proc(PID_DROP_WATCHER, PRIORITY_DROP_WATCHER,
                                 p_watch_bleed_obj_for_gnd_coll, sizeof(drop_watch_rec), &process);
  if (!data) return;
  const fx_handle emitter = blood_fx.next_emitter(h);
  rvobj* obj = emitter ? get_rvobj_frame(BLD_PARTICLE_OBJ_ID, nullptr) : nullptr;
  if (!obj) {
    // Undoes what was claimed so far: the emitter, if there was one, and the watcher process.
    if (emitter) blood_fx.reset_emit(emitter);
    rvhdr_destroy(&process->hdr);
    return;
  }
  blood_fx.resume(emitter);
  blood_fx.bind_obj(emitter, obj);
  insert_particle_rvobj(obj);
  obj->motion |= RVOBJ_POS_VEL | RVOBJ_POS_CHANGED;
  RVVECTOR pos = *position;
  // With a matrix the position is in that matrix's space, as for a gusher's offset in its bone;
  // without one it is already a world position.
  if (matrix) p3_x_mat(&pos, position, matrix);
  obj->pos = pos;
  // The drop keeps 0.7 of the sideways and 0.5 of the vertical velocity, plus a little jitter so
  // that drops of one spurt part: a sideways 0.1 becomes 0.07 before jitter.
  obj->pos_vel.x = kDropKeepXZ * velocity->x + sfrand(kDropJitterXZ);
  obj->pos_vel.z = kDropKeepXZ * velocity->z + sfrand(kDropJitterXZ);
  obj->pos_vel.y = kDropKeepY * velocity->y + sfrand(kDropJitterY);
  update_rvobj(obj);
  auto* w = reinterpret_cast<drop_watch_rec*>(data);
  // The splat is granted now, by the start position, not where the drop lands. A refused drop
  // still falls but leaves no decal.
  if (splat_memory_credit(effect, &pos)) w->flags |= BLD_DROP_SPLATS;
  w->owner = owner;
  item_set(&w->obj, &obj->hdr);
  w->emitter = emitter;
}

f32 p_watch_bleed_obj_for_gnd_coll() {
  auto* w = reinterpret_cast<drop_watch_rec*>(apdata);
  if (!w) return -1.0f;
  rvobj* obj = bld_live_obj(w->obj);
  // Something else destroyed the object, so the emitter must be let go here before the watcher
  // ends.
  if (!obj) {
    bld_release_emitter(w->emitter);
    return -1.0f;
  }
  const f32 ground = g_game_info.bgnd.ground_height;
  if (obj->pos.y > ground) {
    // Gravity comes before drag, so a drop at rest gains 0.0015 x 0.99 = 0.001485 of downward
    // speed in one run at game speed 1.
    obj->pos_vel.y -= kDropGravity * game_speed;
    scale_v3(&obj->pos_vel, &obj->pos_vel, kDropDrag);
    return 1.0f;
  }
  // A drop more than 1 unit under the floor vanishes without a decal. With the floor at 0, one
  // found at -0.4 may splat and one at -1.2 does not. The splat is lifted 0.01 so that it does not
  // lie in the plane of the floor.
  if (obj->pos.y >= ground - 1.0f && (w->flags & BLD_DROP_SPLATS)) {
    obj->pos.y = ground + 0.01f;
    spawn_decal_emitter("blsplat", w->owner, &obj->pos, nullptr, 0.0f);
  }
  rvhdr_destroy(&obj->hdr);
  bld_release_emitter(w->emitter);
  return -1.0f;
}

// ---- Decals ------------------------------------------------------------------------------------

item zov_pfx_decal_emitter_proc = {};
const char* const rvpfx_zov_decal_array[6] = {"blsplat",   "blsplat2", "blpuddle",
                                              "blpuddle2", "blsmash",  "blfoot"};

namespace {
bool is_decal_name(const char* name) {
  for (const char* d : rvpfx_zov_decal_array)
    if (std::strcmp(d, name) == 0) return true;
  return false;
}
}  // namespace

void spawn_decal_emitter(const char* effect, rvpdata_plyr* owner, const RVVECTOR* position,
                         const RVMATRIX* bone_matrix, f32 angle) {
  if (!effect || !position) return;
  // The blood level holds back only owned effects named in the decal table; other names, and
  // decals without an owner, go through at any level.
  if (owner && !blood_level_reaches(BLOOD_ROW_DECALS) && is_decal_name(effect)) return;
  auto* process = reinterpret_cast<rvproc*>(item_check(&zov_pfx_decal_emitter_proc));
  if (!process) {
    item_clear(&zov_pfx_decal_emitter_proc);
    return;
  }
  auto* w = reinterpret_cast<decal_watch_rec*>(pdata_of_proc(process));
  if (!w) {
    rvhdr_destroy(&process->hdr);
    item_clear(&zov_pfx_decal_emitter_proc);
    return;
  }
  // Once the slots are used up, further decals are dropped until the watcher's next run sets the
  // count back to 0.
  if (w->count >= DECALS_PER_TICK) return;
  rvobj* bgnd = g_game_info.bgnd.bgnd_obj;
  if (!bgnd) return;
  RVMATRIX* slot = &w->slots[w->count];
  // An angle of exactly 0 leaves the decal unturned, even when a bone matrix is given. Otherwise
  // the heading of the matrix's at vector is taken off the angle, so a footprint turns with its
  // foot.
  if (angle != 0.0f) {
    const f32 turn =
        bone_matrix ? angle - gxMathArcTanYX(bone_matrix->at.x, bone_matrix->at.z) : angle;
    y_angle_to_RVMATRIX(slot, turn);
  } else {
    RVMatrixSetIdentity(slot);
  }
  slot->pos = *position;
  // Decals without an owner are looked up in the arena's bank.
  const fx_handle h = blood_fx.find(effect, owner ? plyr_bankowner(owner) : FX_OWNER_ARENA);
  const fx_handle emitter = h ? blood_fx.next_emitter(h) : 0;
  if (!emitter) return;
  blood_fx.resume(emitter);
  blood_fx.bind_obj(emitter, bgnd);
  // The emitter reads the slot inside the watcher's data, so the slot may not be overwritten while
  // this tick's emission needs it.
  blood_fx.set_emitter_matrix(emitter, slot);
  // Counted only on success, so a missing effect or emitter leaves the slot to the next decal.
  ++w->count;
}

void spawn_bld_splat(const char* effect, rvpdata_plyr* owner, const RVVECTOR* position) {
  spawn_decal_emitter(effect, owner, position, nullptr, 0.0f);
}

void start_decal_emitter_watcher() {
  rvproc* process = nullptr;
  rvhdr* data = bld_generic_proc(PID_DECAL_WATCHER, PRIORITY_DECAL_WATCHER, p_decal_emitter_watcher,
                                 sizeof(decal_watch_rec), &process);
  if (!data) return;
  auto* w = reinterpret_cast<decal_watch_rec*>(data);
  // Gives each slot a valid matrix before any emitter can be pointed at it.
  for (RVMATRIX& m : w->slots) RVMatrixSetIdentity(&m);
  item_set(&zov_pfx_decal_emitter_proc, &process->hdr);
}

f32 p_decal_emitter_watcher() {
  auto* w = reinterpret_cast<decal_watch_rec*>(apdata);
  if (!w) return -1.0f;
  // Frees the slots by the count alone. The matrices stay as they were, because emitters may still
  // point at them.
  w->count = 0;
  return 1.0f;
}

void reset_blood_decals() {
  for (s32 bits : {FX_OWNER_PLAYER_1, FX_OWNER_PLAYER_2})
    for (const char* name : rvpfx_zov_decal_array)
      if (const fx_handle h = blood_fx.find(name, bits)) blood_fx.reset(h);
  // The memory goes with the decals; otherwise splats that are no longer there would still hold
  // back new ones.
  clear_splat_memory();
}

// ---- Footprints --------------------------------------------------------------------------------

namespace {
constexpr f32 kFootprintWait = 60.0f, kFootprintStep = 20.0f;
constexpr f32 kPi = 3.14159265f;
}  // namespace

rvproc* start_footprints(rvpdata_plyr* record, rvobj* obj) {
  if (!record || !obj || !blood_level_reaches(BLOOD_ROW_FOOTPRINTS)) return nullptr;
  // p_foot_print places and turns its prints by the world matrices of the two foot bones, 10 and
  // 11, so both must be calculated.
  obj_set_bone_calc_world_mat_flag(obj, 10);
  obj_set_bone_calc_world_mat_flag(obj, 11);
  rvproc* process = nullptr;
  // The process starts in p_foot_print_wait, which only sleeps 60 at a time, so no prints appear
  // until it is given p_foot_print as its entry.
  rvhdr* data = bld_generic_proc(PID_FOOTPRINT, PRIORITY_FOOTPRINT, p_foot_print_wait,
                                 sizeof(footprint_rec), &process);
  if (!data) return nullptr;
  process->flags |= RVPROC_GAME_SPEED;
  process->sleep = kFootprintWait;
  auto* f = reinterpret_cast<footprint_rec*>(data);
  item_set(&f->obj, &obj->hdr);
  f->record = record;
  f->foot_offset = {0.0f, 0.0f, -0.03f};
  // A last print this far away lets the first step of either foot pass the distance test.
  f->last_10 = f->last_11 = {-1000.0f, -1000.0f, -1000.0f};
  // The block remembers the process; if it cannot be made, the footprints' process exists all the
  // same.
  if (plyr_bld_data* block = plyr_bld_block(record))
    item_set(&block->footprint_proc, &process->hdr);
  return process;
}

f32 p_foot_print_wait() { return kFootprintWait; }

f32 p_foot_print() {
  auto* f = reinterpret_cast<footprint_rec*>(apdata);
  if (!f) return -1.0f;
  rvobj* obj = bld_live_obj(f->obj);
  // Without an object the process keeps waiting instead of ending.
  if (!obj) return kFootprintWait;
  // The toggle starts at 0, so bone 10 is tested first.
  const bool right = f->toggle == 1;
  const s32 bone = right ? 11 : 10;
  const f32 angle = right ? -kPi / 2.0f : kPi / 2.0f;
  RVVECTOR* last = right ? &f->last_11 : &f->last_10;
  RVVECTOR point;
  get_bone_offset_world_pos(obj, bone, &f->foot_offset, &point);
  // A print needs the foot within 0.1 of the ground and far enough from that same foot's last
  // print, so a standing fighter does not stack prints in one spot.
  if (point.y <= obj->ground_y + 0.1f && dist2_xz_to_xz(&point, last) >= 0.5f) {
    point.y = obj->ground_y + 0.005f;
    rvbone* b = obj_bone(obj, bone);
    spawn_decal_emitter("blfoot", f->record, &point, b ? &b->world : nullptr, angle);
    // Only x and z are kept, since the distance test ignores height.
    last->x = point.x;
    last->z = point.z;
  }
  // The feet alternate whether or not a print was made, so each is tested on every second run,
  // with a sleep of 20 between runs.
  f->toggle ^= 1;
  return kFootprintStep;
}

// ---- Lifecycle ---------------------------------------------------------------------------------

item bleed_proc_item = {};
item bleed_pfx_proc_item = {};
s32 bleed_startup__fire_off_splat_watcher_func = 0;

void bleed_init() {
  item_clear(&bleed_proc_item);
  item_clear(&bleed_pfx_proc_item);
  // Only the list is emptied; the gushers on it are not destroyed here, which is why bleed_restart
  // destroys their processes first.
  discard_list(&gusher_list);
  bleed_startup__fire_off_splat_watcher_func = 1;
  clear_splat_memory();
}

void bleed_startup() {
  rvproc* bleed =
      create_rvproc(PRIORITY_BLEED, get_rvproc_nostack(nullptr), PID_BLEED, p_bleed, nullptr);
  // If a process cannot be made, its item stays as it was, which after bleed_init is empty.
  if (bleed) item_set(&bleed_proc_item, &bleed->hdr);
  rvproc* pfx_bleed = create_rvproc(PRIORITY_PFX_BLEED, get_rvproc_nostack(nullptr), PID_PFX_BLEED,
                                    p_pfx_bleed, nullptr);
  if (pfx_bleed) item_set(&bleed_pfx_proc_item, &pfx_bleed->hdr);
  if (bleed_startup__fire_off_splat_watcher_func) start_blood_splat_watcher();
}

void bleed_restart() {
  bld_destroy_trickles();
  // Drop watchers and the decal watcher are not among these kinds, so they run on through a
  // restart.
  for (s32 pid : {PID_BLEED, PID_PFX_BLEED, PID_FOOTPRINT, PID_GUSHER, PID_BLOODFX})
    destroy_rvprocs_pid(pid);
  bleed_init();
  // Must come after bleed_init, which sets the flag to 1, and before bleed_startup, which reads
  // it; otherwise a restart would start the splat watcher again.
  bleed_startup__fire_off_splat_watcher_func = 0;
  bleed_startup();
  for (plyr_info_struct& info : g_game_info.players) {
    rvpdata_plyr* record = info.pdata;
    rvobj* obj = info.obj;
    // The footprint processes were destroyed above, so each fighter with both a record and an
    // object gets a new one, waiting again and with no last prints.
    if (record && obj) start_footprints(record, obj);
  }
}
