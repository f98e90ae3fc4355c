// island.cpp -- the island arena: the two moods its script swaps between, its good and evil tunes
// behind the music control, the fish that jump in the background and swarm a fighter, and an
// object prepared for animation by an arena script.

#include <cmath>

#include "arenas/bgnd/bgnd.h"
#include "arenas/setpieces/setpieces.h"
#include "audio/game/game_sound.h"
#include "fight/camera/camera.h"
#include "fight/game/game_info.h"
#include "finishers/gore/gore.h"
#include "kernel/proc/rv_pdata.h"
#include "scene/art/art.h"
#include "scene/light/light.h"
#include "kernel/math/mtrand2.h"
#include "platform/os.h"
#include "scene/anim/rv_anim.h"
#include "scene/obj/rv_obj.h"

// Two moods share one flag, which selects the tune table, the stop requests and the closing tune.
// Background fish come as good and bad models in one array; the hide calls choose which is seen,
// and the jump places both at the point where the camera's view meets a cylinder round the arena
// centre. The attack starts one process per limb row, plus a blood pool and sounds. Those
// processes keep their state in their own data block and reach the victim through an item, so they
// can tell when an object has gone.
s32 zv_evil_time_active = 0;
// Just stored and returned here: set_evil_condition changes the mood whatever this holds, so a
// caller has to ask first.
s32 duskmere_ok_to_switch = 0;
s32 duskmere_good_music_index = 0;
s32 duskmere_evil_music_index = 0;
// Handle of the latest request; 0 means there is nothing to stop.
hsl_sound_handle duskmere_current_music = 0;

const s32 good_tune_tbl[DUSKMERE_GOOD_TUNES] = {7148, 7149, 7150, 7151};
const s32 evil_tune_tbl[DUSKMERE_EVIL_TUNES] = {7155, 7156, 7157};

namespace {

constexpr s32 kGoodStop = 7153, kEvilStop = 7159, kGoodClose = 7152, kEvilClose = 7158;
constexpr f32 kJumpRadius = 29.0f, kJumpSpread = 2.0f, kJumpDepth = -1.25f;
constexpr f32 kJumpTurn = 2.2f;  // 1.57 + 0.63
constexpr u32 kJumpAnimFlags = 0x01 | 0x02;
constexpr f32 kTwoPi = 6.28318531f;

// Runs before a table lookup because the indices are plain globals: an index of -1 or one past the
// end becomes 0 rather than reading outside the table.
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

// Clearing the handle makes a second stop harmless, since the old handle is never passed to
// snd_stop twice.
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
  // The mask also brings negative angles into range: -pi/2 gives about -262144 steps, which masks
  // to 786432, or three quarters of a turn.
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

// The mood flag, not this call, picks the table. With zv_evil_time_active at 0 the evil index
// still advances but a good tune is requested, so set the mood first.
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

// Plays the current index without advancing it, which is how index 0 of the good table gets heard
// after a reset.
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
  // The closing tune's handle is kept, so a later stop can still cut it short.
  duskmere_current_music = snd_req(zv_evil_time_active ? kEvilClose : kGoodClose);
}

