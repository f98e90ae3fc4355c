// limbs.cpp -- severed limbs in motion: the fighter's limb motion process (gravity, floor
// bounces, slides, a pool and a splash where a limb comes to rest), the body burst, the head
// popped up, limbs thrown away, pinned to another fighter's bones, or animated.

#include <cmath>
#include <cstring>

#include "audio/game/game_sound.h"
#include "fight/game/game_info.h"
#include "finishers/blood/blood.h"
#include "finishers/gore/gore.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "scene/anim/rv_anim.h"
#include "scene/light/light.h"
#include "scene/obj/rv_obj.h"

// Moves limbs after they are cut from a fighter's body. The entry points look up the fighter
// through limbs_services, get the cut object from cut_limb, and pass it to the fighter's motion
// process, to a pin process that holds it on another fighter, or to an animation process. The
// motion data must be fetched with limb_sever_find_existing_update_proc before a limb is set
// moving, and p_limb_sever_update then works from its per-limb bit masks. Fetching it for a limb
// drops that limb's pin, and pinning a limb clears its moving bit. The tick below spaces splash
// sounds across both fighters.
u32 limb_next_splash_tick = 0;

// Rows are positional: row n belongs to limb n, so inserting or moving a row shifts the limbs
// after it. The second entry of each row is -1 with a zero value.
const limb_ground_map limbbid_bid_map[LIMB_COUNT] = {
    {{{16, {}, 0.07f}, {-1, {}, 0.0f}}}, {{{37, {}, 0.04f}, {-1, {}, 0.0f}}},
    {{{23, {}, 0.07f}, {-1, {}, 0.0f}}}, {{{19, {}, 0.07f}, {-1, {}, 0.0f}}},
    {{{36, {}, 0.04f}, {-1, {}, 0.0f}}}, {{{22, {}, 0.07f}, {-1, {}, 0.0f}}},
    {{{18, {}, 0.07f}, {-1, {}, 0.0f}}}, {{{11, {}, 0.05f}, {-1, {}, 0.0f}}},
    {{{8, {}, 0.07f}, {-1, {}, 0.0f}}},  {{{5, {}, 0.07f}, {-1, {}, 0.0f}}},
    {{{10, {}, 0.05f}, {-1, {}, 0.0f}}}, {{{7, {}, 0.07f}, {-1, {}, 0.0f}}},
    {{{4, {}, 0.07f}, {-1, {}, 0.0f}}},  {{{0, {}, 0.14f}, {-1, {}, 0.0f}}},
    {{{3, {}, 0.12f}, {-1, {}, 0.0f}}},
};

