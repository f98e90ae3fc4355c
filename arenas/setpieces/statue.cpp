// statue.cpp -- the island arena's statue bursting: its pieces fall, bounce and, on reaching the
// floor, vanish in a burst of rock and dust; and the cloudspire arena's scream.

#include <cmath>

#include "arenas/bgnd/bgnd.h"
#include "arenas/setpieces/setpieces.h"
#include "audio/game/game_sound.h"
#include "fight/game/game_info.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "scene/obj/rv_obj.h"

namespace {

// Only the low 12 bits of an id number the piece; 0 marks a sub-object that neither monitor nor
// callback treats as one.
constexpr u32 PIECE_ID_MASK = 0xFFF;
constexpr u8 kMoving = RVOBJ_POS_SET | RVOBJ_POS_VEL | RVOBJ_ANG_SET | RVOBJ_ANG_VEL;
constexpr s32 STATUE_EFFECTS = 6;
const char* const kRockBursts[STATUE_EFFECTS] = {"rock_explode_effect",  "rock_explode_effect1",
                                                 "rock_explode_effect2", "rock_explode_effect3",
                                                 "rock_explode_effect4", "rock_explode_effect5"};
const char* const kRockDust[STATUE_EFFECTS] = {"dust_gnd_pnd",  "dust_gnd_pnd1", "dust_gnd_pnd2",
                                               "dust_gnd_pnd3", "dust_gnd_pnd4", "dust_gnd_pnd5"};
constexpr s32 SCREAM_VOICE = 70;

// Exact comparison suffices because stop_small writes true zeros; negative zero also passes.
bool is_zero(const RVVECTOR& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// Components smaller than their threshold stop.
void stop_small(RVVECTOR& v, const RVVECTOR& limit) {
  // Strict and per axis: with a y limit of 0.03, a rebound of 0.027 stops but one of exactly the
  // limit goes on.
  if (std::fabs(v.x) < limit.x) v.x = 0.0f;
  if (std::fabs(v.y) < limit.y) v.y = 0.0f;
  if (std::fabs(v.z) < limit.z) v.z = 0.0f;
}

}  // namespace

void do_duskmere_statue_explosion(rvobj* obj) {
  if (!obj) return;
  rvhdr* data = nullptr;
  rvproc* proc =
      _create_rvproc_generic_nostack(PID_STATUE_MONITOR, PRIORITY_SETPIECE, p_monitor_objs_sobjs,
                                     sizeof(statue_monitor_data), &data);
  if (!proc || !data) {
    // A process without its data block is destroyed here, before its first turn.
    if (proc) rvhdr_destroy(&proc->hdr);
    return;
  }
  zero_pdata_payload(sizeof(statue_monitor_data), data);
  auto* d = reinterpret_cast<statue_monitor_data*>(data);
  d->stop_vel = {0.01f, 0.03f, 0.01f};
  d->stop_ang_vel = {0.01f, 0.01f, 0.01f};
  d->restitution = 0.45f;
  d->step = 0.003f;
  d->floor_offset = 0.15f;
  d->landing = p_statue_xpd_callback;
  item_set(&d->obj, as_rvhdr(obj));
}

// Gravity is only added to velocity here; the loop never integrates position. A result of -1 ends
// the process, 1 brings it back next tick.
f32 p_monitor_objs_sobjs() {
  auto* d = reinterpret_cast<statue_monitor_data*>(apdata);
  if (!d) return -1.0f;
  rvobj* obj = as_rvobj(item_check(&d->obj));
  if (!obj) return 1.0f;  // the process waits; it has nothing to watch
  const f32 floor = g_game_info.bgnd.ground_height + d->floor_offset;
  bool settled = true;
  for (rvptr* n = first_rvptr(&obj->sobjs); n; n = next_rvptr(n)) {
    rvsobj* s = as_rvsobj(n->target);
    if (!s || (s->id & PIECE_ID_MASK) == 0) continue;
    if (s->pos.y < floor) {
      // Runs before the clamp and bounce, so the callback sees the piece where it struck.
      // p_statue_xpd_callback zeroes both velocities, leaving nothing to rebound, and the piece
      // counts as settled this tick.
      if (auto* land = d->landing.get()) land(s);
      s->pos.y = floor + d->step;
      s->pos_vel = {s->pos_vel.x * d->restitution, -s->pos_vel.y * d->restitution,
                    s->pos_vel.z * d->restitution};
      stop_small(s->pos_vel, d->stop_vel);
      stop_small(s->ang_vel, d->stop_ang_vel);
    }
    // A landed piece sits at floor + 0.003, under the floor + 0.006 limit, so it rests. One
    // hanging higher with no velocity still gets gravity, which starts the fall.
    if (!is_zero(s->pos_vel) || s->pos.y > floor + 2.0f * d->step) {
      settled = false;
      s->pos_vel.y -= d->step;
    } else if (!is_zero(s->ang_vel)) {
      // Leftover spin is cleared once the piece lies still, which costs one more pass before the
      // monitor can end.
      s->ang_vel = {};
      settled = false;
    }
  }
  return settled ? -1.0f : 1.0f;
}

void p_statue_xpd_callback(rvsobj* piece) {
  const RVVECTOR at = *sobj_get_world_pos(piece);
  hide_sobj(piece);
  piece->pos_vel = {};
  piece->ang_vel = {};
  piece->motion &= u8(~kMoving);
  const u32 id = piece->id & PIECE_ID_MASK;
  // The range check guards the name tables: id 1 takes entry 0, id 6 entry 5. Other pieces just
  // vanish.
  if (id >= 1 && id <= STATUE_EFFECTS) {
    bgnd_launch_fx_at_position(kRockBursts[id - 1], at.x, at.y, at.z);
    bgnd_launch_fx_at_position(kRockDust[id - 1], at.x, at.y, at.z);
  }
}

void cloudspire_make_scream_sound(s32) { plyr_snd_req(SCREAM_VOICE); }
