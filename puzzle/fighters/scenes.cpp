// scenes.cpp -- the small fighters' animation scenes (warm-ups, taunts, celebrations, panics, the
// round-end turns, the first-block attacks), the background shake of heavy impacts, the thrown
// projectile's process, the present handed from winner to loser, and the move lists the fighter
// script fills.

#include <cmath>

#include "arenas/bgnd/bgnd.h"
#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/motion/motion.h"
#include "combat/roundend/roundend.h"
#include "combat/stance/stance.h"
#include "combat/states/states.h"
#include "fight/game/game_info.h"
#include "finishers/blood/blood.h"
#include "kernel/script/rv_cmdscript.h"
#include "puzzle/fighters/fighters_local.h"
#include "renderkit/rwcore.h"
#include "scene/anim/rv_anim.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/obj/rv_obj.h"

// Plays the small fighters' scenes as bodies of their own processes: helpers set up the pose,
// blend in an animation, wait on its frames and pass control on, often back to the fighter entry.
// The background shake, the present and the projectile run beside them in small processes that
// read their record through apdata, return 1.0 for another tick and a negative value to end.
// Outside code steers the present and the projectile by writing a state into the record, and the
// process acts on it at its next tick. Attacks, present and projectile reach the other fighter
// through reaction numbers.
pz_fighter_tables g_pz_fighter_tables;
// 1 while a background shake process exists. That process clears it when it is finished.
u32 g_pz_cam_already_shaking = 0;
// Points into the record of the running projectile process, which owns the memory and clears this
// pointer when it ends.
pz_projectile_record* g_global_projectile = nullptr;
// Ticks left in the present's glide from hand to hand. There is one counter for the whole game, so
// one present can change hands at a time.
s32 l_blend_ticks = 0;