namespace {

// Shifting by a negative count is undefined, so limb numbers are range-checked before they get
// here.
constexpr u32 bit(s32 limb) { return 1u << limb; }
constexpr s32 kHitSoundsBounce = 11;
constexpr s32 kHitSoundsSplash = 12;
// Keeps the pool just above the ground height instead of exactly in the ground plane.
constexpr f32 kPoolLift = 0.0005f;
constexpr s32 kBurstTicks = 1000;
constexpr f32 kBurstGravity = -0.006f;
constexpr f32 kBurstRestitution = 0.3f;
constexpr s32 kHeadPopTicks = 210;
const RVVECTOR kFarAway = {-1000000.0f, -1000000.0f, -1000000.0f};

// A null info gives an all-zero result, so callers test the fighter and record they get back and
// not the pointer they passed.
limb_player player_of(plyr_info_struct* info) {
  limb_player out = {};
  if (info) SERVICE(limbs_services, player)(info, &out);
  return out;
}
limb_fighter fighter_of(rvpdata_plyr* record) {
  limb_fighter out = {};
  if (record) SERVICE(limbs_services, fighter)(record, &out);
  return out;
}

// The array is indexed without a check, so the limb must already be in range. Null means that the
// record has no limb array or that its slot holds no usable object.
rvobj* stored_limb(const limb_fighter& f, s32 limb) {
  return f.limb_objects ? as_rvobj(item_check(&f.limb_objects[limb])) : nullptr;
}

// The limb block hangs on the body's first sobj; a body without one gives null and cannot be cut.
limbset* limbset_of(rvobj* body) {
  rvsobj* skin = body ? obj_first_sobj(body) : nullptr;
  return skin ? skin->limbs.get() : nullptr;
}

// The limb of the fighter, cut now when it is not yet: a limb already kept in the record is that
// object; a limb cut before without being kept (thrown away) is not cut a second time and gives
// null. Kept in the record when `keep`.
rvobj* cut_limb(const limb_player& p, s32 limb, s32 mode, bool keep) {
  if (!p.fighter || limb < 0 || limb >= LIMB_COUNT) return nullptr;
  const limb_fighter f = fighter_of(p.record);
  // This test comes before the mask test because a kept limb with its severed bit set would be
  // refused there.
  if (rvobj* l = stored_limb(f, limb)) return l;
  limbset* limbs = limbset_of(p.fighter);
  if (!limbs || (limbs->severed_mask & bit(limb))) return nullptr;
  rvobj* l = obj_sever_limb(p.fighter, limb, nullptr, mode);
  if (!l) return nullptr;
  l->light_flags = p.fighter->light_flags;
  if (keep && f.limb_objects) item_set(&f.limb_objects[limb], &l->hdr);
  return l;
}

// The player-info record of the fighter whose object this is: the first player's when it is his,
// else the second's.
plyr_info_struct* info_of_obj(rvobj* obj) {
  plyr_info_struct* first = SERVICE(limbs_services, player_info)(0);
  // The second player is returned without comparing his object, so callers must still check that
  // the fighter found is the object they asked about.
  return player_of(first).fighter == obj ? first : SERVICE(limbs_services, player_info)(1);
}

// Null when the record holds no usable motion process, which is what makes
// limb_sever_find_existing_update_proc create one.
limb_motion_data* motion_of(const limb_fighter& f) {
  rvproc* proc = f.limb_process ? reinterpret_cast<rvproc*>(item_check(f.limb_process)) : nullptr;
  return proc ? reinterpret_cast<limb_motion_data*>(pdata_of_proc(proc)) : nullptr;
}

// The pin process of the limb among the fighter's limb processes, or null.
rvproc* pin_of(const limb_fighter& f, s32 limb) {
  if (!f.limb_list) return nullptr;
  for (rvptr* n = first_rvptr(f.limb_list); n; n = next_rvptr(n)) {
    rvhdr* h = n->target;
    // The list does not own its entries, so each one is checked for a nonzero instance and the
    // right vtable before it is cast to a process.
    if (!h || h->instance == 0 || h->vtbl.get() != &vtbl_rvproc_nostack.base) continue;
    auto* proc = reinterpret_cast<rvproc*>(h);
    if (proc->pid != PID_LIMB_PIN) continue;
    auto* pin = reinterpret_cast<limb_pin_data*>(pdata_of_proc(proc));
    if (pin && pin->limb == limb) return proc;
  }
  return nullptr;
}

// Takes the pin off the list before destroying it, so the list keeps no link to it. If the pin is
// the running process, it is unlinked but not destroyed while its own code runs.
void destroy_pin(const limb_fighter& f, rvproc* proc) {
  if (f.limb_list) rv_pull_discard(&proc->hdr, f.limb_list);
  if (proc != aproc) rvhdr_destroy(&proc->hdr);
}

// Sets the limb moving in the motion data: velocity, gravity, a floor with its bounces, the
// fighter's lights; the whole process's restitution and ticks.
rvobj* set_motion(const limb_player& p, s32 limb, const RVVECTOR* velocity,
                  limb_motion_data* motion, s32 floor_on, s32 bounces, s32 ticks, s32 mode,
                  f32 gravity, f32 floor_offset, f32 restitution) {
  if (!motion || limb < 0 || limb >= LIMB_COUNT) return nullptr;
  rvobj* l = cut_limb(p, limb, mode, true);
  if (!l) return nullptr;
  motion->moving |= bit(limb);
  if (velocity) l->pos_vel = *velocity;
  l->motion |= RVOBJ_POS_VEL;
  // Zero gravity means "leave the object's gravity as it is", not "switch it off".
  if (gravity != 0.0f) obj_set_gravity(l, gravity);
  l->light_flags = p.fighter->light_flags;
  // With floor_on zero, a floor and bounce count set by an earlier call stay in force.
  if (floor_on) {
    motion->floor_on |= bit(limb);
    // The floor is an absolute height, so later changes to ground_height do not move it. With
    // ground at 2.0 and an offset of 0.01, the limb lands at 2.01.
    motion->floor[limb] = g_game_info.bgnd.ground_height + floor_offset;
    motion->bounces[limb] = bounces;
    // The payload starts zeroed and the update multiplies horizontal velocity by this value, so
    // 1.0 keeps the limb's speed in the air.
    motion->air_damping = 1.0f;
  }
  motion->restitution = restitution;
  motion->ticks_left = ticks;
  update_rvobj(l);
  return l;
}

void spin(rvobj* limb, f32 x, f32 y, f32 z) {
  const RVVECTOR v = {x, y, z};
  obj_set_ang_vel(limb, &v);
}

}  // namespace

