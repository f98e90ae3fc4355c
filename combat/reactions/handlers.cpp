// handlers.cpp -- the C reaction handlers: what a hit fighter does once hit resolution has moved
// his process here. Each runs in the victim's fighter process (me the victim, him the attacker),
// plays his hit animation with the move verbs, spends the hit effects, sometimes sends the
// attacker into a reaction of his own, and leaves through one of the common exits. The next hit
// restarts the process in another handler at once, so each may be cut off at any sleep.

#include <cmath>
#include <utility>

#include "audio/game/game_sound.h"
#include "combat/cmds/cmds.h"
#include "combat/hits/hits.h"
#include "combat/motion/motion.h"
#include "combat/reactions/reactions_local.h"
#include "combat/roundend/roundend.h"
#include "combat/stance/stance.h"
#include "combat/looks/looks.h"
#include "fight/camera/camera.h"
#include "fight/collision/collision.h"
#include "kernel/math/gxmath.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_services.h"
#include "scene/light/light.h"

namespace {

// States the handlers set.
constexpr s32 STATE_WALL_HIT = 0x601, STATE_SPEARED = 0x603, STATE_SPEARED_2 = 0x604,
              STATE_CHIN_LAUNCHED = 0x605, STATE_SLAMMED = 0x3203, STATE_COUNTER_POSE = 0x4000,
              STATE_COUNTER_CAUGHT = 0x4202, STATE_PULLED_IN = 0x4204, STATE_LOW_BLOCK_HIT = 0xF00;
constexpr s32 STATE_BLOCK_0 = 0xA00, STATE_BLOCK_1 = 0xA01, STATE_BLOCK_2 = 0xA02,
              STATE_BLOCK_3 = 0xA03;
// Bits tested in a state word. The low block hit 0xF00 holds both, while 0xA00 to 0xA03 hold the
// block bit without the low one, which is how j_block_common_reaction tells a low block from a
// high one.
constexpr s32 STATE_BIT_LOW = 0x100, STATE_BIT_BLOCK = 0x800;

// Landing sounds.
constexpr s32 SND_LAND = 0xCA1, SND_LAND_HARD = 0xD7F, SND_LAND_DUST = 0xCB8;
constexpr s32 SND_BREAKER = 0xDC4;
// The common knock-down's launch: gravity under every launch that names none.
constexpr f32 KNOCKDOWN_GRAVITY = -0.006f;
constexpr f32 KNOCKDOWN_BLEND = 0.33f;
constexpr s32 CHAR_BLADES = CHAR_BLADES_AND_JAW;

// Trial states.
constexpr s32 TRIAL_WALL_HIT = 0x1C, TRIAL_BREAKER = 0x20, TRIAL_BLOCK_HIT = 0x12,
              TRIAL_LOW_BLOCK_HIT = 0x13, TRIAL_HIGH_BLOCK_HIT = 0x14;

// Style animations of a weapon block.
constexpr s32 STYLE_WEAPON_BLOCK_HIT = 9, STYLE_WEAPON_DUCK_HOLD = 14, STYLE_WEAPON_DUCK_HIT = 15;

rvpdata_plyr* me() { return plyr_pdata; }
// Null without a record of his own or without an opponent, so the handlers test it before reading.
rvpdata_plyr* him() { return plyr_pdata ? plyr_pdata->his_pdata : nullptr; }

// The attacker's process moved into a reaction of his own, from this (the victim's) process.
void send_him(s32 reaction) { reaction_xfer_him(reaction, BLOCK_NONE, 0.0f); }

// An angle of 0 sends the victim along the attacker's heading, which is away from him when he
// faces the victim. The pulls later in the file use the same call with negative speeds.
void knockdown_velocity(f32 forward, f32 up) { myvel_his_angle_y(0.0f, forward, up); }

// Plays the animation to its land frame under a launch of `lift`, then the landing chores.
void launch_and_land(s32 anim, s32 sound, f32 land_frame, f32 lift, f32 gravity, f32 blend) {
  launch_n_land_ani(anim_no(anim), sound, 0.0f, 1.0f, land_frame, lift, gravity, blend);
}

void large_ground() { SERVICE(reactions_services, large_ground_fx)(); }

// Does not return, so a handler that ends with it needs no return value.
[[noreturn]] void blend_stance_exit(f32 rate) {
  blend_to_stance(rate);
  continue_in(j_exit);
}

// ---- Knock-downs --------------------------------------------------------------------------------

[[noreturn]] void face3_onback(bool lightning) {
  high_flash_check();
  face_opponent_now();
  wall_eligible_on();
  unground();
  // An attacker with the blades and attack word 0 brings his own sounds, shake and blood in place
  // of the common hit effects. A lightning launch skips this case even when he is the attacker.
  const rvpdata_plyr* attacker = him();
  constexpr s32 SPECIAL_ATTACK_MODE_NONE = 0;
  if (!lightning && attacker && attacker->character == CHAR_BLADES &&
      attacker->attack_word == SPECIAL_ATTACK_MODE_NONE) {
    random_voice(3);
    random_hit(13);
    shake_camera(2, 0.02f);
    blood_at(plyr_obj, 0x39, BONE_FACE);
    face_bleed_me(3);
  } else {
    got_hit_fx(0, 2, 1, 3, 0, lightning ? 1 : 0, 0.05f);
  }
  if (lightning) random_voice(19);
  knockdown_velocity(0.07f, 0.07f);
  // A lift of 0.1 against gravity of -0.006 keeps him up for about 33 ticks, twice the lift over
  // the gravity. The floor impact and the roll-up offer come after the call, since they belong to
  // the landing.
  launch_and_land(185, SND_LAND, 24.0f, 0.1f, KNOCKDOWN_GRAVITY, KNOCKDOWN_BLEND);
  got_hit_fx(4, 9, 1, 0, 0, 0, 0.0f);
  large_ground();
  back_rollup_check();
  continue_in(j_getup_back_6);
}

// The sweeps: the in-out pair, the side of the velocity, the hook and roll-up offers.
struct sweep {
  // Both halves of the pair, with their speeds, go to blend_to_ani_INOUT, so the choice between
  // them is made there and not by the handler.
  s32 in_anim, out_anim;
  f32 in_speed, out_speed;
  // Angle added to the attacker's heading for the push. The handlers pass 1.57 or -1.57, a quarter
  // turn to one side or the other.
  f32 offset;
  // The hook is the large_ground call, and hook_after_landing says on which side of the landing
  // chores it falls. Without hook the second flag has no effect.
  bool hook, hook_after_landing, rollup;
};

// Shared body of the four sweeps. The facing is set before the velocity and animation, and the
// roll-up is offered after the landing but before the animation has run out, so an accepted offer
// cuts the rest short.
[[noreturn]] void swept(const sweep& s) {
  low_flash_check();
  face_opponent_now();
  got_hit_fx(2, 7, 0, 0, 0, HIT_FX_NO_BLOOD, 0.0f);
  blend_to_ani_INOUT(anim_no(s.in_anim), anim_no(s.out_anim), 0.2f, s.in_speed, s.out_speed);
  myvel_his_angle_y_inout(s.offset, 0.08f, 0.08f);
  // Both values are 20, so the landing comes at frame 20 whichever one is picked.
  ani_to_frame_x(fpick_a_float(20.0f, 20.0f));
  if (s.hook && !s.hook_after_landing) large_ground();
  land_chores(SND_LAND_HARD, SND_LAND_DUST, 3.0f, 0.03f);
  if (s.hook && s.hook_after_landing) large_ground();
  if (s.rollup) back_rollup_check();
  ani_to_end();
  continue_in(j_getup_back_9);
}

// The victim keeps his feet, so there is no launch and no landing here. The two handlers that use
// it differ only in how hard he is pushed, 0.04 or 0.1.
[[noreturn]] void feet1(f32 push_speed) {
  low_flash_check();
  got_hit_fx(2, 4, 0, 0, 0, HIT_FX_NO_BLOOD, 0.0f);
  force_away(3, 8, push_speed, 0.9f);
  play_anim(176, 0.33f);
  ani_to_blend_frame(10.0f);
  continue_in(p_blend_to_stance_in_10);
}

// The opposite side reuses animation 190 mirrored. The landings differ as well: the mirrored one
// gives land_chores no sounds and makes its noise through shake_hit_voice, the plain one uses the
// common floor effects.
[[noreturn]] void sidehead_dive(bool opposite) {
  high_flash_check();
  face_opponent_now();
  got_hit_fx(0, 2, 1, 0, 0, 0, 0.05f);
  tightrope_restrictions_off();
  face_bleed_me(2);
  blood_at(plyr_obj, 0x39, BONE_FACE);
  if (anim_script* a = anim_no(190))
    blend_to_ani(a, MOVE_ANIM_FLAGS | (opposite ? ANIM_MIRROR : 0u), 0.2f);
  ani_to_frame_x(22.0f);
  large_ground();
  if (opposite) {
    land_chores(0, 0, 2.0f, 0.02f);
    shake_hit_voice(2, 9, 7, 0.02f);
  } else {
    land_chores(SND_LAND, SND_LAND, 2.0f, 0.02f);
    got_hit_fx(4, 9, 1, 0, 0, 0, 0.0f);
  }
  ani_to_end();
  continue_in(j_getup_back_3);
}

// ---- Air hits -----------------------------------------------------------------------------------

[[noreturn]] void air_hit(bool small_lift) {
  rvpdata_plyr* m = me();
  medium_flash_check();
  face_opponent_now();
  unground();
  if (small_lift)
    shake_hit_voice(0, 0, 4, 0.0f);
  else
    shake_hit_voice(0, 1, 3, 0.0f);
  constexpr s32 CORNERED_CLEAR_HITS = 2, CORNERED_PUSH_HITS = 3;
  // On exactly the second air hit the cornered mark is cleared. From the third on a mark of 1
  // sends the attacker into a reaction of his own, so after a second hit taken here the mark must
  // have been set anew.
  if (m && m->air_hit_count == CORNERED_CLEAR_HITS) m->cornered = 0;
  if (m && m->cornered == 1 && m->air_hit_count >= CORNERED_PUSH_HITS) send_him(0xFC);
  // Full-lift hits push at 0.04 until the count reaches 3 and at 0.06 from then on. Small lifts
  // use 0.06 throughout, as does a fighter without a record.
  const f32 speed = !small_lift && m && m->air_hit_count < CORNERED_PUSH_HITS ? 0.04f : 0.06f;
  knockdown_velocity(speed, speed);
  // By twice the lift over the gravity, the small lift of 0.0325 lasts about 11 ticks and the full
  // one of 0.08 about 27.
  launch_and_land(191, SND_LAND, 31.0f, small_lift ? 0.0325f : 0.08f, -0.006f, KNOCKDOWN_BLEND);
  if (!small_lift) enable_all_my_blocking();
  shake_hit_voice(2, 9, 8, 0.02f);
  back_rollup_check();
  set_ani_speed(1.0f);
  ani_to_frame_x(36.0f);
  continue_in(j_getup_back_6);
}

// ---- Block hits ---------------------------------------------------------------------------------

struct block_hit {
  s32 sound_kind, shake;
  // These four are handed to force_away in this order, after he has been brought to a stop.
  s32 push_ticks, push_kind;
  f32 push_speed, push_damping;
  bool lock_attacks;
};

// He is stopped before the push is given, so the push is the only motion left. The handlers differ
// in the table they pass; the pose and the way back to the block are left to
// j_block_common_reaction.
[[noreturn]] void block_hit_common(const block_hit& b) {
  constexpr s32 ATTACK_LOCK_TICKS = 6;
  stop_me();
  init_ground_move();
  blocked_fx(b.sound_kind, b.shake, 0, 0, 0);
  force_away(b.push_ticks, b.push_kind, b.push_speed, b.push_damping);
  if (b.lock_attacks) disable_my_attacks(ATTACK_LOCK_TICKS);
  continue_in(j_block_common_reaction);
}

// Notes the attacker's present attack as seen, in the words kept for the block loop.
// j_block_common_reaction calls it before it goes on to that loop.
void copy_attack_counter() {
  if (rvpdata_plyr* m = me())
    m->block_loop_words[BLOCK_WORD_SEEN_ATTACK] = get_his_attack_counter();
}

}  // namespace

