// moves.cpp -- the movement moves the stance loop starts: the steps, which become walks while the
// stick stays, the sidesteps with their dodge, the four walks and the dash back; the step forward
// of a script; the test of a dead loser's movement and the two small stance exits of the fight
// reset.

#include <bit>
#include <cstddef>

#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/stance/stance_local.h"
#include "combat/states/states.h"
#include "fight/game/game_info.h"

namespace {

// Byte offsets of the movement values in a style table.
constexpr s32 STYLE_TURNED_STANCE = offsetof(style_table_row, turned_stance);
constexpr s32 STYLE_STEP_FORWARD = offsetof(style_table_row, step_forward);
constexpr s32 STYLE_STEP_BACKWARD = offsetof(style_table_row, step_backward);
constexpr s32 STYLE_WALK_FORWARD_SPEED = offsetof(style_table_row, walk_forward_speed);
constexpr s32 STYLE_WALK_BACKWARD_SPEED = offsetof(style_table_row, walk_backward_speed);
constexpr s32 STYLE_SIDE_STEP = offsetof(style_table_row, side_step);

// Word `byte / 4` of the current fighter's active style table; 0 without one.
u32 style_word(s32 byte) {
  const style_table_row* table = plyr_pdata ? plyr_pdata->style_table : nullptr;
  return table ? reinterpret_cast<const u32*>(table)[byte / 4] : 0u;
}
f32 style_float(s32 byte) { return std::bit_cast<f32>(style_word(byte)); }

anim_script* my_style_anim(s32 slot) { return plyr_pdata ? style_anim(plyr_pdata, slot) : nullptr; }

f32 last_frame() { return plyr_anim_pdata ? plyr_anim_pdata->cur.high_frame : 0.0f; }

// The end of a step or sidestep: the turned stance when the style asks for it, else the stance.
void blend_to_style_stance(f32 rate) {
  if (style_word(STYLE_TURNED_STANCE) != 0)
    blend_to_fstance(rate);
  else
    blend_to_stance(rate);
}

// ---- Walks -------------------------------------------------------------------------------------

enum walk_facing { FACE_NONE, FACE_ALWAYS, FACE_UNTIL_HE_JUMPS_CLOSE };

struct walk_kind {
  s32 slot;
  f32 blend;
  s32 speed_byte;  // the style table's speed, or fixed_speed when negative
  f32 fixed_speed;
  bool sideways;
  walk_facing facing;
};

constexpr walk_kind WALK_FORWARD = {
    STYLE_ANIM_WALK_FORWARD,  0.2f, STYLE_WALK_FORWARD_SPEED, 0.0f, false,
    FACE_UNTIL_HE_JUMPS_CLOSE};
constexpr walk_kind WALK_BACKWARD = {
    STYLE_ANIM_WALK_BACKWARD, 0.2f, STYLE_WALK_BACKWARD_SPEED, 0.0f, false, FACE_ALWAYS};
constexpr walk_kind WALK_LEFT = {STYLE_ANIM_WALK_LEFT, 0.1f, -1,
                                 SIDEWAYS_WALK_SPEED,  true, FACE_NONE};
constexpr walk_kind WALK_RIGHT = {STYLE_ANIM_WALK_RIGHT, 0.1f, -1,
                                  SIDEWAYS_WALK_SPEED,   true, FACE_NONE};

// Walks while the stick stays where it was on entry; a dead loser stops at once.
[[noreturn]] void walk(const walk_kind& k) {
  const s32 position = my_pad_position();
  blend_to_ani(my_style_anim(k.slot), ANIM_MODE_LOOP, k.blend);
  set_ani_speed(k.speed_byte < 0 ? k.fixed_speed : style_float(k.speed_byte));
  if (k.sideways) set_my_state(STATE_SIDESTEP);
  bool facing = k.facing != FACE_NONE;
  while (my_pad_position() == position && !check_for_dead_movement()) {
    ani_1_frame();
    // Toward an opponent jumping in close, the walk stops turning for good: no spinning under him.
    if (facing && k.facing == FACE_UNTIL_HE_JUMPS_CLOSE && is_he_airborn() &&
        xz_distance_between_players() < WALK_STOP_FACING_DISTANCE_SQ) {
      SERVICE(combat_anim_services, head_tracking_off)();
      facing = false;
    }
    if (facing) face_opponent_now();
    sleep_ticks(1);
  }
  if (k.sideways) {
    if (plyr_pdata) plyr_pdata->walk_word = 0;
    set_my_state(STATE_STANCE);
    blend_to_style_stance(0.1f);
  } else {
    blend_to_stance(0.1f);
  }
  sleep_ticks(1);
  continue_in(j_exit);
}

// ---- Steps -------------------------------------------------------------------------------------

struct step_kind {
  s32 trial_counter;
  s32 sound_percent;
  s32 state;
  s32 slot;
  s32 values_byte;        // speed, weight, first stop frame
  f32 second_stop_early;  // frames before the last
  s32 foot;
  rvproc_entry* walk;
};

[[noreturn]] void step(const step_kind& k) {
  avoid_double_ani();
  count_for_missions(k.trial_counter);
  init_ground_move_no_aniproc();
  rotate_towards_him(0.2f);
  const s32 position = my_pad_position();
  set_my_state(k.state);
  sound_chance(10, k.sound_percent);

  ani_no_pos();
  blend_to_ani(my_style_anim(k.slot), ANIM_MODE_HOLD, 0.33f);
  set_ani_speed(style_float(k.values_byte));
  set_ani_weight(style_float(k.values_byte + 4));
  ani_to_frame_x_call(face_opponent_now, style_float(k.values_byte + 8));
  ani_to_frame_x_call(face_opponent_now, last_frame() - k.second_stop_early);
  random_foot(k.foot);

  if (position != 0 && my_pad_position() == position) continue_in(k.walk);
  ani_to_frame_x_call(face_opponent_now, last_frame() - 10.0f);
  set_ani_weight(1.0f);
  blend_to_style_stance(0.1f);
  sleep_ticks(1);
  continue_in(j_exit);
}

[[noreturn]] void sidestep(s32 slot, rvproc_entry* walk_entry) {
  rvpdata_plyr* me = plyr_pdata;
  if (!me) continue_in(j_exit);
  init_3d_move_no_aniproc();
  rotate_towards_him(0.2f);
  const s32 position = my_pad_position();
  me->walk_word = position;
  set_my_state(STATE_STANCE);

  ani_no_pos();
  blend_to_ani(my_style_anim(slot), ANIM_MODE_HOLD, 0.2f);
  sound_chance(10, 25);
  set_ani_speed(style_float(STYLE_SIDE_STEP + 4));
  set_ani_weight(style_float(STYLE_SIDE_STEP + 8));
  if ((me = plyr_pdata)) me->dodge = 0;

  const f32 scan_to = style_float(STYLE_SIDE_STEP);
  // The dodge scan; a held animation on its last frame ends it, whatever the table asks.
  while (plyr_anim_pdata && plyr_anim_pdata->cur.frame < scan_to &&
         plyr_anim_pdata->cur.frame < last_frame()) {
    dodge_3d_scan();
    ani_1_frame();
    sleep_ticks(1);
  }
  disable_this_move_exec(MOVE_DODGE, MOVE_REPEAT_LOCK);
  random_foot(1);

  if (position != 0 && my_pad_position() == position) continue_in(walk_entry);
  ani_to_blend_frame(10.0f);
  set_ani_weight(1.0f);
  blend_to_style_stance(0.1f);
  if ((me = plyr_pdata)) me->walk_word = 0;
  set_my_state(STATE_STANCE);
  sleep_ticks(1);
  continue_in(j_exit);
}

// The dash back of character CHAR_DOUBLE_DASH: two hops on his own animation.
[[noreturn]] void double_dash_back() {
  anim_script* hop = plyr_pdata ? plyr_pdata->anims[CHAR_ANIM_DOUBLE_DASH].get() : nullptr;
  snd_req(SOUND_DASH);
  blend_to_ani(hop, ANIM_MODE_HOLD | ANIM_MIRROR, 0.1f);
  set_ani_speed(1.4f);
  if (plyr_anim_pdata) plyr_anim_pdata->cur.root_weight = 0.0f;
  set_ani_weight(1.5f);
  ani_to_frame_x(13.0f);
  init_air_move();
  ani_to_frame_x(16.0f);
  snd_req(SOUND_DASH);
  blend_to_ani(hop, ANIM_MODE_HOLD, 0.1f);
  init_ground_move();
  set_ani_speed(1.4f);
  set_ani_weight(1.5f);
  ani_to_frame_x(13.0f);
  init_air_move();
  ani_to_frame_x(17.0f);
  init_ground_move();
  blend_to_stance(0.1f);
  disable_this_move_exec(MOVE_DASH_BACK, MOVE_REPEAT_LOCK);
  continue_in(j_exit);
}

}  // namespace

