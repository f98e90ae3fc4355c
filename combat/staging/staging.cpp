// staging.cpp -- the special-move staging functions of characters' move scripts: placements next
// to, behind and above the opponent, the swap of places, the teleport scale, the blast, the
// scripted attack, and the arena's level swap.

#include "combat/staging/staging.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "arenas/bgnd/bgnd.h"
#include "combat/anim/anim_verbs.h"
#include "combat/cmds/cmds.h"
#include "combat/hits/hits.h"
#include "combat/reactions/reactions.h"
#include "combat/stance/stance.h"
#include "combat/states/states.h"
#include "combat/styles/styles.h"
#include "combat/weapons/weapons.h"
#include "finishers/moves/moves.h"
#include "audio/game/game_sound.h"
#include "fight/collision/collision.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/pads/pads.h"
#include "fight/round/round.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "platform/os.h"
#include "scene/art/art.h"
#include "scene/cmds/script_cmds.h"

// Carries out the staged parts of characters' special moves: it places the mover relative to his
// opponent, scales him, spawns a blast, throws a spear, lends him a weapon, and swaps the arena's
// level. The functions called from scripts act on the current fighter and give up when a record or
// object they need is missing. Effects that outlast the call run in small processes, which find
// their objects again through item handles on each run and return -1 to end. The spear is a chain
// of continuations: throw_spear waits on the opponent's state, then goes on into tug_in_spear or
// retract_spear, which leave through j_exit. combat_staging_install must run before scripts can
// reach these functions by number, and current_level keeps the arena's level between swaps.
s32 current_level = 0;

namespace {

// Resolves the handle at the moment of use; callers test the result for null, so do not keep it
// across a sleep.
rvobj* obj_of(const item* it) { return as_rvobj(item_check(it)); }

// The current fighter and his opponent with their objects, or false.
bool both(rvpdata_plyr*& me, rvobj*& mine, rvobj*& his) {
  // On false the three outputs may be unset or only partly set, so a caller must leave without
  // reading them.
  me = plyr_pdata;
  if (!me) return false;
  mine = obj_of(&me->obj);
  his = me->his_pdata ? obj_of(&me->his_pdata->obj) : nullptr;
  return mine && his;
}

// Puts the mover at the opponent's x and z plus u x k; y stays unless a height is given.
bool place(f32 k, const f32* height) {
  rvpdata_plyr* me;
  rvobj *mine, *his;
  if (!both(me, mine, his)) return false;
  // u points from the opponent towards the mover, so a positive k stays on the mover's side and a
  // negative k lands beyond the opponent. With the mover at x 5 and the opponent at x 2 on the
  // same z, u.x is 1: k 1.25 gives x 3.25 and k -2 gives x 0. If both stand on one spot u is zero
  // and the mover lands exactly on the opponent.
  const RVVECTOR u = unit_from_him(&mine->pos, &his->pos);
  mine->pos.x = his->pos.x + u.x * k;
  mine->pos.z = his->pos.z + u.z * k;
  if (height) mine->pos.y = *height;
  mine->motion |= RVOBJ_POS_CHANGED;
  return true;
}

// Unless in the arena that keeps its own line, the line's last position becomes his.
void line_to_opponent() {
  if (g_game_info.bgnd.bgnd_row == ARENA_NO_LINE_UPDATE) return;
  rvpdata_plyr* me;
  rvobj *mine, *his;
  if (!both(me, mine, his)) return;
  // The player number is the mover's but the position is the opponent's, so this must run while
  // the opponent's object is still there; both() checks that.
  set_constrain_last_pos(me->plyr_num, &his->pos);
}

void set_reflection_hidden(rvpdata_plyr* record, bool hidden) {
  rvobj* reflection = record ? obj_of(&record->reflection_double) : nullptr;
  if (!reflection) return;
  if (hidden)
    reflection->frame_flags |= RVOBJ_HIDDEN;
  else
    reflection->frame_flags &= u8(~RVOBJ_HIDDEN);
}

// Callback for RpClumpForAllAtomics; it returns the atomic because a null return would stop the
// walk before the remaining atomics are coloured.
RpAtomic* colour_atomic(RpAtomic* atomic, void* colour) {
  set_atomic_material_color(atomic, static_cast<const RwRGBA*>(colour));
  return atomic;
}

}  // namespace

