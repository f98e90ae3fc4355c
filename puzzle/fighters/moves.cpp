// moves.cpp -- the move bodies the director's handlers send the small fighters into: the two
// characters' special attacks (the spear and the thrown projectile), the choices by a roll of 100
// between the scenes, the propels, flips and the dive, the scripted moves chosen from the lists the
// fighter script fills, the shoves, the dizzy loser, the exits and the small script commands.

#include <cmath>

#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/motion/motion.h"
#include "combat/roundend/roundend.h"
#include "combat/stance/stance.h"
#include "combat/states/states.h"
#include "fight/game/game_info.h"
#include "kernel/math/mtrand2.h"
#include "kernel/script/rv_cmdscript.h"
#include "puzzle/fighters/fighters_local.h"
#include "scene/anim/rv_anim.h"
#include "scene/obj/rv_obj.h"

namespace {

// Runs the small fighters' moves as process bodies. A perform body rolls or measures a distance,
// then jumps to a move body or hands a function number to the fighter script. A move body blends
// to an animation, waits for given frames, may put the opponent into a reaction, and leaves
// through an exit that jumps to p_plyr_pz_fighter_entry. Those jumps do not return, so whatever
// must be stored, such as the script's next function or the exit words, is stored before them. The
// request, move kind, landing bits and continuation byte are shared through E.current.
pz_fighters_engine& E = g_pz_fighters_engine;

// Making room: the fighters' distance (and the home post's) at which it acts, and the uppercut's
// share of the brush-backs.
constexpr f32 ROOM_CLOSE = 1.5f;
constexpr u32 ROOM_UPPERCUT_ODDS = 30;

// An index outside the table gives null, so callers pass on a missing animation instead of reading
// past the end.
anim_script* pz_ani(s32 n) {
  return n >= 0 && n < PZ_SHARED_ANI_COUNT ? pz_shared_ani[n].get() : nullptr;
}
anim_script* fight_ani(s32 n) {
  return n >= 0 && n < SHARED_ANI_COUNT ? shared_ani[n].get() : nullptr;
}
// Special animation 1 to 5 of the current fighter's moveset.
anim_script* special_ani(s32 n) {
  // Slots count from PZ_SPECIAL_ANIMS, so n = 1 is that slot itself; the bounds test also catches
  // an n that runs off the moveset.
  rvpdata_plyr* me = get_my_plyr_pdata();
  const s32 slot = PZ_SPECIAL_ANIMS + n - 1;
  if (!me || !me->active_moveset || slot < 0 || slot >= MOVESET_ANIMS) return nullptr;
  return me->active_moveset->anims[slot].get();
}

// Abandons the calling body at once, with no sleep; nothing written after a call to it runs.
[[noreturn]] void to(rvproc_entry* body) { jump_sleep(body, 0.0f); }

// Script function n of the fighter script in this process: the interpreter's function word is set
// and the process continues in the body that runs it.
[[noreturn]] void script_function(s32 n, rvproc_entry* body = r_pz_call_script_function) {
  // The function word has to be set before the jump, which does not come back. Without a current
  // process or its script state the word is left alone, but the jump still happens.
  if (cmdscript* state = aproc ? get_cmdscript_for_proc(aproc) : nullptr) state->next_function = n;
  to(body);
}

[[noreturn]] void shared_function(s32 n) { pz_run_shared_function(n, pz_fighter_exit_body); }

// The current fighter's opponent goes into a reaction.
void react(s32 reaction) { pz_fighter_reaction_xfer_him(reaction); }

// May be null, when there is no opponent data or his process item no longer checks out, so callers
// test it before a transfer.
rvproc* his_proc() {
  rvpdata_plyr* him = get_his_plyr_pdata();
  return him ? reinterpret_cast<rvproc*>(item_check(&him->own_proc)) : nullptr;
}

// ---- Making room --------------------------------------------------------------------------------

void make_room() {
  if (pz_fighters_distance() > 3.0f) return;
  const f32 h = pz_fighter_fetch_plyr_to_home_post_distance(get_my_plyr_num());
  // The home post distance is squared, so 6.0 means about 2.45 units from the post. A fighter
  // nearer to his post than that does not shove.
  if (h > 6.0f) {
    pz_attack_desc d = pz_attack_shove_far;
    E.current.landing |= PZ_LANDS;
    pz_fighter_attack(pz_ani(20), &d, 36);
    ani_to_end();
  }
  // The dashes back are not built yet: the fighter keeps his place (docs/puzzle-fighters.md).
}

// One frame a tick until the current move's continuation byte has `bit`, at most 125 ticks.
void hold_until(u8 bit) {
  // The bit is tested before a frame is played, so one already set costs no tick. The cap keeps
  // the fighter from waiting forever for a bit that never comes.
  for (s32 t = 0; t < 125 && !(E.current.cont[0] & bit); ++t) {
    ani_1_frame();
    rvproc_sleep(1.0f);
  }
}

}  // namespace