// A plain lookup that does not cut: a limb still on the body, or cut without being kept, gives
// null.
rvobj* limb_sever_limb_obj(plyr_info_struct* info, s32 limb) {
  if (limb < 0 || limb >= LIMB_COUNT) return nullptr;
  return stored_limb(fighter_of(player_of(info).record), limb);
}

// Returns the fighter's motion data, creating the process when there is none. The key is the limb
// whose pin is dropped first; -1 matches no pin, since pins hold range-checked limbs. The pid
// counts only for a new process, and an existing one keeps its own.
limb_motion_data* limb_sever_find_existing_update_proc(plyr_info_struct* info, s32 key, s32 pid) {
  const limb_player p = player_of(info);
  if (!p.record || !p.fighter) return nullptr;
  const limb_fighter f = fighter_of(p.record);
  if (rvproc* pin = pin_of(f, key)) destroy_pin(f, pin);
  limb_motion_data* m = motion_of(f);
  if (!m) {
    limbset* limbs = limbset_of(p.fighter);
    if (!limbs || !f.limb_process) return nullptr;
    rvhdr* data = nullptr;
    rvproc* proc = _create_rvproc_generic_nostack(pid, PRIORITY_GORE, p_limb_sever_update,
                                                  sizeof(limb_motion_data), &data);
    if (!proc || !data) {
      if (proc) rvhdr_destroy(&proc->hdr);
      return nullptr;
    }
    // Clears the masks and counters before the fields are filled, because the update process reads
    // them from its first pass.
    zero_pdata_payload(sizeof(limb_motion_data), data);
    m = reinterpret_cast<limb_motion_data*>(data);
    m->info = info;
    m->record = p.record;
    // Remembered so that the update can tell when the fighter's body no longer has the same limb
    // block.
    m->limbs = limbs;
    item_set(f.limb_process, &proc->hdr);
  }
  // Runs for a reused process too, so each call reopens the window in which settling limbs may
  // splash.
  m->sound_window_end = u32(exec_tick_ctr) + LIMB_SPLASH_WINDOW;
  return m;
}

rvobj* limb_sever_set_motion(rvobj* obj, s32 limb, const RVVECTOR* velocity,
                             limb_motion_data* motion, s32 floor_on, s32 bounces, s32 ticks,
                             s32 mode, f32 gravity, f32 floor_offset, f32 restitution) {
  if (!motion || !obj) return nullptr;
  const limb_player p = player_of(info_of_obj(obj));
  // The lookup falls back to the second player, so this rejects an object that belongs to neither
  // fighter.
  if (p.fighter != obj) return nullptr;
  return set_motion(p, limb, velocity, motion, floor_on, bounces, ticks, mode, gravity,
                    floor_offset, restitution);
}

// Cuts and keeps the limb but gives it no velocity, floor or process; a later set-motion or attach
// call finds the same object in the record.
rvobj* rvh_limb_sever(rvobj* obj, s32 limb, s32 mode) {
  if (!obj) return nullptr;
  const limb_player p = player_of(info_of_obj(obj));
  if (p.fighter != obj) return nullptr;
  return cut_limb(p, limb, mode, true);
}

// The new limb is not stored, so later lookups miss it and a second call gives null. If the limb
// was already cut and kept, that stored object is the one moved away.
rvobj* limb_sever_throw_away(plyr_info_struct* info, s32 limb, s32 mode) {
  const limb_player p = player_of(info);
  rvobj* l = cut_limb(p, limb, mode, false);
  if (!l) return nullptr;
  obj_set_pos(l, &kFarAway);
  update_rvobj(l);
  return l;
}