namespace {

pz_fighters_engine& E = g_pz_fighters_engine;

// 32 of these steps make a quarter turn, and 16 of the larger ones below also do: 32 x pi/64 = 16
// x pi/32 = pi/2. round_turns needs the two to match.
constexpr f32 kQuarterTurnStep = 0.049087f;  // pi / 64
constexpr f32 kHalfTurnStep = 0.098175f;     // pi / 32

anim_script* pz_ani(s32 n) {
  return n >= 0 && n < PZ_SHARED_ANI_COUNT ? pz_shared_ani[n].get() : nullptr;
}

// Play flags 3 for player 0 and 11 (mirrored) for player 1; `base` 0 gives 0 or 8.
u32 play_flags(u32 base = 3) { return get_my_plyr_num() == 1 ? base | 8u : base; }

// The scenes step the animation themselves, so the separate animation process is parked; a missing
// process is skipped.
void idle_anim_proc() {
  rvpdata_plyr* me = get_my_plyr_pdata();
  if (!me) return;
  if (rvhdr* h = item_check(&me->anim_proc)) xfer_proc(reinterpret_cast<rvproc*>(h), p_anim_idle);
}

void head_off() {
  if (rvobj* me = get_my_plyr_obj()) me->behaviour &= u8(~RVOBJ_HEAD_TRACK);
}

void gravity(bool on) {
  rvobj* me = get_my_plyr_obj();
  if (!me) return;
  if (on)
    me->motion |= RVOBJ_GRAVITY;
  else
    me->motion &= u8(~RVOBJ_GRAVITY);
}

void blend(s32 anim, u32 flags, f32 time, f32 speed) {
  blend_to_ani(pz_ani(anim), flags, time);
  set_ani_speed(speed);
}

[[noreturn]] void to_entry() { jump_sleep(p_plyr_pz_fighter_entry, 0.0f); }

// The warm-ups: face him, idle (weighted 0.55 but for the bow), the row's animation with flags 3.
[[noreturn]] void warmup(s32 anim, f32 speed, f32 stance, bool weighted) {
  face_opponent_now();
  idle_anim_proc();
  if (weighted) set_ani_weight(0.55f);
  blend(anim, 3, 0.1f, speed);
  ani_to_blend_frame(20.0f);
  blend_to_stance(stance);
  to_entry();
}

// head off, stop, ground, idle, 10 more ticks of the current animation.
void settle() {
  head_off();
  stop_me();
  init_ground_move();
  idle_anim_proc();
  ani_loop_more_frames(10.0f);
}

// A scene that blends in, loops `loops` times through the middle animation and blends out, with
// gravity off meanwhile.
[[noreturn]] void looped(s32 in, s32 loop, s32 out, s32 loops) {
  head_off();
  idle_anim_proc();
  gravity(false);
  blend(in, play_flags(), 0.1f, 0.8f);
  for (s32 i = 0; i < loops; ++i) {
    blend_to_ani(pz_ani(loop), play_flags(), 0.1f);
    ani_to_end();
  }
  blend_to_ani(pz_ani(out), play_flags(), 0.1f);
  ani_to_blend_frame(10.0f);
  // Gravity must be back before the jump to the entry, because nothing after the jump runs and he
  // would stay weightless.
  gravity(true);
  blend_to_stance(0.05f);
  to_entry();
}

[[noreturn]] void one_arm_victory(f32 first_blend, f32 speed) {
  set_my_state(0x4201);
  idle_anim_proc();
  head_off();
  blend(102, play_flags(), first_blend, speed);
  ani_to_frame_x(91.0f);
  head_off();
  // Base 0 is used for a pose held for a set number of frames, while base 3 goes with animations
  // played towards their end.
  blend(103, play_flags(0), 0.5f, speed);
  ani_loop_more_frames(1000.0f);
  to_entry();
}

[[noreturn]] void round_turns(s32 anim, f32 frame) {
  // Player 1 turns one way and the other player the opposite, a quarter turn over 32 ticks. After
  // the given frame he turns back in 16 ticks at double the step, so he ends up facing as he
  // began. The caller must have blended in the animation first.
  const f32 sign = get_my_plyr_num() == 1 ? 1.0f : -1.0f;
  for (s32 i = 0; i < 32; ++i) {
    // Fetched again every tick since the object could go away during the sleep; the timing stays
    // the same without it.
    if (rvobj* me = get_my_plyr_obj()) me->ang.y += sign * kQuarterTurnStep;
    ani_1_frame();
    rvproc_sleep(1.0f);
  }
  (void)anim;
  ani_to_frame_x(frame);
  for (s32 i = 0; i < 16; ++i) {
    if (rvobj* me = get_my_plyr_obj()) me->ang.y -= sign * kHalfTurnStep;
    ani_1_frame();
    rvproc_sleep(1.0f);
  }
  to_entry();
}

// The hand point of a fighter: halfway between bones 26 and 27.
void hand_point(const rvobj* obj, RVVECTOR* out) {
  RVVECTOR a, b;
  get_bone_world_pos(obj, 26, &a);
  get_bone_world_pos(obj, 27, &b);
  *out = {a.x + (b.x - a.x) * 0.5f, a.y + (b.y - a.y) * 0.5f, a.z + (b.z - a.z) * 0.5f};
}

rvobj* present_prop() { return as_rvobj(item_check(&E.props[PZ_PRESENT_PROP])); }

void put_prop(rvobj* prop, const RVVECTOR& at) {
  prop->pos = at;
  update_rvobj(prop);
}

// Writes the projectile's position into its model's frame.
void place_projectile(rvobj* model, const RVVECTOR& at) {
  // The object's position is stored even when the model has no frame to draw with.
  model->pos = at;
  RwFrame* frame = model->frame.get();
  if (!frame) return;
  RwFrameUpdateObjects(frame);
  RwFrameGetMatrix(frame)->pos = {at.x, at.y, at.z};
  // The matrix was written directly, so RenderWare has to be told that the frame changed;
  // otherwise the world matrix and whatever is attached would keep the old place.
  RwFrameUpdateObjects(frame);
}

}  // namespace

// ---- Shake --------------------------------------------------------------------------------------