// Height is ignored: a difference of x 3 and z 4 gives (0.6, 0, 0.8) whatever the two y values
// are.
RVVECTOR unit_from_him(const RVVECTOR* mine, const RVVECTOR* his) {
  RVVECTOR u = {mine->x - his->x, 0.0f, mine->z - his->z};
  const f32 len = std::sqrt(u.x * u.x + u.z * u.z);
  // Two fighters on the same x and z would divide by zero; they get the zero vector instead.
  if (len <= 0.0f) return {0.0f, 0.0f, 0.0f};
  return {u.x / len, 0.0f, u.z / len};
}

void zephrin_teleport_position() {
  // Two units beyond the opponent, at the mover's present height. The line, the facing flag and
  // the danger zone are touched only when the placement succeeded.
  if (!place(-2.0f, nullptr)) return;
  line_to_opponent();
  clear_my_face_opponent_flag();
  bgnd_clear_danger_zone_callback(plyr_pdata);
}

void vexmire_teleport_position() {
  // The height is measured from the arena's ground, not from either fighter, so a mover who was in
  // the air still arrives 2.2 above the ground.
  const f32 y = g_game_info.bgnd.ground_height + 2.2f;
  if (!place(-3.0f, &y)) return;
  bgnd_clear_danger_zone_callback(plyr_pdata);
  line_to_opponent();
}

// Stays on the mover's own side, 1.25 from the opponent, and keeps his height.
void talvio_teleport_position() {
  if (place(1.25f, nullptr)) line_to_opponent();
}

void ysvarra_sky_set_position() {
  const f32 y = g_game_info.bgnd.ground_height + 4.0f;
  // Three units from the opponent on the mover's side and four above the ground. Unlike the
  // teleports this leaves the line's last position as it was.
  place(3.0f, &y);
}

// Exactly 1 turns the collisions off; any other value turns them on again. Turning on sets both
// object bits whatever they were before, so calls should come in pairs. Other characters than the
// two named are left alone.
void disable_ysvarra_collisions(s32 off) {
  rvpdata_plyr* me = plyr_pdata;
  if (!me || (me->character != CHAR_SKY_DROP && me->character != CHAR_PARTNERS)) return;
  rvobj* obj = obj_of(&me->obj);
  if (off == 1) {
    me->collision_disable = 1;
    if (obj) obj->behaviour &= u8(~(RVOBJ_TIGHTROPE | RVOBJ_GROUNDED));
  } else {
    me->collision_disable = 0;
    if (obj) obj->behaviour |= RVOBJ_TIGHTROPE | RVOBJ_GROUNDED;
  }
}

void switch_plyr_positions() {
  rvobj* one = g_game_info.players[0].obj.get();
  rvobj* two = g_game_info.players[1].obj.get();
  if (!one || !two) return;
  // Saved before the first move, because the second move needs the place player 1 has just left.
  // Each fighter keeps his own height and angles: from (1, 0, 2) and (5, 3, 6), player 1 goes to
  // (5, 0, 6) and player 2 to (1, 3, 2).
  const RVVECTOR one_was = one->pos;
  const RVVECTOR to_two = {two->pos.x, one->pos.y, two->pos.z};
  const RVVECTOR one_ang = one->ang;
  move_player(one, &to_two, &one_ang);
  const RVVECTOR to_one = {one_was.x, two->pos.y, one_was.z};
  const RVVECTOR two_ang = two->ang;
  move_player(two, &to_one, &two_ang);
}

// ---- The teleport scale ------------------------------------------------------------------------

