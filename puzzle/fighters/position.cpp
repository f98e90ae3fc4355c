// position.cpp -- where the two small fighters stand: the centre point, desired points and home
// posts along the line through them, the signed distances from those points, the walks home and
// into fighting distance, the snap to a distance and the constraints that keep them on the line.

#include <cmath>

#include "combat/anim/anim_verbs.h"
#include "audio/game/game_sound.h"
#include "combat/motion/motion.h"
#include "combat/stance/stance.h"
#include "combat/states/states.h"
#include "fight/game/game_info.h"
#include "scene/anim/rv_anim.h"
#include "puzzle/fighters/fighters_local.h"
#include "particles/twod/pfx2d.h"

namespace {

// Places the two fighters and moves them along the line between their home posts. The start
// calculation fills the centre, desired points and posts in the shared engine state, and the
// distance functions, walks and constraints read them, so it has to run first. Distances to those
// points are squared, some with a sign taken from x, and thresholds must be read that way. The
// walks take a stop test and a tick limit, and sleep a tick at a time until one of them ends the
// walk.
pz_fighters_engine& E = g_pz_fighters_engine;

constexpr f32 kTwoPi = 6.28318530718f;

// Squared and blind to height, so a fighter in the air measures the same as one standing below
// him.
f32 ground_sq(const RVVECTOR& a, const RVVECTOR& b) {
  const f32 dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}
// The square root of a squared distance, in float precision; 0 for 0 or less.
f32 root(f32 v) { return v > 0.0f ? std::sqrt(v) : 0.0f; }

// An angle wrapped into 0..2 pi through 20-bit fixed point.
f32 wrap_angle(f32 a) {
  // The mask wraps negative angles too: minus a quarter turn is -262144, which masks to 786432,
  // three quarters of a turn.
  const s32 fixed = s32(a * (1048576.0f / kTwoPi));
  return f32(fixed & 0xFFFFF) * (kTwoPi / 1048576.0f);
}

void put(rvobj* obj, const RVVECTOR& pos) {
  RVVECTOR p = pos, ang = obj->ang;
  move_player(obj, &p, &ang);
}

s32 player_of(const rvobj* obj) { return obj && obj->id == RVOBJ_ID_PLAYER_2 ? 1 : 0; }

}  // namespace

f32 pz_screen_factor() { return screen_width > 650 ? 1.1f : 1.0f; }

void pz_fighter_calculate_start_pos() {
  const f32 w = E.centre_weight;
  const RVVECTOR& u = E.line_dir;
  // With a weight of 0.4 and a direction of (1, 0, 0), the centre is at x 0.4 and the desired
  // points at 0.9 and -0.1. The posts are measured from the origin, not the centre, so they stay
  // at -1.6 and 1.6, or 1.76 out on a wide screen.
  E.centre = {w * u.x, 0.0f, w * u.z};
  for (s32 p = 0; p < 2; ++p) {
    const f32 side = p == 0 ? 0.5f : -0.5f;
    const rvobj* obj = pz_fighter_get_player_obj(p);
    E.desired[p] = {E.centre.x + side * u.x, obj ? obj->pos.y : 0.0f, E.centre.z + side * u.z};
    const f32 post = (p == 0 ? -1.6f : 1.6f) * pz_screen_factor();
    E.home_post[p] = {post * u.x, 0.0f, post * u.z};
  }
}

f32 pz_fighter_fetch_distance_to_center_pos() {
  const rvobj* obj = get_my_plyr_obj();
  if (!obj) return 0.0f;
  const s32 p = get_my_plyr_num() == 1 ? 1 : 0;
  const f32 d = ground_sq(obj->pos, E.centre);
  // The size comes from the whole ground distance but the sign from x alone: positive while the
  // centre lies ahead, towards greater x for player 0 and smaller x for player 1.
  const bool negate = p == 0 ? E.centre.x < obj->pos.x : E.centre.x > obj->pos.x;
  return negate ? -d : d;
}

void pz_fighter_get_grinder_post(s32 player, RVVECTOR* out) {
  // The grinders stand player 0's at negative x and player 1's at positive x; the home posts lie
  // one at each end of the line, so the post on the player's own side is taken.
  const RVVECTOR& a = E.home_post[0];
  const RVVECTOR& b = E.home_post[1];
  const bool a_left = a.x <= b.x;
  *out = (player == 1) == a_left ? b : a;
}

f32 pz_fighter_fetch_plyr_to_home_post_distance(s32 player) {
  const s32 p = player == 0 ? 0 : 1;
  const rvobj* obj = pz_fighter_get_player_obj(p);
  // A missing object gives 0, which callers read as standing on the post.
  return obj ? ground_sq(obj->pos, E.home_post[p]) : 0.0f;
}