// ---- Shared pieces
// --------------------------------------------------------------------------------

void trial_count_me(s32 state) {
  if (plyr_pdata)
    SERVICE(stance_services, trial_increment_state_value)(plyr_pdata->plyr_num, state, 0);
}

// Sets the grounded flag, brings the bones up to date and then puts him on the ground, in that
// order, so that ground_me works from the present pose.
void ground_now() {
  if (rvobj* obj = plyr_obj) {
    obj->behaviour |= RVOBJ_GROUNDED;
    update_bone_hierarchy(obj);
    ground_me(obj);
  }
}

// Clears only the flag; it neither moves him nor gives him speed. A launch that is meant to leave
// the floor calls it first.
void unground() {
  if (rvobj* obj = plyr_obj) obj->behaviour &= u8(~RVOBJ_GROUNDED);
}

// Null when there is no active moveset, when the number is out of range or when the slot is empty,
// so callers test the result before blending to it.
anim_script* style_anim_no(s32 n) {
  const rvpdata_plyr* m = plyr_pdata;
  if (!m || !m->active_moveset || n < 0 || n >= MOVESET_ANIMS) return nullptr;
  return m->active_moveset->anims[n].get();
}

// ---- The handlers -------------------------------------------------------------------------------

f32 r_gut3_onbutt() {
  medium_flash_check();
  face_opponent_now();
  got_hit_fx(2, 5, 1, 0, 0, 0, 0.0f);
  force_away(3, 8, 0.1f, 0.9f);
  play_anim(135, 0.33f);
  ani_to_frame_x(18.0f);
  large_ground();
  // Frame 18 brings the large ground effect, and this call then carries the fall on to frame 24
  // with its landing sound. He sits for ten ticks before the get-up.
  ani_to_fall_to_frame(SND_LAND_HARD, 24.0f, 24.0f);
  sleep_ticks(10);
  continue_in(j_getup_sit_12);
}