f32 p_pz_shake_camera() {
  auto* r = reinterpret_cast<pz_shake_record*>(apdata);
  rvproc_sleep(1.0f);
  s32 y0 = 0, y1 = 0;
  minigame_get_bgnd_y_value(&y0, &y1);
  // Intensity 0.125 gives 42.5 and so 42 units. Anything smaller than 1/340 comes out as 0 and
  // moves nothing.
  const s32 offset = r ? s32(340.0f * r->intensity) : 0;  // truncated toward zero
  // Each round is three ticks displaced and three at rest, so a count of 4 lasts 24 ticks. The
  // rest values are written last, which leaves the background where it was found.
  for (s32 i = 0; r && i < r->count; ++i) {
    minigame_set_bgnd_y_value(y0 + offset, y1 + offset);
    rvproc_sleep(3.0f);
    minigame_set_bgnd_y_value(y0, y1);
    rvproc_sleep(3.0f);
  }
  g_pz_cam_already_shaking = 0;
  return -1.0f;
}

void pz_fighter_shake_camera(s32 count, f32 intensity) {
  shake_camera(count, intensity);
  // The camera shake above happens on each call, but just one background process may run. A second
  // one could read the displaced height as its rest value and leave the background there.
  if (g_pz_cam_already_shaking == 1) return;
  g_pz_cam_already_shaking = 1;
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_tinystack(PID_PZ_SHAKE, 30, p_pz_shake_camera,
                                        sizeof(pz_shake_record), &data) ||
      !data) {
    // No process: the flag would otherwise stay set and no later background shake could start.
    g_pz_cam_already_shaking = 0;
    return;
  }
  auto* r = reinterpret_cast<pz_shake_record*>(data);
  r->count = count;
  r->intensity = intensity;
}

// ---- Move lists ---------------------------------------------------------------------------------

void pz_fighter_register_move(u32 function, u32 kind, u32 threshold, u32 mask, u32 list) {
  // Kind 0 keeps just the function; kind 1 adds threshold and mask to one of the numbered lists.
  // Other kinds are ignored, and a full list drops further moves without a message.
  pz_fighter_tables& t = g_pz_fighter_tables;
  if (kind == 0) {
    if (t.general_count < PZ_MOVE_LIST_ENTRIES) t.general[t.general_count++] = function;
    return;
  }
  if (kind != 1) return;
  if (list >= PZ_MOVE_LISTS) {  // a bad index from script data: nothing is written
    OSReport("duelforge: pz_fighter_register_move: list %u is not 0 to %d; ignored\n", list,
             PZ_MOVE_LISTS - 1);
    return;
  }
  pz_move_list& l = t.lists[list];
  if (l.count >= PZ_MOVE_LIST_ENTRIES) return;
  l.entries[l.count++] = {function, threshold, mask};
}

u32 pz_fighter_choose_move(const pz_move_list* list, u32 roll, u32 distance_class) {
  // Entries are tried in the order they were registered, and 0 means there is no move. With
  // entries {A, 30, 2}, {B, 80, 2}, {C, 100, 1} and class 2, a roll of 50 passes over A and picks
  // B. Thresholds therefore work as cumulative chances and should rise within a class. A threshold
  // equal to the roll does not count.
  if (!list || list->count == 0) return 0;
  const u32 n = list->count < PZ_MOVE_LIST_ENTRIES ? list->count : PZ_MOVE_LIST_ENTRIES;
  for (u32 i = 0; i < n; ++i)
    if (list->entries[i].threshold > roll && (list->entries[i].mask & distance_class))
      return list->entries[i].function;
  // No entry suited both roll and distance, for example a roll of 90 above. The first entry with
  // mask bit 0 is taken whatever the roll, here C, and failing that the first entry of the list.
  for (u32 i = 0; i < n; ++i)
    if (list->entries[i].mask & 1u) return list->entries[i].function;
  return list->entries[0].function;
}

// ---- The present --------------------------------------------------------------------------------

pz_present_record* pz_present() { return word_to_addr<pz_present_record>(E.present_state); }