namespace {

// Bit 0 of hide decides, so 2 counts as show. Showing a model also binds the entry's one animation
// to it, while hiding leaves the binding alone; the good and bad calls can therefore come in
// either order during a swap.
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

// Returns false, with point and heading untouched, when there is no camera or the ray misses. The
// result lies on the circle of the given radius round the world origin, at height 0.
bool duskmere_fish_jump_point(const rvobj* cam, f32 radius, RVVECTOR* point, f32* heading) {
  if (!cam) return false;
  RVVECTOR forward;
  rvobj_get_matrix_at(cam, &forward);
  // Flattening the ray keeps the camera's height and pitch from affecting where the fish appear.
  forward.y = 0.0f;
  const RVVECTOR origin = {cam->pos.x, 0.0f, cam->pos.z};
  const RVVECTOR base = {}, axis = {0.0f, 1.0f, 0.0f};
  f32 t_in = 0.0f, t_out = 0.0f;
  if (!ray_cyl_intersection(&origin, &forward, &base, &axis, &t_in, &t_out, radius)) return false;
  // From outside, the near crossing is used; from inside, that one lies behind, so the far one is.
  // With a unit direction along +x and radius 29, a camera at x = -50 gets t = 21 and the point x
  // = -29, while one at the centre gets t = 29 and x = 29.
  const f32 t = t_in > 0.0f ? t_in : t_out;
  *point = {origin.x + t * forward.x, 0.0f, origin.z + t * forward.z};
  const RVVECTOR inward = {-point->x, 0.0f, -point->z};
  *heading = wrap20(xz_to_y_ang(&inward) + kJumpTurn);
  return true;
}

// The point, radius and heading are worked out once, so the whole group leaps from one spot. An
// entry without a good model is skipped, its bad model included.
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
      // Rewinding the animation makes the leap start from its first frame even if the last one was
      // still running.
      a->cur.frame = 0.0f;
      a->cur.flags |= kJumpAnimFlags;
    }
    // The bad model mirrors the good one's placement, so swapping moods in mid-jump shows the
    // other fish in the same place.
    if (rvobj* bad = fish[i].bad.get()) {
      bad->pos = good->pos;
      bad->ang = good->ang;
      bad->motion = good->motion;
      bad->behaviour = good->behaviour;
      // Copies the good model's flags except the hidden bit, which stays the bad model's own.
      // Copying it too would show or hide both together and undo the mood's choice.
      bad->frame_flags =
          u8((good->frame_flags & ~RVOBJ_HIDDEN) | (bad->frame_flags & RVOBJ_HIDDEN));
      bad->extra = good->extra;
    }
  }
}

// The script passes addresses as 32-bit words. A null object does nothing and null bones leave the
// bone table as it was, but the light flags and ground table are assigned without a test,
// replacing the old values.
void obj_setup_for_animation(s32 object, s32 bones, s32 light_flags, s32 ground_table) {
  rvobj* o = word_to_addr<rvobj>(u32(object));
  if (!o) return;
  if (const s32* tags = word_to_addr<const s32>(u32(bones))) build_bones_tbl(o, tags);
  o->light_flags = u32(light_flags);
  o->ground_colls = word_to_addr<const ground_coll_row>(u32(ground_table));
}

// ---- The fish attack -----------------------------------------------------------------------

const fish_row fish_data_tbl[FISH_COUNT] = {
    {25, 1, 220, {}},
    {24, 4, 226, {}},
    {8, 7, 224, {}},
    {7, 10, 232, {}},
    {21, 3, 246, {}},
    {20, 6, 256, {}},
    {4, 11, 251, {}},
    {5, 8, 266, {}},
    {2, 9, 279, {}},
    {1, 12, 248, {}},
    {3, 13, 236, {}},
    {16, 0, 238, {-0.05f, 0, 0, 0}},
    {0, 14, 255, {-0.25f, 1.57f, 0, 0}},
};
const s32 fish_bones[] = {1, 0};