rvobj* limb_sever_pop_head_up(plyr_info_struct* info, f32 vx, f32 vy, f32 vz, f32 gravity) {
  limb_motion_data* m = limb_sever_find_existing_update_proc(info, 0, PID_HEAD_POP);
  if (!m) return nullptr;
  const limb_player p = player_of(info);
  const RVVECTOR local = {vx, vy, vz};
  RVVECTOR v;
  // The velocity is given in the fighter's own frame and turned into the world here. The fighter
  // needs no null check, because motion data comes back only when he has an object.
  v3_x_mat(&v, &local, p.fighter->matrix);
  rvobj* head = set_motion(p, 0, &v, m, 1, 3, kHeadPopTicks, 1, gravity, 0.01f, 0.3f);
  if (!head) return nullptr;
  limb_sever_show_z_meat_chunks(p.fighter, 0, 0);
  return head;
}

// Limbs already in the record stay as they are, and limbs thrown away earlier are skipped, so some
// slots can still be empty afterwards.
void init_plyr_severed_limb_list(plyr_info_struct* info) {
  const limb_player p = player_of(info);
  if (!p.fighter) return;
  for (s32 limb = 0; limb < LIMB_COUNT; ++limb) cut_limb(p, limb, 1, true);
}

void limb_sever_explode_apart(plyr_info_struct* info) {
  const limb_player p = player_of(info);
  if (!p.fighter) return;
  rvbone* chest = force_calc_bone_world_mat(p.fighter, 9);
  RVMATRIX m;
  // The chest bone's frame aims the throws; without that bone the whole body's matrix serves
  // instead.
  if (chest)
    m = chest->world;
  else
    m = *p.fighter->matrix;
  // Asked for before anything is cut, so a failure here leaves the body whole.
  limb_motion_data* motion = limb_sever_find_existing_update_proc(info, -1, PID_LIMB_BURST);
  if (!motion) return;
  // Cuts everything first, so the set_motion calls below find stored objects instead of cutting
  // one limb at a time.
  init_plyr_severed_limb_list(info);

  struct throw_row {
    s32 limb;
    RVVECTOR local;
  };
  // Velocities in the chest's frame for limbs 1 to 12. Limbs 0, 13 and 14 are missing because they
  // are handled separately below.
  static const throw_row kThrows[12] = {
      {4, {0.05f, 0.07f, 0.02f}},   {5, {0.05f, 0.07f, 0.02f}},     {6, {0.0f, 0.05f, 0.02f}},
      {1, {-0.01f, 0.1f, 0.01f}},   {2, {-0.095f, 0.012f, -0.03f}}, {3, {0.0f, 0.05f, -0.03f}},
      {10, {0.05f, -0.02f, 0.0f}},  {11, {0.035f, 0.02f, 0.0f}},    {12, {0.065f, -0.02f, 0.02f}},
      {7, {-0.05f, 0.08f, -0.04f}}, {8, {-0.08f, 0.1f, 0.0f}},      {9, {-0.03f, 0.03f, 0.05f}},
  };
  for (const throw_row& row : kThrows) {
    RVVECTOR v;
    v3_x_mat(&v, &row.local, &m);
    rvobj* l = set_motion(p, row.limb, &v, motion, 1, 3, kBurstTicks, 1, kBurstGravity, 0.01f,
                          kBurstRestitution);
    if (!l) continue;
    if (row.limb >= 1 && row.limb <= 6) spin(l, 0.1f, 0.0f, 0.0f);
    limb_sever_show_z_meat_chunks(p.fighter, row.limb, 0);
  }

  const RVVECTOR up = {0.0f, 0.1f, 0.0f};
  RVVECTOR v;
  v3_x_mat(&v, &up, p.fighter->matrix);
  // The head is aimed by the body's matrix, not the chest's, and gets a floor offset of 0.1
  // against 0.01 for the others, so it comes to rest higher.
  if (rvobj* head = set_motion(p, 0, &v, motion, 1, 2, kBurstTicks, 1, kBurstGravity, 0.1f,
                               kBurstRestitution)) {
    spin(head, 0.0f, 0.0f, 0.085f);
    limb_sever_show_z_meat_chunks(p.fighter, 0, 0);
  }

  // Limb 14 is not thrown: it is parked 1000 units down, out of view, and gets no moving bit.
  if (rvobj* torso = stored_limb(fighter_of(p.record), 14)) {
    const RVVECTOR below = {0.0f, -1000.0f, 0.0f};
    obj_set_pos(torso, &below);
    update_rvobj(torso);
    limb_sever_show_z_meat_chunks(p.fighter, 14, 0);
  }

  const RVVECTOR lift = {0.0f, 0.06f, 0.04f};
  v3_x_mat(&v, &lift, &m);
  // The body object gets the same velocity as limb 13, so the two set off together.
  obj_set_pos_vel(p.fighter, &v);
  if (rvobj* pelvis = set_motion(p, 13, &v, motion, 1, 3, kBurstTicks, 1, kBurstGravity, 0.01f,
                                 kBurstRestitution)) {
    spin(pelvis, 0.0f, 0.0f, 0.1f);
    limb_sever_show_z_meat_chunks(p.fighter, 13, 0);
  }
  // Written again outside set_motion, so the values hold even when no limb could be set moving.
  motion->restitution = kBurstRestitution;
  motion->air_damping = 1.0f;
  motion->ticks_left = kBurstTicks;
}

