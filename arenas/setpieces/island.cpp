// island.cpp -- the island arena: the two moods its script swaps between, its good and evil tunes
// behind the music control, the fish that jump in the background, and an object prepared for
// animation by an arena script.

#include <cmath>

#include "arenas/bgnd/bgnd.h"
#include "arenas/setpieces/setpieces.h"
#include "audio/game/game_sound.h"
#include "fight/camera/camera.h"
#include "kernel/math/mtrand2.h"
#include "platform/os.h"
#include "scene/anim/rv_anim.h"
#include "scene/obj/rv_obj.h"

s32 zv_evil_time_active = 0;
s32 duskmere_ok_to_switch = 0;
s32 duskmere_good_music_index = 0;
s32 duskmere_evil_music_index = 0;
hsl_sound_handle duskmere_current_music = 0;

const s32 good_tune_tbl[DUSKMERE_GOOD_TUNES] = {7148, 7149, 7150, 7151};
const s32 evil_tune_tbl[DUSKMERE_EVIL_TUNES] = {7155, 7156, 7157};

namespace {

constexpr s32 kGoodStop = 7153, kEvilStop = 7159, kGoodClose = 7152, kEvilClose = 7158;
constexpr f32 kJumpRadius = 29.0f, kJumpSpread = 2.0f, kJumpDepth = -1.25f;
constexpr f32 kJumpTurn = 2.2f;  // 1.57 + 0.63
constexpr u32 kJumpAnimFlags = 0x01 | 0x02;
constexpr f32 kTwoPi = 6.28318531f;

void range_checks() {
  if (duskmere_evil_music_index >= DUSKMERE_EVIL_TUNES || duskmere_evil_music_index < 0)
    duskmere_evil_music_index = 0;
  if (duskmere_good_music_index >= DUSKMERE_GOOD_TUNES || duskmere_good_music_index < 0)
    duskmere_good_music_index = 0;
}

// The previous tune is left playing, as the music control has always done here.
void play_current() {
  duskmere_current_music = snd_req(zv_evil_time_active ? evil_tune_tbl[duskmere_evil_music_index]
                                                       : good_tune_tbl[duskmere_good_music_index]);
}

void stop_current() {
  if (duskmere_current_music) {
    snd_stop(duskmere_current_music);
    duskmere_current_music = 0;
  }
}

// At most the 13 entries of the array, and none for a null array or a count below 1.
s32 entries(const fish_model* fish, s32 count) {
  if (!fish || count < 1) return 0;
  return count < FISH_COUNT ? count : FISH_COUNT;
}

// An angle wrapped into 0 to 2 pi through a 20-bit fraction of a turn.
f32 wrap20(f32 a) {
  const s32 steps = s32(a * (f32(1 << 20) / kTwoPi)) & ((1 << 20) - 1);
  return f32(steps) * (kTwoPi / f32(1 << 20));
}

}  // namespace

void set_evil_condition(s32 value) { zv_evil_time_active = value; }
s32 zv_is_evil_time_active() { return zv_evil_time_active; }
void set_evil_swap_status(s32 value) { duskmere_ok_to_switch = value; }
s32 ok_to_do_evil_swap() { return duskmere_ok_to_switch; }

void duskmere_reset_music_index() {
  duskmere_good_music_index = 0;
  duskmere_evil_music_index = 0;
}

void duskmere_play_evil_tune() {
  if (++duskmere_evil_music_index == DUSKMERE_EVIL_TUNES) duskmere_evil_music_index = 0;
  range_checks();
  play_current();
}

void duskmere_play_good_tune() {
  // The first tune plays only after a reset: the cycle comes back to the second.
  if (++duskmere_good_music_index == DUSKMERE_GOOD_TUNES) duskmere_good_music_index = 1;
  range_checks();
  play_current();
}

void duskmere_start_music() {
  range_checks();
  play_current();
}

void duskmere_stop_music() {
  stop_current();
  snd_req(zv_evil_time_active ? kEvilStop : kGoodStop);
}

