// partner.cpp -- the partner pair's partner moves: placing the waiting partner on the partner
// object beside or behind the fighter, playing his part and taking him away again.

#include "combat/partner/partner.h"

#include <cmath>

#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/hits/hits.h"
#include "combat/motion/motion.h"
#include "combat/states/states.h"
#include "combat/styles/styles.h"
#include "fight/camera/camera.h"
#include "fight/game/game_info.h"
#include "fight/round/round.h"
#include "kernel/math/mtrand2.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "scene/anim/rv_anim.h"
#include "scene/light/light.h"

namespace {

// Stages the second character of a pair through short processes, with one pid per player so that a
// new move replaces the one before. start_partner_move hands the fighter record to a body, which
// resolves the objects, places the hidden partner, starts his animation, shows him a tick later
// and plays the move out. Raw pointers are resolved again through the record's weak handle after
// the sleeps, and a body ends as soon as someone it needs is gone. The switch move also hands
// control to the fighter's own script and leaves a watchdog behind to hide the partner.
constexpr u8 HELD_ON_GROUND = RVOBJ_PULL_DOWN;
constexpr u8 GROUND_AND_LINE = RVOBJ_GROUNDED;
constexpr u32 FLIP = ANIM_MIRROR;
constexpr f32 CLOSE_RANGE = 3.2f;
// The ids of a character's own animations count from here, so id 407 is entry 7 of the record's
// table.
constexpr s32 CHAR_ANIM_BASE = 400;
constexpr s32 SHARED_CHARGE = 200;
constexpr f32 LONG_SLEEP = 10000.0f;

// The moves' placements along u and across it, and their object movement weights.
enum move_kind { MOVE_INTRO, MOVE_PROJECTILE, MOVE_CHARGE, MOVE_RISE, MOVE_DROP };

// These are raw pointers, good only until the next sleep. sleep_ticks fills them again itself;
// after sleep_until_frame the caller has to call context.
struct partner_ctx {
  rvpdata_plyr* record;
  rvobj* fighter;
  rvobj* opponent;
  rvobj* obj;
  rvpdata_anim* anim;
};

rvpdata_anim* anim_state_of(const item* process) {
  rvhdr* h = item_check(process);
  return h ? as_rvpdata_anim(pdata_of_proc(reinterpret_cast<rvproc*>(h))) : nullptr;
}

// The partner, his state, the fighter and the opponent while all are alive.
bool context(rvpdata_plyr* record, partner_ctx* out) {
  if (!record) return false;
  // The fields are written before they are tested, so after a false result some may be null and
  // the struct must not be used.
  out->record = record;
  out->fighter = as_rvobj(item_check(&record->obj));
  out->opponent = record->his_obj;
  out->obj = plyr_pdata_get_sidekick_obj(record);
  out->anim = anim_state_of(&record->sidekick_anim_proc);
  return out->fighter && out->opponent && out->obj && out->anim;
}

// Reads the running process's data as partner_pdata, so it may be called only from a process
// created with that data.
rvpdata_plyr* my_record() {
  auto* d = reinterpret_cast<partner_pdata*>(apdata);
  return d ? d->record.get() : nullptr;
}

s32 partner_pid(const rvpdata_plyr* record) { return PID_PLYR_SIDEKICK + record->plyr_num; }

// The partner object shows the partner who waits: the fighter object shows the one in front.
void show_waiting_partner(const partner_ctx& p) {
  tag_team_activate_player(p.obj, p.record->sidekick_active ? 0 : 1);
}

// Ends the player's partner moves but the running one.
void end_other_moves(const rvpdata_plyr* record) {
  rvproc* self = aproc;
  const bool mine = self && self->pid == partner_pid(record);
  const u32 kept = mine ? self->flags & RVPROC_NO_DESTROY : 0;
  // The destruction below goes by pid and would take the running move with it, so that move
  // carries the protecting flag meanwhile. Afterwards the flag gets its former value back, which
  // keeps a protection that was already there.
  if (mine) self->flags |= RVPROC_NO_DESTROY;
  destroy_rvprocs_pid(partner_pid(record));
  if (mine) self->flags = (self->flags & ~RVPROC_NO_DESTROY) | kept;
}

anim_script* char_anim(const rvpdata_plyr* record, s32 id) {
  const s32 i = id - CHAR_ANIM_BASE;
  // An id outside the table gives null, not a neighbouring entry.
  return i >= 0 && i < PLYR_CHAR_ANIMS ? record->anims[i].get() : nullptr;
}

anim_script* style_anim(const rvpdata_plyr* record, const moveset* style, s32 slot) {
  (void)record;
  // The slot is not checked against a range; the callers here pass 0, 5 and 6.
  return style ? style->anims[slot].get() : nullptr;
}

u32 flip_of(const partner_ctx& p) { return am_i_on_the_left2(p.fighter, p.opponent) ? 0 : FLIP; }

// Sleeps until the partner's animation reaches the frame (at once when it is shorter); false when
// the partner is gone meanwhile.
bool sleep_until_frame(const item* me, f32 frame) {
  for (;;) {
    partner_ctx p;
    if (!context(as_rvpdata_plyr(item_check(me)), &p)) return false;
    const anim_script* anim = p.anim->cur.anim;
    // The test on the last frame prevents an endless wait: asking for frame 26 of an animation
    // that ends at 20 returns at once. Having no animation counts as reached as well.
    if (!anim || p.anim->cur.frame >= frame || anim_script_lastframe(anim) < frame) return true;
    rvproc_sleep(1.0f);
  }
}

// On true, p has been filled afresh, so the caller can go on using it directly after the sleep.
bool sleep_ticks(const item* me, f32 ticks, partner_ctx* p) {
  rvproc_sleep(ticks);
  return context(as_rvpdata_plyr(item_check(me)), p);
}

void ground_partner(rvobj* obj) {
  obj->behaviour |= HELD_ON_GROUND | GROUND_AND_LINE;
  update_bone_hierarchy(obj);
  ground_me(obj);
}

// The common set-up of the bodies: mirror cleared where the move asks, head tracking, the waiting
// partner's materials, the placement of the table with the fighter's angles, the movement
// weights, grounding (not for the entrances), and the end of the player's other partner moves.
void set_up(const partner_ctx& p, move_kind kind) {
  rvobj* obj = p.obj;
  // The intro keeps the object's mirroring; the other moves begin unmirrored and get their flip
  // from flip_of when the animation is set.
  if (kind != MOVE_INTRO) {
    p.anim->cur.flags &= ~ANIM_MIRROR;
    obj->frame_flags &= u8(~RVOBJ_FLIPPED);
  }
  if (kind == MOVE_CHARGE || kind == MOVE_RISE) obj->behaviour &= u8(~RVOBJ_HEAD_TRACK);
  if (kind == MOVE_INTRO) obj->behaviour |= RVOBJ_HEAD_TRACK;
  show_waiting_partner(p);

  // u points from the opponent to the fighter, so a positive distance along it lies behind the
  // fighter and a negative one in front of him.
  const RVVECTOR u = partner_u(p.fighter, p.opponent);
  const RVVECTOR perp = {u.z, 0.0f, -u.x};
  const bool left = am_i_on_the_left2(p.fighter, p.opponent) != 0;
  const bool close = dist_v3_to_v3(&p.fighter->pos, &p.opponent->pos) < CLOSE_RANGE;
  const f32 floor = g_game_info.bgnd.ground_height;
  f32 along = 0.0f, side = 0.0f, height = floor, weight = 1.0f;
  switch (kind) {
    case MOVE_INTRO:
      along = 0.35f;
      // u and perp both reverse when the fighters change sides, and reversing side as well keeps
      // the partner on the same side in depth. With u = (-1, 0, 0), perp is (0, 0, 1) and 0.55
      // gives z + 0.55; with u = (1, 0, 0), perp is (0, 0, -1) and -0.55 gives z + 0.55 again.
      side = left ? 0.55f : -0.55f;
      weight = 0.5f;
      break;
    case MOVE_PROJECTILE:
      along = close ? 1.2f : 1.5f;
      weight = close ? 0.75f : 2.0f;
      break;
    case MOVE_CHARGE:
      along = 0.5f;
      side = left ? 0.45f : -0.45f;
      break;
    case MOVE_RISE:
    case MOVE_DROP:
      along = -0.2f;
      side = left ? -0.7f : 0.7f;
      // One entrance starts 2.5 below the floor and the other 6.535 above it, which is why the
      // ground bits are cleared for both further down.
      height = floor + (kind == MOVE_RISE ? -2.5f : 6.535f);
      break;
  }
  const RVVECTOR at = {p.fighter->pos.x + along * u.x + side * perp.x, height,
                       p.fighter->pos.z + along * u.z + side * perp.z};
  move_player_no_constrain_update(obj, &at, &p.fighter->ang);
  obj->ground_y = p.fighter->ground_y;
  set_root_and_obj_movement_weights(p.anim, 0.0f, weight);
  update_obj_pos(obj);
  if (kind == MOVE_RISE || kind == MOVE_DROP)
    obj->behaviour &= u8(~(HELD_ON_GROUND | GROUND_AND_LINE));
  else
    ground_partner(obj);
  // Also removes a watchdog left by an earlier switch, which would otherwise hide the partner in
  // the middle of this move.
  end_other_moves(p.record);
}

// The partner's exit jump that ends the intro and the double charge.
void leave(const item* me, const char* exit_function) {
  // Takes the weak handle and resolves everything itself, so a caller may come straight from a
  // sleep.
  partner_ctx p;
  if (!context(as_rvpdata_plyr(item_check(me)), &p)) return;
  transition_to_anim_script(p.anim, char_anim(p.record, 400), flip_of(p) + ANIM_MODE_HOLD, 0.25f);
  p.anim->cur.speed = 1.2f;
  p.obj->behaviour |= HELD_ON_GROUND;
  if (!sleep_until_frame(me, 5.0f) || !context(as_rvpdata_plyr(item_check(me)), &p)) return;
  // He is held on the ground for the first 5 frames, then released so that the jump can lift him.
  p.obj->behaviour &= u8(~(HELD_ON_GROUND | GROUND_AND_LINE));
  if (!sleep_until_frame(me, 26.0f) || !context(as_rvpdata_plyr(item_check(me)), &p)) return;
  snd_req(812);
  obj_set_gravity(p.obj, -0.01f);
  if (p.record->script)
    plyr_start_script_in_plyr_pdata_proc(
        p.record, PID_SIDEKICK_SCRIPT,
        get_script_function_by_name(p.record->script, exit_function));
  if (!sleep_ticks(me, 30.0f, &p)) return;
  // Gravity is switched off before he is hidden, so that the unseen object does not go on falling.
  p.obj->gravity = 0.0f;
  obj_turn_gravity_off(p.obj);
  hide_obj(p.obj);
}

// The set-up every body starts with; false (nothing done) without the partner.
bool begin(item* me, partner_ctx* p) {
  rvpdata_plyr* record = my_record();
  if (!record) return false;
  // Fills the handle that all later sleeps in the body check, so it has to come before the first
  // of them.
  item_set(me, as_rvhdr(record));
  return context(record, p);
}

void start_for_current(rvproc_entry* body) {
  if (plyr_pdata) start_partner_move(plyr_pdata, body);
}

}  // namespace

