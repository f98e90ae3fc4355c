// hivewarren.cpp -- the insect-swarm arena's breakable obstacles: its own obstacle callback (the
// glass case that frees the insects, two columns that burst into tumbling pieces, the front wall
// that sends a fighter down to the lower floor) and the processes that play out each break.

#include <algorithm>
#include <cmath>

#include "arenas/bgnd/bgnd.h"
#include "arenas/setpieces/setpieces.h"
#include "arenas/setpieces/setpieces_local.h"
#include "arenas/debris/debris.h"
#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/cmds/cmds.h"
#include "combat/hits/hits.h"
#include "combat/motion/motion.h"
#include "combat/reactions/reactions.h"
#include "combat/roundend/roundend.h"
#include "combat/stance/stance.h"
#include "combat/states/states.h"
#include "fight/camera/camera.h"
#include "fight/cams/cams.h"
#include "fight/collision/collision.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "finishers/blood/blood.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "scene/anim/rv_anim.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/obj/rv_obj.h"

namespace {

// Angles in this file are in radians, both the object rotations below and the camera angles worked
// out with atan2.
constexpr f32 kPi = 3.14159265f;
constexpr RVVECTOR kUp = {0.0f, 1.0f, 0.0f};
constexpr RVVECTOR kGlassCase = {-0.9854f, 0.0f, 1.855f};
constexpr f32 kColumnZ = 1.85f;
constexpr u32 kDangerSlotOfCase = 1;
constexpr s32 kCaseRoutine = 7;  // the arena script's, run when the glass case breaks
constexpr f32 kCaseDamage = 0.04f, kColumnDamage = 0.04f;
constexpr s32 kPieceTicks = 200;
constexpr s32 kDustSmall = 3;

// One breakable column. The six pieces have consecutive ids, so a row needs just the first: column
// 0 swaps sub-object 13 for pieces 130 to 135, column 1 swaps 12 for 120 to 125.
struct column_row {
  u32 whole;   // the whole column's sub-object
  f32 x;       // its centre
  u32 pieces;  // the first of its six pieces
};
constexpr column_row kColumns[2] = {{13, 4.6f, 130}, {12, -6.3f, 120}};

// Index of the next small dust effect, shared by the landing pieces and wrapping 0, 1, 2, 0. One
// break sends three pieces through p_launch_column_piece, so each of the three gets a dust effect
// of its own.
s32 dust_num = 0;

// Goes through item_check on every call. Processes that sleep must call it again afterwards
// instead of keeping the old pointer, and must handle null.
rvobj* obj_of(rvpdata_plyr* r) { return r ? as_rvobj(item_check(&r->obj)) : nullptr; }

bool case_whole() { return !(g_game_info.bgnd.floor_bytes[0] & BGND_FLOOR_CASE_BROKEN); }

// A fighter who is attacking: bit 0x1000 of his state, or bit 0x400 while the current reaction
// carries flag 0x100.
bool is_active(const rvpdata_plyr* r) {
  // A null record counts as not active. The breaking branches of the callback test this before
  // they dereference the fighter, so the order matters there.
  if (!r) return false;
  const u32 state = u32(r->state);
  return ((g_current_reaction_info.flags & 0x100) && (state & 0x400)) || (state & 0x1000);
}

// Gives a horizontal axis at right angles to v, scaled by k, which makes a piece tumble along its
// line of flight. For v = (0, 0, 0.05) and k = -0.5 the result is (0.025, 0, 0). The y part of v
// is ignored.
RVVECTOR cross_up(const RVVECTOR& v, f32 k) { return {-v.z * k, 0.0f, v.x * k}; }

// The arena's effect at a point, made the latest; its translucent bias set when asked.
void fx_at(const char* name, RVVECTOR at) { bgnd_launch_fx_at_position(name, at.x, at.y, at.z); }

// With make set, the sub-object is created before it is looked up; without it, only one that
// already exists is found. Either way the result can be null, so callers test it.
rvsobj* bg_sobj(u32 id, bool make) {
  rvobj* bg = retrieve_bgnd_obj();
  if (!bg) return nullptr;
  if (make) obj_create_sobjs_by_id(bg, id);
  return obj_find_sobj_by_id(bg, id);
}

// Starts a process whose payload is a zeroed T and hangs it on the background object's list. It
// returns the payload for the caller to fill in, or null if the process or its data could not be
// made, in which case a half-made process is destroyed first.
template <class T>
T* start_on_bgnd(s32 pid, rvproc_entry* entry, bool own_stack) {
  rvhdr* data = nullptr;
  rvproc* proc =
      own_stack ? _create_rvproc_generic_bigstack(pid, PRIORITY_SETPIECE, entry, sizeof(T), &data)
                : _create_rvproc_generic_tinystack(pid, PRIORITY_SETPIECE, entry, sizeof(T), &data);
  if (!proc || !data) {
    if (proc) rvhdr_destroy(&proc->hdr);
    return nullptr;
  }
  zero_pdata_payload(sizeof(T), data);
  if (rvobj* bg = retrieve_bgnd_obj()) rv_insert(as_rvhdr(proc), &bg->further_list);
  return reinterpret_cast<T*>(data);
}

// Hands one loose piece to its own falling process. The caller must already have put the velocity,
// spin and motion bits on the sub-object, because the falling code only bends the velocity it
// finds there.
void start_piece(rvsobj* piece, const RVVECTOR& v, f32 gravity, bool final_piece) {
  auto* d = start_on_bgnd<hw_piece_data>(
      PID_HW_PIECE, final_piece ? p_launch_final_column_piece : p_launch_column_piece, false);
  if (!d) return;
  d->vel = v;
  item_set(&d->piece, &piece->hdr);
  d->gravity = gravity;
  d->flag = final_piece ? 0 : 1;
}

rvsobj* piece_of(const hw_piece_data* d) {
  return reinterpret_cast<rvsobj*>(item_check(&d->piece));
}

// Falls under its gravity, slowed in x and z, until it reaches the floor or 199 ticks pass.
void fall(const hw_piece_data* d, rvsobj* piece) {
  // The per-tick factor 0.992 is raised to game_speed so that the slowdown keeps pace with the
  // speed of the game: at game_speed 2 one tick damps by 0.992 squared, about 0.984. It is worked
  // out once, so a change of speed during the fall is not picked up.
  const f32 damping = std::pow(0.992f, game_speed);
  for (s32 n = kPieceTicks; --n > 0;) {
    if (!(piece->pos.y > 0.1f)) break;
    piece->pos_vel.y -= d->gravity * game_speed;
    piece->pos_vel.x *= damping;
    piece->pos_vel.z *= damping;
    rvproc_sleep(1.0f);
    // The piece may vanish during the sleep. The whole process ends here, so when fall returns,
    // the caller may use its piece pointer without another check.
    if (!piece_of(d)) rvproc_die();
  }
}

}  // namespace

