// forces.cpp -- the velocity verbs along a heading, the movement process that pushes a fighter and
// lets the push die away, the wall and danger-zone states, the charge-up and the damage
// multipliers.

#include <cmath>

#include "audio/game/game_sound.h"
#include "combat/motion/motion.h"
#include "combat/states/states.h"
#include "fight/game/game_info.h"
#include "fight/util/util.h"
#include "kernel/math/gxmath.h"
#include "scene/anim/rv_anim.h"

// Turns headings into horizontal velocity and, for a push, leaves a small process behind that
// holds, fades and stops it. The verbs act on the current fighter's globals; the push process gets
// these from its own weak handles through its wake hook and clears them again in its sleep hook.
// The fighter record's movement handle ties the two together, so that a later velocity verb or
// stop can end the push. The remaining functions write states, tick stamps and multipliers into
// the fighter records.
force_pdata* plyr_force_pdata = nullptr;

namespace {

constexpr f32 TUMBLE_GRAVITY = -0.005f;
constexpr s32 ANGLE_STEPS_BITS = 20;
constexpr u32 ANGLE_STEPS_MASK = (1u << ANGLE_STEPS_BITS) - 1;
constexpr f32 ANGLE_STEPS = f32(1u << ANGLE_STEPS_BITS);

// Angle 0 points along +Z, since the sine drives X and the cosine Z. The vertical velocity is left
// as it is.
void set_xz_velocity(rvobj* obj, f32 angle, f32 speed_x, f32 speed_z) {
  if (!obj) return;
  const f32 t = wrap_velocity_angle(angle);
  obj->pos_vel.x = speed_x * gxMathSin(t);
  obj->pos_vel.z = speed_z * gxMathCos(t);
}

// The other player's object, from the player-info records: player 2's for player 1's object.
rvobj* other_player_obj() {
  const rvobj* mine = plyr_obj;
  rvobj* p1 = g_game_info.players[0].obj.get();
  rvobj* p2 = g_game_info.players[1].obj.get();
  // With no current object, or one that belongs to neither player, the answer is player 1's
  // object.
  return mine && mine == p1 ? p2 : p1;
}

void push(f32 turn, s32 delay, s32 decay_ticks, f32 speed, f32 decay) {
  // Sets the velocity and also ends any earlier push, which leaves the movement handle free for
  // the process made below.
  myvel_my_angle_y(turn, speed, speed);
  rvobj* obj = plyr_obj;
  rvpdata_plyr* me = plyr_pdata;
  if (!obj || !me) return;
  s32 pid;
  if (obj == g_game_info.players[0].obj.get())
    pid = PID_FORCE_P1;
  else if (obj == g_game_info.players[1].obj.get())
    pid = PID_FORCE_P2;
  else
    return;
  rvhdr* data = nullptr;
  rvproc* process = _create_rvproc_generic_tinystack(pid, PRIORITY_FORCE, p_force_away,
                                                     sizeof(force_pdata), &data);
  if (!process || !data) return;
  auto* d = reinterpret_cast<force_pdata*>(data);
  item_set(&d->obj, as_rvhdr(obj));
  item_set(&d->record, as_rvhdr(me));
  d->delay = delay;
  d->decay = decay;
  d->decay_ticks = decay_ticks;
  // p_force_away returns at once while plyr_force_pdata is null, and the wake hook is what fills
  // it, so the hooks are set before the process first runs.
  process->wake_hook = pw_plyr_force;
  process->sleep_hook = ps_plyr_force;
  // This handle is how kill_movement_proc finds the push again.
  item_set(&me->movement, as_rvhdr(process));
}

// A scale process restarted on another script from the object's present scale.
void restart_scale(scale_proc_data* d, const rvobj* obj, const scale_step* script) {
  // Starting from the scale the object has now avoids a jump in size when a script is cut short.
  obj_get_scale(obj, &d->start_scale);
  d->table = script;
  d->step = script;
  d->time = 0.0f;
}

scale_proc_data* live_scale_proc(rvpdata_plyr* record) {
  return reinterpret_cast<scale_proc_data*>(item_check(&record->charge_obj));
}

f32 floored(f32 m) { return m < DAMAGE_MULTIPLIER_FLOOR ? DAMAGE_MULTIPLIER_FLOOR : m; }

}  // namespace

// ---- Velocities ---------------------------------------------------------------------------------

f32 wrap_velocity_angle(f32 angle) {
  // Masking the two's complement value wraps negative angles too: -pi/2 gives about -262144 steps,
  // which becomes 786432 of 1048576, or 3 pi/2. The cast to s32 holds only for angles below 2048
  // turns either way.
  const s32 n = s32(angle * ANGLE_STEPS / RV_TWO_PI);
  return f32(u32(n) & ANGLE_STEPS_MASK) * RV_TWO_PI / ANGLE_STEPS;
}