RVVECTOR partner_u(const rvobj* fighter, const rvobj* opponent) {
  RVVECTOR u = {fighter->pos.x - opponent->pos.x, 0.0f, fighter->pos.z - opponent->pos.z};
  const f32 length = length_xz(&u);
  // When both stand on the same spot there is no direction, and the zero vector makes any distance
  // along it 0. Otherwise only X and Z count: a fighter at (3, 0, 4) with the opponent at the
  // origin gives (0.6, 0, 0.8).
  if (length <= 0.0f) return {0.0f, 0.0f, 0.0f};
  return {u.x / length, 0.0f, u.z / length};
}

rvproc* start_partner_move(rvpdata_plyr* record, rvproc_entry* body) {
  if (!record || !body) return nullptr;
  // The new process gets the same pid, so the old moves must be ended before it is created.
  end_other_moves(record);
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_bigstack(partner_pid(record), PRIORITY_PARTNER, body,
                                              sizeof(partner_pdata), &data);
  // The body finds its fighter only through this field; with it empty, begin returns false.
  if (p) reinterpret_cast<partner_pdata*>(data)->record = record;
  return p;
}

void sidekick_intro_check() {
  for (plyr_info_struct& info : g_game_info.players) {
    rvpdata_plyr* record = info.pdata.get();
    if (record && record->has_sidekick) start_partner_move(record, p_plyr_sidekick_intro);
  }
}