// ---- The callback ------------------------------------------------------------------------------

void bgnd_reg_col_cb_for_hive_warren() {
  set_arena_obstacle_callback(hive_warren_collision_cb);
  set_background_obstacle_repel_flag(65, 0);
  set_background_obstacle_repel_flag(66, 0);
}

// Tells whether the fighter stands on the +z side of his opponent, the side of the front wall. The
// z part of the unit vector from opponent to fighter must exceed 0.7 while he is short of z 10,
// and only 0.3 beyond it. With the fighter at (0, 0, 12) and the opponent at (2, 0, 11) it is
// about 0.45, which passes; the same offset at z 5 fails.
s32 hive_warren_react_to_wall_danger_zone_cb(rvpdata_plyr* fighter) {
  rvobj* me = obj_of(fighter);
  rvobj* him = fighter ? obj_of(fighter->his_pdata) : nullptr;
  if (!me || !him) return 0;
  RVVECTOR n = {me->pos.x - him->pos.x, me->pos.y - him->pos.y, me->pos.z - him->pos.z};
  if (!gw_normalise(&n)) return 0;
  return n.z > (me->pos.z < 10.0f ? 0.7f : 0.3f);
}

// Type 7 events only register a danger-zone reaction and return 0. Type 5 events are the contacts
// that can break the case or a column, and return 1 when something breaks. Nothing happens once
// either player has no life left.
s32 hive_warren_collision_cb(obstacle_event* e) {
  if (!e) return 0;
  if (g_game_info.players[0].life == 0.0f || g_game_info.players[1].life == 0.0f) return 0;
  rvpdata_plyr* fighter = e->fighter;
  const bool active = is_active(fighter);
  const bool pushed = e->flags & OBSTACLE_EVENT_TOUCH;
  if (e->type == 7) {
    if (e->id == HW_WALL_STRIP) {
      if (hive_warren_react_to_wall_danger_zone_cb(fighter))
        bgnd_register_danger_zone_callback(fighter, HW_WALL_REACTION);
    } else if (e->id == HW_CASE_SIDE && fighter && fighter->his_pdata) {
      rvobj* me = obj_of(fighter);
      rvobj* him = obj_of(fighter->his_pdata);
      if (me && him) {
        const f32 ux = him->pos.x - me->pos.x, uz = him->pos.z - me->pos.z;
        const f32 vx = him->pos.x - kGlassCase.x, vz = him->pos.z - kGlassCase.z;
        const f32 lu = std::sqrt(ux * ux + uz * uz), lv = std::sqrt(vx * vx + vz * vz);
        // Compares, as seen from the opponent, the direction of the fighter with that of the glass
        // case on the floor plane. A cosine above 0.9 means they lie within about 26 degrees of
        // each other. The length tests come first because a zero length would divide by zero.
        if (lu > 0.0f && lv > 0.0f && (ux * vx + uz * vz) / (lu * lv) > 0.9f)
          bgnd_register_danger_zone_callback(fighter, HW_CASE_REACTION);
      }
    }
    return 0;
  }
  if (e->type != 5) return 0;
  const bool glass = e->id == HW_CASE_A || e->id == HW_CASE_B;
  if (glass && active && case_whole()) {
    if (pushed) {
      // When the fighter was pushed in, only state 0x609 breaks the glass. He takes the damage,
      // and the event is then rewritten to name his opponent, so everything after this point sees
      // the opponent as the one who acted.
      if (fighter->state != 0x609) return 0;
      rvpdata_plyr* pusher = fighter->his_pdata;
      damage_player(fighter, kCaseDamage);
      e->fighter = pusher;
    }
    // This rewrites the event's own direction vector, not a copy: it is cut to length 0.045, and
    // the shard effect below reads it in that form.
    if (e->direction) {
      gw_normalise(e->direction);
      scale_v3(e->direction, e->direction, 0.045f);
    }
    if (obj_of(e->fighter) && (!e->fighter || obj_of(e->fighter->his_pdata))) {
      // The event is published through the global only while bgnd_collison_if_set_info runs. The
      // earlier pointer is put back afterwards, so an event already being handled is not lost.
      obstacle_event* const saved = g_active_obstacle_event_data;
      g_active_obstacle_event_data = e;
      bgnd_collison_if_set_info();
      g_active_obstacle_event_data = saved;
    }
    bgnd_start_script_in_proc(PID_HW_CASE_ROUTINE, kCaseRoutine);
    if (rvproc* p = find_rvproc_pid(PID_HW_CASE_ROUTINE))
      if (rvobj* bg = retrieve_bgnd_obj()) rv_insert(as_rvhdr(p), &bg->further_list);
    fx_at("glass_base_explosion_fx", {-1.0f, 0.2f, 1.9f});
    // With a direction the effect gets a vector of length 0.35 * 0.045, about 0.016, along the
    // blow; without one it gets zero.
    const RVVECTOR v = e->direction ? *e->direction : RVVECTOR{};
    if (const fx_handle h = fx_by_owner("glass_base_explosion_fx", FX_OWNER_ARENA))
      fx_set_param_v3(h, 0x201, 0.35f * v.x, 0.35f * v.y, 0.35f * v.z);
    // This bit is the only record that the case is gone. It stops a second break, and the insects
    // poll it to leave the case and scatter, so it must be set on every path that breaks the
    // glass.
    g_game_info.bgnd.floor_bytes[0] |= BGND_FLOOR_CASE_BROKEN;
    if (bgnd_danger_zones[kDangerSlotOfCase].obj) bgnd_delete_danger_zone(kDangerSlotOfCase);
    return 1;
  }
  if ((e->id == HW_COLUMN_0 || e->id == HW_COLUMN_1) && active) {
    // Sorts out who gets the credit. A touch by a fighter whose state has bit 0x1000 is turned
    // into a strike and its touch bit cleared. Any other touch costs the fighter 0.04 damage and
    // credits his opponent.
    bool strike = !pushed;
    rvpdata_plyr* credited = fighter;
    if (pushed) {
      if (u32(fighter->state) & 0x1000) {
        strike = true;
        e->flags &= u8(~OBSTACLE_EVENT_TOUCH);
      } else {
        credited = fighter->his_pdata;
        damage_player(fighter, kColumnDamage);
        e->fighter = credited;
      }
    }
    const s32 column = e->id == HW_COLUMN_0 ? 0 : 1;
    // Works on a copy, so unlike the case branch it leaves the event's direction as it was. With
    // no direction the default (0, 0, 0.075) grows to 0.1125 after the scaling.
    RVVECTOR v = e->direction ? *e->direction : RVVECTOR{0.0f, 0.0f, 0.075f};
    scale_v3(&v, &v, 1.5f);
    hw_start_column_breaking(credited, column, &v, !strike);
    toggle_danger_zone(column == 0 ? 1 : 0);
    return 1;
  }
  if (glass && !case_whole()) return 1;  // a left-over case obstacle
  return 0;
}