f32 p_present_control() {
  // One call per tick. Cases that return 1.0 keep the present going, while those that break fall
  // to the cleanup below and end the process.
  auto* r = reinterpret_cast<pz_present_record*>(apdata);
  if (!r) return -1.0f;
  rvobj* prop = present_prop();
  rvpdata_plyr* giver = r->giver.get();
  rvobj* giver_obj = giver ? plyr_pdata_get_plyr_obj(giver) : nullptr;
  // The receiver is looked up from the giver's side, so the record needs to remember just one
  // fighter. Both objects may be null, and the prop then stays where it is.
  rvobj* receiver_obj = giver ? plyr_pdata_get_his_obj(giver) : nullptr;
  RVVECTOR at;
  switch (r->state) {
    case PZ_PRESENT_ON_GIVER:
      if (prop && giver_obj) {
        hand_point(giver_obj, &at);
        put_prop(prop, at);
        unhide_obj(prop);
        prop->motion |= RVOBJ_POS_SET;
      }
      return 1.0f;
    case PZ_PRESENT_GIVEN:
      // GIVEN lasts for a single call: it starts the count and falls through, so the glide takes
      // its first step in the same tick.
      r->state = PZ_PRESENT_PASSING;
      l_blend_ticks = 5;
      [[fallthrough]];
    case PZ_PRESENT_PASSING:
      if (prop && receiver_obj) {
        hand_point(receiver_obj, &at);
        // Moves a fifth of the remaining way, towards a hand that is read anew because it moves
        // too. Five steps leave 0.8^5, about a third, of the distance to a still hand; the next
        // state then sets the prop right on it.
        put_prop(prop, {prop->pos.x + 0.2f * (at.x - prop->pos.x),
                        prop->pos.y + 0.2f * (at.y - prop->pos.y),
                        prop->pos.z + 0.2f * (at.z - prop->pos.z)});
      }
      if (--l_blend_ticks <= 0) r->state = PZ_PRESENT_ON_RECEIVER;
      return 1.0f;
    case PZ_PRESENT_ON_RECEIVER:
      if (prop && receiver_obj) {
        hand_point(receiver_obj, &at);
        put_prop(prop, at);
      }
      return 1.0f;
    case PZ_PRESENT_EXPLODING:
      snd_req(0x1b12);
      if (prop) {
        hide_obj(prop);
        bgnd_launch_fx_at_position("present_explosion_fx", prop->pos.x, prop->pos.y, prop->pos.z);
        bgnd_launch_fx_at_position("present_shrapnel_fx", prop->pos.x, prop->pos.y, prop->pos.z);
      }
      break;
    case PZ_PRESENT_REMOVED:
      if (prop) hide_obj(prop);
      break;
    default: return -1.0f;
  }
  // A newer present may have taken over the slot by now, so it is cleared only if it still names
  // this record.
  if (E.present_state == addr_to_word(r)) E.present_state = 0;
  return -1.0f;
}

// The fighter who calls this is the giver. The record is published last, when its state and giver
// are filled in; without a process there is just no present.
f32 pz_fighter_present_on_attackers_hand() {
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_tinystack(PID_PZ_SMALL, 31, p_present_control,
                                        sizeof(pz_present_record), &data) ||
      !data)
    return 0.0f;
  auto* r = reinterpret_cast<pz_present_record*>(data);
  r->state = PZ_PRESENT_ON_GIVER;
  r->giver = get_my_plyr_pdata();
  E.present_state = addr_to_word(r);
  return 0.0f;
}

namespace {
void set_present_state(u32 state) {
  // With no present this does nothing, which lets the reaction entry call pz_fighter_kill_present
  // without asking first.
  if (pz_present_record* r = pz_present()) r->state = state;
}
}  // namespace

f32 pz_fighter_present_given() {
  set_present_state(PZ_PRESENT_GIVEN);
  return 0.0f;
}
f32 pz_fighter_present_explode() {
  set_present_state(PZ_PRESENT_EXPLODING);
  return 0.0f;
}
void pz_fighter_kill_present() { set_present_state(PZ_PRESENT_REMOVED); }