namespace {

constexpr sec_slot_handle kArenaArt = 0x2001E;
constexpr s32 kGoodFishId = 0x2096, kBadFishId = 0x2097, kPoolId = 0x2094;
constexpr f32 kUnderWater = -0.15f, kPoolHeight = -0.185f;
constexpr f32 kWriggle = 0.07f;
constexpr s32 kSndAttack = 340, kSndSplashA = 333, kSndSplashB = 334;
constexpr s32 kVoices[] = {35, 34, 71};
constexpr s32 kVoiceGaps[] = {25, 45};

rvobj* fish_obj(fish_data* d) { return as_rvobj(item_check(&d->fish)); }
rvobj* victim_obj(fish_data* d) { return as_rvobj(item_check(&d->victim)); }

void face(rvobj* o, const RVVECTOR& dir) {
  RVVECTOR ang;
  v3_to_xy_ang(&ang, &dir);
  o->ang.x = ang.x;
  o->ang.y = ang.y;
  o->motion |= RVOBJ_ANG_SET | RVOBJ_ANG_CHANGED;
}

// Gives the per-tick velocity that closes the gap in the given ticks: 0.3 units over 15 ticks is
// 0.02 a tick. The ticks must not be 0, and the caller's countdown should match them.
void toward(RVVECTOR* vel, const RVVECTOR& from, const RVVECTOR& to, f32 ticks) {
  *vel = {(to.x - from.x) / ticks, (to.y - from.y) / ticks, (to.z - from.z) / ticks};
}

// The fish's first run: its model, its place beside the bone and its dart in.
bool first_run(fish_data* d) {
  fish_model* models = d->models.get();
  const bool bad = d->bad != 0;
  rvobj* o = load_named_model_from_slot(kArenaArt, bad ? "ZV_BAD_FISH" : "ZV_GOOD_FISH",
                                        bad ? kBadFishId : kGoodFishId, 0);
  if (models) (bad ? models[d->index].bad : models[d->index].good) = o;
  if (!o) return false;
  obj_change_to_skinned_obj_light_list(o, nullptr);
  if (!build_bones_tbl(o, fish_bones)) {
    // The array entry is cleared before the object is destroyed, so it doesn't keep a pointer to a
    // dead model.
    if (models) (bad ? models[d->index].bad : models[d->index].good) = nullptr;
    destroy_rvobj(o);
    return false;
  }
  insert_fgnd_rvobj(o);
  item_set(&d->fish, as_rvhdr(o));
  rvobj* victim = victim_obj(d);
  if (!victim) return false;
  const fish_row& row = fish_data_tbl[d->index];
  RVVECTOR b;
  get_bone_world_pos(victim, row.bone, &b);
  const f32 dx = 0.5f * sfrand(0.75f);
  const f32 dz = 0.5f * sfrand(0.75f);
  o->pos = {b.x + dx, kUnderWater, b.z + dz};
  d->ticks_left = row.ticks;
  d->phase = 0;
  d->countdown = 15;
  d->wriggle = 0;
  d->wriggle_limit = 5 + s32(randu0(10));
  d->wriggle_dir = 1;
  d->first_run = 0;
  // The 15 ticks match the countdown set above, so the dart ends at the bone's position as it was
  // now, even if the victim has moved since.
  toward(&o->pos_vel, o->pos, b, 15.0f);
  o->motion |= RVOBJ_POS_VEL | RVOBJ_ANG_SET | RVOBJ_POS_SET;
  return true;
}

// Steers for one tick while a countdown runs; p_fish_attack changes the phase once it reaches 0.
// Phases 0 and 2 are the dart in and the retreat, 4 the bite, 5 backing off and 6 swimming away.
void phase_tick(fish_data* d, rvobj* o, const RVVECTOR& b, plyr_info_struct* info) {
  switch (d->phase) {
    case 0:
    case 2:
    case 4: face(o, {b.x - o->pos.x, b.y - o->pos.y, b.z - o->pos.z}); break;
    case 5:
      o->ang.x = 0.0f;
      if (o->pos.y > -0.05f) o->pos.y -= 0.05f;
      // Facing against the velocity keeps the fish's head towards the victim while it moves
      // backwards.
      face(o, {-o->pos_vel.x, -o->pos_vel.y, -o->pos_vel.z});
      break;
    case 6:
      // The heading swings evenly about its course. With a limit of 5 the count climbs to 6, falls
      // to -6 and climbs again, so after a first half swing of 6 ticks, later ones last 12 ticks,
      // or 0.84 of turn at 0.07 a tick.
      if (d->wriggle_dir == 1) {
        rotate_xz(&o->pos_vel, &o->pos_vel, kWriggle);
        if (++d->wriggle > d->wriggle_limit) d->wriggle_dir = 0;
      } else {
        rotate_xz(&o->pos_vel, &o->pos_vel, -kWriggle);
        if (--d->wriggle < -d->wriggle_limit) d->wriggle_dir = 1;
      }
      face(o, o->pos_vel);
      // The limb test runs only in the last 19 ticks of the swim; while it holds, the fish sinks
      // 0.1 a tick.
      if (d->countdown < 20 && limb_sever_limb_obj(info, d->index)) o->pos.y -= 0.1f;
      break;
    default: break;
  }
}

}  // namespace