void umbrelhazeth_sidekick_projectile() { start_for_current(p_plyr_sidekick_projectile); }
void umbrelhazeth_sidekick_double_charge() { start_for_current(p_plyr_sidekick_charge); }
void hazeth_victory_entrance() { start_for_current(p_plyr_hazeth_entrance); }
void umbrel_victory_entrance() { start_for_current(p_plyr_umbrel_entrance); }

s32 umbrelhazeth_fire_projectile_request() {
  if (!plyr_pdata) return 0;
  const s32 requested = (plyr_pdata->flags & PLYR_PARTNER_PROJECTILE) ? 1 : 0;
  // Reading takes the request away, so each raising of the flag is answered with 1 at most once.
  plyr_pdata->flags &= u8(~PLYR_PARTNER_PROJECTILE);
  return requested;
}

void sidekick_switch_style_swap(s32 n) {
  // Turns him toward the opponent after every single frame, so he keeps facing someone who moves.
  // A count of 0 or less does nothing.
  for (s32 i = 0; i < n; ++i) {
    ani_loop_more_frames(1.0f);
    face_opponent_now();
  }
}

void advance_sidekick_with_moveset(rvpdata_plyr* record) {
  start_partner_move(record, p_plyr_sidekick_switch);
}

// ---- The bodies --------------------------------------------------------------------------------