f32 pz_signed_distance(s32 player) {
  const s32 p = player == 0 ? 0 : 1;
  const rvobj* obj = pz_fighter_get_player_obj(p);
  if (!obj) return 0.0f;
  const f32 d = ground_sq(obj->pos, E.desired[p]);
  // Positive means the point is still ahead. Player 0 standing 0.2 short of it in x gets 0.04, and
  // 0.2 past it gets -0.04.
  const bool negate = p == 0 ? obj->pos.x > E.desired[p].x : obj->pos.x < E.desired[p].x;
  return negate ? -d : d;
}

void pz_fighters_calc_distance_to_desired_idle_pos(f32* d0, f32* d1) {
  *d0 = pz_signed_distance(0);
  *d1 = pz_signed_distance(1);
}
void pz_fighters_calc_distance_to_desired_idle_pos_abs(f32* d0, f32* d1, f32* u0, f32* u1) {
  pz_fighters_calc_distance_to_desired_idle_pos(d0, d1);
  *u0 = std::fabs(*d0);
  *u1 = std::fabs(*d1);
}

s32 pz_fighter_distance_check_wo_super_check() {
  // Squared: 2.45 is about 1.57 units. Nearer to the post gives 1, farther gives 2.
  return pz_fighter_fetch_plyr_to_home_post_distance(get_my_plyr_num()) < 2.45f ? 1 : 2;
}
s32 pz_fighter_distance_check() {
  // Asks about the opponent, not this fighter; 0 overrides both distance answers.
  if (pz_fighter_close_enough_to_super_move(get_my_plyr_num() == 0 ? 1 : 0)) return 0;
  return pz_fighter_distance_check_wo_super_check();
}

// ---- Walks --------------------------------------------------------------------------------------

s32 pz_fighter_walk_until_fight_distance() {
  return pz_fighters_distance() < PZ_FIGHT_DISTANCE ? 1 : 0;
}

s32 pz_fighter_walk_until_danger_or_in_wrong_direction() {
  f32 d0 = 0.0f, d1 = 0.0f;
  pz_fighters_calc_distance_to_desired_idle_pos(&d0, &d1);
  const f32 d = get_my_plyr_num() == 1 ? d1 : d0;
  const rvpdata_plyr* me = get_my_plyr_pdata();
  const s32 state = me ? me->state : 0;
  // Arrival is within 0.01 squared, a tenth of a unit. The state tests below catch an overshoot,
  // where the sign no longer fits the walk's direction, and they rely on the state
  // pz_fighter_walk_FB_true sets.
  if (d > -0.01f && d < 0.01f) return 1;
  if (E.breakout == 1) return 1;
  if (state == 0x2000 && d < 0.0f) return 1;
  if (state == 0x2001 && d > 0.0f) return 1;
  return 0;
}

f32 object_weight_setting = 0.2f;
f32 forward_speed = 1.0f;
f32 backward_speed = 1.0f;

namespace {
anim_script* moveset_ani(s32 n) {
  const rvpdata_plyr* me = get_my_plyr_pdata();
  if (!me || !me->active_moveset || n < 0 || n >= MOVESET_ANIMS) return nullptr;
  return me->active_moveset->anims[n].get();
}
}  // namespace

void pz_fighter_walk_FB_true(pz_walk_test* test, u32 ticks, s32 forward) {
  if (test()) return;
  const u32 start = u32(exec_tick_ctr);
  // Unsigned subtraction keeps the count right even when the tick counter wraps.
  const auto passed = [start] { return u32(exec_tick_ctr) - start; };
  init_ground_move_no_aniproc();
  rotate_towards_him(0.2f);
  set_my_state(forward ? 0x2000 : 0x2001);
  if (rvpdata_anim* anim = get_my_plyr_anim_pdata()) anim->cur.flags |= ANIM_ROOT_STILL;
  anim_script* step = moveset_ani(forward ? 30 : 31);
  const f32 speed = forward ? forward_speed : backward_speed;
  blend_to_ani(step, 0x23, 0.2f);
  set_ani_speed(speed);
  set_ani_weight(object_weight_setting);
  const f32 last = step ? anim_script_lastframe(step) : 0.0f;
  ani_to_frame_x_call(face_opponent_now, last - (forward ? 13.0f : 14.0f));
  random_foot(1);
  // If the goal or the limit is reached during the first step, the step is played on to 10 frames
  // before its end and the walking loop is skipped.
  if (test() || passed() >= ticks) {
    ani_to_frame_x_call(face_opponent_now, last - 10.0f);
    set_ani_weight(object_weight_setting);
    return;
  }
  blend_to_ani(moveset_ani(forward ? 34 : 35), 0, 0.2f);
  set_ani_speed(speed);
  rvpdata_anim* anim = get_my_plyr_anim_pdata();
  // This process advances and poses the animation itself, one frame a tick, because the walk began
  // without the animation process.
  while (!test() && passed() < ticks) {
    face_opponent_now();
    if (anim) {
      advance_anim(anim);
      pose_anim(anim, 1);
    }
    rvproc_sleep(1.0f);
  }
  blend_to_stance(0.1f);
}