// ---- The columns -------------------------------------------------------------------------------

void hw_start_column_breaking(rvpdata_plyr* striker, s32 column, const RVVECTOR* impact,
                              bool pushed) {
  auto* d = start_on_bgnd<hw_column_data>(PID_HW_SCENE, p_hive_warren_column_breaking, true);
  if (!d) return;
  if (striker) item_set(&d->striker, &striker->hdr);
  d->column = column;
  // The vector is copied because the caller's is a local that is gone by the time the process
  // wakes from its first sleep.
  d->impact = *impact;
  d->pushed = pushed;
}

// Swaps the whole column for its six pieces and sets them going. Piece 0 stays standing as the
// base, piece 4 gets the flip process, and pieces 1, 2, 3 and 5 fly off under falling processes of
// their own.
f32 p_hive_warren_column_breaking() {
  auto* d = reinterpret_cast<hw_column_data*>(apdata);
  rvproc_sleep(3.0f);
  auto* striker = reinterpret_cast<rvpdata_plyr*>(item_check(&d->striker));
  rvobj* me = obj_of(striker);
  rvobj* him = striker ? obj_of(striker->his_pdata) : nullptr;
  // Nothing on the column has changed yet, so ending here leaves it standing whole. Later code
  // uses the column number as an index without checking it again.
  if (!me || !him || d->column < 0 || d->column > 1) rvproc_die();

  RVVECTOR v = d->impact;
  const f32 len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // Turns the strength of the blow into a launch speed held between 0.04 and 0.06. The default
  // impact of 0.1125 gives 2 * 0.1125 / 5 = 0.045; anything up to 0.1 gives 0.04 and anything from
  // 0.15 gives 0.06.
  const f32 s = std::clamp(2.0f * len / 5.0f, 0.04f, 0.06f);
  gw_normalise(&v);
  scale_v3(&v, &v, s);
  if (d->pushed) special_move_cam_setup2(2.2f, 2.6f, 2.0f, -0.5f, 0.2f, 30, 100, 0, me, him);

  const column_row& c = kColumns[d->column];
  if (rvsobj* whole = bg_sobj(c.whole, false)) hide_sobj(whole);
  rvsobj* piece[6] = {};
  for (u32 n = 0; n < 6; ++n)
    if ((piece[n] = bg_sobj(c.pieces + n, true))) unhide_sobj(piece[n]);
  snd_req(SND_HW_COLUMN_BREAK);
  fx_at("dust", {c.x, 0.8f, kColumnZ});
  bgnd_set_fx_z_offset("dust", 50.0f);

  if (rvsobj* p = piece[4]) {
    p->motion |= RVOBJ_POS_SET;
    auto* f = start_on_bgnd<hw_flip_data>(PID_HW_PIECE, p_hw_flip_column_piece, false);
    // The flip process also gets the id of piece 0, since it is the one that removes the standing
    // base once piece 4 has come down.
    if (f) {
      f->first_piece = c.pieces;
      f->vel = {0.15f * v.x, 0.15f * v.y, 0.15f * v.z};
      item_set(&f->piece, &p->hdr);
    }
  }
  fx_at("blast_col_fx", {c.x, 1.3f, kColumnZ});
  fx_at("blast2_col_fx", {c.x, 1.3f, kColumnZ});

  // Launch table for the flying pieces. Velocities are multiples of the blow's direction with a
  // fixed upward part, so a harder blow throws the pieces further out but not higher. The turn
  // fans them out around that direction.
  const struct {
    s32 n;
    RVVECTOR vel;
    f32 k;  // spin factor; 0: the fixed spin
    f32 turn;
    f32 gravity;
  } flying[] = {
      {1, {0.55f * v.x, 0.02f, 0.55f * v.z}, -0.5f, 0.0f, 0.002f},
      {2,
       {1.05f * v.x + sfrand(0.01f), 0.08f, 1.05f * v.z + sfrand(0.01f)},
       -0.18f,
       -kPi / 4,
       0.003f},
      {3, {1.05f * v.x, 0.1f, 1.05f * v.z}, -1.8f, kPi / 6, 0.0025f},
      {5, {0.35f * v.x, 0.02f, 0.35f * v.z}, 0.0f, -kPi / 2, 0.002f},
  };
  for (const auto& f : flying) {
    rvsobj* p = piece[f.n];
    if (!p) continue;
    p->motion |= RVOBJ_POS_SET | RVOBJ_POS_VEL | RVOBJ_ANG_VEL;
    // The spin axis comes from the velocity before the turn is applied, so a turned piece tumbles
    // about the axis of the blow rather than of its own path. A factor of 0 selects a fixed spin
    // about z instead.
    const RVVECTOR spin = f.k != 0.0f ? cross_up(f.vel, f.k) : RVVECTOR{0.0f, 0.0f, 0.01f};
    RVVECTOR vel = f.vel;
    if (f.turn != 0.0f) rotate_xz(&vel, &f.vel, f.turn);
    sobj_set_pos_vel(p, &vel);
    sobj_set_ang_vel(p, &spin);
    start_piece(p, v, f.gravity, f.n == 5);
  }
  rvproc_die();
}