void limb_sever_explode_apart_plyr_num(s32 player) {
  if (player != 0 && player != 1) return;
  limb_sever_explode_apart(SERVICE(limbs_services, player_info)(player));
}

// Marks every limb as sliding, but a limb feels it only after its bounces are spent: from then on
// it loses this much from each horizontal velocity component per tick instead of stopping dead.
void limb_sever_update_slide_end_coeff(limb_motion_data* motion, f32 step) {
  if (!motion) return;
  motion->slide_step = step;
  motion->sliding = (1u << LIMB_COUNT) - 1;
}

f32 p_limb_sever_update() {
  auto* m = reinterpret_cast<limb_motion_data*>(apdata);
  // The count is tested before it is lowered, so 210 ticks give 211 passes, from 210 down to 0,
  // and the call after that ends the process.
  if (!m || m->ticks_left < 0 || !m->limbs) return -1.0f;
  const limb_player p = player_of(m->info);
  // The fighter's object, and with it his limb block, may have gone since.
  if (!p.fighter || limbset_of(p.fighter) != m->limbs.get()) return -1.0f;
  const limb_fighter f = fighter_of(p.record);
  const u32 cut = m->limbs->severed_mask;
  for (s32 limb = 0; limb < LIMB_COUNT; ++limb) {
    if (!(m->moving & bit(limb)) || !(cut & bit(limb))) continue;
    rvobj* l = stored_limb(f, limb);
    if (!l) continue;
    // A limb in the air, or one without a floor bit, only has its horizontal speed damped here.
    if (!(m->floor_on & bit(limb)) || l->pos.y > m->floor[limb]) {
      l->pos_vel.x *= m->air_damping;
      l->pos_vel.z *= m->air_damping;
      continue;
    }
    if (m->bounces[limb] > 0) {
      // The remaining bounces scale the rebound, so each is weaker than the last. With restitution
      // 0.3 and 3 bounces the factors are 0.9, 0.6 and 0.3; a fall at -0.1 comes back at 0.09. The
      // count must be lowered after this line, or the last rebound would be multiplied by zero.
      l->pos_vel.y = -l->pos_vel.y * m->restitution * f32(m->bounces[limb]);
      --m->bounces[limb];
      random_hit(kHitSoundsBounce);
      continue;
    }
    l->pos.y = m->floor[limb];
    l->pos_vel.y = 0.0f;
    // Spin and gravity go off together, so that the resting limb neither turns nor gathers speed
    // into the floor.
    l->motion &= u8(~(RVOBJ_ANG_VEL | RVOBJ_GRAVITY));
    l->behaviour |= RVOBJ_GROUNDED | RVOBJ_PULL_DOWN;
    if (m->sliding & bit(limb)) {
      // Stops at zero instead of crossing it, so a slide cannot reverse. With a step of 0.02, a
      // speed of 0.05 goes to 0.03, 0.01 and then 0.
      const auto toward_zero = [step = m->slide_step](f32 v) {
        if (v > 0.0f) return v - step > 0.0f ? v - step : 0.0f;
        if (v < 0.0f) return v + step < 0.0f ? v + step : 0.0f;
        return 0.0f;
      };
      l->pos_vel.x = toward_zero(l->pos_vel.x);
      l->pos_vel.z = toward_zero(l->pos_vel.z);
      // Still sliding: the floor bit stays set, so the next tick comes back here, and the pool
      // waits until the limb has stopped.
      if (l->pos_vel.x != 0.0f || l->pos_vel.z != 0.0f) continue;
      m->sliding &= ~bit(limb);
    } else {
      l->motion &= u8(~RVOBJ_POS_VEL);
    }
    const RVVECTOR pool = {l->pos.x, g_game_info.bgnd.ground_height + kPoolLift, l->pos.z};
    spawn_bld_splat("blpuddle", p.record, &pool);
    const u32 now = u32(exec_tick_ctr);
    // The differences are compared as signed numbers, so the tests still work when the tick
    // counter wraps. At least 15 ticks pass between splashes, whichever fighter's limb makes them.
    if (s32(now - limb_next_splash_tick) > 0 && s32(m->sound_window_end - now) >= 0) {
      random_hit(kHitSoundsSplash);
      limb_next_splash_tick = now + 15 + u32(randu0(10));
    }
    // Clearing the floor bit marks the limb as settled; otherwise it would leave another pool on
    // every tick.
    m->floor_on &= ~bit(limb);
  }
  --m->ticks_left;
  return 1.0f;
}