void pz_fighter_function(u32 index) {
  static f32 (*const pz_fighter_tbl[])() = {pz_fighter_present_on_attackers_hand,
                                            pz_fighter_present_given, pz_fighter_present_explode};
  // Indices 0, 1 and 2 are the present's steps in order: attach, give, explode. Higher ones are
  // ignored.
  if (index < 3) pz_fighter_tbl[index]();
}

// ---- The projectile -----------------------------------------------------------------------------

void pz_fighter_kill_global_projectile() {
  // Only marks the record; the process sees the mark at its next tick and ends itself, so its
  // memory is not taken away from under it.
  if (g_global_projectile) g_global_projectile->state = PZ_PROJECTILE_KILLED;
}

f32 p_pz_fighter_projectile_launcher() {
  auto* r = reinterpret_cast<pz_projectile_record*>(apdata);
  if (!r) return -1.0f;
  auto end = [r] {
    // Leaves the pointer alone when a later throw has already replaced it.
    if (g_global_projectile == r) g_global_projectile = nullptr;
    return -1.0f;
  };
  if (r->state == PZ_PROJECTILE_KILLED) return end();
  rvobj* model = r->projectile.get();
  rvpdata_plyr* thrower = r->thrower.get();
  // One counter serves two limits: at most 5000 ticks in the hand, then 300 in flight. At speed
  // 0.18 the flight has 299 moving ticks, about 54 units, before it ends without a hit.
  if (--r->countdown == 0) {
    if (r->state == PZ_PROJECTILE_HELD) {
      r->state = PZ_PROJECTILE_FLYING;
      // Player 1 throws towards negative x and the other player towards positive x, with no
      // vertical speed.
      r->velocity = {thrower && thrower->plyr_num == 1 ? -0.18f : 0.18f, 0.0f, 0.0f};
      r->countdown = 300;
      return 1.0f;
    }
    if (r->state == PZ_PROJECTILE_FLYING) return end();
    return 1.0f;
  }
  if (r->state == PZ_PROJECTILE_HELD) {
    if (rvobj* hand = r->thrower_obj.get()) get_bone_world_pos(hand, 27, &r->position);
    // Release works through the counter: set to 1 here, it reaches 0 on the next tick, which
    // switches to flight, and the tick after that makes the first move.
    if (r->released == 1) r->countdown = 1;
    if (model) place_projectile(model, r->position);
    return 1.0f;
  }
  if (r->state != PZ_PROJECTILE_FLYING) return 1.0f;
  r->position.x += r->velocity.x;
  r->position.y += r->velocity.y;
  r->position.z += r->velocity.z;
  if (model) place_projectile(model, r->position);
  rvobj* target = r->target_obj.get();
  if (!target) return 1.0f;
  RVVECTOR bone;
  get_bone_world_pos(target, 9, &bone);
  const f32 x = r->position.x;
  // The hit is judged along x alone: the projectile counts as landed once it has passed the
  // target's bone 9 in its direction of flight. Height and depth play no part.
  const bool hit = r->velocity.x > 0.0f ? x > bone.x : x < bone.x;
  if (!hit) return 1.0f;
  rvhdr* own = apdata;
  // The effects and the reaction entry work for the current player, so the thrower is put in
  // apdata for them and this process's own record is put back after.
  if (thrower) apdata = as_rvhdr(thrower);
  fx_reset(r->effect);
  const bool green = thrower && thrower->character == 6;
  bgnd_launch_fx_at_position(green ? "green_fireball_explosion_fx" : "fireball_explosion_fx",
                             target->pos.x, r->position.y, target->pos.z);
  bgnd_launch_fx_at_position(green ? "green_fireball_sparkies_fx" : "fireball_sparkies_fx",
                             target->pos.x, r->position.y, target->pos.z);
  // The reaction entry exempts number 4 from killing the projectile, as this process is about to
  // end by itself.
  pz_fighter_reaction_xfer_him(4);
  apdata = own;
  return end();
}