namespace {
// Common start of the two handlers that leave him standing. It stops at frame 24 with ground
// movement set up; the plain one then blends out, while the hard one first puts him on the floor
// and adds the landing of his feet.
void gut3_onfeet_start() {
  medium_flash_check();
  got_hit_fx(2, 5, 1, 0, 0, 0, 0.0f);
  play_anim(137, 0.2f);
  ani_to_frame_x(24.0f);
  init_ground_move();
}
}  // namespace

f32 r_gut3_onfeet() {
  gut3_onfeet_start();
  blend_stance_exit(0.04f);
}

f32 r_gut3_onfeet_hard() {
  gut3_onfeet_start();
  ground_now();
  player_feet_land_chores();
  ani_to_blend_frame(10.0f);
  continue_in(p_blend_to_stance_in_10);
}

f32 r_chest2_stumble() {
  medium_flash_check();
  got_hit_fx(2, 4, 0, 0, 0, 0, 0.0f);
  continue_in(chest_stumble_both);
}

f32 r_chest2_stumble_shake() {
  adjust_my_damage_multiplier(0.75f);
  got_hit_fx(2, 2, 1, 11, 0, 0, 0.0f);
  random_hit(5);
  continue_in(chest_stumble_both);
}

// Second half of both chest stumbles, entered by continue_in once each has spent its own hit
// effects. The animation is entered at frame 7 instead of its start, and its high frame is set to
// 47.
f32 chest_stumble_both() {
  medium_flash_check();
  SERVICE(combat_cmds_services, add_facial_damage)(0.025f);
  face_opponent_now();
  wall_eligible_on();
  adjust_my_damage_multiplier(0.75f);
  ground_now();
  if (anim_script* a = anim_no(101)) blend_to_ani_frame(a, MOVE_ANIM_FLAGS, 0.33f, 7.0f);
  set_ani_weight(1.3f);
  set_ani_speed(0.7f);
  set_anim_hiframe(47.0f);
  ani_to_blend_frame(15.0f);
  blend_stance_exit(0.1f);
}

// Uses the stumble's animation 101 but cuts to it with no blend, and adds a push of nine ticks so
// the two fighters come apart.
f32 r_chest2_separate() {
  medium_flash_check();
  face_opponent_now();
  wall_eligible_on();
  got_hit_fx(2, 4, 0, 10, 0, 0, 0.025f);
  ground_now();
  force_away(9, 8, 0.1f, 0.9f);
  if (anim_script* a = anim_no(101)) glitch_to_ani(a, MOVE_ANIM_FLAGS);
  set_ani_weight(1.3f);
  set_ani_speed(0.7f);
  set_anim_hiframe(47.0f);
  ani_to_blend_frame(15.0f);
  blend_stance_exit(0.1f);
}

f32 r_face3_onback() { face3_onback(false); }
f32 r_lightning_launch() { face3_onback(true); }
f32 r_charge_launch() { face3_onback(false); }

// The extra damage is dealt first because face3_onback does not return.
f32 r_ysvarra_hit() {
  damage_me(0.12f);
  face3_onback(false);
}

namespace {
void top_of_head_slam() {
  high_flash_check();
  got_hit_fx(2, 5, 1, 0, 0, 0, 0.05f);
  random_hit(3);
  play_anim(194, 0.5f);
  ani_to_frame_x(9.0f);
  ani_to_blend_frame(4.0f);
}
}  // namespace

f32 r_head3_onback() {
  high_flash_check();
  // Voice and impact are held back here because top_of_head_slam spends a full set of hit effects
  // straight afterwards.
  got_hit_fx(0, 0, 0, 3, 0, HIT_FX_NO_VOICE | HIT_FX_NO_IMPACT, 0.05f);
  top_of_head_slam();
  play_anim(195, 0.2f);
  ani_to_frame_x(27.0f);
  large_ground();
  got_hit_fx(4, 8, 1, 0, 0, 0, 0.0f);
  back_rollup_check();
  continue_in(j_getup_back_6);
}

// The outward sweep swaps the animation pair of the inward one and turns the push to the other
// side. The two reversed sweeps use 180 for the first half and leave out both the hook and the
// roll-up.
f32 r_feet3_swept_out() { swept({181, 179, 1.0f, 0.8f, -1.57f, true, false, true}); }
f32 r_feet3_swept_in() { swept({179, 181, 0.8f, 1.0f, 1.57f, true, true, false}); }
f32 r_feet3_sweptout_rev() { swept({180, 179, 1.0f, 0.8f, -1.57f, false, false, false}); }
f32 r_feet3_sweptin_rev() {
  tightrope_restrictions_off();
  swept({180, 179, 1.0f, 0.8f, 1.57f, false, false, false});
}

f32 r_feet1_stay_close() { feet1(0.04f); }
f32 r_feet1a() { feet1(0.1f); }

f32 r_sidehead3_spin() {
  high_flash_check();
  got_hit_fx(0, 2, 1, 3, 0, 0, 0.05f);
  tightrope_restrictions_off();
  myvel_his_angle_y(-0.71f, 0.03f, 0.03f);
  play_anim(186, 0.33f);
  // The flight lasts 2 * 0.06 / 0.003 = 40 ticks, so the animation runs at 27 / 40 = 0.675. A
  // change to the lift or gravity carries into the speed by itself.
  constexpr f32 LIFT = 0.06f, GRAVITY = -0.003f, LAND_FRAME = 27.0f;
  launch_me_up(LIFT, GRAVITY);
  // Frame 27 comes as he lands: the flight lasts twice the lift over the gravity.
  set_ani_speed(LAND_FRAME / (2.0f * LIFT / -GRAVITY));
  // Unlike the knock-downs this ends on his feet: after the landing he blends to the stance and
  // goes back to the joypad loop. The tightrope restrictions, off for the flight, must be on again
  // by then.
  wait_to_land();
  tightrope_restrictions_on();
  shake_camera(3, 0.03f);
  ani_to_end();
  blend_to_stance(0.1f);
  continue_in(p_joy_loop);
}

f32 r_sidehead3_dive() { sidehead_dive(false); }
f32 r_sidehead3_dive_opposite() { sidehead_dive(true); }

// ---- The combo breaker
// ----------------------------------------------------------------------------