// ---- Exits --------------------------------------------------------------------------------------

namespace {
// Stores the blend in the first exit word and clears the other two and the duck counter before the
// jump. With no player data the jump still happens, with the words untouched.
[[noreturn]] void exit_with(s32 blend) {
  if (rvpdata_plyr* me = get_my_plyr_pdata()) {
    me->exit_words[0] = blend;
    me->exit_words[1] = me->exit_words[2] = 0;
    me->duck_counter = 0;
  }
  jump_sleep(p_plyr_pz_fighter_entry, 0.0f);
}
}  // namespace

void pz_fighter_exit() { exit_with(10); }
void pz_fighter_long_exit() { exit_with(20); }
// Gives the exit the signature of a process body, so that it can be returned or passed as one. It
// needs no return value because the exit never comes back.
f32 pz_fighter_exit_body() { pz_fighter_exit(); }

// ---- Special moves ------------------------------------------------------------------------------

rvproc_entry* pz_special_move_body(s32 character, s32* function) {
  *function = 0;
  // Gives two results: the body to run, and a script function number that stays 0 for bodies
  // written in C++. Character 8 gives 17 with r_call_character_cmo_function, character 7 gives the
  // dremmik body with 0, and an unlisted 22 gives the plain exit.
  switch (character) {
    case 0: return pz_fighter_vexmire_attack_start;
    case 2:
    case 6:
    case 7:
    case 9:
    case 11:
    case 19:
    case 33: return pz_fighter_dremmik_attack_start;
    case 1: *function = 13; break;
    case 3: *function = 19; break;
    case 4:
    case 10: *function = 15; break;
    case 5: *function = 23; break;
    case 8: *function = 17; break;
    case 12: *function = 18; break;
    case 21: *function = 22; break;
    case 23: *function = 24; break;
    case 29: *function = 20; break;
    default: return pz_fighter_exit_body;
  }
  return r_call_character_cmo_function;
}

f32 pz_fighter_perform_special_move() {
  rvpdata_plyr* me = get_my_plyr_pdata();
  // The exit does not return, so below this line the request is a special one and me is not null.
  if (E.current.request_kind != PZ_REQ_SPECIAL || !me) pz_fighter_exit();
  s32 function = 0;
  rvproc_entry* body = pz_special_move_body(me->character, &function);
  // A nonzero number has to reach the interpreter's function word before the body runs, so it goes
  // through script_function; 0 means the body needs no script.
  if (function) script_function(function, body);
  to(body);
}