void start_vexmire_teleport_scale(f32 step, f32 shrink_time) {
  rvpdata_plyr* me = plyr_pdata;
  rvobj* obj = me ? obj_of(&me->obj) : nullptr;
  if (!obj) return;
  rvhdr* data = nullptr;
  // The process is created before the object is touched, so a failed creation leaves the fighter's
  // scale and reflection unchanged.
  if (!_create_rvproc_generic_tinystack(PID_TELEPORT_SCALE, PRIORITY_STAGING, p_vexmire_scale,
                                        sizeof(teleport_scale_pdata), &data) ||
      !data)
    return;
  auto* d = reinterpret_cast<teleport_scale_pdata*>(data);
  item_set(&d->obj, as_rvhdr(obj));
  d->record = me;
  d->countdown = TELEPORT_COUNTDOWN;
  d->phase = 0;
  d->shrink_time = shrink_time;
  d->scale = 1.0f;
  d->step = step;
  obj->motion |= RVOBJ_SCALE;
  obj->scale = {1.0f, 1.0f, 1.0f};
  set_reflection_hidden(me, true);
}

// Shrinks by `step` per run until shrink_time falls below zero, then grows until the scale passes
// 1. The timers fall by game_speed but the step does not depend on it. With shrink_time 5 and
// game_speed 1 the timer goes 4, 3, 2, 1, 0, -1, so the sixth run changes the phase.
f32 p_vexmire_scale() {
  auto* d = reinterpret_cast<teleport_scale_pdata*>(apdata);
  rvobj* obj = d ? obj_of(&d->obj) : nullptr;
  if (!obj) return -1.0f;
  // The fighter record is the object's: it lives while the object does.
  d->countdown -= game_speed;
  // Ends the effect whichever phase it is in; a step of 0, which would never grow past 1, still
  // finishes here with the scale flag cleared and the reflection shown.
  if (d->countdown < 0.0f) {
    obj->motion &= u8(~RVOBJ_SCALE);
    set_reflection_hidden(d->record, false);
    return -1.0f;
  }
  if (d->phase == 0) {
    // The floor keeps a long shrink from reaching zero or turning the model inside out with a
    // negative scale.
    d->scale = std::max(TELEPORT_MIN_SCALE, d->scale - d->step);
    d->shrink_time -= game_speed;
    if (d->shrink_time < 0.0f) {
      d->phase = 1;
      // Returns before the object is written, so for this run it keeps the scale of the run
      // before.
      return 1.0f;
    }
  } else {
    d->scale += d->step;
    // A scale above 1 is not written to the object; clearing the flag ends the scaling instead.
    if (d->scale > 1.0f) {
      set_reflection_hidden(d->record, false);
      obj->motion &= u8(~RVOBJ_SCALE);
      return -1.0f;
    }
  }
  obj->scale = {d->scale, d->scale, d->scale};
  return 1.0f;
}

// ---- The blast ---------------------------------------------------------------------------------

s32 blast_alpha(s32 remaining, s32 total, s32 start, s32 end) {
  // This case must come first: with remaining equal to total the division below would be by zero.
  if (remaining == total) return start;
  // The quotient is at least 1 until half the time has gone, so the clamp holds the start value
  // that long. With total 40, remaining 30 gives 3, clamped to 1; with total 60, remaining 20
  // gives 20 / 40 = 0.5, halfway between start and end; remaining 0 gives the end value.
  f32 t = f32(remaining) / f32(total - remaining);
  t = std::clamp(t, 0.0f, 1.0f);
  return s32(f32(end) * (1.0f - t) + f32(start) * t);
}