// Follows one ordinary piece to the floor, then hides it and covers the spot with a sound, a burst
// and dust. The position stays readable after hiding because the sub-object is hidden, not
// removed.
f32 p_launch_column_piece() {
  auto* d = reinterpret_cast<hw_piece_data*>(apdata);
  rvsobj* piece = piece_of(d);
  if (!piece) return -1.0f;
  fall(d, piece);
  snd_req_vol(SND_HW_PIECE_LANDS, 1.0f);
  hide_sobj(piece);
  const RVVECTOR at = piece->pos;
  pfxhandle_bgnd_spawn_at_position("misc_col_fx", at.x, at.y, at.z);
  static const char* const kDust[kDustSmall] = {"dust_small_1", "dust_small_2", "dust_small_3"};
  const char* dust = kDust[dust_num];
  dust_num = (dust_num + 1) % kDustSmall;
  fx_at(dust, at);
  bgnd_set_fx_z_offset(dust, 50.0f);
  return -1.0f;
}

// Same fall as the other flying pieces, but piece 5 ends with its own pair of effects and does not
// advance the shared dust index.
f32 p_launch_final_column_piece() {
  auto* d = reinterpret_cast<hw_piece_data*>(apdata);
  rvsobj* piece = piece_of(d);
  if (!piece) return -1.0f;
  fall(d, piece);
  hide_sobj(piece);
  snd_req_vol(SND_HW_PIECE_LANDS, 1.0f);
  fx_at("final_col_fx", piece->pos);
  fx_at("dust_small_gnd_pnd", piece->pos);
  return -1.0f;
}

// Throws piece 4 up and over, drops it onto the base, and then removes both. It does its own
// falling because it stops at height 0.75 rather than at the floor and has no sideways damping.
f32 p_hw_flip_column_piece() {
  auto* d = reinterpret_cast<hw_flip_data*>(apdata);
  rvsobj* piece = reinterpret_cast<rvsobj*>(item_check(&d->piece));
  if (!piece) return -1.0f;
  piece->motion |= RVOBJ_POS_VEL | RVOBJ_ANG_VEL;
  const RVVECTOR spin = cross_up(d->vel, 2.0f);
  RVVECTOR vel = d->vel;
  // The lift is fixed whatever the blow was. At game_speed 1 it loses 0.004 a tick, so the piece
  // rises for about 12 ticks before it turns down.
  vel.y = 0.05f;
  sobj_set_pos_vel(piece, &vel);
  sobj_set_ang_vel(piece, &spin);
  for (s32 n = kPieceTicks; piece->pos.y > 0.75f && --n > 0;) {
    piece->pos_vel.y -= 0.004f * game_speed;
    rvproc_sleep(1.0f);
    if (!(piece = reinterpret_cast<rvsobj*>(item_check(&d->piece)))) rvproc_die();
  }
  RVVECTOR at = piece->pos;
  at.y = 0.2f;
  sobj_set_pos(piece, &at);
  fx_at("flip_col_fx", at);
  snd_req(SND_HW_PIECE_FLIPS);
  fx_at("dust_small_gnd_pnd_2", at);
  shake_camera(3, 0.03f);
  rvproc_sleep(1.0f);
  if (rvsobj* first = bg_sobj(d->first_piece, true)) hide_sobj(first);
  // Looked up again because of the sleep just before. The velocities are cleared since the motion
  // bits stay set, and the hidden piece would otherwise keep its last speed and spin.
  if ((piece = reinterpret_cast<rvsobj*>(item_check(&d->piece)))) {
    hide_sobj(piece);
    const RVVECTOR still = {};
    sobj_set_pos_vel(piece, &still);
    sobj_set_ang_vel(piece, &still);
  }
  rvproc_die();
}

// ---- The fall to the lower floor ---------------------------------------------------------------

u32 g_go_back_to_fight_position = 0;