void myvel_my_angle_y(f32 offset, f32 speed_x, f32 speed_z) {
  if (!plyr_pdata || !plyr_obj) return;
  // An earlier push would go on fading the new velocity and then set it to zero.
  kill_movement_proc(plyr_pdata);
  const f32 heading = plyr_obj->ang.y;
  // The offset changes direction for a mirrored fighter: heading 1.0 with offset 0.5 gives 0.5
  // when flipped and 1.5 otherwise.
  set_xz_velocity(plyr_obj, is_he_flipped() ? heading - offset : heading + offset, speed_x,
                  speed_z);
}

void myvel_his_angle_y(f32 offset, f32 speed_x, f32 speed_z) {
  const rvobj* other = other_player_obj();
  if (!plyr_obj || !other) return;
  const f32 heading = other->ang.y;
  set_xz_velocity(plyr_obj, is_he_flipped() ? heading - offset : heading + offset, speed_x,
                  speed_z);
}

void myvel_his_angle_y_inout(f32 offset, f32 speed_x, f32 speed_z) {
  const rvobj* other = other_player_obj();
  if (!plyr_obj || !other) return;
  const bool his_chest = is_his_chest_to_screen() != 0;
  const f32 s = screen_side(plyr_obj, his_obj);
  // Changing either the chest direction or the side reverses the offset, and changing both leaves
  // it. With the chest to the screen and a side of -1, an offset of 0.3 becomes -0.3.
  if ((his_chest && s < 0.0f) || (!his_chest && s >= 0.0f)) offset = -offset;
  set_xz_velocity(plyr_obj, other->ang.y + offset, speed_x, speed_z);
}

void uv_my_angle_y(RVVECTOR* out, f32 offset) {
  if (!out) return;
  // Without a current object the heading counts as 0 and the result follows the offset alone.
  // Unlike in myvel_my_angle_y, mirroring has no influence here.
  const f32 t = wrap_velocity_angle((plyr_obj ? plyr_obj->ang.y : 0.0f) + offset);
  *out = {gxMathSin(t), 0.0f, gxMathCos(t)};
}

void gut_tumble_air_check() {
  if (plyr_obj) plyr_obj->gravity = TUMBLE_GRAVITY;
}

void drift_downwards() {
  // stop_me sets the gravity to 0, so the tumbling gravity has to come after it.
  stop_me();
  if (plyr_obj) plyr_obj->gravity = TUMBLE_GRAVITY;
}

void electric_shaky_voice() {
  if (rvobj* him = his_obj) {
    him->pos_vel.y = 0.0f;
    him->gravity = 0.0f;
  }
}

// ---- The movement process -----------------------------------------------------------------------

void force_forward(s32 delay, s32 decay_ticks, f32 speed, f32 decay) {
  push(0.0f, delay, decay_ticks, speed, decay);
}

void force_away(s32 delay, s32 decay_ticks, f32 speed, f32 decay) {
  push(FORCE_AWAY_TURN, delay, decay_ticks, speed, decay);
}

// Runs both the forward and the backward push, since the direction is already in the velocity.
// With speed 0.2, delay 4, decay 0.5 and 3 decay ticks, the fighter keeps 0.2 for 4 ticks, then
// moves at 0.1, 0.05 and 0.025 for one tick each, and stops. Vertical velocity and gravity are
// untouched.
f32 p_force_away() {
  force_pdata* d = plyr_force_pdata;
  if (!d) return -1.0f;
  rvproc_sleep(f32(d->delay));
  const s32 ticks = d->decay_ticks;
  if (ticks >= 1 && ticks < FORCE_DECAY_TICKS_MAX) {
    for (s32 i = 0; i < ticks; ++i) {
      // The pushed fighter is read afresh after each sleep: his object may have gone.
      if (rvobj* obj = plyr_obj) {
        obj->pos_vel.x *= d->decay;
        obj->pos_vel.z *= d->decay;
      }
      rvproc_sleep(1.0f);
    }
  }
  if (rvobj* obj = plyr_obj) {
    obj->pos_vel.x = 0.0f;
    obj->pos_vel.z = 0.0f;
  }
  return -1.0f;
}

void pw_plyr_force(rvproc*) {
  plyr_force_pdata = reinterpret_cast<force_pdata*>(apdata);
  force_pdata* d = plyr_force_pdata;
  plyr_obj = d ? as_rvobj(item_check(&d->obj)) : nullptr;
  plyr_pdata = d ? as_rvpdata_plyr(item_check(&d->record)) : nullptr;
}

void ps_plyr_force(rvproc*) {
  // Cleared so that no process running afterwards takes the pushed fighter for its own.
  plyr_force_pdata = nullptr;
  plyr_pdata = nullptr;
  plyr_obj = nullptr;
}