f32 r_combo_breaker() {
  trial_count_me(TRIAL_BREAKER);
  adjust_my_damage_multiplier(0.75f);
  ground_now();
  set_ani_weight(1.3f);
  set_ani_speed(0.7f);
  face_opponent_now();
  got_hit_fx(2, 5, 2, 0, 0, 0, 0.0f);
  // First of two transfers. The attacker is held by part one while this process sleeps; the strike
  // at frame 11 then sends him into part two, which replaces part one wherever it has got to.
  send_him(REACTION_COMBO_BROKEN_1);
  sleep_ticks(BREAKER_HOLD_TICKS);
  if (rvobj* obj = plyr_obj) obj->behaviour |= RVOBJ_PULL_DOWN;
  if (anim_script* a = anim_no(300)) blend_to_ani_frame(a, MOVE_ANIM_FLAGS, 0.33f, 7.0f);
  set_ani_speed(1.0f);
  ani_to_frame_x(11.0f);
  send_him(REACTION_COMBO_BROKEN_2);
  got_hit_fx(2, 5, 1, 0, 0, 0, 0.0f);
  set_ani_speed(0.5f);
  ani_to_frame_x(25.0f);
  ani_to_blend_frame(3.0f);
  blend_stance_exit(0.05f);
}

// Only holds the attacker still until the strike arrives. Its own exit matters when part two never
// comes, for instance because the breaker was himself cut off.
f32 r_combo_broken_part1() {
  ground_now();
  sleep_ticks(BREAKER_HELD_TICKS);
  blend_stance_exit(0.05f);
}

f32 r_combo_broken_part2() {
  // This runs in the attacker's process, so me() is the fighter whose combo was broken.
  show_breaker_over(me());
  snd_req(SND_BREAKER);
  face_opponent_now();
  wall_eligible_on();
  blood_at(plyr_obj, 0x39, BONE_FACE);
  got_hit_fx(0, 2, 4, 1, 0, 0, 0.0f);
  force_away(20, 8, 0.025f, 0.9f);
  play_anim(217, 0.5f);
  set_ani_speed(0.6f);
  ani_to_frame_x(13.0f);
  got_hit_fx(4, 8, 0, 0, 0, 0, 0.0f);
  back_rollup_check();
  // After the floor impact and the roll-up offer, five more frames are played before animation 222
  // brings him up, so he does not go through one of the get-up exits.
  ani_x_more_frames(5.0f);
  play_anim(222, 0.1f);
  ani_to_blend_frame(10.0f);
  blend_stance_exit(0.05f);
}

// ---- Throws, slams and the rest
// -------------------------------------------------------------------

f32 r_throw() {
  high_flash_check();
  face_opponent_now();
  play_anim(263, 0.2f);
  ani_to_frame_x(39.0f);
  land_chores(SND_LAND_HARD, SND_LAND_DUST, 3.0f, 0.03f);
  ani_to_end();
  if (anim_script* a = anim_no(238)) glitch_to_ani(a, MOVE_ANIM_FLAGS);
  continue_in(j_getup_back_12);
}

f32 r_piston_lo() {
  low_flash_check();
  got_hit_fx(2, 4, 5, 0, 0, 0, 0.0f);
  adjust_my_damage_multiplier(0.75f);
  play_anim(123, 0.2f);
  ani_to_frame_x(20.0f);
  continue_in(j_blend_to_stance_in_x);
}

f32 r_piston_hi() {
  high_flash_check();
  got_hit_fx(0, 1, 5, 4, 0, 0, 0.025f);
  play_anim(100, 0.33f);
  ani_to_blend_frame(10.0f);
  continue_in(p_blend_to_stance_in_10);
}

f32 r_stomped() {
  face_opponent_now();
  // The repel flags go off first because the callback below puts both fighters on the same spot.
  disable_both_repel_flags();
  got_hit_fx(2, 5, 1, 10, 0, 0, 0.05f);
  play_anim(163, 0.2f);
  // On the way to frame 8 the callback keeps him under the attacker in x and z and leaves his
  // height alone. It takes no captures, since both objects are globals of the running process.
  ani_to_frame_x_call(
      [] {
        if (plyr_obj && his_obj) {
          plyr_obj->pos.x = his_obj->pos.x;
          plyr_obj->pos.z = his_obj->pos.z;
        }
      },
      8.0f);
  got_hit_fx(4, 8, 1, 0, 0, 0, 0.0f);
  init_ground_move();
  ani_to_end();
  sleep_ticks(20);
  continue_in(j_getup_front_12);
}

f32 r_judo_throw1() {
  if (anim_script* a = anim_no(500)) glitch_to_ani(a, MOVE_ANIM_FLAGS);
  ani_to_end();
  continue_in(j_getup_back_12);
}

f32 r_counter_catch_med() {
  if (anim_script* a = anim_no(288); a && plyr_anim_pdata)
    transition_to_anim_script(plyr_anim_pdata, a, MOVE_ANIM_FLAGS, 0.1f);
  auto_ani_on();
  // These two states are the signal to the caught fighter, who waits in j_counter_caught for as
  // long as he sees STATE_COUNTER_POSE. The first lasts 20 ticks and the second 70.
  set_my_state(STATE_COUNTER_CAUGHT);
  sleep_ticks(20);
  set_my_state(STATE_COUNTER_POSE);
  sleep_ticks(70);
  send_him(REACTION_COUNTER_CATCH + 1);
  continue_in(j_blend_to_stance_in_x);
}

f32 j_counter_caught() {
  init_ground_move();
  stop_me();
  random_voice(9);
  shake_hit_voice(2, 6, 5, 0.02f);
  disable_blocking();
  const s32 choice = plyr_pdata ? plyr_pdata->exit_words[0] : 0;
  // Choices 6 and 7 share animation 296, 8 takes 297, 9 takes 298, and everything else, a missing
  // record included, takes 299.
  const s32 anim = choice == 6 || choice == 7 ? 296 : choice == 8 ? 297 : choice == 9 ? 298 : 299;
  play_anim(anim, 0.1f);
  // The catcher spends his first 20 ticks in another state. Sleeping 22 here means that, when both
  // start together, the pose state is already set at the first look; otherwise the wait would end
  // at once.
  sleep_ticks(22);
  // Waits out the catcher's pose, with a limit of 600 ticks so that a state that never changes
  // cannot hold him for good.
  for (s32 guard = 0; his_pdata && his_pdata->state == STATE_COUNTER_POSE && guard < 600; ++guard)
    sleep_ticks(1);
  sleep_ticks(15);
  continue_in(r_counter_caught_abort);
}

// Also the normal end of j_counter_caught, not only an abort. It clears the block and launch marks
// before he goes back to the fighting stance.
f32 r_counter_caught_abort() {
  if (rvpdata_plyr* m = me()) m->block_disabled = m->launched = 0;
  blend_to_fstance(0.05f);
  continue_in(j_exit);
}