f32 p_plyr_sidekick_intro() {
  item me;
  partner_ctx p;
  if (!begin(&me, &p)) return -1.0f;
  set_up(p, MOVE_INTRO);
  const moveset* first = p.record->styles[0];
  transition_to_anim_script(p.anim, style_anim(p.record, first, 0), flip_of(p), 0.1f);
  p.anim->cur.speed = 1.0f;
  // The partner stays hidden for one more tick, so that he is not seen before the new animation
  // and place take hold.
  if (!sleep_ticks(&me, 1.0f, &p)) return -1.0f;
  unhide_obj(p.obj);
  if (!sleep_ticks(&me, f32(120 + randu0(30)), &p)) return -1.0f;
  p.obj->behaviour &= u8(~RVOBJ_HEAD_TRACK);
  leave(&me, "sidekick_intro_exit");
  return -1.0f;
}

f32 p_plyr_sidekick_projectile() {
  item me;
  partner_ctx p;
  if (!begin(&me, &p)) return -1.0f;
  set_up(p, MOVE_PROJECTILE);
  set_anim_script(p.anim, char_anim(p.record, 407), flip_of(p));
  p.anim->cur.speed = 1.25f;
  if (!sleep_ticks(&me, 1.0f, &p)) return -1.0f;
  unhide_obj(p.obj);
  if (!sleep_ticks(&me, 8.0f, &p)) return -1.0f;
  p.anim->cur.speed = 0.75f;
  random_hit(8);
  if (!sleep_ticks(&me, 5.0f, &p)) return -1.0f;
  // Raises the request on four ticks running, 14 to 17 after the start, then waits 12 more. The
  // flag holds a single request, so a script that asks less often than each tick sees fewer than
  // four.
  for (f32 pause : {1.0f, 1.0f, 1.0f, 12.0f}) {
    p.record->flags |= PLYR_PARTNER_PROJECTILE;
    if (!sleep_ticks(&me, pause, &p)) return -1.0f;
  }
  set_root_and_obj_movement_weights(p.anim, 0.0f, 0.5f);
  transition_to_anim_script(p.anim, char_anim(p.record, 411), flip_of(p) + ANIM_MODE_HOLD, 0.1f);
  p.anim->cur.speed = 2.0f;
  p.obj->behaviour |= HELD_ON_GROUND;
  p.obj->behaviour &= u8(~RVOBJ_HEAD_TRACK);
  if (!sleep_until_frame(&me, 5.0f) || !context(p.record, &p)) return -1.0f;
  p.obj->behaviour &= u8(~(HELD_ON_GROUND | GROUND_AND_LINE));
  if (!sleep_ticks(&me, 25.0f, &p)) return -1.0f;
  if (p.record->script)
    plyr_start_script_in_plyr_pdata_proc(
        p.record, PID_SIDEKICK_SCRIPT,
        get_script_function_by_name(p.record->script, "start_umbrel_exit_pfx"));
  snd_req(827);
  if (!sleep_ticks(&me, 5.0f, &p)) return -1.0f;
  hide_obj(p.obj);
  return -1.0f;
}