// Runs afresh for each tick, so lasting state belongs in fish_data, not in locals. Returning 1
// asks for another run a tick later and -1 ends the process. A phase change loops instead of
// returning, so the new phase takes its first step in the same tick and uses up one extra tick of
// ticks_left.
f32 p_fish_attack() {
  auto* d = reinterpret_cast<fish_data*>(apdata);
  if (!d || d->index < 0 || d->index >= FISH_COUNT) return -1.0f;
  if (d->first_run) return first_run(d) ? 1.0f : -1.0f;
  for (;;) {
    rvobj* o = fish_obj(d);
    if (d->ticks_left <= 0) {
      if (o) destroy_rvobj(o);
      return -1.0f;
    }
    rvobj* victim = victim_obj(d);
    if (!victim || !o) return -1.0f;  // the fish stays where it is
    --d->ticks_left;
    // A victim that isn't the first player's object is taken to be the second player.
    plyr_info_struct* info =
        &g_game_info.players[victim == g_game_info.players[0].obj.get() ? 0 : 1];
    RVVECTOR b;
    get_bone_world_pos(victim, fish_data_tbl[d->index].bone, &b);
    if (d->countdown > 0) {
      phase_tick(d, o, b, info);
      --d->countdown;
      return 1.0f;
    }
    // Checked only between moves. A move costs 11 ticks, 10 steps and the change, so after a check
    // at 15 or more the next finds at least 4 left, and the fish can't expire before it bites. Row
    // 0 starts at 220, is first checked at 204, and bites at 6.
    if (d->ticks_left < 15 && d->phase < 4) {  // time to go: the bite
      d->phase = 4;
      toward(&o->pos_vel, o->pos, b, 10.0f);
      d->countdown = 10;
      // ticks_left must stay above the countdown here and in the phases below. Setting both to 10
      // would reach 0 together, and the expiry test would destroy the fish before its next phase.
      d->ticks_left = 12;
      return 1.0f;
    }
    switch (d->phase) {
      case 0:
        o->pos_vel = {-o->pos_vel.x, -o->pos_vel.y, -o->pos_vel.z};
        d->countdown = 10;
        d->phase = 2;
        break;
      case 2:
        toward(&o->pos_vel, o->pos, b, 10.0f);
        d->countdown = 10;
        d->phase = 0;
        break;
      case 4: {
        d->countdown = 8;
        d->ticks_left = 10;
        o->ang.x = 0.0f;
        RVVECTOR fwd;
        rvobj_get_matrix_at(o, &fwd);
        normalize_v3(&fwd);
        // An eighth of the unit direction for 8 ticks backs the fish off by up to one unit, with
        // no change of height from the velocity.
        o->pos_vel = {-fwd.x / 8.0f, 0.0f, -fwd.z / 8.0f};
        d->phase = 5;
        break;
      }
      case 5:
        // Dividing the victim's position by 110 aims the fish outwards from the arena centre. With
        // the victim at x = 11 it moves 0.1 a tick, covering 11 units over the 110 ticks before
        // the wriggle bends its path.
        o->pos_vel = {victim->pos.x / 110.0f, victim->pos.y / 110.0f, victim->pos.z / 110.0f};
        d->countdown = 110;
        d->ticks_left = 112;
        d->phase = 6;
        break;
      // Reached after the swim with one tick left: the fish is hidden, the loop uses that tick,
      // and the expiry test destroys it in the same run.
      default: o->frame_flags |= RVOBJ_HIDDEN; break;
    }
  }
}

f32 p_fish_attack_bloodsplat() {
  auto* d = reinterpret_cast<fish_pool_data*>(apdata);
  if (!d) return -1.0f;
  rvobj* o = load_named_model_from_slot(kArenaArt, "BODYSPLAT", kPoolId, 0);
  if (!o) return -1.0f;
  item pool = {};
  item_set(&pool, as_rvhdr(o));
  insert_fgnd_rvobj(o);
  o->pos = d->pos;
  o->motion |= RVOBJ_SCALE | RVOBJ_POS_SET;
  o->scale = {FISH_POOL_START, 1.0f, FISH_POOL_START};
  face(o, {d->pos.x, d->pos.y - 1.6f, d->pos.z});  // away from (0, 1.6, 0)
  // 0.5 to 0.7 in five steps of 0.05 (counted, so that rounding adds no sixth).
  for (s32 k = 0; k < FISH_POOL_STEPS; ++k) {
    // Fetched again after each sleep, because the pool may have been destroyed meanwhile and the
    // old pointer would be stale.
    o = as_rvobj(item_check(&pool));
    if (!o) return -1.0f;
    const f32 s = FISH_POOL_START + 0.05f * f32(k);
    o->scale.x = o->scale.z = s;
    rvproc_sleep(1.0f);
  }
  return -1.0f;
}