f32 r_esp1_A() {
  high_flash_check();
  got_hit_fx(2, 4, 0, 0, 0, HIT_FX_NO_IMPACT, 0.0f);
  play_anim(604, 0.1f);
  ani_to_blend_frame(10.0f);
  continue_in(j_blend_to_stance_in_x);
}

f32 r_summon_flames() {
  low_flash_check();
  random_voice(20);
  // The three animations run one after another, each to its end, with a blend of its own into
  // each.
  for (const auto [anim, blend] :
       {std::pair{601, 0.2f}, std::pair{602, 0.5f}, std::pair{603, 0.1f}}) {
    play_anim(anim, blend);
    ani_to_end();
  }
  continue_in(j_blend_to_stance_in_x);
}

f32 r_iceball_reversal() {
  // Held where he stands, his pose frozen, then back to the fighting stance.
  constexpr s32 FROZEN_TICKS = 180;
  stop_me();
  // With the animation process off nothing moves the pose on during the sleep. It must be turned
  // on again before the exit, or he would stay frozen.
  auto_ani_off();
  sleep_ticks(FROZEN_TICKS);
  auto_ani_on();
  continue_in(j_blend_to_fstance_in_x);
}

namespace {

constexpr s32 REACTION_ICEBALL_REVERSAL = 161;
// The freeze pose: the attacker's character supplies it, but the big characters have their own.
constexpr s32 ANIM_FREEZE_POSE = 600, ANIM_OWN_FREEZE_POSE = 400;
constexpr s32 CHAR_BIG_A = 3, CHAR_BIG_B = 25, CHAR_BIG_C = 26;
// The gravity a held victim falls under once he is let go.
constexpr f32 RELEASE_GRAVITY = -0.1f;

bool big_character(s32 character) {
  return character == CHAR_BIG_A || character == CHAR_BIG_B || character == CHAR_BIG_C;
}

// Gives gravity to a fighter who was hanging still. The callers follow it with wait_to_land.
void fall_now() {
  if (rvobj* obj = plyr_obj) obj_set_gravity(obj, RELEASE_GRAVITY);
}

// The animation on the animation process, which plays it by itself from now on.
void anim_on_anim_process(s32 n, f32 blend) {
  if (anim_script* a = anim_no(n); a && plyr_anim_pdata)
    transition_to_anim_script(plyr_anim_pdata, a, MOVE_ANIM_FLAGS, blend);
  auto_ani_on();
}

// Starts the victim's animation on the animation process and does not wait for it, because
// r_complete_pallux_slam begins with a sleep during which it has to keep playing.
[[noreturn]] void slam(s32 anim) {
  got_hit_fx(2, 13, 4, 0, 0, HIT_FX_NO_IMPACT, 0.0f);
  init_air_move();
  stop_me();
  anim_on_anim_process(anim, 0.1f);
  continue_in(r_complete_pallux_slam);
}

}  // namespace

f32 r_frimmel_iceball() {
  constexpr s32 AIR_HOLD_TICKS = 120, GROUND_HOLD_TICKS = 40;
  rvpdata_plyr* m = me();
  medium_flash_check();
  SERVICE(reactions_services, destroy_frimmel_decoy)();
  // The state he was in when the hit came. It is read before the code below sets a new one, and it
  // is what shows that he was already frozen.
  const s32 before = m ? m->previous_state : 0;
  // Hit again while frozen: the ice turns on the thrower.
  if (local_collision_allowed_plyr_pdata() &&
      (before == STATE_FROZEN || before == STATE_FROZEN_IN_AIR)) {
    send_him(REACTION_ICEBALL_REVERSAL);
    blend_stance_exit(0.1f);
  }
  if (m) m->block_disabled = m->launched = 1;
  freeze_player();
  // In the air he hangs for 120 ticks, then drops and thaws only on landing. On the ground he is
  // held for 40 ticks and blends back to his stance without a fall.
  if (am_i_airborn()) {
    set_my_state(STATE_FROZEN_IN_AIR);
    if (m) m->launched = 0;
    stop_me();
    sleep_ticks(AIR_HOLD_TICKS);
    fall_now();
    wait_to_land();
    unfreeze_player();
    if (m) m->block_disabled = m->launched = 0;
    set_my_state(0);
    got_hit_fx(4, 8, 1, 0, 0, 0, 0.0f);
    // Cuts into the knock-down animation at frame 23, one short of the landing frame 24 that
    // face3_onback uses, so he goes on as if he had just come down from it.
    if (anim_script* a = anim_no(185)) glitch_to_ani_frame(a, MOVE_ANIM_FLAGS, 23.0f);
    continue_in(j_getup_back_6);
  }
  set_my_state(STATE_FROZEN);
  stop_me();
  init_ground_move();
  // Characters 3, 25 and 26 take animation 400; the rest, and a fighter without a record, take
  // 600.
  const s32 pose = m && big_character(m->character) ? ANIM_OWN_FREEZE_POSE : ANIM_FREEZE_POSE;
  if (anim_script* a = anim_no(pose)) glitch_to_ani(a, MOVE_ANIM_FLAGS);
  sleep_ticks(GROUND_HOLD_TICKS);
  unfreeze_player();
  set_my_state(0);
  blend_stance_exit(0.1f);
}

f32 r_pallux_slam() { slam(600); }
f32 r_odrevan_slam() { slam(601); }

f32 r_complete_pallux_slam() {
  constexpr s32 HELD_TICKS = 50;
  constexpr s32 SND_SLAM_BIG = 0x307, SND_SLAM = 0x254, SND_SLAM_LAND = 0x255,
                SND_SLAM_THUD = 0x1D7;
  constexpr f32 TURN_AROUND = 3.1428f;
  const f32 speed = rv_game_speed();
  // The hold is 50 ticks at normal speed and is divided by the game speed: at 0.5 it sleeps 100
  // ticks. A speed of zero or less counts as 1, which avoids the division by zero.
  sleep_ticks(s32(f32(HELD_TICKS) / (speed > 0.0f ? speed : 1.0f)));
  fall_now();
  const rvpdata_plyr* m = me();
  snd_req(m && (m->character == CHAR_BIG_B || m->character == CHAR_BIG_C) ? SND_SLAM_BIG
                                                                          : SND_SLAM);
  play_anim(213, 0.2f);
  ani_to_frame_x(6.0f);
  wait_to_land();
  snd_req(SND_SLAM_LAND);
  snd_req(SND_SLAM_THUD);
  damage_me(0.07f);
  adjust_my_damage_multiplier(0.6f);
  set_my_state(STATE_SLAMMED);
  init_air_move();
  got_hit_fx(4, 9, 1, 0, 0, HIT_FX_NO_IMPACT, 0.0f);
  // The rebound from the slam. A lift of 0.08 against -0.003 would last about 53 ticks, but what
  // follows is timed by frame 34 of the animation and not by the landing.
  launch_me_up(0.08f, -0.003f);
  // The half turn and the negative speed cancel each other, so the rebound carries him roughly
  // along his own facing.
  myvel_my_angle_y(TURN_AROUND, -0.04f, -0.04f);
  ani_to_frame_x(34.0f);
  set_my_state(STATE_HIT_GROUND);
  got_hit_fx(4, 9, 1, 0, 0, HIT_FX_NO_IMPACT, 0.0f);
  random_hit(9);
  SERVICE(combat_cmds_services, quorrin_function)(0);
  init_ground_move();
  stop_me();
  ani_to_end();
  continue_in(j_getup_back_6);
}