void blast_effect_at_plyr() {
  rvpdata_plyr* me = plyr_pdata;
  rvobj* mine = me ? obj_of(&me->obj) : nullptr;
  if (!mine) return;
  rvobj* blast = load_named_model_for_player("BLAST", me->plyr_num, BLAST_OBJECT_ID, 1);
  if (!blast) {
    OSReport("duelforge: the blast model is missing; no blast\n");
    return;
  }
  blast->pos = {mine->pos.x, g_game_info.bgnd.ground_height, mine->pos.z};
  blast->motion |= RVOBJ_POS_CHANGED | RVOBJ_SCALE;
  blast->scale = {BLAST_START_SCALE, BLAST_START_SCALE, BLAST_START_SCALE};
  insert_fgnd_rvobj(blast);
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_tinystack(PID_BLAST, PRIORITY_STAGING, p_blast,
                                               sizeof(blast_pdata), &data);
  if (!p || !data) {
    // The process would have owned the model, so when it cannot be created the model is destroyed
    // here.
    rvhdr_destroy(as_rvhdr(blast));
    return;
  }
  auto* d = reinterpret_cast<blast_pdata*>(data);
  item_set(&d->obj, as_rvhdr(blast));
  // The total is kept beside the count because blast_alpha needs both.
  d->remaining = d->total = BLAST_TICKS;
  d->start_alpha = BLAST_START_ALPHA;
  d->end_alpha = BLAST_END_ALPHA;
  // The model dies with the process.
  rv_append(as_rvhdr(blast), &p->data_list);
}

f32 p_blast() {
  auto* d = reinterpret_cast<blast_pdata*>(apdata);
  rvobj* obj = d ? obj_of(&d->obj) : nullptr;
  if (!obj) return -1.0f;
  // Growth is added per run and capped, so the blast stays at its largest size for the rest of its
  // life.
  const f32 s = std::min(BLAST_MAX_SCALE, obj->scale.x + BLAST_GROWTH);
  obj->scale = {s, s, s};
  RwRGBA colour = {100, 255, 100,
                   u8(blast_alpha(d->remaining, d->total, d->start_alpha, d->end_alpha))};
  for (s32 c = 0; c < obj->clump_count && c < 2; ++c)
    if (RpClump* clump = obj->clump[c]) RpClumpForAllAtomics(clump, colour_atomic, &colour);
  // The count is taken down after drawing, so the run with remaining 0 still draws the end alpha,
  // and a count of 3 gives four runs.
  d->remaining -= 1;
  return d->remaining < 0 ? -1.0f : 1.0f;
}

// ---- The scripted attack -----------------------------------------------------------------------

void attack_opponent_with(anim_script* anim, const attack_record* a, s32 c) {
  // Runs one attack from its record in three phases: 1 during the wind-up to windup_end_frame, 2
  // while the animation plays on to hit_end_frame with the collision checks, 3 afterwards. The
  // region and the block requirement are set before the animation they belong to. `c` is handed
  // through to the collision step unchanged.
  rvpdata_plyr* me = plyr_pdata;
  if (!me || !a) return;
  set_attackers_attack_region(a->region);
  me->attack_start_tick = game_tick_ctr;
  me->attack_phase = 1;
  set_block_requirement(a->block);
  attack_to_frame_x(anim, a->voice, a->swing, u32(a->blend_mode), a->windup_end_frame, a->blend,
                    a->speed, a->weight);
  me->attack_phase = 2;
  ani_to_frame_x_col(a->region, c, a->block, a->hit_end_frame, a->size, a->attack, a->damage);
  me->attack_phase = 3;
}

// ---- The spear throw ---------------------------------------------------------------------------