namespace {

constexpr f32 kWallZ = 14.9f;  // the falling fighter goes through the wall past this depth
constexpr RVVECTOR kLanding = {0.0f, 0.0f, 18.8713f};
constexpr RVVECTOR kHole = {0.4512f, -0.5f, 18.8713f};
constexpr u32 kHoleSobj = 190, kLowerWalls = 50, kUpperFloor = 40, kWallRubble = 112;
constexpr s32 kFootprintModels[2] = {5, 7}, kCraterModel = 8;
constexpr u8 kDecalMotion = RVOBJ_POS_SET | RVOBJ_SCALE | RVOBJ_ANG_SET;
// Each such wait tests a position that may never be reached, so the limit keeps a fighter who is
// blocked or stopped from holding up the scene for good.
constexpr s32 kGuard = 600;  // ticks a wait on the fighter's own motion may last at most
// What the arena's takeover of a fighter clears on his object's behaviour and sets on its extra
// byte; a release puts them back.
constexpr u8 kTakeoverBehaviour =
    RVOBJ_GROUNDED | RVOBJ_PULL_DOWN | RVOBJ_TIGHTROPE | RVOBJ_FACE_OPPONENT | RVOBJ_HEAD_TRACK;
constexpr u8 kTakeoverExtra = RVOBJ_OFF_LINE | 0x08;

anim_script* shared(s32 n) { return shared_ani[n].get(); }

rvpdata_plyr* victim_of(const hw_scene_data* d) {
  return reinterpret_cast<rvpdata_plyr*>(item_check(&d->victim));
}

// Undoes the takeover for one player. All the behaviour bits in the mask are set, whatever they
// were before, so it also restores the grounded and head-track bits that the victim's fall clears
// along the way.
void release_plyr(plyr_info_struct* p) {
  if (rvpdata_plyr* r = p->pdata.get()) r->flags &= u8(~PLYR_HELD_BY_HAZARD);
  if (rvobj* o = p->obj.get()) {
    o->behaviour |= kTakeoverBehaviour;
    o->extra &= u8(~kTakeoverExtra);
  }
}

// A decal model (a footprint or the crater) laid flat on the floor under a bone of the fighter.
rvobj* lay_decal(s32 model, rvobj* me, s32 bone, f32 lift, f32 bias) {
  rvobj* o = bgnd_get_preload_obj(model);
  if (!o) return nullptr;
  RVVECTOR at;
  get_bone_world_pos(me, bone, &at);
  // Only x and z of the bone are kept; the height is the floor plus a small lift. The two
  // footprints use 0.015 and 0.03, so they never lie in the same plane when they overlap.
  at.y = g_game_info.bgnd.ground_height + lift;
  o->motion |= kDecalMotion;
  obj_set_pos(o, &at);
  const RVVECTOR flat = {kPi / 2, 0.0f, 0.0f}, scale = {1.25f, 1.0f, 1.25f};
  obj_set_ang(o, &flat);
  obj_set_scale(o, &scale);
  if (rvsobj* s = obj_first_sobj(o)) s->z_offset = bias;
  // The object is brought up to date before it is shown, so that it does not appear for a moment
  // at its old place.
  update_rvobj(o);
  unhide_obj(o);
  return o;
}

void landing_dust(const rvobj* me) {
  const f32 y = g_game_info.bgnd.ground_height + 0.01f;
  fx_at("dust_aland_gnd_pnd", {me->pos.x, y, me->pos.z});
  fx_at("wall_debris_1", {me->pos.x, y, me->pos.z});
}

// Converts a length in frames at normal speed to ticks at the current speed, dropping any
// fraction. With inverse_game_speed at 0.5, 120 frames become 60 ticks.
s32 ticks_of(f32 frames) { return s32(frames * inverse_game_speed); }

}  // namespace

s32 hw_camera_track_ticks() { return ticks_of(120.0f); }
s32 hw_camera_swing_ticks() { return ticks_of(100.0f); }

// Runs as the routine of the fighter who is knocked through the front wall. It throws him at the
// wall, waits until he is past it, starts the wall effect and the controller, and then plays on
// until the controller moves his process to another routine.
f32 r_hive_warren_transition() {
  rvpdata_plyr* me = plyr_pdata;
  bgnd_level_transition_start();
  high_flash_check();
  face_opponent_now();
  danger_zone_eligible_on();
  bgnd_process_collision_info(9, 0, 0, 0, 0, 0, 0, 0, 0);
  bgnd_process_collision_info(7, 0, 0, 0, 0, 0, 0, 0, 0);
  const bgnd_collision_info& ci = g_game_info.bgnd.collision_info;
  rvobj* collider = ci.collider_obj.get();
  rvobj* falling = ci.other_obj.get();
  const RVVECTOR still = {};
  if (collider) obj_set_pos_vel(collider, &still);
  stop_me();
  init_air_move_no_aniproc();
  random_hit(1);
  random_hit(4);
  random_voice(19);
  if (collider && falling) {
    RVVECTOR n = {falling->pos.x - collider->pos.x, 0.0f, falling->pos.z - collider->pos.z};
    gw_normalise(&n);
    // The forward speed is always 0.23; only the sideways part follows the line between the
    // fighters. With n.x = 0.6 it is 0.138, or 0.069 if this fighter is already more than 2.5 from
    // the middle.
    f32 vx = 0.23f * n.x;
    if (plyr_obj && std::fabs(plyr_obj->pos.x) > 2.5f) vx *= 0.5f;
    const RVVECTOR v = {vx, 0.0f, 0.23f};
    obj_set_pos_vel(falling, &v);
  }
  tightrope_restrictions_off();
  if (plyr_obj) plyr_obj->extra |= RVOBJ_OFF_LINE;
  special_move_cam_setup(0.35f, 4.0f, 2.0f, -2.67f, 0.2f, 1, 200, 0);
  launch_me_up(0.025f, 0.0f);
  blend_to_ani(shared(101), 0, 0.1f);
  set_ani_speed(1.0f);
  // Both players carry this flag for the whole scene. release_plyr clears it at the very end.
  for (plyr_info_struct& p : g_game_info.players)
    if (rvpdata_plyr* r = p.pdata.get()) r->flags |= PLYR_HELD_BY_HAZARD;
  for (s32 n = 0; n < kGuard && plyr_obj && !(plyr_obj->pos.z > kWallZ); ++n)
    ani_loop_more_frames(1.0f);
  damage_me(0.05f);
  if (me) ck_rumble_controller(me->plyr_num, 8, 25);
  if (auto* d =
          start_on_bgnd<hw_scene_data>(PID_HW_SCENE, p_hive_warren_front_wall_breaking, false))
    if (me) item_set(&d->victim, &me->hdr);
  delete_obstacle_from_background_by_id(HW_FRONT_WALL);
  bgnd_clear_danger_zone_callback(me);
  if (auto* d = start_on_bgnd<hw_scene_data>(PID_HW_SCENE, p_hive_warren_wall_breaking_controller,
                                             true)) {
    if (me) item_set(&d->victim, &me->hdr);
    d->first_sleep = HW_SCENE_FIRST_SLEEP;
    d->scene_length = HW_SCENE_LENGTH;
  }
  ani_loop_more_frames(1000.0f);
  jump_sleep(j_exit, 0.0f);
}