void sound_chance(s32 delay_range, s32 percent) {
  SERVICE(motion_services, dead_fighter_snd_chain_check)(plyr_pdata, 0, delay_range, percent);
}

f32 step_forward() {
  step({TRIAL_COUNT_STEP_FORWARD, 15, STATE_STEP_FORWARD, STYLE_ANIM_STEP_FORWARD,
        STYLE_STEP_FORWARD, 13.0f, 0, walk_forward});
}

f32 step_backward() {
  step({TRIAL_COUNT_STEP_BACKWARD, 20, STATE_STEP_BACKWARD, STYLE_ANIM_STEP_BACKWARD,
        STYLE_STEP_BACKWARD, 14.0f, 1, walk_backward});
}

void forced_step_forward() {
  avoid_double_ani();
  init_ground_move_no_aniproc();
  face_opponent_now();
  ani_no_pos();
  blend_to_ani(my_style_anim(STYLE_ANIM_STEP_FORWARD), ANIM_MODE_HOLD, 0.33f);
  set_ani_speed(style_float(STYLE_STEP_FORWARD));
  set_ani_weight(style_float(STYLE_STEP_FORWARD + 4));
}

f32 step_left() { sidestep(STYLE_ANIM_SIDE_STEP_LEFT, walk_left); }
f32 step_right() { sidestep(STYLE_ANIM_SIDE_STEP_RIGHT, walk_right); }