namespace {

constexpr s32 SND_SPEAR_THROW = 716, SND_HERO_SPEAR_THROW = 778;
constexpr s32 SND_SPEAR_TUG = 719, SND_HERO_SPEAR_TUG = 781;
constexpr s32 SND_SPEAR_PULL = 724, SND_HERO_SPEAR_PULL = 782, SND_HERO_2_SPEAR_PULL = 784;
constexpr s32 SPEAR_ATTACK_KIND = 3, SPEAR_ATTACK_VALUE = 0x33;
constexpr s32 SPEAR_THROW_FRAME = 12;
constexpr f32 SPEAR_ATTACK_TICKS = 7.0f;

[[noreturn]] void continue_in(rvproc_entry* entry) { jump_sleep(entry, 0.0f); }

// Both hero characters use the shifted animation set and the hero throw and tug sounds; only the
// pull sound tells them apart.
bool is_hero(const rvpdata_plyr* me) {
  return me->character == CHAR_HERO || me->character == CHAR_HERO_2;
}

// The spear animation of the thrower's set, blended in: true. A missing one lets a tick pass and
// the move goes on without playing it (false), reported.
bool spear_anim(const rvpdata_plyr* me, s32 n, u32 flags, f32 blend) {
  const s32 id = n + (is_hero(me) ? SPEAR_HERO_ANIM_OFFSET : 0);
  if (anim_script* a = get_animation(id)) {
    blend_to_ani(a, flags, blend);
    return true;
  }
  OSReport("duelforge: the spear's animation %d is missing; the move goes on without it\n",
           int(id));
  rvproc_sleep(1.0f);
  return false;
}

rvproc* live_spear(rvpdata_plyr* me) {
  return me ? reinterpret_cast<rvproc*>(item_check(&me->spear)) : nullptr;
}

// Moves a live spear process into its kill entry; with no spear out it does nothing, so it can be
// called at any time.
void spear_to_end(rvpdata_plyr* me) {
  if (rvproc* p = live_spear(me)) xfer_proc(p, p_vn_spear_kill);
}

[[noreturn]] void spear_out() {
  blend_to_stance(0.1f);
  continue_in(j_exit);
}

}  // namespace

// Ends an earlier spear, plays the throw, starts the new spear and waits for its outcome. Apart
// from the missing-record case it does not return: it leaves through tug_in_spear, retract_spear
// or spear_out.
f32 throw_spear() {
  rvpdata_plyr* me = plyr_pdata;
  if (!me) return -1.0f;
  me->secondary_state = SPEAR_SECONDARY_STATE;
  set_block_requirement(0);
  SERVICE(styles_services, trial_register_attack)
  (me->plyr_num, SPEAR_ATTACK_VALUE, SPEAR_ATTACK_KIND);
  if (rvobj* mine = obj_of(&me->obj))
    me->projectile_floats[0] = mine->pos.x, me->projectile_floats[2] = mine->pos.z;
  me->projectile_word = 1;
  // The handle is about to be overwritten, so an earlier spear must be ended first or nothing here
  // could reach it again.
  spear_to_end(me);

  const bool throwing = spear_anim(me, SPEAR_ANIM_THROW, 0, 0.1f);
  // The sound falls on frame 12 of the throw. Without the animation the waits are left out, but
  // the sound and the spear still come.
  if (throwing) ani_to_frame_x(f32(SPEAR_THROW_FRAME));
  snd_req(is_hero(me) ? SND_HERO_SPEAR_THROW : SND_SPEAR_THROW);
  if (throwing) ani_to_end();
  me->state = STATE_SPEAR_THROWN;
  me->attack_info[ATTACK_INFO_END_TICK] = exec_tick_ctr + s32(SPEAR_ATTACK_TICKS);
  ++me->attack_info[ATTACK_INFO_COUNTER];
  // If no spear starts, the handle is cleared so that later steps find no spear.
  if (rvproc* spear = start_vexmire_spear(SPEAR_VICTIM_BONE))
    item_set(&me->spear, as_rvhdr(spear));
  else
    item_clear(&me->spear);
  if (spear_anim(me, SPEAR_ANIM_FOLLOW, 0, 0.1f)) {
    ani_x_more_frames(10.0f);
    ani_to_end();
  }

  // The opponent hit or missed, within 60 ticks.
  f32 waited = 0.0f;
  for (;;) {
    // Read afresh after each sleep, because the opponent's state changes while this process waits.
    const s32 his = me->his_pdata ? me->his_pdata->state : 0;
    // Only these two states end the wait early. STATE_SPEAR_HIT and STATE_SPEAR_MISSED_2 are not
    // looked for here but are accepted by the choice below. The wait counts game_speed, so it
    // follows the game's pace.
    if (his == STATE_SPEAR_HELD || his == STATE_SPEAR_MISSED || waited >= f32(SPEAR_WAIT_TICKS))
      break;
    rvproc_sleep(1.0f);
    waited += game_speed;
  }
  // The state bit and the two fields set at the start are cleared before the branches, so every
  // way out below leaves them reset.
  me->state &= ~0x1000;
  me->projectile_word = 0;
  me->secondary_state = 0;

  // The round may have ended during the wait. The fighter then goes back to his stance without
  // tugging, and the spear is ended only if the match is decided.
  if (!(g_game_info.flags[0] & GI0_FIGHTING)) {
    if (g_game_info.flags[1] & GI1_MATCH_DECIDED) spear_to_end(me);
    spear_out();
  }
  const s32 his = me->his_pdata ? me->his_pdata->state : 0;
  // continue_in does not return, so the last spear_out is reached only when the wait ran out with
  // the opponent in none of the four states.
  if (his == STATE_SPEAR_HELD || his == STATE_SPEAR_HIT) continue_in(tug_in_spear);
  if (his == STATE_SPEAR_MISSED || his == STATE_SPEAR_MISSED_2) continue_in(retract_spear);
  spear_out();
}