pz_projectile_record* pz_fighter_launch_projectile() {
  rvpdata_plyr* me = get_my_plyr_pdata();
  if (!me) return nullptr;
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_tinystack(PID_PZ_SMALL, 31, p_pz_fighter_projectile_launcher,
                                        sizeof(pz_projectile_record), &data) ||
      !data)
    return nullptr;
  auto* r = reinterpret_cast<pz_projectile_record*>(data);
  // Each side has its own model: slot 1 for player 1, slot 0 otherwise. Without a model the
  // projectile still flies and hits, just unseen as an object.
  rvobj* model = as_rvobj(item_check(&E.projectile_model[me->plyr_num == 1 ? 1 : 0]));
  r->projectile = model;
  if (model) {
    model->pos = {};
    model->pos_vel = {};
    model->motion |= RVOBJ_POS_SET | RVOBJ_POS_VEL;
  }
  r->released = 0;
  r->state = PZ_PROJECTILE_HELD;
  r->thrower_obj = get_my_plyr_obj();
  r->target_obj = get_his_plyr_obj();
  r->thrower = me;
  r->target = get_his_plyr_pdata();
  r->countdown = 5000;
  // A placeholder: while the projectile is held, each tick copies the position of the thrower's
  // hand bone over it.
  r->position = {};
  r->velocity = {};
  r->effect = fx_by_owner(me->character == 6 ? "green_fireball_fx" : "fireball_fx", 4);
  // The order matters: the effect is reset, bound to the model and only then allowed to emit, so
  // no particles appear before it has a place to follow.
  fx_reset(r->effect);
  if (model) fx_bind_render_to_obj_bone(r->effect, model, 0);
  fx_resume_emit(r->effect);
  g_global_projectile = r;
  // The caller gets the record so that it can set `released` when the throw animation lets go. The
  // process may end and take the record with it, so the pointer must not be kept for long.
  return r;
}

f32 pz_fighter_completely_prone() { return 1.0f; }

// ---- The scenes ---------------------------------------------------------------------------------

f32 pz_fighter_bow_warmup() { warmup(92, 1.25f, 0.05f, false); }
f32 pz_fighter_active_warmup1() { warmup(105, 0.6f, 0.1f, true); }
f32 pz_fighter_active_warmup2() { warmup(106, 0.6f, 0.1f, true); }
f32 pz_fighter_showoff_warmup1() { warmup(107, 0.6f, 0.1f, true); }
f32 pz_fighter_showoff_warmup2() { warmup(108, 0.7f, 0.1f, true); }

f32 pz_fighter_won2() {
  set_my_state(0x4201);
  idle_anim_proc();
  blend(21, play_flags(), 0.1f, 0.65f);
  head_off();
  ani_to_frame_x(131.0f);
  // Cuts over at frame 131 into the one-arm victory, which has its own blend; the end of this
  // animation is not waited for.
  jump_sleep(pz_fighter_one_arm_victory, 0.0f);
}

f32 pz_fighter_wipe_blood_off() {
  idle_anim_proc();
  head_off();
  blend(75, play_flags(), 0.1f, 0.75f);
  ani_to_frame_x(22.0f);
  rvpdata_plyr* me = get_my_plyr_pdata();
  // The bleeding points follow the wiping motion: three at frame 22, then points 24 and 25 at
  // frame 80.
  for (s32 point : {9, 24, 26}) plyr_bleed_medium_cycle(me, point);
  ani_to_frame_x(80.0f);
  for (s32 point : {24, 25}) plyr_bleed_medium_cycle(me, point);
  ani_to_frame_x(128.0f);
  jump_sleep(pz_fighter_double_arm_victory, 0.0f);
}

f32 pz_fighter_double_arm_victory() {
  set_my_state(0x4201);
  idle_anim_proc();
  blend(6, play_flags(), 0.05f, 0.5f);
  ani_to_blend_frame(10.0f);
  to_entry();
}