f32 r_saw_blade() {
  constexpr s32 STATE_SAW_DONE = 0x420F, SND_SAW = 0xD81, SAW_TICKS = 9;
  constexpr f32 FRAMES_LEFT = 20.0f;
  // Set on the attacker's heading at the distance he stands, held there by the saw.
  if (rvobj* obj = plyr_obj; obj && his_obj) {
    // He keeps his distance and is moved round onto the attacker's heading. With offsets 3 and 4
    // the distance is 5, so for an attacker at angle 0 he ends up 5 units further along z.
    const f32 dx = obj->pos.x - his_obj->pos.x, dz = obj->pos.z - his_obj->pos.z;
    const f32 d = std::sqrt(dx * dx + dz * dz);
    obj->pos.x = his_obj->pos.x + d * gxMathSin(his_obj->ang.y);
    obj->pos.z = his_obj->pos.z + d * gxMathCos(his_obj->ang.y);
    obj->pos_vel.x = obj->pos_vel.z = 0.0f;
  }
  face_opponent_now();
  wall_eligible_off();
  shake_camera(6, 0.02f);
  blood_at(plyr_obj, 0x18, BONE_FACE);
  random_voice(3);
  anim_on_anim_process(600, 0.1f);
  // Each pass bleeds once and sounds the saw twice over 18 ticks. It ends when 20 frames or fewer
  // are left, when the attacker's state says the saw is done, or when there is no animation state
  // to read.
  for (;;) {
    const rvpdata_anim* s = plyr_anim_pdata;
    const rvpdata_plyr* attacker = him();
    if (!s || anim_script_lastframe(s->cur.anim.get()) - s->cur.frame <= FRAMES_LEFT ||
        (attacker && attacker->state == STATE_SAW_DONE))
      break;
    blood_at(plyr_obj, 0x39, BONE_FACE);
    sleep_ticks(SAW_TICKS);
    snd_req(SND_SAW);
    sleep_ticks(SAW_TICKS);
    snd_req(SND_SAW);
  }
  // The animation process is switched off before play_anim, so that from here on the frames are
  // stepped by this process alone.
  auto_ani_off();
  init_ground_move();
  face_bleed_me(1);
  face_opponent_now();
  snd_req(SND_SAW);
  force_away(3, 8, 0.2f, 0.8f);
  play_anim(216, 0.5f);
  set_ani_speed(0.5f);
  ani_to_frame_x(20.0f);
  continue_in(p_blend_to_stance_in_10);
}

f32 r_vexmire_spear_1() {
  constexpr s32 SPEAR_VERB_SLOT = 49;
  high_flash_check();
  face_opponent_now();
  stop_me();
  init_air_move();
  qov_call(SPEAR_VERB_SLOT);
  // The state changes at frame 83 of the same animation, so the two spear states mark its two
  // parts to whoever reads them.
  set_my_state(STATE_SPEARED);
  got_hit_fx(2, 5, 1, 0, 0, 0, 0.0f);
  blood_at(plyr_obj, 0x20, BONE_HEAD);
  play_anim(605, 0.1f);
  ani_to_frame_x(83.0f);
  set_my_state(STATE_SPEARED_2);
  ani_to_end();
  continue_in(p_blend_to_stance_in_10);
}

f32 r_vexmire_spear_2() {
  constexpr s32 SND_SPEAR_PULL = 0xD70, PULL_MAX_TICKS = 80;
  constexpr f32 PULL_SPEED = -0.13f, PULLED_IN = 1.0f;
  play_anim(606, 0.1f);
  ani_to_end();
  snd_req(SND_SPEAR_PULL);
  // Pulled in along the spear: toward the attacker, against his heading.
  myvel_his_angle_y(0.0f, PULL_SPEED, PULL_SPEED);
  play_anim(607, 0.1f);
  set_ani_speed(0.75f);
  // Ends as soon as he is within one unit. The limit of 80 ticks frees him if something keeps him
  // from getting there. The stop after the loop is needed, as the pull would otherwise carry on.
  for (s32 t = 0; t < PULL_MAX_TICKS && xz_distance_between_players() > PULLED_IN; ++t) {
    ani_1_frame();
    sleep_ticks(1);
  }
  init_ground_move();
  stop_me();
  set_my_state(STATE_PULLED_IN);
  // The attacker's own follow-through: the big characters have theirs.
  const rvpdata_plyr* attacker = him();
  const bool big = attacker && (attacker->character == 25 || attacker->character == 26);
  // The victim's process starts the attacker's animation directly on the attacker's own state. His
  // speed is set after the transition, so it applies to the new animation.
  if (rvpdata_anim* his = fighter_anim_state(attacker))
    if (anim_script* a = anim_no(big ? 603 : 600)) {
      transition_to_anim_script(his, a, MOVE_ANIM_FLAGS, 0.2f);
      his->cur.speed = 1.2f;
    }
  ani_x_more_frames(20.0f);
  continue_in(j_blend_to_fstance_in_x);
}

f32 r_esp1_B() {
  constexpr f32 PULL_SPEED = -0.16f, CLOSE = 1.0f;
  constexpr s32 PULL_MAX_TICKS = 120;
  face_opponent_now();
  random_voice(13);
  wall_eligible_on();
  myvel_his_angle_y(0.0f, PULL_SPEED, PULL_SPEED);
  play_anim(601, 0.1f);
  ani_to_end();
  // Looped because the length of the pull depends on the distance, up to 120 ticks. The seven
  // frames after the loop run on before the slam animation takes over.
  if (anim_script* a = anim_no(602)) blend_to_ani(a, ANIM_MODE_LOOP, 0.1f);
  for (s32 t = 0; t < PULL_MAX_TICKS && xz_distance_between_players() > CLOSE; ++t) {
    ani_1_frame();
    sleep_ticks(1);
  }
  ani_x_more_frames(7.0f);
  play_anim(603, 0.1f);
  ani_to_frame_x(19.0f);
  // The impact and the 0.14 of damage come at frame 19 of the slam, not when the pull begins, so a
  // victim cut off earlier does not take them.
  got_hit_fx(4, 9, 1, 0, 0, 0, 0.0f);
  damage_me(0.14f);
  ani_to_end();
  continue_in(j_getup_front_12);
}