f32 tug_in_spear() {
  rvpdata_plyr* me = plyr_pdata;
  if (!me) return -1.0f;
  snd_req(is_hero(me) ? SND_HERO_SPEAR_TUG : SND_SPEAR_TUG);
  const bool pulling = spear_anim(me, SPEAR_ANIM_PULL, 3, 0.1f);
  if (pulling) set_ani_speed(0.5f);
  snd_req(me->character == CHAR_HERO     ? SND_HERO_SPEAR_PULL
          : me->character == CHAR_HERO_2 ? SND_HERO_2_SPEAR_PULL
                                         : SND_SPEAR_PULL);
  // The opponent is sent into his reaction before the wait for frame 10, so he is pulled while the
  // thrower's animation plays.
  reaction_xfer_him_nohit(REACTION_SPEAR_PULL);
  if (pulling) ani_to_blend_frame(10.0f);
  // Locks the move only after a successful tug; a miss does not come through here.
  disable_this_move_exec(SPEAR_LOCKED_MOVE, SPEAR_LOCK_TICKS);
  spear_out();
}

// Also works when the spear has already gone: the retract step is skipped and the fighter still
// returns to his stance.
f32 retract_spear() {
  if (rvproc* p = live_spear(plyr_pdata)) xfer_spearproc_to_retract(p);
  spear_out();
}

void kill_spear() { spear_to_end(plyr_pdata); }

// ---- The ice projectile ------------------------------------------------------------------------

void configure_iceball(rvobj* obj) {
  // The three sub-objects are asked for by ids 1 to 3 and a missing one is skipped. The core spins
  // about x, the halo faces the camera, and the glow and halo do not write depth. Core and halo
  // get z offsets of -5 and -10, so their relative order depends on keeping both.
  if (!obj) return;
  obj->motion |= RVOBJ_SCALE;
  obj->scale = {ICEBALL_SCALE, ICEBALL_SCALE, ICEBALL_SCALE};
  if (rvsobj* core = obj_create_sobjs_by_id(obj, 1)) {
    const RVVECTOR spin = {ICEBALL_SPIN, 0.0f, 0.0f};
    sobj_set_ang_vel(core, &spin);
    core->motion |= RVOBJ_ANG_SET;
    core->z_offset = -5.0f;
  }
  if (rvsobj* glow = obj_create_sobjs_by_id(obj, 2)) {
    glow->motion = u8((glow->motion | RVOBJ_ANG_SET) & ~RVOBJ_SCALE);
    glow->render |= RVSOBJ_NO_ZWRITE;
  }
  if (rvsobj* halo = obj_create_sobjs_by_id(obj, 3)) {
    halo->render |= RVSOBJ_FACE_CAMERA | RVSOBJ_NO_ZWRITE;
    halo->z_offset = -10.0f;
  }
}

// ---- The temporary weapon ----------------------------------------------------------------------