// ---- Pins --------------------------------------------------------------------------------------

void limb_sever_bone_attach(plyr_info_struct* holder, s32 holder_bone, const RVVECTOR* offset,
                            const RVVECTOR* angles, plyr_info_struct* cut_info, s32 limb,
                            s32 anchor, s32 mode) {
  const limb_player h = player_of(holder);
  const limb_player c = player_of(cut_info);
  if (!h.fighter || !c.fighter || !c.record || limb < 0 || limb >= LIMB_COUNT) return;
  const limb_fighter f = fighter_of(c.record);
  // Stops the motion process from driving the limb while the pin is placing it.
  if (limb_motion_data* m = motion_of(f)) m->moving &= ~bit(limb);

  // An existing pin for this limb is reused, so attaching again changes the holder, offset and
  // time instead of adding a second process.
  rvproc* proc = pin_of(f, limb);
  limb_pin_data* pin = proc ? reinterpret_cast<limb_pin_data*>(pdata_of_proc(proc)) : nullptr;
  if (!pin) {
    limbset* limbs = limbset_of(c.fighter);
    if (!limbs) return;
    rvhdr* data = nullptr;
    proc = _create_rvproc_generic_nostack(PID_LIMB_PIN, PRIORITY_GORE, p_limb_sever_attach,
                                          sizeof(limb_pin_data), &data);
    if (!proc || !data) {
      if (proc) rvhdr_destroy(&proc->hdr);
      return;
    }
    zero_pdata_payload(sizeof(limb_pin_data), data);
    pin = reinterpret_cast<limb_pin_data*>(data);
    pin->info = cut_info;
    pin->record = c.record;
    pin->limbs = limbs;
    pin->limb = limb;
    if (f.limb_list) rv_insert_no_own(&proc->hdr, f.limb_list);
  }

  // Cut after the pin process exists, so a failed creation leaves the body whole. If the cut
  // fails, the pin is removed, even one reused from an earlier attach.
  rvobj* l = cut_limb(c, limb, mode, true);
  if (!l) {
    destroy_pin(f, proc);
    return;
  }
  // A negative holder bone means the holder's own matrix is used, so no bone matrix needs to be
  // requested.
  if (holder_bone >= 0) obj_set_bone_calc_world_mat_flag(h.fighter, holder_bone);
  pin->offset = offset ? *offset : RVVECTOR{};
  pin->ang = angles ? *angles : RVVECTOR{};
  l->motion = u8((l->motion | RVOBJ_POS_CHANGED) & ~(RVOBJ_POS_VEL | RVOBJ_GRAVITY));
  l->light_flags = c.fighter->light_flags;
  item_set(&pin->body, &c.fighter->hdr);
  item_set(&pin->holder, &h.fighter->hdr);
  pin->limb = limb;
  pin->anchor = anchor;
  pin->holder_bone = holder_bone;
  // Each attach call restarts the countdown, for a reused pin as well.
  pin->ticks_left = LIMB_PIN_TICKS;
}