f32 r_shocker_fall() {
  if (anim_script* a = anim_no(600); a && plyr_anim_pdata)
    transition_to_anim_script(plyr_anim_pdata, a, MOVE_ANIM_FLAGS, 0.1f);
  auto_ani_on();
  sleep_ticks(60);
  init_ground_move();
  continue_in(j_exit_blend_stance);
}

f32 r_post_surf_throw() {
  // A fighter who has to stay down leaves here, before the push and the return to the stance.
  if (stay_down_check()) continue_in(j_stay_down_dead);
  force_away(10, 16, 0.1f, 0.9f);
  sleep_ticks(10);
  tightrope_restrictions_on();
  if (anim_script* a = anim_no(234)) glitch_to_ani(a, MOVE_ANIM_FLAGS);
  continue_in(p_blend_to_stance_in_10);
}

f32 r_fan_lift() {
  adjust_my_damage_multiplier(0.6f);
  set_my_state(STATE_LIFTED);
  if (rvpdata_plyr* m = me()) m->block_disabled = m->launched = 1;
  random_voice(5);
  play_anim(600, 0.1f);
  // A short push away, then 30 ticks later a long weak one with negative speed that draws him
  // back. The sleeps hold him in the lifted state for 150 ticks in all.
  force_away(8, 8, 0.1f, 0.85f);
  sleep_ticks(30);
  force_away(100, 10, -0.03f, 0.95f);
  sleep_ticks(120);
  continue_in(p_blend_to_stance_in_10);
}

f32 r_slamdown_final_hitter() {
  head_tracking_on();
  face_opponent_now();
  ground_now();
  set_ani_speed(0.25f);
  ani_to_blend_frame(3.0f);
  auto_ani_on();
  blend_to_stance(0.05f);
  sleep_ticks(6);
  continue_in(j_exit);
}

f32 r_popup_final_hitter() {
  head_tracking_on();
  ground_now();
  constexpr f32 PUSH_DISTANCE = 1.0f;
  if (xz_distance_between_players() < PUSH_DISTANCE) force_away(9, 8, 0.1f, 0.9f);
  if (rvpdata_anim* s = plyr_anim_pdata) s->cur.speed = 0.33f;
  sleep_ticks(30);
  blend_to_fstance(0.05f);
  // Keeps the hitter from acting while the victim is still up, for at most 40 ticks more.
  for (s32 t = 0; t < 40 && is_he_airborn(); ++t) sleep_ticks(1);
  continue_in(j_exit);
}

f32 r_jump_slambounce_final_hit() {
  high_flash_check();
  face_opponent_now();
  stop_me();
  init_air_move();
  SERVICE(combat_cmds_services, special_move_cam_setup)
  (1.47f, 4.1f, 1.0f, -1.75f, -0.15f, 10, 60, 0);
  // The attacker gets his own final pose at the moment of the hit, while this process goes on with
  // the victim's fall.
  send_him(0xDB);
  got_hit_fx(0, 2, 1, 1, 0, 0, 0.05f);
  play_anim(210, 0.2f);
  set_ani_speed(0.7f);
  ani_to_frame_x(6.0f);
  init_ground_move();
  ani_to_frame_x(50.0f);
  got_hit_fx(4, 0, 1, 0, 0, HIT_FX_NO_VOICE, 0.0f);
  ani_to_end();
  check_for_combo_message();
  continue_in(j_getup_back_6);
}

f32 r_jump_chin3_final_hit() {
  SERVICE(combat_cmds_services, special_move_cam_setup)
  (1.47f, 4.1f, 1.0f, -1.75f, -0.15f, 10, 60, 0);
  send_him(0xDC);
  face_opponent_now();
  if (rvpdata_plyr* m = me()) m->block_disabled = m->launched = 0;
  // He is brought to the attacker's height before the air movement is set up, so the launch starts
  // level with the blow.
  if (plyr_obj && his_obj) plyr_obj->pos.y = his_obj->pos.y;
  stop_me();
  init_air_move();
  unground();
  shake_hit_voice(2, 4, 3, 0.02f);
  blood_at(plyr_obj, 0x39, BONE_FACE);
  set_my_state(STATE_CHIN_LAUNCHED);
  play_anim(209, 0.2f);
  set_ani_speed(0.7f);
  ani_to_frame_x(43.0f);
  // From frame 43 he falls under -0.1, more than sixteen times the common knock-down's gravity, so
  // he drops almost at once and the landing effects follow.
  if (rvobj* obj = plyr_obj) obj_set_gravity(obj, -0.1f);
  wait_to_land();
  ground_now();
  got_hit_fx(4, 0, 1, 0, 0, HIT_FX_NO_VOICE, 0.0f);
  set_my_state(STATE_HIT_GROUND);
  back_rollup_check();
  ani_to_frame_x(60.0f);
  set_ani_speed(2.0f);
  init_ground_move();
  ani_to_end();
  continue_in(j_getup_back_6);
}

// The common knock-down launch with a weaker push, 0.045 against 0.07. He is made eligible for the
// danger zone and freed from the tightrope before he flies.
f32 r_obstacle_falldown() {
  init_air_move();
  stop_me();
  danger_zone_eligible_on();
  tightrope_restrictions_off();
  got_hit_fx(0, 2, 1, 3, 0, 0, 0.05f);
  knockdown_velocity(0.045f, 0.045f);
  launch_and_land(185, SND_LAND, 24.0f, 0.1f, KNOCKDOWN_GRAVITY, KNOCKDOWN_BLEND);
  got_hit_fx(4, 9, 1, 0, 0, 0, 0.0f);
  large_ground();
  back_rollup_check();
  continue_in(j_getup_back_6);
}

f32 r_enough_air_already() {
  face_opponent_now();
  if (rvpdata_plyr* m = me()) m->block_disabled = m->launched = 0;
  unground();
  blood_at(plyr_obj, 0x39, BONE_FACE);
  face_bleed_me(3);
  shake_hit_voice(2, 1, 13, 0.02f);
  random_hit(4);
  // Half the common lift under stronger gravity: about 12 ticks in the air against 33. He comes
  // down on his front, hence the front get-up at the end.
  knockdown_velocity(0.07f, 0.07f);
  launch_and_land(151, SND_LAND, 28.0f, 0.05f, -0.008f, 0.33f);
  shake_hit_voice(2, 9, 8, 0.02f);
  back_rollup_check();
  set_ani_speed(1.0f);
  ani_to_end();
  continue_in(j_getup_front_12);
}

f32 r_hit_airborn1() { air_hit(false); }
f32 r_airborn_small_lift() { air_hit(true); }