f32 pz_fighter_whatever2() {
  idle_anim_proc();
  force_away(5, 5, 0.01f, 0.9f);
  head_tracking_on();
  blend(29, play_flags(), 0.1f, 0.7f);
  ani_to_blend_frame(10.0f);
  pz_fighter_exit();
}

f32 pz_fighter_disgusted_with_grinding() {
  idle_anim_proc();
  blend(76, play_flags(), 0.1f, 0.75f);
  head_off();
  ani_to_frame_x(163.0f);
  jump_sleep(pz_fighter_one_arm_victory2, 0.0f);
}

f32 pz_fighter_one_arm_victory() { one_arm_victory(0.2f, 0.75f); }
f32 pz_fighter_one_arm_victory2() { one_arm_victory(0.1f, 0.5f); }

f32 pz_fighter_round_ground_pound() {
  settle();
  pz_fighter_set_y_constrain(get_my_plyr_obj(), 1, 0.1f);
  blend(77, play_flags(), 0.1f, 0.65f);
  ani_to_blend_frame(10.0f);
  blend_to_stance(0.05f);
  to_entry();
}

f32 pz_fighter_disbelief2() {
  settle();
  blend(79, play_flags(), 0.1f, 0.9f);
  ani_to_blend_frame(10.0f);
  blend_to_stance(0.1f);
  to_entry();
}

f32 pz_fighter_disbelief() {
  settle();
  blend(80, play_flags(), 0.1f, 0.9f);
  ani_to_blend_frame(10.0f);
  blend_to_stance(0.1f);
  to_entry();
}

namespace {
// head off (when asked), stop, a hand-animated ground move; the animation to blend frame n.
[[noreturn]] void quick(bool off, s32 anim, f32 speed, f32 frame, f32 stance) {
  // pz_fighter_dont_get_me passes false here, so his head keeps whatever tracking it had.
  if (off) head_off();
  stop_me();
  init_ground_move_no_aniproc();
  blend(anim, play_flags(), 0.1f, speed);
  ani_to_blend_frame(frame);
  blend_to_stance(stance);
  to_entry();
}

[[noreturn]] void taunt(s32 anim) {
  head_off();
  stop_me();
  init_ground_move();
  idle_anim_proc();
  blend(anim, play_flags(), 0.1f, 0.9f);
  ani_to_blend_frame(10.0f);
  blend_to_stance(0.1f);
  to_entry();
}
}  // namespace

f32 pz_fighter_happy_dance() {
  head_off();
  stop_me();
  init_ground_move_no_aniproc();
  blend(28, play_flags(), 0.1f, 1.35f);
  ani_to_frame_x(2.0f);
  // The dance begins as a ground move and becomes an air move from frame 2 on.
  init_air_move();
  ani_to_blend_frame(10.0f);
  blend_to_stance(0.1f);
  to_entry();
}

f32 pz_fighter_dont_get_me() { quick(false, 36, 0.75f, 20.0f, 0.2f); }
f32 pz_fighter_go_get_him() { quick(true, 32, 0.9f, 10.0f, 0.1f); }
f32 pz_fighter_one_arm_swing() { quick(true, 59, 1.45f, 10.0f, 0.1f); }
f32 pz_fighter_select_taunt_1() { taunt(37); }
f32 pz_fighter_select_taunt_2() { taunt(38); }
f32 pz_fighter_select_taunt_3() { taunt(39); }

f32 pz_fighter_workthecrowd() {
  head_off();
  idle_anim_proc();
  blend(30, play_flags(0), 0.05f, 0.8f);
  blend_to_ani(pz_ani(31), play_flags(0), 0.1f);
  ani_loop_more_frames(220.0f);
  blend_to_stance(0.05f);
  to_entry();
}

f32 pz_fighter_beg() { looped(87, 88, 89, 2); }
f32 pz_fighter_laugh_small() { looped(33, 34, 35, 1); }
f32 pz_fighter_laugh() { looped(33, 34, 35, 2); }
f32 pz_fighter_big_time_happy() { looped(94, 95, 96, 3); }

