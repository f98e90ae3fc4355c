// jumps.cpp -- the jumps toward and away from the opponent and the arena transition's jump, with
// their shared landing.

#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/stance/stance_local.h"
#include "combat/states/states.h"
#include "fight/collision/collision.h"
#include "scene/light/light.h"

namespace {

// The launch of a jump toward: the animation played to its take-off frame, then the flight's
// velocities with the gravity on.
void launch_towards() {
  ani_no_pos();
  blend_to_ani(shared_ani[SHARED_ANI_JUMP_TOWARDS].get(), ANIM_MODE_HOLD, 0.1f);
  set_ani_speed(JUMP_LAUNCH_SPEED);
  ani_to_frame_x(JUMP_LAUNCH_FRAME);
}

void gravity_on_towards() {
  if (plyr_obj) plyr_obj->motion |= RVOBJ_GRAVITY;
  set_jump_towards_velocities();
}

// The flight of a jump toward: the animation fitted to the flight time, which the fighter
// process sleeps through with its sleeps counted down by the game speed.
void fly_towards() {
  const rvobj* obj = plyr_obj;
  const f32 t = obj ? flight_ticks(obj->pos_vel.y, obj->gravity) : 1.0f;
  set_ani_speed(JUMP_FLIGHT_FRAMES / t);
  rvproc* me = aproc;
  if (me) me->flags |= RVPROC_GAME_SPEED;
  for (f32 left = t - 1.0f; left > 0.0f; left -= 1.0f) sleep_ticks(1);
  if (me) me->flags &= ~RVPROC_GAME_SPEED;
}

// The landing of every jump: the fighter stopped and grounded, the rest of the animation handed to
// the animation process, which plays to JUMP_LAND_EARLY frames before the end and blends into the
// stance.
void land() {
  player_feet_land_chores();
  stop_me();
  if (rvobj* obj = plyr_obj) {
    obj->behaviour |= RVOBJ_GROUNDED;
    update_bone_hierarchy(obj);
    ground_me(obj);
    obj->gravity = 0.0f;
    obj->motion &= u8(~RVOBJ_GRAVITY);
  }
  if (rvpdata_anim* s = plyr_anim_pdata) {
    const f32 last = s->cur.high_frame;
    set_anim_scratch_float(s, ANIM_SCRATCH_LAND_FRAME, last - JUMP_LAND_EARLY);
    set_anim_scratch_float(s, ANIM_SCRATCH_LAST_FRAME, last);
  }
  if (plyr_anim_proc) xfer_proc(plyr_anim_proc, aniproc_land);
}

}  // namespace

void jump_towards_opponent() {
  rotate_towards_him(0.2f);
  init_air_move_no_aniproc();
  set_my_state(STATE_JUMP_LAUNCH);
  random_voice(VOICE_GROUP_MOVE);
  launch_towards();
  sound_chance(30, 80);
  gravity_on_towards();

  // A button pressed during the launch: the early flying attack takes the jump over.
  const rvpdata_plyr* me = plyr_pdata;
  const s32 state = me ? me->state : STATE_JUMP_LAUNCH;
  if (state == STATE_JUMP_KICK_EARLY)
    continue_in(am_i_a_big_character() ? SERVICE(stance_services, j_flying_kick1_early)
                                       : SERVICE(stance_services, j_flying_kick2_early));
  if (state == STATE_JUMP_PUNCH_EARLY) continue_in(SERVICE(stance_services, j_flying_punch_early));

  set_my_state(STATE_JUMP_AIRBORNE);
  // Close to a grounded opponent: over him rather than into him.
  rvobj* obj = plyr_obj;
  if (obj && xz_distance_between_players() < JUMP_CLOSE_DISTANCE_SQ && !is_he_airborn()) {
    obj->pos_vel.x *= JUMP_CLOSE_BOOST_XZ;
    obj->pos_vel.z *= JUMP_CLOSE_BOOST_XZ;
    obj->pos_vel.y *= JUMP_CLOSE_BOOST_Y;
    obj->gravity *= JUMP_CLOSE_BOOST_GRAVITY;
    obj->behaviour &= u8(~RVOBJ_FACE_OPPONENT);
  }
  fly_towards();
  land();
}

void jump_towards_opponent_bgnd_transition() {
  face_opponent_now();
  init_air_move_no_aniproc();
  set_my_state(STATE_JUMP_LAUNCH);
  launch_towards();
  gravity_on_towards();
  set_my_state(STATE_JUMP_AIRBORNE);
  fly_towards();
  land();
}

void jump_away_opponent() {
  rotate_towards_him(0.2f);
  avoid_double_ani();
  init_air_move();
  set_my_state(STATE_JUMP_AWAY);
  RVVECTOR toward = {0.0f, 0.0f, 0.0f};
  uv_to_opponent(&toward);
  if (rvobj* obj = plyr_obj) {
    obj->pos_vel.x = -JUMP_AWAY_SPEED * toward.x;
    obj->pos_vel.z = -JUMP_AWAY_SPEED * toward.z;
  }
  if (plyr_anim_proc) xfer_proc(plyr_anim_proc, p_animate);
  sound_chance(30, 80);
  random_voice(VOICE_GROUP_MOVE);

  ani_no_pos();
  if (rvpdata_anim* s = plyr_anim_pdata) {
    transition_to_anim_script(s, shared_ani[SHARED_ANI_JUMP_AWAY].get(),
                              ANIM_MODE_HOLD | ANIM_MIRROR, 0.1f);
    rvh_animpdata_set_cur_frame(s, JUMP_AWAY_START_FRAME);
  }
  setup_to_match_land_frame(JUMP_AWAY_VELOCITY_Y, JUMP_AWAY_GRAVITY, JUMP_FLIGHT_FRAMES);
  snd_req_vol(SOUND_DASH, JUMP_AWAY_SOUND_VOLUME);
  wait_to_land();
  land();
}