namespace {

void* active_weapons(rvpdata_plyr* r) {
  return r->active_moveset ? static_cast<void*>(r->active_moveset->weapons) : nullptr;
}

// The weapons of the record in the fighter's hands and shown.
void grab_and_show(rvpdata_plyr* r, void* weapons) {
  // Finds the style from its weapon array, so callers can pass the bare record pointer that
  // shown_weapon_record holds.
  moveset* style = moveset_of_weapon_record(weapons);
  if (!style) return;
  // The weapons are put in the hands before the show call, and an empty slot is passed over.
  for (s32 slot = 0; slot < WEAPON_SLOTS; ++slot)
    if (rvobj* w = obj_of(&style->weapons[slot])) plyr_weapon_record_grab(r, weapons, slot, w);
  plyr_weapon_show(0, weapons, r);
}

bool has_weapons(void* weapons) {
  moveset* style = moveset_of_weapon_record(weapons);
  return style && is_weapon_style(style);
}

// The callback is optional; a record without one is left alone.
void weapon_hook(rvpdata_plyr* r, void* weapons) {
  if (r->moveset_callback) r->moveset_callback(r, weapons);
}

}  // namespace

// Shows the weapons of the fighter's first weapon style while another style is active, and starts
// a process that puts his own back.
void start_special_weapon_monitor() {
  rvpdata_plyr* me = plyr_pdata;
  if (!me) return;
  void* shown = nullptr;
  for (moveset* style : me->styles)
    if (style && is_weapon_style(style)) {
      shown = style->weapons;
      break;
    }
  void* own = active_weapons(me);
  // Nothing to lend: there is no weapon style, or its weapons are already the active ones. In the
  // second case the record is still noted as shown, and no process is started.
  if (!shown || shown == own) {
    if (shown) me->shown_weapon_record = shown;
    return;
  }
  me->shown_weapon_record = shown;
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_tinystack(PID_WATCH_WEAPON, PRIORITY_STAGING, p_watch_weapon,
                                        sizeof(watch_weapon_pdata), &data) ||
      !data) {
    // Without the process nothing would take the lent weapon away, so the note is undone before a
    // weapon has been touched.
    me->shown_weapon_record = own;
    return;
  }
  if (has_weapons(own)) plyr_weapon_hide(0, own, me);
  grab_and_show(me, shown);
  weapon_hook(me, shown);
  plyr_weapon_trail_show(shown);
  auto* d = reinterpret_cast<watch_weapon_pdata*>(data);
  // The process to watch is the fighter's own, or the running one if his handle is empty.
  rvproc* fighter = reinterpret_cast<rvproc*>(item_check(&me->own_proc));
  if (!fighter) fighter = aproc;
  item_set(&d->fighter_proc, fighter ? &fighter->hdr : nullptr);
  // The entry is remembered because a change of entry is how p_watch_weapon learns that the
  // fighter has left this move.
  d->entry = fighter ? fighter->entry.get() : nullptr;
  d->record = me;
  d->countdown = f32(WATCH_WEAPON_TICKS);
}

f32 p_watch_weapon() {
  auto* d = reinterpret_cast<watch_weapon_pdata*>(apdata);
  if (!d) return -1.0f;
  auto* fighter = reinterpret_cast<rvproc*>(item_check(&d->fighter_proc));
  // Counts runs, not game_speed, unlike the teleport's timers.
  d->countdown -= 1.0f;
  // The lent weapon goes when the time is up, the fighter's process is gone, or it has moved to
  // another entry. p_hide_and_die continues in the same process and reads the same data block, so
  // both must agree on its type.
  if (d->countdown < 0.0f || !fighter || fighter->entry.get() != d->entry)
    continue_in(p_hide_and_die);
  return 1.0f;
}