f32 p_plyr_sidekick_charge() {
  item me;
  partner_ctx p;
  if (!begin(&me, &p)) return -1.0f;
  set_up(p, MOVE_CHARGE);
  set_anim_script(p.anim, shared_ani[SHARED_CHARGE].get(), flip_of(p));
  if (!sleep_ticks(&me, 1.0f, &p)) return -1.0f;
  unhide_obj(p.obj);
  p.anim->cur.speed = 1.0f;
  // Read once, so the run stays straight even if the fighter turns while it lasts.
  const f32 heading = p.fighter->ang.y;
  const f32 s = std::sin(heading), c = std::cos(heading);
  if (!sleep_until_frame(&me, 5.0f) || !context(p.record, &p)) return -1.0f;
  const RVVECTOR run = {0.1f * s, 0.0f, 0.1f * c};
  obj_set_pos_vel(p.obj, &run);
  // Waits like sleep_until_frame, with the same way out for a short animation, but slows the run
  // on each tick: after 10 ticks 0.1 has become about 0.09.
  while (p.anim->cur.anim && p.anim->cur.frame < 24.0f &&
         anim_script_lastframe(p.anim->cur.anim) >= 24.0f) {
    if (!sleep_ticks(&me, 1.0f, &p)) return -1.0f;
    p.obj->pos_vel.x *= 0.99f;
    p.obj->pos_vel.z *= 0.99f;
    p.obj->pos_vel.y = 0.0f;
  }
  // Almost freezes the pose: at 0.1 frames a tick, the way from frame 24 to frame 26 takes about
  // 20 ticks.
  p.anim->cur.speed = 0.1f;
  if (!sleep_ticks(&me, 2.0f, &p)) return -1.0f;
  p.obj->pos_vel = {0.0f, 0.0f, 0.0f};
  // With the velocity bit cleared as well, he stands still until leave takes over.
  p.obj->motion &= u8(~RVOBJ_POS_VEL);
  if (!sleep_until_frame(&me, 26.0f)) return -1.0f;
  leave(&me, "start_hazeth_exit_pfx");
  return -1.0f;
}

f32 p_plyr_hazeth_entrance() {
  item me;
  partner_ctx p;
  if (!begin(&me, &p)) return -1.0f;
  set_up(p, MOVE_RISE);
  const RVVECTOR rise = {0.0f, 0.06f, 0.0f};
  obj_set_pos_vel(p.obj, &rise);
  snd_req(819);
  set_anim_script(p.anim, char_anim(p.record, 412), flip_of(p) + ANIM_ROOT_STILL);
  if (!sleep_ticks(&me, 1.0f, &p)) return -1.0f;
  unhide_obj(p.obj);
  p.anim->cur.speed = 1.0f;
  // From 2.5 below the floor to 1.3 above it at 0.06 a tick takes about 64 ticks.
  while (p.obj->pos.y < g_game_info.bgnd.ground_height + 1.3f)
    if (!sleep_ticks(&me, 1.0f, &p)) return -1.0f;
  // The upward speed is kept, so he slows first and falls later: 0.06 is used up after 10 ticks at
  // 0.006 each.
  obj_set_gravity(p.obj, -0.006f);
  p.obj->behaviour |= GROUND_AND_LINE;
  update_bone_hierarchy(p.obj);
  ground_me(p.obj);
  transition_to_anim_script(p.anim, char_anim(p.record, 413), flip_of(p), 0.05f);
  if (!sleep_ticks(&me, 24.0f, &p)) return -1.0f;
  p.obj->behaviour |= HELD_ON_GROUND;
  random_foot(2);
  shake_camera(2, 0.02f);
  p.anim->cur.speed = 0.6f;
  // Keeps the partner in his final pose; starting another partner move for this player ends the
  // process sooner.
  rvproc_sleep(LONG_SLEEP);
  return -1.0f;
}