f32 pz_fighter_vexmire_attack_start() {
  make_room();
  rvpdata_plyr* me = get_my_plyr_pdata();
  if (me) {
    me->secondary_state = 0x101;
    me->block_requirement = 0;
  }
  blend_to_ani(special_ani(1), 3, 0.1f);
  set_ani_speed(0.9f);
  ani_to_frame_x(12.0f);
  pan_vol_snd_req(6898, 0.0f, 0.75f);
  ani_to_end();
  // The state changes only once the wind-up has played to its end, just before the spear is fired.
  set_my_state(0xd200);
  pz_fighter_fire_spear();
  blend_to_ani(special_ani(2), 0, 0.1f);
  set_ani_speed(0.9f);
  ani_x_more_frames(10.0f);
  ani_to_end();
  blend_to_ani(special_ani(3), 3, 0.1f);
  set_ani_speed(0.5f);
  play_sound_1(724);
  // The opponent is sent into reaction 35 at this point of the sequence; no distance or contact is
  // tested here.
  react(35);
  ani_to_blend_frame(10.0f);
  blend_to_stance(0.1f);
  if (rvpdata_anim* anim = get_my_plyr_anim_pdata()) toggle_obj_and_ani_flips(anim);
  shared_function(43);
}

f32 pz_fighter_dremmik_attack_start() {
  make_room();
  // Set before the first blend, so the flag already holds when the wind-up starts.
  if (rvpdata_anim* anim = get_my_plyr_anim_pdata()) anim->cur.flags |= ANIM_ROOT_STILL;
  blend_to_ani(special_ani(1), 3, 0.3f);
  pz_fighter_launch_projectile();
  set_ani_speed(1.0f);
  ani_to_blend_frame(10.0f);
  blend_to_ani(special_ani(2), 0, 0.3f);
  set_ani_speed(0.3f);
  // The slow second animation is stretched until the continuation byte reports the wind-up, or
  // until the 125 tick cap runs out.
  hold_until(PZ_CONT_WINDUP_SEEN);
  blend_to_ani(special_ani(3), 3, 0.3f);
  set_ani_speed(1.5f);
  ani_to_frame_x(21.0f);
  // The projectile launched at the start may be gone by now, so another is launched if none
  // exists. The pointer is tested again afterwards because this launch may leave none either.
  if (!g_global_projectile) pz_fighter_launch_projectile();
  if (g_global_projectile) g_global_projectile->released = 1;
  ani_to_end();
  blend_to_ani(special_ani(4), 0, 0.1f);
  hold_until(PZ_CONT_END_SEEN);
  blend_to_ani(special_ani(5), 3, 0.1f);
  ani_to_blend_frame(15.0f);
  blend_to_stance(0.15f);
  pz_fighter_exit();
}

// Neither way returns to the caller: a distance above 2.0 goes to the far propel, anything else to
// shared function 43, which also ends the spear attack.
void pz_end_him_request() {
  if (pz_fighters_distance() > 2.0f) to(pz_fighter_far_propell);
  shared_function(43);
}

// The measure is squared, so 6.5 is about 2.55 units from the home post: farther out runs function
// 68, nearer runs 69.
f32 pz_fighters_react_to_bomb_explosion() {
  script_function(pz_fighter_fetch_plyr_to_home_post_distance(get_my_plyr_num()) > 6.5f ? 68 : 69);
}

// ---- The perform family -------------------------------------------------------------------------

namespace {
// The first body whose bound is above the roll; the last otherwise.
struct choice {
  // Cumulative bound, not a share: rows must stand in rising order, and a row's odds are its bound
  // less the one before.
  u32 bound;
  rvproc_entry* body;
};
template <size_t N>
[[noreturn]] void choose(const choice (&table)[N]) {
  // One roll serves the whole table. With the bounds 50, 70 and 100, a roll of 62 fails the first
  // row and takes the second, whose share is 20 in 100.
  const u32 roll = randu0(100);
  for (const choice& c : table)
    if (roll < c.bound) to(c.body);
  to(table[N - 1].body);
}
}  // namespace