// Plays the upstairs side of the break while the controller waits: the hole and debris are placed
// from the fighter's position at that moment, but at a fixed depth near the wall.
f32 p_hive_warren_front_wall_breaking() {
  auto* d = reinterpret_cast<hw_scene_data*>(apdata);
  rvproc_sleep(3.0f);
  rvobj* me = obj_of(victim_of(d));
  if (!me) rvproc_die();
  snd_req(SND_HW_WALL_BREAKS);
  shake_camera_y(3, 0.03f);
  if (rvsobj* hole = bg_sobj(kHoleSobj, true)) {
    hole->motion |= RVOBJ_POS_SET | RVOBJ_SCALE;
    const RVVECTOR at = {me->pos.x + 1.5f, me->pos.y + 0.75f, 13.1f};
    const RVVECTOR scale = {2.0f, 3.0f, 3.0f};
    sobj_set_pos(hole, &at);
    hole->scale = scale;
    unhide_sobj(hole);
  }
  const RVVECTOR p = {me->pos.x, me->pos.y + 0.1f, 15.0f};
  fx_at("fw_explosion", p);
  fx_at("smoke_front_wall", {p.x, p.y + 0.5f, p.z});
  rvproc_sleep(10.0f);
  fx_at("at_cam_explosion", p);
  const fx_handle h = fx_by_owner("at_cam_explosion", FX_OWNER_ARENA);
  // The effect gets a fortieth of the offset from the blast to the camera, so the burst is aimed
  // at wherever the camera is now. A camera 20 units away along x gives 0.5. This waits until the
  // effect exists, because the handle is looked up by name after the launch.
  if (const rvobj* cam = camera_object(); cam && h)
    fx_set_param_v3(h, 0x201, (cam->pos.x - p.x) / 40.0f, (cam->pos.y - p.y + 0.2f) / 40.0f,
                    (cam->pos.z - 15.0f) / 40.0f);
  rvproc_die();
}

// Directs the change of floor. Both players are parked in plyr_is_prone and taken over, the level
// is swapped, the insects are laid out again, the wall chunks fly, and only then do victim and
// winner get their own routines. It finally jumps into the watching routine, which uses the same
// payload.
f32 p_hive_warren_wall_breaking_controller() {
  auto* d = reinterpret_cast<hw_scene_data*>(apdata);
  rvproc_sleep(f32(d->first_sleep));
  // Cleared before the camera process starts, because that process sets it to end the scene and a
  // value left from an earlier fall would end this one at once.
  g_go_back_to_fight_position = 0;
  for (plyr_info_struct& p : g_game_info.players)
    if (rvproc* proc = p.proc.get()) xfer_player_proc(proc, plyr_is_prone);
  if (rvsobj* s = bg_sobj(kLowerWalls, true)) unhide_sobj_and_children(s);
  for (plyr_info_struct& p : g_game_info.players) bgnd_takeover_plyr(&p);
  if (auto* cam = start_on_bgnd<hw_scene_data>(
          PID_HW_CAMERA, p_hive_warren_downstairs_wall_break_cam_control, false))
    cam->victim = d->victim;
  rvproc_sleep(1.0f);

  bgnd_swap_level(1);
  if (rvobj* o = bgnd_get_preload_obj(kFootprintModels[0])) hide_obj(o);
  if (rvsobj* s = bg_sobj(kUpperFloor, true)) hide_sobj_and_children(s);
  rvproc_sleep(19.0f);
  if (hw_beetles()) hw_init_beetle_pebbles_second_floor(g_hw_beetles_pdata);
  rvproc_sleep(1.0f);

  shake_camera_y(2, 0.01f);
  snd_req(SND_HW_COLUMN_BREAK);
  fx_at("smoke_wall", {-0.2512f, 0.0f, 18.8613f});
  bgnd_set_fx_z_offset("smoke_wall", -50.0f);
  // Five wall chunks, one a tick, thrown from the hole toward the landing point.
  constexpr f32 dx = 1.7148f, dz = 23.8627f;
  // One row for each preloaded model 0 to 4, in that order. The chunks start near the hole at z
  // 18.2 to 18.4, and most speeds are the offset dx, dz divided by a number of ticks: dz / 100 is
  // about 0.24 a tick, dz / 200 about half that.
  const struct {
    RVVECTOR pos, ang, vel, spin;
    f32 gravity;
  } chunks[] = {
      {{0.4512f, 0.8f, 18.2113f},
       {kPi, 0, 0},
       {0.05f + dx / 100, 0.05f, dz / 100},
       {0.05f, 0, 0},
       -0.003f},
      {{0.0f, 1.1f, 18.2113f},
       {kPi, 0, 1.0472f},
       {0.0f, -0.01f, 0.105f},
       {0.043f, -0.07f, 0},
       -0.004f},
      {{0.6f, 1.3f, 18.2113f},
       {kPi, 0, 0},
       {dx / 110 - 0.11f, 0.03f, dz / 110},
       {0.05f, 0, 0.18f},
       -0.004f},
      {{-0.8512f, 1.3f, 18.2113f},
       {kPi, 0, 0},
       {dx / 300 - 0.05f, 0.2f, dz / 200},
       {0.2f, 0, 0.15f},
       -0.003f},
      {{-0.6f, 0.6f, 18.4313f},
       {kPi, kPi, 0},
       {dx / 110, 0.03f, dz / 110},
       {0.01f, 0.1f, 0},
       -0.004f},
  };
  const RVVECTOR one = {1.0f, 1.0f, 1.0f};
  for (s32 m = 0; m < 5; ++m) {
    rvobj* model = bgnd_get_preload_obj(m);
    // A model that is not loaded is skipped, but its tick still passes, so the timing of what
    // follows does not depend on the models.
    if (rvsobj* s = model ? obj_first_sobj(model) : nullptr) {
      const auto& c = chunks[m];
      bgnd_launch_chunk(s, &c.pos, &c.vel, &c.spin, &c.ang, 0, &one, 1, 1, c.gravity);
    }
    rvproc_sleep(1.0f);
  }
  if (rvsobj* s = bg_sobj(kWallRubble, true)) unhide_sobj(s);
  fx_at("bw_explosion", {-0.2512f, 0.8f, 18.2113f});
  rvproc_sleep(8.0f);

  // The winner is reached through the victim's record, so without a victim neither player is moved
  // on. By now the camera process has been running for 34 ticks and is still holding its first cut
  // of 37.
  rvpdata_plyr* victim = victim_of(d);
  rvpdata_plyr* winner = victim ? victim->his_pdata : nullptr;
  if (victim)
    if (auto* p = reinterpret_cast<rvproc*>(item_check(&victim->own_proc)))
      xfer_player_proc(p, victim_fall_down_a_level);
  if (winner)
    if (auto* p = reinterpret_cast<rvproc*>(item_check(&winner->own_proc)))
      xfer_player_proc(p, winner_watching_him_fall);
  rvproc_sleep(75.0f);
  jump_sleep(p_hive_warren_watch_remaining_fall_scene, 1.0f);
}