f32 p_plyr_umbrel_entrance() {
  item me;
  partner_ctx p;
  if (!begin(&me, &p)) return -1.0f;
  set_up(p, MOVE_DROP);
  set_anim_script(p.anim, char_anim(p.record, 417), flip_of(p) + ANIM_MODE_HOLD);
  if (!sleep_ticks(&me, 1.0f, &p)) return -1.0f;
  unhide_obj(p.obj);
  p.anim->cur.speed = 0.6f;
  if (!sleep_ticks(&me, 4.0f, &p)) return -1.0f;
  snd_req(3451);
  // At 0.6 frames a tick, frame 26 comes after about 43 ticks. Only then is he put on the ground,
  // together with the sound and the shake.
  if (!sleep_until_frame(&me, 26.0f) || !context(p.record, &p)) return -1.0f;
  ground_partner(p.obj);
  random_hit(1);
  shake_camera(2, 0.02f);
  p.obj->behaviour &= u8(~RVOBJ_HEAD_TRACK);
  transition_to_anim_script(p.anim, char_anim(p.record, 411), flip_of(p) + ANIM_MODE_HOLD, 0.05f);
  p.anim->cur.speed = 0.6f;
  rvproc_sleep(LONG_SLEEP);
  return -1.0f;
}

f32 p_plyr_sidekick_switch() {
  constexpr s32 STANDING = 0, STEP_FORWARD = 0x2000, STEP_BACKWARD = 0x2001;
  constexpr u8 SET_PIECE = GI0_ARENA_FINISHER | GI0_LEVEL_TRANSITION;
  item me;
  partner_ctx p;
  if (!begin(&me, &p)) return -1.0f;
  const s32 state = p.record->state;
  // Checked before anything is touched, so a refused switch leaves the partner as he was.
  if ((state != STANDING && state != STEP_FORWARD && state != STEP_BACKWARD) ||
      (g_game_info.flags[0] & SET_PIECE))
    return -1.0f;
  show_waiting_partner(p);
  const f32 weight = is_plyr_airborn(p.opponent, p.record->his_pdata) ? 3.0f : 2.0f;
  set_root_and_obj_movement_weights(p.anim, 0.0f, weight);
  const RVVECTOR u = partner_u(p.fighter, p.opponent);
  // Places him 2.5 behind the fighter: with the fighter at x 4 and the opponent at x 1, he stands
  // at x 6.5.
  const RVVECTOR at = {p.fighter->pos.x + 2.5f * u.x, p.fighter->pos.y,
                       p.fighter->pos.z + 2.5f * u.z};
  move_player_no_constrain_update(p.obj, &at, &p.fighter->ang);
  update_obj_pos(p.obj);
  ground_partner(p.obj);
  end_other_moves(p.record);
  set_anim_script(p.anim, style_anim(p.record, p.record->active_moveset, 5), 0);
  if (!sleep_ticks(&me, 1.0f, &p)) return -1.0f;
  unhide_obj(p.obj);
  p.anim->cur.speed = 1.25f;
  rvhdr* data = nullptr;
  // Shares the pid of the partner moves, so it must be created after end_other_moves above, and
  // the next partner move ends it.
  if (_create_rvproc_generic_bigstack(partner_pid(p.record), PRIORITY_PARTNER,
                                      p_sidekick_watchdog_launcher, sizeof(partner_pdata), &data))
    reinterpret_cast<partner_pdata*>(data)->record = p.record;
  // Tested again because a tick has passed. On this way out the watchdog is already running and
  // takes the partner away later.
  if (g_game_info.flags[0] & SET_PIECE) return -1.0f;
  rvproc* fighter_proc = reinterpret_cast<rvproc*>(item_check(&p.record->own_proc));
  cmdscript* interpreter = fighter_proc ? get_cmdscript_for_proc(fighter_proc) : nullptr;
  if (interpreter) {
    // The function is chosen before the transfer, so that the fighter's process finds it when it
    // starts on the new body.
    interpreter->next_function = PARTNER_SWITCH_FUNCTION;
    xfer_player_proc(fighter_proc, r_call_script_function);
  }
  return -1.0f;
}