void duskmere_finish_music() {
  stop_current();
  snd_req(zv_evil_time_active ? kEvilStop : kGoodStop);
  duskmere_current_music = snd_req(zv_evil_time_active ? kEvilClose : kGoodClose);
}

namespace {

void set_fish_hidden(fish_model* fish, s32 hide, s32 count, bool bad) {
  const s32 n = entries(fish, count);
  for (s32 i = 0; i < n; ++i) {
    rvobj* o = (bad ? fish[i].bad : fish[i].good).get();
    if (!o) continue;
    if (hide & 1)
      o->frame_flags |= RVOBJ_HIDDEN;
    else
      o->frame_flags &= u8(~RVOBJ_HIDDEN);
    if (!(hide & 1))
      if (rvpdata_anim* a = fish[i].anim.get()) item_set(&a->obj, as_rvhdr(o));
  }
}

}  // namespace

void duskmere_set_good_fish_hide_flag(fish_model* fish, s32 hide, s32 count) {
  set_fish_hidden(fish, hide, count, false);
}
void duskmere_set_bad_fish_hide_flag(fish_model* fish, s32 hide, s32 count) {
  set_fish_hidden(fish, hide, count, true);
}

bool duskmere_fish_jump_point(const rvobj* cam, f32 radius, RVVECTOR* point, f32* heading) {
  if (!cam) return false;
  RVVECTOR forward;
  rvobj_get_matrix_at(cam, &forward);
  forward.y = 0.0f;
  const RVVECTOR origin = {cam->pos.x, 0.0f, cam->pos.z};
  const RVVECTOR base = {}, axis = {0.0f, 1.0f, 0.0f};
  f32 t_in = 0.0f, t_out = 0.0f;
  if (!ray_cyl_intersection(&origin, &forward, &base, &axis, &t_in, &t_out, radius)) return false;
  const f32 t = t_in > 0.0f ? t_in : t_out;
  *point = {origin.x + t * forward.x, 0.0f, origin.z + t * forward.z};
  const RVVECTOR inward = {-point->x, 0.0f, -point->z};
  *heading = wrap20(xz_to_y_ang(&inward) + kJumpTurn);
  return true;
}

void duskmere_make_fish_jump(fish_model* fish, s32 count) {
  const s32 n = entries(fish, count);
  if (n == 0) return;
  RVVECTOR point;
  f32 heading = 0.0f;
  const f32 radius = kJumpRadius + sfrand(kJumpSpread);
  if (!duskmere_fish_jump_point(camera_object(), radius, &point, &heading)) return;
  for (s32 i = 0; i < n && camera_object(); ++i) {
    rvobj* good = fish[i].good.get();
    if (!good) continue;
    good->pos = {point.x, kJumpDepth, point.z};
    good->ang.y = heading;
    good->motion |= RVOBJ_ANG_SET | RVOBJ_POS_SET;
    if (rvpdata_anim* a = fish[i].anim.get()) {
      a->cur.frame = 0.0f;
      a->cur.flags |= kJumpAnimFlags;
    }
    if (rvobj* bad = fish[i].bad.get()) {
      bad->pos = good->pos;
      bad->ang = good->ang;
      bad->motion = good->motion;
      bad->behaviour = good->behaviour;
      bad->frame_flags =
          u8((good->frame_flags & ~RVOBJ_HIDDEN) | (bad->frame_flags & RVOBJ_HIDDEN));
      bad->extra = good->extra;
    }
  }
}

void obj_setup_for_animation(s32 object, s32 bones, s32 light_flags, s32 ground_table) {
  rvobj* o = word_to_addr<rvobj>(u32(object));
  if (!o) return;
  if (const s32* tags = word_to_addr<const s32>(u32(bones))) build_bones_tbl(o, tags);
  o->light_flags = u32(light_flags);
  o->ground_colls = word_to_addr<const ground_coll_row>(u32(ground_table));
}