f32 p_hive_warren_watch_remaining_fall_scene() {
  auto* d = reinterpret_cast<hw_scene_data*>(apdata);
  // Runs once a tick until the count reaches exactly zero or the camera process says it is done.
  // The count must start above zero; otherwise it passes below zero and only the camera's flag can
  // end the wait.
  if (--d->scene_length != 0 && !g_go_back_to_fight_position) return 1.0f;
  cam_recalc_midpoint();
  rvproc_sleep(50.0f);
  // Raises the number of insects drawn and moved to the full lower-floor count. The second-floor
  // layout filled their records earlier but left the count at a smaller active number.
  hw_set_beetle_count(HW_BEETLES_LOWER);
  bgnd_enable_wall_hider(1);
  for (plyr_info_struct& p : g_game_info.players) release_plyr(&p);
  bgnd_level_transition_end();
  return -1.0f;
}

// Puts the winner at the edge of the hole, lets him look on for 100 ticks, and then jumps him down
// after the victim. His footprints go under bones 10 and 11, the same bones the insects test for
// being trodden on.
f32 winner_watching_him_fall() {
  rvobj* me = plyr_obj;
  if (me) {
    obj_set_pos(me, &kLanding);
    update_rvobj(me);
  }
  face_opponent_now();
  rvproc_sleep(2.0f);
  face_opponent_now();
  rvproc_sleep(98.0f);
  face_opponent_now();
  avoid_double_ani();
  if (plyr_pdata)
    if (auto* anim = reinterpret_cast<rvproc*>(item_check(&plyr_pdata->anim_proc)))
      xfer_proc(anim, p_anim_idle);
  if (plyr_pdata) plyr_pdata->state = 0x3202;
  init_air_move();
  force_forward(120, 20, 0.1325f, 0.9f);
  launch_n_land_ani(shared(15), 0, 0.0f, 0.0f, 28.0f, 0.12f, -0.0035f, 0.2f);
  // The object is read again since the jump sleeps many times, and the later dust uses this fresh
  // pointer.
  if ((me = plyr_obj)) {
    lay_decal(kFootprintModels[0], me, 10, 0.015f, -50.0f);
    lay_decal(kFootprintModels[1], me, 11, 0.03f, -40.0f);
  }
  init_ground_move();
  shake_hit_voice(3, -1, 7, 0.03f);
  snd_req(SND_HW_WINNER_LANDS);
  if (me) landing_dust(me);
  set_ani_speed(0.5f);
  ani_to_frame_x(50.0f);
  blend_to_stance(0.2f);
  jump_sleep(j_exit, 0.0f);
}