f32 pz_fighter_perform_ohyeah_move() {
  choose<3>({{50, pz_fighter_one_arm_swing},
             {70, pz_fighter_big_time_happy},
             {100, pz_fighter_happy_dance}});
}
// The cumulative bounds come to shares of 50, 10, 15 and 25 in 100.
f32 pz_fighter_perform_super_move_just_enabled() {
  choose<4>({{50, pz_fighter_go_get_him},
             {60, pz_fighter_one_arm_swing},
             {75, pz_fighter_big_time_happy},
             {100, pz_fighter_happy_dance}});
}
f32 pz_fighter_perform_other_guy_super_move_just_enabled() { to(pz_fighter_dont_get_me); }
f32 pz_fighter_perform_ohno_move() {
  const u32 roll = randu0(100);
  if (roll < 30) to(pz_fighter_disbelief);
  if (roll < 70) to(pz_fighter_disbelief2);
  // Rolls 70 to 87 beg only if this fighter is losing big; otherwise they join the rolls from 88
  // up in the pointing scene below.
  if (roll < 88 && pz_fighter_is_losing_big(get_my_plyr_num())) to(pz_fighter_beg);
  // The opponent is transferred first, since the jump below ends this body. He plays shared
  // function 50 while this fighter plays 54; with no opponent process, this fighter still plays
  // his part.
  if (rvproc* p = his_proc()) xfer_player_proc(p, pz_fighter_execute_distracts_and_hit);
  to(pz_fighter_execute_point_reaction_no_space);
}
f32 pz_fighter_perform_other_guy_ohno() { to(pz_fighter_laugh); }
f32 pz_fighter_perform_other_guy_ohyeah() { to(pz_fighter_whatever2); }
f32 pz_fighter_perform_holding_onto_super_move() { to(pz_fighter_workthecrowd); }
f32 pz_fighter_perform_other_guy_holding_onto_super_move() { to(pz_fighter_beg); }
f32 pz_fighter_perform_peak_move() {
  choose<2>({{65, pz_fighter_peak}, {100, pz_fighter_fast_look}});
}
f32 pz_fighter_perform_relief_move() {
  // Both conditions must hold, so a fighter who is not winning big goes to the other body whatever
  // the roll.
  if (randu0(100) < 65 && pz_fighter_is_winning_big(get_my_plyr_num()))
    to(pz_fighter_big_time_happy);
  to(pz_fighter_round_whew);
}
f32 pz_fighter_perform_center_pos_minor_adjustement() {
  if (pz_fighters_distance() > 1.2f) to(pz_fighter_light_propell);
  script_function(8);
}
f32 pz_fighter_perform_center_pos_single_close_move() { to(pz_fighter_light_propell); }
f32 pz_fighter_perform_center_pos_single_range_move() {
  if (randu0(100) < 30) to(pz_fighter_light_propell);
  script_function(3);
}
// Out of 100 rolls, 40 dive, 15 propel and the remaining 45 run script function 1.
f32 pz_fighter_perform_center_pos_range_attack() {
  const u32 roll = randu0(100);
  if (roll < 40) to(pz_fighter_flying_dive);
  if (roll < 55) to(pz_fighter_propell);
  script_function(1);
}
// Functions 2, 6 and 7 get 20, 40 and 40 rolls in 100.
f32 pz_fighter_perform_dist_attack() {
  const u32 roll = randu0(100);
  script_function(roll < 20 ? 2 : roll < 60 ? 6 : 7);
}
f32 pz_fighter_perform_off_wall_attack() {
  const u32 roll = randu0(100);
  if (roll < 40) to(pz_fighter_flying_dive);
  script_function(roll < 80 ? 1 : 2);
}
f32 pz_fighter_random_taunt() {
  choose<3>({{30, pz_fighter_select_taunt_1},
             {60, pz_fighter_select_taunt_2},
             {100, pz_fighter_select_taunt_3}});
}

f32 pz_fighter_smart_flippy() {
  // Signed and squared: negative values, on the far side of the desired point, leave at once
  // together with those below 0.1. The 0.9 bound is about 0.95 units.
  const f32 d = pz_signed_distance(get_my_plyr_num());
  if (d < 0.1f) pz_fighter_exit();
  script_function(d < 0.9f ? 4 : 3);
}