// Three voices at 0, 25 and 70 ticks. A player without process data misses a voice, but the timing
// carries on.
f32 p_fish_attack_scream_sounds() {
  auto* d = reinterpret_cast<fish_sound_data*>(apdata);
  if (!d) return -1.0f;
  const s32 side = d->side;
  for (s32 i = 0; i < 3; ++i) {
    if (rvpdata_plyr* r = g_game_info.players[side == 1 ? 1 : 0].pdata.get())
      plyr_snd_req_no_plyr_proc(as_rvhdr(r), kVoices[i]);
    // There are two gaps for three voices, so the test also keeps the index inside kVoiceGaps.
    if (i < 2) rvproc_sleep(f32(kVoiceGaps[i]));
  }
  return -1.0f;
}

// The screams get their own process because their gaps and the random splash waits overlap. The
// side is copied into the new block, so the screams don't depend on this process still being
// alive.
f32 p_fish_attack_sounds() {
  auto* d = reinterpret_cast<fish_sound_data*>(apdata);
  if (!d) return -1.0f;
  rvhdr* data = nullptr;
  if (_create_rvproc_generic_tinystack(PID_FISH_ATTACK, PRIORITY_SETPIECE,
                                       p_fish_attack_scream_sounds, sizeof(fish_sound_data),
                                       &data) &&
      data) {
    zero_pdata_payload(sizeof(fish_sound_data), data);
    reinterpret_cast<fish_sound_data*>(data)->side = d->side;
  }
  snd_req(kSndSplashB);
  rvproc_sleep(15.0f);
  // Waits are summed until they reach 180. At the shortest wait of 15 that makes 12 splashes;
  // longer waits make fewer.
  for (s32 total = 0; total < 180;) {
    const s32 wait = 15 + s32(randu0(10));
    total += wait;
    snd_req(randu0(2) == 0 ? kSndSplashA : kSndSplashB);
    rvproc_sleep(f32(wait));
  }
  return -1.0f;
}

// A non-null fish array needs FISH_COUNT entries, since each process indexes it by its own number.
// A fish whose process can't be created is skipped and the rest go on. Without a victim no pool is
// made and the fish end on their first run, but the sounds still play.
void start_fish_attack(rvobj* victim, fish_model* fish, s32 bad) {
  for (s32 i = 0; i < FISH_COUNT; ++i) {
    rvhdr* data = nullptr;
    rvproc* p = _create_rvproc_generic_nostack(PID_FISH_ATTACK, PRIORITY_SETPIECE, p_fish_attack,
                                               sizeof(fish_data), &data);
    if (!p || !data) continue;
    // Zeroing has to come before the fields are set, or it would wipe first_run and the fish would
    // never load its model.
    zero_pdata_payload(sizeof(fish_data), data);
    auto* d = reinterpret_cast<fish_data*>(data);
    d->index = i;
    d->first_run = 1;
    d->models = fish;
    d->bad = bad;
    if (victim) item_set(&d->victim, as_rvhdr(victim));
  }
  if (victim) {
    rvhdr* data = nullptr;
    if (_create_rvproc_generic_bigstack(PID_FISH_POOL, PRIORITY_SETPIECE, p_fish_attack_bloodsplat,
                                        sizeof(fish_pool_data), &data) &&
        data) {
      zero_pdata_payload(sizeof(fish_pool_data), data);
      reinterpret_cast<fish_pool_data*>(data)->pos = {victim->pos.x, kPoolHeight, victim->pos.z};
    }
  }
  snd_req(kSndAttack);
  rvhdr* data = nullptr;
  if (_create_rvproc_generic_tinystack(PID_FISH_ATTACK, PRIORITY_SETPIECE, p_fish_attack_sounds,
                                       sizeof(fish_sound_data), &data) &&
      data) {
    zero_pdata_payload(sizeof(fish_sound_data), data);
    // Side 0 needs a victim that is the first player's object; a null or different victim gives 1.
    reinterpret_cast<fish_sound_data*>(data)->side =
        victim && victim == g_game_info.players[0].obj.get() ? 0 : 1;
  }
}