// Drops the victim from the same landing point the winner uses, marks the floor with a crater, and
// then splits: a victim with no life left waits for the level transition to end and jumps to the
// get-up routine, while a living one gets up here and returns to stance.
f32 victim_fall_down_a_level() {
  rvpdata_plyr* rec = plyr_pdata;
  stop_me();
  SERVICE(combat_cmds_services, quorrin_function)(1);
  rvobj* me = plyr_obj;
  if (me) {
    move_player(me, &kLanding, &me->ang);
    face_point(0.0f, me->pos.y, 0.0f);
    me->pos_vel.y = 0.05f;
  }
  force_away(80, 30, 0.22f, 0.9f);
  if (me) bgnd_launch_fx_at_bid_of_rvobj("debris_follower_fx", me, 0);
  plyr_bleed_mouth(rec);
  // Gravity is held off for the first 25 animation frames, so he drifts out on the small upward
  // speed set above. It is turned on again afterwards with a value of its own for the long fall.
  if (me) {
    me->motion &= u8(~RVOBJ_GRAVITY);
    me->behaviour &= u8(~RVOBJ_GROUNDED);
  }
  glitch_to_ani(shared(102), 0);
  set_ani_speed(1.3f);
  ani_loop_more_frames(3.0f);
  plyr_snd_req(69);
  ani_loop_more_frames(22.0f);
  if ((me = plyr_obj)) {
    me->motion |= RVOBJ_GRAVITY;
    me->gravity = -0.009f;
    // Steps the animation by hand, one frame a tick, until he is within 0.1 of the ground. The
    // object is read again after each sleep, and the landing effects are skipped if it has gone.
    for (s32 n = 0; n < kGuard && me->pos.y > me->ground_y + 0.1f; ++n) {
      ani_1_frame();
      rvproc_sleep(1.0f);
      if (!(me = plyr_obj)) break;
    }
  }
  if (me) {
    if (rvobj* crater = lay_decal(kCraterModel, me, 0, 0.015f, 0.0f)) {
      // Replaces the footprint scale that lay_decal gives with a larger one. Turning depth test
      // and depth write off, with a priority of its own, keeps the floor from cutting into the
      // crater.
      const RVVECTOR big = {2.0f, 2.0f, 2.0f};
      obj_set_scale(crater, &big);
      if (rvsobj* s = obj_first_sobj(crater)) {
        sobj_set_priority(s, 9);
        s->render |= RVSOBJ_NO_ZTEST | RVSOBJ_NO_ZWRITE;
      }
    }
    shake_camera(3, 0.03f);
    landing_dust(me);
  }
  random_hit(9);
  random_hit(5);
  damage_me(0.05f);
  if (rec) ck_rumble_controller(rec->plyr_num, 8, 25);
  random_voice(8);
  init_ground_move();
  head_tracking_off();
  blend_to_ani(shared(24), 3, 0.1f);
  set_ani_speed(0.75f);
  ani_to_end();
  set_ani_speed(0.5f);
  blend_to_ani(shared(25), 0, 0.2f);
  ani_loop_more_frames(10.0f);
  // The transition flag must clear before a dead victim moves on, so that he does not leave this
  // routine while the controller still holds both players.
  if (!do_i_have_life_left()) {
    while (g_game_info.flags[0] & GI0_LEVEL_TRANSITION) rvproc_sleep(1.0f);
    rvproc_sleep(1.0f);
    jump_sleep(j_getup_back_6, 0.0f);
  }
  if (rec) rec->getup_word = 1;  // what a fall to death leaves
  back_to_normal();
  if ((me = plyr_obj)) me->behaviour &= u8(~RVOBJ_HEAD_TRACK);
  tightrope_restrictions_off();
  init_ground_move_no_aniproc();
  set_ani_speed(0.6f);
  set_ani_weight(0.5f);
  transition_to_anim_script(get_my_plyr_anim_pdata(), shared(206), 3, 0.05f);
  rvproc_sleep(1.0f);
  ani_to_frame_x(2.0f);
  if ((me = plyr_obj)) me->behaviour &= u8(~RVOBJ_GROUNDED);
  set_ani_speed(0.7f);
  ani_to_frame_x(30.0f);
  ani_to_blend_frame(10.0f);
  init_ground_move();
  back_to_normal();
  rotate_towards_him(0.1f);
  while (!do_i_have_life_left()) rvproc_sleep(1.0f);
  if (rec)
    if (auto* anim = reinterpret_cast<rvproc*>(item_check(&rec->anim_proc)))
      xfer_proc(anim, p_animate);
  turn_controllers_on();
  set_ani_speed(1.2f);
  jump_sleep(p_blend_to_stance_in_10, 0.0f);
}

// Films the fall in three parts: a fixed cut at the hole, a follow of the victim, and a move below
// the floor that turns to watch the winner come down. Its last act is to set the flag that lets
// the watching routine finish early.
f32 p_hive_warren_downstairs_wall_break_cam_control() {
  auto* d = reinterpret_cast<hw_scene_data*>(apdata);
  const s32 track = hw_camera_track_ticks(), swing = hw_camera_swing_ticks();
  const RVVECTOR cut = {4.996f, 2.0f, 27.5f};
  go_to_camera_cut(&cut, &kLanding);
  rvproc_sleep(37.0f);
  xfer_camera(p_idle_camera, 1);
  RVVECTOR look, step;
  get_current_target(&look);
  get_target_movement_vector(&look, &kHole, &step, 2.0f);
  // Offsets are taken off before aiming and put back before each sleep, so the aim is always
  // worked out from the plain camera position. If the victim is gone the camera keeps its last aim
  // for the rest of the time.
  for (s32 n = 0; n < track - 1; ++n) {
    remove_camera_offsets();
    if (rvobj* me = obj_of(victim_of(d))) look_at_target(&me->pos);
    add_camera_offsets();
    rvproc_sleep(1.0f);
  }
  const RVVECTOR below = {1.166f, -9.5f, 43.734f};
  set_camera_position(&below);
  look_at_target(&kHole);
  rvproc_sleep(1.0f);
  const RVVECTOR watch = {1.4276f, -8.6525f, 35.452f};
  look_at_target(&watch);
  const RVVECTOR end = {3.0f, -8.4543f, 35.572f};
  f32 speed = 0.07f, reached = 0.0f;
  // The first call, with 1 in the fourth place, starts the move; the loop repeats it with 0 once a
  // tick and leaves as soon as it reports arrival, even if swing ticks remain.
  move_to_end_point(&end, &speed, &reached, 1, 2.0f);
  for (s32 n = 0; n < swing; ++n) {
    RVVECTOR ang = {-0.33f, kPi, 0.0f};
    const rvobj* cam = camera_object();
    rvpdata_plyr* victim = victim_of(d);
    const rvobj* winner = victim ? obj_of(victim->his_pdata) : nullptr;
    if (cam && winner) {
      const RVVECTOR dv = {cam->pos.x - winner->pos.x, cam->pos.y - winner->pos.y,
                           cam->pos.z - winner->pos.z};
      ang.y = kPi + std::atan2(dv.x, dv.z);
      const f32 pitch = std::atan2(dv.y, dv.z);
      // Holds the pitch between -0.33 and 0. At the end point with the winner still at height 0,
      // the angle is about -0.47, so -0.33 stays; once he is below the camera it turns positive
      // and is cut to 0.
      if (pitch > -0.33f) ang.x = pitch;
      if (pitch > 0.0f) ang.x = 0.0f;
    }
    // Adds a slow extra turn that starts from nothing: 0.008 radians at step 42, 0.016 at step 43,
    // and about 0.46 by step 99.
    if (n >= 42) ang.y += 0.008f * f32(n - 41);
    set_camera_angle(&ang);
    add_camera_offsets();
    rvproc_sleep(1.0f);
    remove_camera_offsets();
    if (move_to_end_point(&end, &speed, &reached, 0, 3.1f)) break;
  }
  g_go_back_to_fight_position = 1;
  rvproc_die();
}