// ---- Propels ------------------------------------------------------------------------------------

namespace {
struct propel {
  f32 speed, decay;
  s32 delay;
  // Compared with pz_fighters_distance; at or below it the flight counts as contact.
  f32 contact;
  s32 reaction;  // -1 none
  // The most ticks the flight waits for contact, so a miss ends too.
  s32 limit;
};

// Plays the wind-up (114), the flight (115) and the recovery (116), then exits. During the flight
// the separate animation process plays the animation, because this process only sleeps and
// measures. That process is put back to idle before the recovery, which this body steps itself.
// The distance is tested before each sleep, so a fighter already close makes contact on the first
// pass.
[[noreturn]] void propel_move(const propel& p) {
  init_ground_move_no_aniproc();
  head_tracking_off();
  blend_to_ani(pz_ani(114), 3, 0.1f);
  set_ani_speed(1.1f);
  ani_to_frame_x(10.0f);
  snd_req(3454);
  ani_to_end();
  force_away(p.delay, 4, p.speed, p.decay);
  set_ani_speed(1.5f);
  glitch_to_ani(pz_ani(115), 3);
  rvpdata_plyr* me = get_my_plyr_pdata();
  if (rvhdr* h = me ? item_check(&me->anim_proc) : nullptr)
    xfer_proc(reinterpret_cast<rvproc*>(h), p_animate);
  for (s32 t = 0; t < p.limit; ++t) {
    if (pz_fighters_distance() <= p.contact) {
      if (me) me->collision_result = 1;
      if (p.reaction >= 0) react(p.reaction);
      stop_me();
      break;
    }
    rvproc_sleep(1.0f);
  }
  if (rvhdr* h = me ? item_check(&me->anim_proc) : nullptr)
    xfer_proc(reinterpret_cast<rvproc*>(h), p_anim_idle);
  blend_to_ani(pz_ani(116), 3, 0.1f);
  ani_to_blend_frame(10.0f);
  pz_fighter_exit();
}
}  // namespace

// Same flight as the light propel, but with reaction -1: contact stops this fighter and leaves the
// opponent as he is.
f32 pz_fighter_dummy_propell() { propel_move({-0.03f, 0.9f, 20, 0.65f, -1, 20}); }
f32 pz_fighter_light_propell() { propel_move({-0.03f, 0.9f, 20, 0.65f, 43, 20}); }
f32 pz_fighter_propell() { propel_move({-0.03f, 0.9f, 20, 0.75f, 41, 20}); }
f32 pz_fighter_far_propell() { propel_move({-0.065f, 0.9f, 30, 0.75f, 41, 30}); }

// ---- Scripted moves and shared functions --------------------------------------------------------

f32 pz_fighter_perform_scripted_move() {
  const u32 kind = E.current.move_kind;
  // A kind outside the lists passes a null list to the choice. A result of 0 means no move, and
  // the fighter exits instead of running function 0.
  const pz_move_list* list = kind < PZ_MOVE_LISTS ? &g_pz_fighter_tables.lists[kind] : nullptr;
  const u32 roll = randu0(100);
  const u32 function = pz_fighter_choose_move(list, roll, E.current.distance_class);
  if (!function) pz_fighter_exit();
  shared_function(s32(function));
}

f32 pz_fighter_perform_taunt() { shared_function(48); }
f32 pz_fighter_execute_point() {
  head_tracking_off();
  shared_function(49);
}
f32 pz_fighter_execute_distracts_and_hit() {
  head_tracking_off();
  shared_function(50);
}
f32 pz_fighter_execute_point_no_space_check() {
  head_tracking_off();
  shared_function(51);
}
f32 pz_fighter_execute_R_coming_down() {
  head_tracking_off();
  shared_function(52);
}
f32 pz_fighter_execute_point_reaction_no_space() { shared_function(54); }

// ---- Flips and the dive -------------------------------------------------------------------------