f32 walk_forward() { walk(WALK_FORWARD); }
f32 walk_backward() { walk(WALK_BACKWARD); }
f32 walk_left() { walk(WALK_LEFT); }
f32 walk_right() { walk(WALK_RIGHT); }

f32 joy_dash_back() {
  avoid_double_ani();
  init_ground_move_no_aniproc();
  if (anim_script* layer = my_style_anim(STYLE_ANIM_DASH_BACK_LAYER))
    plyr_spawn_anim(layer, p_animate_weapon_rest);
  count_for_missions(TRIAL_COUNT_DASH_BACK);
  random_voice(VOICE_GROUP_MOVE);
  rotate_towards_him(0.2f);
  sound_chance(5, 20);
  set_my_state(STATE_DASH_BACK);
  ani_no_pos();
  if (plyr_pdata && plyr_pdata->character == CHAR_DOUBLE_DASH) double_dash_back();

  snd_req(SOUND_DASH);
  blend_to_ani(shared_ani[SHARED_ANI_DASH_BACK].get(), ANIM_MODE_HOLD, 0.2f);
  set_ani_speed(0.9f);
  if (plyr_anim_pdata) plyr_anim_pdata->cur.root_weight = 0.0f;
  set_ani_weight(1.5f);
  ani_to_frame_x(12.0f);
  init_air_move();
  ani_to_frame_x(17.0f);
  init_ground_move();
  random_foot(1);
  blend_to_fstance(0.1f);
  disable_this_move_exec(MOVE_DASH_BACK, MOVE_REPEAT_LOCK);
  continue_in(j_exit);
}

s32 check_for_dead_movement() {
  const rvpdata_plyr* me = plyr_pdata;
  if (!me) return 0;
  const s32 winner = SERVICE(stance_services, round_winner);
  if (winner == 2 && me->plyr_num == 0 && g_game_info.players[0].life <= 0.0f) return 1;
  if (winner == 1 && me->plyr_num == 1 && g_game_info.players[1].life <= 0.0f) return 1;
  return 0;
}

f32 glitch_to_stance_j_exit() {
  if (plyr_anim_pdata)
    set_anim_script(plyr_anim_pdata, my_style_anim(STYLE_ANIM_STANCE), ANIM_ROOT_WEIGHTED);
  while (!do_i_have_life_left()) sleep_ticks(1);
  continue_in(j_exit);
}

f32 blend_to_stance_j_exit() {
  blend_to_stance(0.1f);
  continue_in(j_exit);
}