// Kinds p0 and p3 push alike and differ only in the attack lock, which p0 and p1 set. The
// projectile has the numbers of p3 with a sound of its own, and p5 is the one that shakes the
// camera.
f32 r_block_hit_p0() { block_hit_common({BLOCK_SOUND_NORMAL, 0, 2, 5, 0.25f, 0.4f, true}); }
f32 r_block_hit_p1() { block_hit_common({BLOCK_SOUND_NORMAL, 0, 2, 4, 0.15f, 0.5f, true}); }
f32 r_block_hit_p3() { block_hit_common({BLOCK_SOUND_NORMAL, 0, 2, 5, 0.25f, 0.4f, false}); }
f32 r_block_hit_p5() { block_hit_common({BLOCK_SOUND_HEAVY, 5, 3, 8, 0.2f, 0.85f, false}); }
f32 r_block_hit_projectile() {
  block_hit_common({BLOCK_SOUND_PROJECTILE, 0, 2, 5, 0.25f, 0.4f, false});
}

f32 j_block_common_reaction() {
  rvpdata_plyr* m = me();
  if (!m) continue_in(j_exit);
  // Kept in a local before set_my_state is called, because the choice between low and high and the
  // choice of the high pose both depend on the state from before the hit.
  const s32 before = m->previous_state;
  // A computer blocker that blocked from outside a block goes straight back into his block.
  if (m->computer_controlled && !(before & STATE_BIT_BLOCK)) continue_in(x_block);
  const bool weapon = should_i_weapon_block() != 0;
  if (before & STATE_BIT_LOW) {
    trial_count_me(TRIAL_BLOCK_HIT);
    trial_count_me(TRIAL_LOW_BLOCK_HIT);
    init_ground_move();
    set_my_state(STATE_LOW_BLOCK_HIT);
    force_away(2, 8, 0.15f, 0.85f);
    // The animation process is off while this branch steps the duck animation itself, and on again
    // afterwards.
    auto_ani_off();
    if (anim_script* a = weapon ? style_anim_no(STYLE_WEAPON_DUCK_HIT) : anim_no(286))
      blend_to_ani(a, MOVE_ANIM_FLAGS, 0.2f);
    set_ani_speed(1.0f);
    ani_to_end();
    auto_ani_on();
  } else {
    trial_count_me(TRIAL_BLOCK_HIT);
    trial_count_me(TRIAL_HIGH_BLOCK_HIT);
    // The pose goes on from the block he was in: 0xA01 gives 274, 0xA02 gives 278 and 0xA03 gives
    // 281. Any other earlier state falls back to 0xA00 and 271. With a weapon the state stays
    // 0xA00 and the style supplies the animation.
    s32 state = STATE_BLOCK_0, anim = 271;
    f32 blend = 0.5f;
    anim_script* a = nullptr;
    if (weapon) {
      a = style_anim_no(STYLE_WEAPON_BLOCK_HIT);
      blend = 0.1f;
    } else {
      if (before == STATE_BLOCK_1) state = STATE_BLOCK_1, anim = 274;
      if (before == STATE_BLOCK_2) state = STATE_BLOCK_2, anim = 278;
      if (before == STATE_BLOCK_3) state = STATE_BLOCK_3, anim = 281;
      a = anim_no(anim);
      copy_attack_counter();
    }
    set_my_state(state);
    if (a) blend_to_ani(a, MOVE_ANIM_FLAGS, blend);
    set_ani_speed(1.0f);
    ani_to_end();
  }
  // What he does next depends on what he is holding now, not on the block that was hit, so he may
  // change between low and high during the recoil.
  if (am_i_duck_blocking()) {
    if (anim_script* a = weapon ? style_anim_no(STYLE_WEAPON_DUCK_HOLD) : anim_no(285))
      blend_to_ani(a, MOVE_ANIM_FLAGS, 0.2f);
    continue_in(j_duck_block_loop);
  }
  if (am_i_blocking()) {
    // True after the low branch, which set 0xF00, when he now blocks standing. State and pose are
    // moved to the high block before the loop, as the loop is entered without an animation of its
    // own choice here.
    if (m->state & STATE_BIT_LOW) {
      copy_attack_counter();
      set_my_state(STATE_BLOCK_0);
      if (anim_script* a = anim_no(271)) blend_to_ani(a, MOVE_ANIM_FLAGS, 0.1f);
    }
    continue_in(j_block_loop);
  }
  blend_stance_exit(0.1f);
}

f32 r_corner_repell() {
  face_opponent_now();
  ground_now();
  force_away(9, 8, 0.1f, 0.9f);
  sleep_ticks(20);
  blend_stance_exit(0.05f);
}

f32 r_corner_repell_ani() {
  face_opponent_now();
  ground_now();
  force_away(18, 8, 0.15f, 0.9f);
  // Lets the animation he was in run on towards its blend frame while he slides back, where
  // r_corner_repell waits a fixed 20 ticks.
  ani_to_blend_frame(2.0f);
  blend_stance_exit(0.05f);
}

f32 r_null() {
  sleep_ticks(8);
  blend_stance_exit(0.1f);
}

// ---- The wall hit
// -----------------------------------------------------------------------------------

f32 r_hit_wall() {
  rvpdata_plyr* m = me();
  trial_count_me(TRIAL_WALL_HIT);
  adjust_my_damage_multiplier(0.6f);
  set_my_state(STATE_WALL_HIT);
  init_air_move_no_aniproc();
  damage_me(0.06f);
  if (m) {
    // The wall counts as a further hit in the combo although no attack landed. The attacker's own
    // count of unanswered hits goes back to zero.
    ++m->hit_count;
    ++m->unanswered_hits;
    if (m->his_pdata) m->his_pdata->unanswered_hits = 0;
  }
  shake_hit_voice(2, 9, 8, 0.02f);
  if (anim_script* a = anim_no(205)) blend_to_ani(a, MOVE_ANIM_FLAGS, 0.5f);
  set_ani_speed(0.8f);
  ani_to_frame_x(7.0f);
  if (rvobj* obj = plyr_obj) obj_set_gravity(obj, -0.0075f);
  // A computer fighter does not wait for the window: he always dodges, up or down by an even draw.
  // The direction travels in exit_words[0], the same word the player's stick uses below.
  if (m && m->computer_controlled) {
    m->exit_words[0] = randu0(2) ? STICK_DOWN : STICK_UP;
    continue_in(wall_dodge);
  }
  // The window: up or down before the frame leaves through the wall dodge.
  while (plyr_anim_pdata && plyr_anim_pdata->cur.frame < WALL_WINDOW_FRAME) {
    // The stick is stored on each pass, before the test, so that wall_dodge finds the direction
    // that let him through.
    const s32 stick = my_joypad_state_5();
    if (plyr_pdata) plyr_pdata->exit_words[0] = stick;
    if (stick == STICK_UP || stick == STICK_DOWN) continue_in(wall_dodge);
    ani_1_frame();
    sleep_ticks(1);
  }
  // Reached when the window closes without a dodge. The wall touch is cleared before he returns to
  // the stance, so that this contact does not linger.
  ani_to_blend_frame(10.0f);
  clear_wall_touch(plyr_obj);
  check_for_combo_message();
  continue_in(j_exit_blend_stance);
}