void kill_movement_proc(rvpdata_plyr* record) {
  if (!record) return;
  auto* process = reinterpret_cast<rvproc*>(item_check(&record->movement));
  // The running process is spared because a verb called from inside the push would otherwise
  // destroy the process it runs in. Its handle stays too, so that it can still be found later.
  if (process && process != aproc && rvproc_lives(process)) rvhdr_destroy(as_rvhdr(process));
  if (process != aproc) item_clear(&record->movement);
}

// ---- Wall and danger-zone states ----------------------------------------------------------------

void clear_wall_touch(rvobj* obj) {
  if (obj) obj->behaviour &= u8(~RVOBJ_WALL_TOUCH);
}

void wall_eligible_on() {
  if (!plyr_pdata) return;
  clear_wall_touch(plyr_obj);
  set_my_state(STATE_WALL_ELIGIBLE);
}

void wall_eligible_off() {
  if (!plyr_pdata) return;
  clear_wall_touch(plyr_obj);
  // A state set by something else in the meantime is left alone.
  if (plyr_pdata->state == STATE_WALL_ELIGIBLE) set_my_state(STATE_HIT_GROUND);
}

void danger_zone_eligible_on() {
  if (plyr_pdata) set_my_state(STATE_DANGER_ZONE_ELIGIBLE);
}

// ---- The charge-up ------------------------------------------------------------------------------

// Grown a little over 8 ticks, held, and back to the normal size over 8 ticks: about the boost's
// second.
const scale_step scale_script_chargeup[] = {
    {SCALE_STEP_DRIVES | SCALE_STEP_EASE_OUT, {1.12f, 1.12f, 1.12f}, 8.0f},
    {SCALE_STEP_DRIVES, {1.12f, 1.12f, 1.12f}, 44.0f},
    {SCALE_STEP_DRIVES | SCALE_STEP_EASE_IN, {1.0f, 1.0f, 1.0f}, 8.0f},
    {SCALE_STEP_END, {1.0f, 1.0f, 1.0f}, 0.0f},
};
const scale_step scale_script_normal[] = {
    {SCALE_STEP_DRIVES, {1.0f, 1.0f, 1.0f}, 8.0f},
    {SCALE_STEP_END, {1.0f, 1.0f, 1.0f}, 0.0f},
};

s32 super_charge_me() {
  rvpdata_plyr* me = plyr_pdata;
  if (!me) return 0;
  // charge_state holds a tick, not a mode: a new charge-up is refused until the counter has passed
  // it, and still refused on that very tick.
  if (!tick_below(me->charge_state, game_tick_ctr)) {
    snd_req(SND_CHARGE_REFUSED);
    return 0;
  }
  me->charge_state = game_tick_after(CHARGE_UP_LOCKOUT);
  me->boost_multiplier = CHARGE_UP_BOOST;
  me->boost_until = game_tick_after(CHARGE_UP_BOOST_TICKS);
  rvobj* obj = plyr_obj;
  // The boost is already granted here, so the answer is 1 even when there is no object to scale.
  if (!obj) return 1;
  // A scale process that still lives is reused, so that two of them never drive the same object's
  // size.
  if (scale_proc_data* d = live_scale_proc(me)) {
    restart_scale(d, obj, scale_script_chargeup);
  } else if (scale_proc_data* started = start_scale_proc(obj, scale_script_chargeup)) {
    item_set(&me->charge_obj, as_rvhdr(started));
  }
  return 1;
}

void scale_normal(rvpdata_plyr* record) {
  if (!record) return;
  scale_proc_data* d = live_scale_proc(record);
  rvobj* obj = as_rvobj(item_check(&record->obj));
  // Starts nothing when no scale process lives; it only redirects one that does.
  if (d && obj) restart_scale(d, obj, scale_script_normal);
}

void scale_me_normal() { scale_normal(plyr_pdata); }

// ---- Damage multipliers -------------------------------------------------------------------------

void set_my_damage_multiplier(f32 m) {
  if (plyr_pdata) plyr_pdata->damage_multiplier = m;
}

void set_his_damage_multiplier(f32 m) {
  // The side is told by the running process's pid alone, so a call from any process but player 1's
  // changes player 1's multiplier.
  const bool player_1 = aproc && aproc->pid == PID_PLYR_PROC;
  if (rvpdata_plyr* other = get_plyr_pdata_plyr_num(player_1 ? 1 : 0)) other->damage_multiplier = m;
}

void adjust_my_damage_multiplier(f32 f) {
  // The floor keeps repeated factors from reaching zero, from which no later factor could raise
  // the value: 0.05 times 0.1 is 0.005 and is stored as 0.01.
  if (plyr_pdata) plyr_pdata->damage_multiplier = floored(plyr_pdata->damage_multiplier * f);
}

void adjust_his_damage_multiplier(f32 f) {
  if (his_pdata) his_pdata->damage_multiplier = floored(his_pdata->damage_multiplier * f);
}