void pz_fighter_back_flip() {
  // Returns to its caller, so bodies can continue after it. The fighter is in an air move up to
  // frame 24, on the ground to 32, in the air again to 38 and on the ground to the end; each
  // switch must stay matched to these frames of animation 14.
  set_my_state(0x4208);
  init_air_move();
  head_tracking_off();
  pz_fighter_dont_fudge_desired_distance();
  pz_fighter_startup_attack(pz_ani(14), 0x10000, 0x10008, 3, 2, 14.0f, 0.1f, 0.6f, 0.3f, 0.8f);
  ani_to_frame_x(24.0f);
  land_chores(0, 0, 0.0f, 0.0f);
  init_ground_move();
  ani_to_frame_x(32.0f);
  init_air_move();
  ani_to_frame_x(38.0f);
  init_ground_move();
  ani_to_end();
}

// Stand-in for the spacing moves' dash back, not built yet: the fighter goes back to stance.
f32 pz_fighter_dash_back() { pz_fighter_exit(); }

f32 pz_fighter_just_backflip() {
  pz_fighter_back_flip();
  pz_fighter_long_exit();
}

f32 pz_fighter_backflip_and_point() {
  pz_fighter_back_flip();
  set_my_state(0x420a);
  blend_to_ani(pz_ani(84), 3, 0.1f);
  set_ani_speed(0.8f);
  ani_to_frame_x(18.0f);
  random_hit(7);
  ani_to_frame_x(30.0f);
  random_hit(7);
  ani_to_blend_frame(20.0f);
  set_my_state(0);
  pz_fighter_long_exit();
}

f32 pz_fighter_flying_dive() {
  init_air_move_no_aniproc();
  head_tracking_off();
  rvobj* me = get_my_plyr_obj();
  // Cleared for the time off the ground and set again after frame 37; an early way out added
  // between the two would have to restore it.
  if (me) me->behaviour &= u8(~RVOBJ_GROUNDED);
  blend_to_ani(pz_ani(111), 3, 0.2f);
  set_ani_speed(0.6f);
  ani_to_frame_x(17.0f);
  set_ani_speed(0.75f);
  myvel_his_angle_y(0.0f, -0.035f, -0.035f);
  bool contact = false;
  for (s32 t = 0; t < 15; ++t) {
    // Up to 15 ticks of flight. Contact only ends the loop early and brings on reaction 39; the
    // fighter is stopped either way.
    if (pz_fighters_distance() < 1.25f) {
      contact = true;
      break;
    }
    rvproc_sleep(1.0f);
  }
  stop_me();
  if (contact) react(39);
  ani_to_frame_x(37.0f);
  if (me) {
    me->behaviour |= RVOBJ_GROUNDED;
    update_bone_hierarchy(me);
    SERVICE(rvobj_services, ground_me)(me);
  }
  ani_to_end();
  pz_fighter_exit();
}

// ---- Shoves -------------------------------------------------------------------------------------

f32 pz_fighter_shove() {
  set_my_state(0x120b);
  E.current.landing |= PZ_LANDS;
  pz_fighter_attack(pz_ani(20), &pz_attack_shove, 20);
  ani_to_end();
  pz_fighter_exit();
}

// Same attack as pz_fighter_shove, but it leaves the state alone and returns instead of exiting,
// so a script command can go on after it.
f32 pz_fighter_shove_brush_back() {
  E.current.landing |= PZ_LANDS;
  pz_fighter_attack(pz_ani(20), &pz_attack_shove, 20);
  ani_to_end();
  return 0.0f;
}

f32 pz_fighter_uppercut_brush_back() {
  pz_fighter_attack(pz_ani(9), &pz_attack_uppercut, 8);
  slow_ani_x(0.3f, 17.0f);
  ani_to_end();
  return 0.0f;
}

// ---- Making room, the step throw (script commands) ---------------------------------------------

