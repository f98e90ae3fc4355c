// loops.cpp -- the fight scripts' collision loops and their frame stepper with an abort check:
// each sleeps inside the calling fighter's process a tick at a time and returns when it ends.

#include <algorithm>

#include "combat/anim/anim_verbs.h"
#include "combat/hits/hits.h"
#include "fight/collision/collision.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "finishers/scriptutil/scriptutil.h"
#include "kernel/proc/rv_proc.h"
#include "scene/anim/rv_anim.h"
#include "scene/obj/rv_obj.h"

// Steps a fighter's animation from inside his own process, testing for contact or for an abort
// between sleeps. The two collision loops clear the fighter's result, run until a hit or their
// limit, then settle a miss. The frame stepper instead watches this pair of globals, which both
// fighters' scripts share.
s32 cur_zone_check = 0;
s32 cur_grab_check = 0;

void rvscripts_set_anim_check_flag(s32 zone, s32 grab) {
  cur_zone_check = zone;
  cur_grab_check = grab;
}

namespace {

void set_result(s32 result) {
  if (plyr_pdata) plyr_pdata->collision_result = result;
}

}  // namespace

void player_area_collision_ticks(f32 radius, f32 height, s32 reaction, f32 damage, s32 argument,
                                 f32 ticks) {
  set_result(COLLISION_NONE);
  // Time advances by game_speed, not by passes: 10 ticks at speed 0.5 take 20 sleeps. The test
  // comes before the first sleep, so contact on the calling tick counts.
  for (f32 t = 0.0f; t < ticks; t += game_speed) {
    if (player_area_collision_check(reaction, argument, radius, height, damage)) break;
    rvproc_sleep(1.0f);
    ani_1_frame();
  }
  check_to_register_miss();
}

void flying_collision(s32 region, f32 a, f32 b, s32 reaction, s32 argument, f32 damage,
                      f32 land_height, f32 test_height, f32 last_test_frame, f32 ticks) {
  set_result(COLLISION_NONE);
  start_plyr_attack(0.0f);
  rvobj* body = plyr_obj;
  for (f32 t = 0.0f;
       body && body->pos.y > g_game_info.bgnd.ground_height + land_height && t < ticks;
       t += game_speed) {
    rvproc_sleep(1.0f);
    ani_1_frame();
    // The object is fetched again after the sleep, since it may have gone meanwhile; the loop
    // condition then uses this fresh pointer.
    body = plyr_obj;
    if (!body) break;
    const f32 ground = g_game_info.bgnd.ground_height;
    const rvpdata_anim* anim = plyr_anim_pdata;
    const bool testing =
        body->pos.y > ground + test_height && anim && anim->cur.frame < last_test_frame;
    if (testing && collision_2(region, a, b)) {
      set_collision_made_flag();
      reaction_xfer_him(reaction, argument, damage);
      break;
    }
  }
  check_to_register_miss();
}

void animpdata_ani_to_frame_x_with_flag_check(rvpdata_anim* s, f32 frame, s32 zone, s32 grab) {
  if (!s) return;
  const f32 target = std::min(frame, s->cur.high_frame);
  while (s->cur.frame <= target) {
    // Read again on each pass, so a pair set by another process during the sleep ends the
    // playback.
    if (cur_zone_check == zone && cur_grab_check != grab) return;
    advance_anim(s);
    pose_anim(s, 1);
    rvproc_sleep(1.0f);
    // Stops before a step that would pass the target: with target 10 and step 1, frame 9 goes on
    // to 10, but 9.5 ends there.
    if (s->cur.frame + s->cur.speed * game_speed > target) return;
  }
}