f32 pz_fighter_fast_look() {
  head_off();
  init_ground_move_no_aniproc();
  blend(58, play_flags(), 0.33f, 2.15f);
  ani_to_blend_frame(5.0f);
  blend_to_stance(0.2f);
  to_entry();
}

f32 pz_fighter_peak() {
  head_off();
  init_ground_move_no_aniproc();
  blend(124, play_flags(), 0.1f, 1.1f);
  ani_to_frame_x(46.0f);
  // From frame 46 the rest of the move is marked as open to interruption, at priority 2.
  E.current.interruptible = 1;
  E.current.priority = 2;
  ani_to_blend_frame(10.0f);
  blend_to_stance(0.1f);
  to_entry();
}

f32 pz_fighter_round_whew() {
  head_off();
  idle_anim_proc();
  blend(78, play_flags(), 0.1f, 0.55f);
  ani_to_blend_frame(10.0f);
  blend_to_stance(0.05f);
  to_entry();
}

f32 pz_fighter_round_failure() {
  head_off();
  idle_anim_proc();
  // Flags stay at plain 3 for both players instead of the mirrored 11, because round_turns already
  // handles the side by the direction of its turn.
  blend(90, 3, 0.1f, 0.75f);
  round_turns(90, 154.0f);
}

f32 pz_fighter_round_victory() {
  idle_anim_proc();
  head_off();
  // Same as the failure scene: unmirrored, with the side settled by the turn. Here the turn back
  // waits for frame 184 instead of 154.
  blend(140, 3, 0.1f, 0.75f);
  round_turns(140, 184.0f);
}

// ---- The present and the first-block attacks ----------------------------------------------------

f32 pz_fighter_give_present() {
  head_off();
  init_ground_move();
  // Queued first, because pz_run_shared_function does not come back. The receiver's reaction
  // starts on the 30th tick while the giver is in the script function, and number 45 lets the
  // present survive it.
  pz_fighter_force_reaction_in_ticks(45, 30);
  pz_run_shared_function(PZ_PRESENT_FUNCTION, p_plyr_pz_fighter_entry);
}

namespace {
constexpr pz_attack_desc kFootstomp = {27.0f, 0.1f,  0.85f, 0x00120000, 0x00120007, 3, 0.2f, 0.6f,
                                       0.8f,  33.0f, 18.0f, 1,          0,          2, 1};
constexpr pz_attack_desc kPunch = {9.0f,  0.1f,  1.15f, 0x00010001, 0x00070007, 3, 0.2f, 0.75f,
                                   0.92f, 13.0f, 11.0f, 1,          1,          0, 0};

[[noreturn]] void punch(s32 reaction) {
  head_off();
  // The attack gets a local copy through its pointer, so the shared constant stays as written for
  // the next punch.
  pz_attack_desc d = kPunch;
  pz_fighter_attack(pz_ani(4), &d, reaction);
  pz_fighter_check_breakout();
  ani_to_frame_x(22.0f);
  pz_fighter_exit();
}
}  // namespace

f32 pz_fighter_footstomp() {
  init_ground_move();
  // The victim's reaction is timed from the start of the stomp and queued before the attack, which
  // takes up this process. Number 32 is {4, 86} in the reaction table, a function of the shared
  // script.
  pz_fighter_force_reaction_in_ticks(32, 22);
  pz_attack_desc d = kFootstomp;
  pz_fighter_attack(pz_ani(19), &d, 32);
  ani_to_frame_x(34.0f);
  pz_fighter_exit();
}
// The two punches share animation and timing and differ in the reaction alone: 17 runs shared
// function 80 on the victim, 29 runs function 71.
f32 pz_fighter_punch_dizzyfall() { punch(17); }
f32 pz_fighter_back_and_forth_showoff() { punch(29); }

void pz_fighter_wipe_blood_off_hands() {
  rvpdata_plyr* me = get_my_plyr_pdata();
  plyr_bleed_medium_cycle(me, 24);
  plyr_bleed_medium_cycle(me, 25);
}