f32 pz_fighter_move_into_desired_position() {
  // Negative walks backward, positive forward. A value of 0.008 passes the 0.005 bound here but
  // already counts as arrived in the stop test, so no step is taken.
  const f32 d = pz_signed_distance(get_my_plyr_num());
  if (d < -0.005f)
    pz_fighter_walk_FB_true(pz_fighter_walk_until_danger_or_in_wrong_direction, 120, 0);
  else if (d > 0.005f)
    pz_fighter_walk_FB_true(pz_fighter_walk_until_danger_or_in_wrong_direction, 120, 1);
  jump_sleep(p_plyr_pz_fighter_entry, 0.0f);
}

void pz_fighter_move_into_fighting_position() {
  if (pz_fighter_walk_until_fight_distance()) return;
  rvpdata_plyr* him = get_his_plyr_pdata();
  // The opponent is called to walk as well only when he is idle and not dizzy; pz_fighter_dizzy
  // sets 0x4203 and later 0, hence the look at the previous state.
  if (him && him->state == 0 && pz_dizzy_request(him) == 0 && him->previous_state != 0x4203)
    pz_send(him->plyr_num, pz_fighter_move_into_fighting_position_now);
  pz_fighter_walk_FB_true(pz_fighter_walk_until_fight_distance, 120, 1);
}

f32 pz_fighter_move_into_fighting_position_now() {
  pz_fighter_walk_FB_true(pz_fighter_walk_until_fight_distance, 120, 1);
  pz_fighter_exit();
}

// ---- Snapping and constraints
// --------------------------------------------------------------------

f32 pz_fighter_snap_to_distance(f32 desired, f32 current) {
  rvobj* me = get_my_plyr_obj();
  rvobj* him = get_his_plyr_obj();
  if (!me || !him) return current;
  // Both arguments are squared. Going from 4 to 1 gives roots 2 and 1, so each fighter moves 0.5
  // towards the other; a negative h moves them apart.
  const f32 h = (root(current) - root(desired)) / 2.0f;
  RVVECTOR e;
  xz_unit_vector(&e, &me->pos, &him->pos);
  const f32 facing = std::atan2(e.x, e.z);
  RVVECTOR mine = {me->pos.x + h * e.x, me->pos.y, me->pos.z + h * e.z};
  RVVECTOR his = {him->pos.x - h * e.x, him->pos.y, him->pos.z - h * e.z};
  RVVECTOR my_ang = me->ang, his_ang = him->ang;
  my_ang.y = wrap_angle(facing);
  his_ang.y = wrap_angle(facing + kTwoPi / 2.0f);
  move_player(me, &mine, &my_ang);
  move_player(him, &his, &his_ang);
  return pz_fighters_distance();
}

void check_fighter_constraints() {
  for (s32 p = 0; p < 2; ++p) {
    rvobj* obj = pz_fighter_get_player_obj(p);
    if (!obj) continue;
    const RVVECTOR& c = E.cross_dir;
    const f32 e = c.x * (E.home_post[0].x - obj->pos.x) + c.z * (E.home_post[0].z - obj->pos.z);
    RVVECTOR pos = obj->pos;
    bool moved = false;
    if (e > 1.035f) {
      pos.x += c.x * e / 5.0f, pos.z += c.z * e / 5.0f, moved = true;
    } else if (e < 0.8765f) {
      pos.x += c.x * e, pos.z += c.z * e, moved = true;
    }
    // Lowers by 0.02 a call, so a fighter above his limit sinks to it gradually.
    if (E.height_constraint_on[p] && pos.y > E.height_limit[p]) pos.y -= 0.02f, moved = true;
    if (moved) put(obj, pos);
  }
  rvobj* a = pz_fighter_get_player_obj(0);
  rvobj* b = pz_fighter_get_player_obj(1);
  if (a && b && a->pos.x - b->pos.x > 1.0f) {
    // Both positions are copied before either fighter moves, or the second would be put where the
    // first now stands.
    const RVVECTOR pa = a->pos, pb = b->pos;
    put(a, pb);
    put(b, pa);
  }
}

void pz_fighter_set_y_constrain(rvobj* obj, s32 on, f32 height) {
  if (!obj) return;
  // An object that is not player 2's counts as player 0. Turning the limit on also clears the
  // grounded flag, and turning it off sets it again.
  const s32 p = player_of(obj);
  if (on) {
    obj->behaviour &= u8(~RVOBJ_GROUNDED);
    E.height_constraint_on[p] = 1;
    E.height_limit[p] = height;
  } else {
    obj->behaviour |= RVOBJ_GROUNDED;
    E.height_constraint_on[p] = 0;
  }
}