void pz_fighter_create_space_between_fighters() {
  // Rolled before the distance test, so a random number is used up even when nothing happens. Once
  // the fighters are close, one near his post flips; otherwise a roll of 29 gives the uppercut and
  // 30 the shove.
  const u32 roll = randu0(100);
  if (pz_fighters_distance() > ROOM_CLOSE) return;
  if (pz_fighter_fetch_plyr_to_home_post_distance(get_my_plyr_num()) < ROOM_CLOSE)
    pz_fighter_back_flip();
  else if (roll < ROOM_UPPERCUT_ODDS)
    pz_fighter_uppercut_brush_back();
  else
    pz_fighter_shove_brush_back();
}

void pz_fighter_create_space_between_fighters_for_special_moves() { make_room(); }

void pz_fighter_step_throw_into_check() {
  init_ground_move();
  random_voice(9);
  random_hit(14);
  set_my_state(0x120c);
  blend_to_ani(fight_ani(12), 3, 0.1f);
  set_ani_speed(1.6f);
  ani_to_frame_x(8.0f);
  pz_fighter_ani_attack(18, 2, 10.0f, 9.0f, 1.0f);
  // Both fighters keep this flag after the function returns; pz_fighter_release_other_player
  // clears it on both.
  if (rvobj* me = get_my_plyr_obj()) me->behaviour |= RVOBJ_FACE_OPPONENT;
  if (rvobj* him = get_his_plyr_obj()) him->behaviour |= RVOBJ_FACE_OPPONENT;
}

// ---- The dizzy loser ----------------------------------------------------------------------------

f32 pz_fighter_dizzy() {
  init_ground_move_no_aniproc();
  rotate_towards_him(0.1f);
  set_my_state(0x4203);
  rvpdata_plyr* me = get_my_plyr_pdata();
  if (me) me->flags |= PLYR_DIZZY;
  if (rvobj* obj = get_my_plyr_obj()) obj->behaviour &= u8(~RVOBJ_HEAD_TRACK);
  blend_to_ani(fight_ani(203), get_my_plyr_num() == 1 ? ANIM_MIRROR : 0u, 0.1f);
  // The animation process takes over the playing, as this body does nothing but sleep from here
  // on.
  if (rvhdr* h = me ? item_check(&me->anim_proc) : nullptr)
    xfer_proc(reinterpret_cast<rvproc*>(h), p_animate);
  rvproc_sleep(10.0f);
  set_my_state(0);
  // Never leaves by itself: another process has to transfer this one. The state is already back to
  // 0 while PLYR_DIZZY stays set, so the state alone does not show a dizzy fighter.
  for (;;) rvproc_sleep(1.0f);
}

// ---- Small script commands ----------------------------------------------------------------------

void pz_fighter_shaking() {
  const u32 flags = get_my_plyr_num() == 1 ? ANIM_MIRROR : 0u;
  blend_to_ani(pz_ani(73), flags, 0.1f);
  set_ani_speed(1.3f);
  ani_to_frame_x(15.0f);
  // Five restarts after the first pass, so the opening 15 frames play six times; control then
  // returns to the script.
  for (s32 i = 0; i < 5; ++i) {
    glitch_to_ani(pz_ani(73), flags);
    ani_to_frame_x(15.0f);
  }
}

void pz_fighter_check_to_toggle_obj_and_ani_flips(s32 player) {
  // A call naming the other player does nothing.
  if (player != get_my_plyr_num()) return;
  if (rvpdata_anim* anim = get_my_plyr_anim_pdata()) toggle_obj_and_ani_flips(anim);
}

// Undoes the hold of pz_fighter_step_throw_into_check: the release and the clearing of both facing
// flags come before the opponent's reaction starts.
void pz_fighter_release_other_player(s32 reaction) {
  release_other_player();
  if (rvobj* me = get_my_plyr_obj()) me->behaviour &= u8(~RVOBJ_FACE_OPPONENT);
  if (rvobj* him = get_his_plyr_obj()) him->behaviour &= u8(~RVOBJ_FACE_OPPONENT);
  react(reaction);
}