f32 p_sidekick_watchdog_launcher() {
  rvpdata_plyr* record = my_record();
  item me;
  if (!record) return -1.0f;
  item_set(&me, as_rvhdr(record));
  rvproc_sleep(f32(PARTNER_WATCHDOG_TICKS));
  // The record may have gone during the long sleep, so only the weak handle is trusted here.
  record = as_rvpdata_plyr(item_check(&me));
  rvobj* obj = record ? plyr_pdata_get_sidekick_obj(record) : nullptr;
  if (obj && !(obj->frame_flags & RVOBJ_HIDDEN)) hide_obj(obj);
  return -1.0f;
}

s32 advance_my_sidekick_from_behind_with_moveset() {
  partner_ctx p;
  if (!context(plyr_pdata, &p)) return 1;
  // The fighter is grounded first because the target position below takes its height from him.
  p.fighter->behaviour |= HELD_ON_GROUND | GROUND_AND_LINE;
  update_bone_hierarchy(p.fighter);
  ground_me(p.fighter);
  stop_me();
  // Lifted for the moves below and put back at the end. There is no return in between, and one
  // added there would leave the restrictions off.
  tightrope_restrictions_off();
  const RVVECTOR u = partner_u(p.fighter, p.opponent);
  const RVVECTOR at = {p.opponent->pos.x - 2.0f * u.x, p.fighter->pos.y,
                       p.opponent->pos.z - 2.0f * u.z};
  move_player_no_constrain_update(p.obj, &at, &p.obj->ang);
  unhide_obj(p.obj);
  active_sidekick_swap(p.record, 0);
  // Besides sending the partner off, this ends the switch's watchdog, which has the same pid.
  start_partner_move(p.record, p_sidekick_exit_now);
  if (rvpdata_anim* own = fighter_anim_state(p.record))
    set_root_and_obj_movement_weights(own, 0.0f, 1.0f);
  move_player_no_constrain_update(p.fighter, &at, &p.fighter->ang);
  face_opponent_now();
  update_obj_pos(p.fighter);
  const moveset* style = p.record->active_moveset;
  if (rvpdata_anim* own = fighter_anim_state(p.record)) {
    set_anim_script(own, style_anim(p.record, style, 5), 0);
    const style_table_row* row = style ? style->style_table.get() : nullptr;
    // Without a style row the speed stays as set_anim_script left it.
    if (row) own->cur.speed = row->walk_forward_speed;
  }
  tightrope_restrictions_on();
  return 1;
}

f32 p_sidekick_exit_now() {
  item me;
  partner_ctx p;
  if (!begin(&me, &p)) return -1.0f;
  const moveset* style = p.record->active_moveset;
  transition_to_anim_script(p.anim, style_anim(p.record, style, 6), 0, 0.2f);
  const style_table_row* row = style ? style->style_table.get() : nullptr;
  // Walks off a fifth faster than the style's own backward walk: 0.5 becomes 0.6, and without a
  // row the speed is 1.2.
  p.anim->cur.speed = 1.2f * (row ? row->walk_backward_speed : 1.0f);
  p.obj->behaviour |= HELD_ON_GROUND;
  if (!sleep_ticks(&me, 45.0f, &p)) return -1.0f;
  sidekick_cool_vanish(p.record);
  return -1.0f;
}

// ---- Installation ------------------------------------------------------------------------------

void partner_install() {
  round_services.sidekick_intro_check = sidekick_intro_check;
  styles_services.p_plyr_sidekick_switch = p_plyr_sidekick_switch;
  // Script commands take no C++ parameters: the count is read from the script's arguments, and
  // commands with a result pass it back through set_r0.
  script_command_bind(690, "_sidekick_switch_style_swap",
                      [] { sidekick_switch_style_swap(s32(current_args[1])); });
  script_command_bind(691, "_umbrel_victory_entrance", umbrel_victory_entrance);
  script_command_bind(692, "_hazeth_victory_entrance", hazeth_victory_entrance);
  script_command_bind(693, "_umbrelhazeth_fire_projectile_request",
                      [] { set_r0(umbrelhazeth_fire_projectile_request()); });
  script_command_bind(696, "_umbrelhazeth_sidekick_projectile", umbrelhazeth_sidekick_projectile);
  script_command_bind(697, "_umbrelhazeth_sidekick_double_charge",
                      umbrelhazeth_sidekick_double_charge);
  script_command_bind(1108, "_advance_my_sidekick_from_behind_with_moveset",
                      [] { set_r0(advance_my_sidekick_from_behind_with_moveset()); });
}