void limb_sever_destroy_existing_attach_proc(plyr_info_struct* info, s32 limb) {
  const limb_fighter f = fighter_of(player_of(info).record);
  if (rvproc* proc = pin_of(f, limb)) destroy_pin(f, proc);
}

f32 p_limb_sever_attach() {
  auto* pin = reinterpret_cast<limb_pin_data*>(apdata);
  if (!pin) return -1.0f;
  rvobj* body = as_rvobj(item_check(&pin->body));
  rvobj* holder = as_rvobj(item_check(&pin->holder));
  if (!body || !holder || limbset_of(body) != pin->limbs.get()) return -1.0f;
  const limb_fighter f = fighter_of(pin->record);
  rvobj* l = stored_limb(f, pin->limb);
  if (!l) return -1.0f;
  // A clear severed bit means the body has this limb again, so the loose object is destroyed to
  // avoid showing it twice.
  if (!(pin->limbs->severed_mask & bit(pin->limb))) {
    destroy_rvobj(l);
    return -1.0f;
  }
  if (pin->ticks_left < 0) return -1.0f;

  // Starts from the holder's own matrix; a valid holder bone replaces it, and a missing bone falls
  // back to it.
  const RVMATRIX* frame = holder->matrix.get();
  if (pin->holder_bone >= 0)
    if (rvbone* b = obj_bone(holder, pin->holder_bone)) frame = &b->world;
  RVMATRIX rot;
  RVMatrixSetIdentity(&rot);
  YXZ_angles_to_RVMATRIX(&pin->ang, &rot);
  RVMATRIX* m = l->matrix;
  mat_x_mat(m, &rot, frame);
  // The matrix is written directly, so the object's scale has to be applied here as well.
  if (l->motion & RVOBJ_SCALE) mat_scaled_by_v3(m, m, &l->scale);
  // With a valid anchor, its root bone's local position is taken off, so that bone and not the
  // object's origin sits on the offset. An offset of 0.1 in y with a root at 0.3 gives a point at
  // -0.2.
  RVVECTOR point = pin->offset;
  if (pin->anchor >= 0 && pin->anchor < LIMB_COUNT)
    if (rvbone* root = obj_bone(l, limb_root_bids[pin->anchor]); root && root->local)
      v3_sub_v3(&point, &point, &root->local->pos);
  p3_x_mat(&l->pos, &point, frame);
  // The matrix is written here; the object process only follows the position.
  l->motion &= u8(~(RVOBJ_ANG_VEL | RVOBJ_ANG_SET | RVOBJ_ANG_CHANGED));
  l->extra &= u8(~RVOBJ_PIVOT);
  m->pos = l->pos;
  // The matrix now holds a real rotation and position, so it must not stay marked as identity.
  m->flags &= ~RV_MATRIX_IDENTITY;
  update_obj_pos(l);
  --pin->ticks_left;
  return 1.0f;
}

// ---- Animated limbs ----------------------------------------------------------------------------

rvproc* plyr_spawn_his_anim_limb(plyr_info_struct* info, s32 limb, s32 mode, anim_script* anim,
                                 s32 arg, rvproc_entry* entry, f32 speed) {
  const limb_player p = player_of(info);
  if (!p.fighter || !entry) return nullptr;
  rvpdata_anim* state = nullptr;
  // Created before the limb is cut, so a failure here leaves the fighter whole; if the cut fails,
  // the process is destroyed again.
  rvproc* proc = create_rvproc_anim2(PID_ANIM_LIMB, entry, &state);
  if (!proc || !state) return nullptr;
  rvobj* l = cut_limb(p, limb, mode, true);
  if (!l) {
    rvhdr_destroy(&proc->hdr);
    return nullptr;
  }
  // The limb takes over the fighter's ground settings before it is registered for ground handling.
  l->ground_colls = p.fighter->ground_colls;
  l->ground_y = p.fighter->ground_y;
  insert_ground_me_rvobj(l);
  l->light_flags = p.fighter->light_flags;
  // Clears any spin left from earlier motion, so it does not add to the animation's own movement.
  l->motion &= u8(~RVOBJ_ANG_VEL);
  l->ang_vel = {};
  item_set(&state->obj, &l->hdr);
  set_root_and_obj_movement_weights(state, 1.0f, 1.0f);
  set_anim_script(state, anim, u32(arg));
  state->cur.speed = speed;
  return proc;
}