f32 p_hide_and_die() {
  auto* d = reinterpret_cast<watch_weapon_pdata*>(apdata);
  // With the fighter's process gone the record is not read at all; this test must stay ahead of
  // the use of d->record.
  if (!d || !item_check(&d->fighter_proc)) return -1.0f;
  rvpdata_plyr* r = d->record;
  // While the fighter is held frozen the weapon stays; returning 1 makes the process try again a
  // tick later.
  if (r->state == STATE_FROZEN_HOLD) return 1.0f;
  void* own = active_weapons(r);
  void* shown = r->shown_weapon_record;
  // Stops if the shown record is already the active one, for instance after the fighter changed
  // into the lent style; hiding it then would take away the weapons he is using.
  if (!shown || shown == own) return -1.0f;
  plyr_weapon_hide(0, shown, r);
  plyr_weapon_trail_hide(shown);
  r->shown_weapon_record = own;
  if (has_weapons(own)) {
    grab_and_show(r, own);
    weapon_hook(r, own);
  }
  // The hook runs a second time whatever the style: the character that registers it keys its
  // blades to the weapon record handed over, so a repeat changes nothing.
  weapon_hook(r, own);
  return -1.0f;
}

// ---- The level swap ----------------------------------------------------------------------------

s32 next_swap_level(s32 current, s32 rows) {
  // The last row is not visited: with 4 rows the levels go 0, 1, 2, 0. With 2 rows or fewer,
  // starting from 0, the result stays 0.
  const s32 next = current + 1;
  return next >= rows - 1 ? 0 : next;
}

// Runs once and ends: every path returns -1. The board game and the puzzle mode keep their level.
f32 p_swap_levels() {
  const s32 mode = get_mode_of_play();
  if (mode == MODE_OF_PLAY_BOARD_GAME || mode == MODE_OF_PLAY_PUZZLE) return -1.0f;
  const bgnd_data_table_row* data = g_game_info.bgnd.bgnd_data.get();
  const cmo* script = g_game_info.bgnd.bgnd_script.get();
  if (!data || !script || !data->levels) return -1.0f;
  current_level =
      next_swap_level(current_level, get_row_count_for_table_by_pointer(script, data->levels));
  bgnd_swap_level(current_level);
  // The fighters are moved back to their starting places after the swap, and only when both exist.
  if (g_game_info.players[0].obj && g_game_info.players[1].obj) move_plyrs_to_round_start();
  g_game_info.bgnd.bgnd_level_num = u32(current_level);
  return -1.0f;
}

namespace {

// clang-format off
const script_binding kBindings[] = {
    SCRIPT_ROW(1146, throw_spear, set_r0(throw_spear())),
    SCRIPT_ROW(1155, configure_iceball, configure_iceball(addr_arg<rvobj>(1))),
    SCRIPT_ROW(1159, start_special_weapon_monitor, start_special_weapon_monitor()),
    SCRIPT_ROW(1508, kill_spear, kill_spear()),
};
// clang-format on

}  // namespace

void combat_staging_install() {
  script_bind_family("combat_staging_install", kBindings);
  // The script passes the attack record as a plain word, which is turned back into an address here
  // before the call.
  cmd_combat_services.attack_opponent_with = [](anim_script* anim, s32 record, s32 c) {
    attack_opponent_with(anim, word_to_addr<const attack_record>(u32(record)), c);
  };
  pads_services.p_swap_levels = p_swap_levels;
  script_command_bind(1123, "_switch_plyr_positions", switch_plyr_positions);
  // The wrapper reads the script's argument when the command runs, not when it is bound; commands
  // without arguments are bound directly.
  script_command_bind(1124, "_disable_ysvarra_collisions",
                      [] { disable_ysvarra_collisions(word_arg(1)); });
  script_command_bind(1125, "_ysvarra_sky_set_position", ysvarra_sky_set_position);
  script_command_bind(1126, "_zephrin_teleport_position", zephrin_teleport_position);
  script_command_bind(1153, "_talvio_teleport_position", talvio_teleport_position);
  script_command_bind(1154, "_vexmire_teleport_position", vexmire_teleport_position);
  script_command_bind(1156, "_blast_effect_at_plyr", blast_effect_at_plyr);
  script_command_bind(1157, "_start_vexmire_teleport_scale",
                      [] { start_vexmire_teleport_scale(float_arg(1), float_arg(2)); });
}
