// insects.cpp -- the insect-swarm arena's insects: copies of one background sub-object drawn
// through a debris set, laid out on the upper or the lower floor, and one brain that gives each
// active copy its personality, movement, hop and squash test once a tick.

#include <algorithm>
#include <cmath>

#include "arenas/bgnd/bgnd.h"
#include "arenas/setpieces/setpieces.h"
#include "audio/game/game_sound.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/loading/loading.h"
#include "finishers/blood/blood.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "scene/debris/rv_pebble.h"
#include "scene/obj/rv_obj.h"

// Checked reference to the debris set. Code reaches the set through hw_beetles, which yields null
// once this is cleared, and that is also what makes the brain process stop.
item g_hw_beetles = {};
hw_beetles_pdata* g_hw_beetles_pdata = nullptr;
// Earliest tick at which the next squash sound may play. It is shared by the whole swarm, so
// several insects crushed together make one sound.
s32 next_beetle_exec_tick_cntr = 0;

namespace {

constexpr f32 kPi = 3.14159265f;
// Headings and turn rates are kept in degrees, while sin, cos and atan2 work in radians, so the
// conversions sit at each crossing.
constexpr f32 kDegrees = 180.0f / kPi;
constexpr f32 kRadians = kPi / 180.0f;
constexpr RVVECTOR kAxisX = {1, 0, 0}, kAxisY = {0, 1, 0}, kAxisZ = {0, 0, 1};

// The hop: a step up and down of this height per tick, reversed every `rate` ticks.
constexpr f32 bounce_idx_fa = 0.008f, bounce_idx_c = 0.005f;
constexpr s32 bounce_rate_fa = 3, bounce_rate_c = 3;
constexpr f32 kHopCeiling = 0.03f;  // an absolute height: the lower floor never reaches it
constexpr f32 kBackWallZ = 15.17f;

bool case_broken() { return g_game_info.bgnd.floor_bytes[0] & BGND_FLOOR_CASE_BROKEN; }
f32 ground() { return g_game_info.bgnd.ground_height; }
rvobj* fighter_obj(s32 n) { return g_game_info.players[n].obj.get(); }

// The point scattering insects are steered back to, taken from the current level's row, or the
// origin when there is no row.
RVVECTOR insect_point() {
  const bgnd_level_row* row = g_game_info.bgnd.bgnd_level.get();
  return row ? row->change_point : RVVECTOR{};
}

// Both distance helpers return the square. Every limit they are compared with, the insects' radius
// field included, is therefore a squared distance: a radius of 9 reaches 3 units.
f32 dist2(const RVVECTOR& a, const RVVECTOR& b) {
  const f32 x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return x * x + y * y + z * z;
}
f32 dist2_xz(const RVVECTOR& a, const RVVECTOR& b) {
  const f32 x = a.x - b.x, z = a.z - b.z;
  return x * x + z * z;
}

// Brings an angle difference into (-360, 360): one step of 360 at most, twice over.
f32 fold(f32 a) {
  // For example, 800 becomes 440 and then 80. The result is not the shortest turn: 350 stays 350.
  for (int i = 0; i < 2; ++i) {
    if (a >= 360.0f)
      a -= 360.0f;
    else if (a <= -360.0f)
      a += 360.0f;
  }
  return a;
}

f32 home_radius() { return (1.0f + frand(3.0f)) * 2.0f; }
void go_home_here(beetle_rec* r) {
  r->target = r->pos;
  r->radius = home_radius();
}

// A turn of a few degrees a tick for a while, left or right.
void wander_turn(beetle_rec* r, s32 roll) {
  // The roll picks one of four equal cases: below 25 a sharp turn of 3 to 5 degrees a tick one
  // way, below 50 the same the other way, then gentle turns of up to 2 degrees, split again at 75.
  if (roll < 50) {
    r->turn_rate = 3.0f + frand(2.0f);
    if (roll < 25) r->turn_rate = -r->turn_rate;
  } else {
    r->turn_rate = frand(2.0f);
    if (roll < 75) r->turn_rate = -r->turn_rate;
  }
  r->step_countdown = 15 + randu0(20);
}

// Moves the insect by an in-plane step on its surface.
void apply_step(beetle_rec* r, f32 s0, f32 s1) {
  r->step[0] = s0;
  r->step[1] = s1;
  // The two step values mean different axes on each surface: x and z on the floor, x and y on the
  // back wall, y and z on the side walls. The left wall mirrors z, so callers can use the same
  // step signs on both sides.
  switch (r->surface) {
    case BEETLE_RIGHT:
      r->pos.y += s0;
      r->pos.z += s1;
      break;
    case BEETLE_LEFT:
      r->pos.y += s0;
      r->pos.z -= s1;
      break;
    case BEETLE_BACK:
      r->pos.x += s0;
      r->pos.y += s1;
      break;
    default:
      r->pos.x += s0;
      r->pos.z += s1;
      break;
  }
}
void step_along_heading(beetle_rec* r, f32 a, f32 b) {
  // One random factor scales both parts, so the insect's speed flickers without changing its
  // direction. On the floor both a and b are negative: heading 0 with -0.05 moves it toward -z.
  const f32 k = 1.0f + frand(0.5f);
  const f32 h = r->heading * kRadians;
  apply_step(r, a * k * std::sin(h), b * k * std::cos(h));
}

// Heads straight for the wall point (the walks of the climb).
void face_wall_point(beetle_rec* r) {
  // The whole difference is applied in this same tick, so the insect snaps to face the point and
  // no folding is needed.
  r->turn_rate =
      std::atan2(r->pos.x - r->wall_point.x, r->pos.z - r->wall_point.z) * kDegrees - r->heading;
  r->heading += r->turn_rate;
}

void rebuild_translation(pebble* set, s32 i, const beetle_rec& r) {
  // Touches only the position in the matrix and leaves the last rotation and scale alone, which is
  // enough for a copy that is no longer animated.
  pebble_matrix(set, i)->pos = r.pos;
}

void layout_copy(pebble* set, s32 i, beetle_rec* r, f32 s, RVVECTOR pos, f32 radius,
                 s32 personality, s32 movement) {
  *r = {};
  r->scale = {s, s, s};
  r->pos = pos;
  // The starting place is also the home that idling insects turn back to. The record was wiped
  // just before, so a caller that needs another surface, target or speed must set it after this
  // call.
  r->target = pos;
  r->radius = radius;
  r->personality = personality;
  r->movement = movement;
  r->timer = 180 + randu0(180);
  r->heading = f32(randu0(360));
  r->wall_timer = randu0(60);
  r->hop_period = 3;
  r->hop_step = -0.003f;
  // Builds a full matrix at once, because the brain leaves the matrices alone until both fighters
  // exist.
  RVMatrixRotateScaleTranslate(pebble_matrix(set, i), &kAxisY, r->heading, &r->scale, &r->pos);
}

void rebuild_matrix(pebble* set, s32 i, const beetle_rec& r) {
  // Writes rotation only, replacing what was in the matrix. The brain must add scale and then
  // position afterwards, in that order, or the position would be scaled as well.
  RVMATRIX* m = pebble_matrix(set, i);
  switch (r.surface) {
    case BEETLE_BACK:
      RVMatrixRotate(m, &kAxisY, r.heading, RV_COMBINE_REPLACE);
      RVMatrixRotate(m, &kAxisX, 90.0f, RV_COMBINE_POSTCONCAT);
      RVMatrixRotate(m, &kAxisZ, 180.0f, RV_COMBINE_PRECONCAT);
      break;
    case BEETLE_RIGHT:
    case BEETLE_LEFT:
      RVMatrixRotate(m, &kAxisX, r.heading, RV_COMBINE_REPLACE);
      RVMatrixRotate(m, &kAxisZ, 90.0f, RV_COMBINE_PRECONCAT);
      RVMatrixRotate(m, &kAxisY, r.surface == BEETLE_RIGHT ? 0.0f : 180.0f, RV_COMBINE_POSTCONCAT);
      break;
    default: RVMatrixRotate(m, &kAxisY, r.heading, RV_COMBINE_REPLACE); break;
  }
}

void hop(beetle_rec* r) {
  // A new direction holds for four ticks, as the count runs from 3 down past 0. A slow hop so
  // rises 4 * 0.005 = 0.02. From height 0 a fast one reaches 0.032, passes the ceiling, and is put
  // back on the ground.
  if (--r->hop_countdown < 0) {
    const bool fast = r->fast;
    const f32 v = fast ? bounce_idx_fa : bounce_idx_c;
    r->hop_step = r->hop_step < 0.0f ? v : -v;
    r->hop_countdown = fast ? bounce_rate_fa : bounce_rate_c;
  }
  r->pos.y += r->hop_step;
  if (r->pos.y < ground() - 0.01f || r->pos.y > kHopCeiling) {
    r->pos.y = ground();
    // Only the sign of this value is used: the zero countdown makes the next call swap it for a
    // positive step before anything is added to the height.
    r->hop_step = -1.0f;  // the next tick starts a new upward hop
    r->hop_countdown = 0;
  }
}

// Carries out whatever movement the personality code has chosen. The step signs and the angle
// offset passed for each surface belong together; changing one alone makes the insects walk away
// from their target.
void move(beetle_rec* r) {
  switch (r->movement) {
    case BEETLE_IDLE: hw_process_beetle_chilling(r); break;
    case BEETLE_SCATTER: {
      // The limit of 100 is a squared distance, so a scattering insect runs freely within 10 units
      // of this point and is turned back beyond that.
      const RVVECTOR to = insect_point();
      hw_process_general_movement(r, &to, 20, r->surface, 100.0f, 0.0f, 20.0f, -0.05f * r->speed,
                                  -0.05f * r->speed);
      break;
    }
    case BEETLE_TRACK_1:
    case BEETLE_TRACK_2: hw_process_beetle_track_plyr(r); break;
    case BEETLE_CLIMB: hw_process_beetle_climb_a_wall(r); break;
    case BEETLE_BACK_WALL:
      r->fast = 0;
      hw_process_general_movement(r, &r->target, 25, r->surface, r->radius, -kPi / 2, 25.0f, -0.02f,
                                  0.02f);
      break;
    case BEETLE_FLOOR_WANDER:
      r->fast = r->speed > 0.7f;
      hw_process_general_movement(r, &r->target, 20, r->surface, r->radius, 0.0f, 20.0f,
                                  -0.05f * r->speed, -0.05f * r->speed);
      break;
    case BEETLE_SIDE_WALL:
      r->fast = 0;
      hw_process_general_movement(r, &r->target, 25, r->surface, r->radius,
                                  r->surface == BEETLE_RIGHT ? kPi / 2 : 0.0f, 25.0f, 0.02f,
                                  -0.02f);
      break;
    default: break;
  }
}

// The end of a scatter for the glass case's insects: a personality by the roll's split, idling at
// home where it stopped.
void end_scatter(beetle_rec* r, s32 runaway_below, s32 follower_below) {
  // The two limits cut one roll into three parts. Travellers pass 40 and 75, giving 40% runaways,
  // 35% followers and 25% with no personality; the others pass 30 and 65, giving 30%, 35% and 35%.
  const s32 roll = randu0(100);
  r->personality = roll < runaway_below    ? BEETLE_RUNAWAY
                   : roll < follower_below ? BEETLE_FOLLOWER
                                           : BEETLE_NONE;
  r->movement = BEETLE_IDLE;
  r->step_countdown = 0;
  r->timer = 180 + randu0(300);
  go_home_here(r);
}

// Shared logic of the insects that start at the glass case. They idle until the case is broken,
// then scatter for 300 ticks and take up a new personality. Only travellers may leave early, to
// climb the back wall.
void glass_case_step(beetle_rec* r, bool traveller) {
  if (r->movement == BEETLE_IDLE) {
    if (case_broken()) {
      r->movement = BEETLE_SCATTER;
      r->timer = 300;
      r->step_countdown = 0;
      r->speed = 1.5f;
    } else if (traveller && randu0(600) == 0) {
      r->movement = BEETLE_CLIMB;
      r->step_countdown = 0;
      r->sub_phase = 0;
      r->wall_point = {sfrand(4.0f), 0.0f, kBackWallZ};
    }
    return;
  }
  // A climbing traveller is left alone here, even if the case breaks meanwhile; it can join the
  // scatter only after its climb has brought it back to idling.
  if (r->movement != BEETLE_SCATTER) return;
  r->fast = 1;
  if (r->timer <= 0) return;
  // The run holds speed 1.5 until the timer falls below 120, then 1.0, and under 50 loses 3% a
  // tick, which leaves about 0.22 of the speed just before the end.
  if (--r->timer == 0) {
    end_scatter(r, traveller ? 40 : 30, traveller ? 75 : 65);
  } else if (r->timer < 50) {
    r->speed *= 0.97f;
    r->fast = 0;
  } else if (r->timer < 120) {
    r->speed = 1.0f;
  }
}

}  // namespace

pebble* hw_beetles() { return reinterpret_cast<pebble*>(item_check(&g_hw_beetles)); }
beetle_rec* hw_beetle_recs(pebble* set) {
  // The records are a plain array in the set's user data, where record i belongs to copy i.
  return reinterpret_cast<beetle_rec*>(set->user_data.get());
}

void hw_set_beetle_count(s32 count) {
  // Limits the count to the range from 0 to the set's capacity. Raising it brings in copies as
  // their records stand, so those must have been laid out before.
  if (pebble* set = hw_beetles()) set->count = count < 0 ? 0 : std::min(count, set->capacity);
}

// ---- Start and layouts -------------------------------------------------------------------------

void start_hw_beetles_live_top_floor() {
  rvobj* bg = retrieve_bgnd_obj();
  rvsobj* sobj = bg ? obj_find_sobj_by_id(bg, HW_BEETLE_SOBJ) : nullptr;
  if (!sobj) return;
  sobj->z_offset = 50.0f;
  sobj->render |= RVSOBJ_NO_CULL | RVSOBJ_DEBRIS_NO_CULL;
  pebble* set = create_pebble_userdata(sobj, HW_BEETLES, sizeof(beetle_rec));
  if (!set) return;
  // Must come before the layout below, which ignores its argument and finds the set through this
  // reference.
  item_set(&g_hw_beetles, &set->hdr);
  rvhdr* data = nullptr;
  rvproc* proc = _create_rvproc_generic_tinystack(
      PID_HW_BEETLES, PRIORITY_HW_BEETLES, p_hw_beetle_brains, sizeof(hw_beetles_pdata), &data);
  if (!proc || !data) {
    if (proc) rvhdr_destroy(&proc->hdr);
    return;  // the set stays, still
  }
  zero_pdata_payload(sizeof(hw_beetles_pdata), data);
  g_hw_beetles_pdata = reinterpret_cast<hw_beetles_pdata*>(data);
  g_hw_beetles_pdata->set = set;
  hw_init_beetle_pebbles_first_floor(g_hw_beetles_pdata);
  rv_insert(as_rvhdr(proc), &bg->further_list);
}

void bgnd_clean_hivewarren() {
  // Drops the references without destroying anything here. The brain finds no set on its next run
  // and ends itself.
  item_clear(&g_hw_beetles);
  g_hw_beetles_pdata = nullptr;
}

void hw_init_beetle_pebbles_first_floor(hw_beetles_pdata*) {
  pebble* set = hw_beetles();
  if (!set) return;
  set->count = std::min(HW_BEETLES, set->capacity);
  beetle_rec* recs = hw_beetle_recs(set);
  for (s32 i = 0; i < set->count; ++i) {
    beetle_rec* r = recs + i;
    const f32 s = 1.0f + frand(0.45f);
    // The copies are split by index: 0 to 5 travellers, 6 to 8 runaways, 9 to 20 under the glass,
    // 21 and 22 loose on the floor, 23 to 26 on the back wall, and the rest followers.
    if (i <= 5) {
      layout_copy(set, i, r, s, {-1.0f + sfrand(0.8f), 0.0f, 1.99f + sfrand(0.8f)}, 1.0f,
                  BEETLE_TRAVELLER, BEETLE_IDLE);
    } else if (i <= 8) {
      layout_copy(set, i, r, s, {-4.0f + sfrand(0.15f), 0.0f, 5.0f + sfrand(0.15f)}, 1.0f,
                  BEETLE_RUNAWAY, BEETLE_IDLE);
    } else if (i <= 20) {
      layout_copy(set, i, r, s, {-1.0f + sfrand(0.25f), 0.0f, 1.99f + sfrand(0.25f)}, 0.55f,
                  BEETLE_UNDER_GLASS, BEETLE_IDLE);
    } else if (i <= 22) {
      layout_copy(set, i, r, s, {sfrand(7.0f), 0.0f, sfrand(7.0f)}, 9.0f, BEETLE_NONE, BEETLE_IDLE);
    } else if (i <= 26) {
      layout_copy(set, i, r, s, {sfrand(2.5f), 2.0f + sfrand(1.5f), kBackWallZ}, 9.0f, BEETLE_NONE,
                  BEETLE_BACK_WALL);
      // Set after layout_copy, which wipes the record. The movement and the surface must agree,
      // since the movement's angles are made for this wall.
      r->surface = BEETLE_BACK;
    } else {
      layout_copy(set, i, r, s, {sfrand(7.0f), 0.0f, sfrand(7.0f)}, 9.0f, BEETLE_FOLLOWER,
                  BEETLE_IDLE);
      // A shorter random wait than the layout gives, so the followers set off one after another
      // within the first 60 ticks.
      r->timer = randu0(60);
    }
  }
}

void hw_init_beetle_pebbles_second_floor(hw_beetles_pdata*) {
  pebble* set = hw_beetles();
  if (!set) return;
  // Lays out the full lower-floor number, though fewer are made active at the end of this
  // function. The others wait with finished records until the fall scene raises the count.
  const s32 laid = std::min(HW_BEETLES_LOWER, set->capacity);
  beetle_rec* recs = hw_beetle_recs(set);
  // Shared set-up for insects on walls. Surface and target are written after layout_copy because
  // that call clears the one and sets the other to the starting position.
  auto wall = [&](s32 i, beetle_rec* r, RVVECTOR pos, f32 radius, s32 movement, s32 surface,
                  RVVECTOR target) {
    layout_copy(set, i, r, 1.0f + frand(0.45f), pos, radius, BEETLE_NONE, movement);
    r->surface = surface;
    r->target = target;
  };
  for (s32 i = 0; i < laid; ++i) {
    beetle_rec* r = recs + i;
    if (i <= 4) {
      const f32 s = 1.7f + frand(0.25f);
      layout_copy(set, i, r, s, {0.2f + sfrand(1.4f), -10.0f, 37.0f + sfrand(1.4f)}, 1.0f,
                  BEETLE_NEWCOMER, BEETLE_IDLE);
      // For this many ticks a newcomer stays larger than the others and shies away from the
      // fighters; then it shrinks to a common size and gets a lasting role.
      r->settle_countdown = 310;
    } else if (i <= 6) {
      const f32 s = 1.0f + frand(0.25f);
      layout_copy(set, i, r, s, {0.2f + sfrand(0.85f), -9.9f, 40.0f + sfrand(0.25f)}, 0.5f,
                  BEETLE_NONE, BEETLE_IDLE);
    } else if (i <= 9) {
      const f32 s = 1.35f + frand(0.15f);
      layout_copy(set, i, r, s, {-0.03f + sfrand(0.05f), -10.0f, 34.25f + sfrand(0.45f)}, 0.5f,
                  BEETLE_NONE, BEETLE_IDLE);
    } else if (i <= 15) {
      // Three pairs on the back wall: in the middle, right and left.
      const f32 cx = i <= 11 ? 0.0f : i <= 13 ? 7.6f : -7.6f;
      const f32 z = i <= 11 ? 47.9f : 47.7f;
      const RVVECTOR pos = {cx + sfrand(2.5f), -7.0f + sfrand(1.5f), z};
      const f32 spread = i <= 11 ? 0.5f : 1.0f;
      const RVVECTOR target = {cx + sfrand(spread), -7.0f + sfrand(1.0f), z};
      wall(i, r, pos, i <= 11 ? 2.0f : 4.0f, BEETLE_BACK_WALL, BEETLE_BACK, target);
    } else if ((i >= 16 && i <= 18) || i >= 25) {
      // The first group goes to the +x side and the later indices to the -x side, at the same
      // depth.
      const f32 x = i <= 18 ? 8.25f : -8.25f;
      layout_copy(set, i, r, 1.0f + frand(0.45f),
                  {x + sfrand(0.85f), -10.0f, 21.5f + sfrand(0.85f)}, 1.5f, BEETLE_NONE,
                  BEETLE_FLOOR_WANDER);
      r->speed = 0.5f + frand(0.25f);
    } else {
      // Side walls: 19, 20 right and 21 left at z 44; 22, 23 right and 24 left at z 23.
      const bool right = i == 19 || i == 20 || i == 22 || i == 23;
      const f32 x = right ? 14.3f : -14.0f;
      const f32 z = i <= 21 ? 44.0f : 23.0f;
      wall(i, r, {x, -7.0f + sfrand(2.5f), z + sfrand(1.5f)}, 4.0f, BEETLE_SIDE_WALL,
           right ? BEETLE_RIGHT : BEETLE_LEFT, {x, -7.0f, z});
    }
  }
  set->count = std::min(HW_BEETLES_LOWER_ACTIVE, laid);
}

// ---- The brain ---------------------------------------------------------------------------------

f32 p_hw_beetle_brains() {
  // Runs once a tick over the active copies. For each one the personality picks a movement, the
  // squash test may end it, and otherwise the movement, matrix and hop follow.
  pebble* set = hw_beetles();
  if (!set) return -1.0f;
  // With either fighter missing, the whole swarm waits and tries again next tick.
  if (!fighter_obj(0) || !fighter_obj(1)) return 1.0f;
  beetle_rec* recs = hw_beetle_recs(set);
  for (s32 i = 0; i < set->count; ++i) {
    beetle_rec* r = recs + i;
    switch (r->personality) {
      case BEETLE_RUNAWAY: hw_process_beetle_runaway_personality(r); break;
      case BEETLE_TRAVELLER: hw_process_beetle_under_glass_traveller_personality(r); break;
      case BEETLE_FOLLOWER: hw_process_beetle_follow_plyr_personality(r); break;
      case BEETLE_UNDER_GLASS: hw_process_beetle_under_glass_personality(r); break;
      case BEETLE_NEWCOMER: hw_process_beetle_transition_personality(r); break;
      // A squashed insect skips everything else, the squash test included, so it cannot be crushed
      // twice. It stays this way until a layout writes its record again.
      case BEETLE_SQUASHED: rebuild_translation(set, i, *r); continue;
      default: break;
    }
    plyr_info_struct* info = nullptr;
    if (beetle_squashed(r, &info)) {
      // The height is set twice on purpose: first just above the ground, so the splat appears on
      // the floor, and then to the parking height that takes the copy out of view.
      r->pos.y = ground() + 0.005f;
      spawn_bld_splat("beetlesplat", info ? info->pdata.get() : nullptr, &r->pos);
      if (exec_tick_ctr >= next_beetle_exec_tick_cntr) {
        snd_req(SND_HW_SQUASH);
        next_beetle_exec_tick_cntr = exec_tick_ctr + HW_SQUASH_SOUND_GAP;
      }
      r->personality = BEETLE_SQUASHED;
      r->pos.y = HW_PARKED_Y;
      rebuild_translation(set, i, *r);
      continue;
    }
    move(r);
    rebuild_matrix(set, i, *r);
    // Comes after the rotation but before the translation, so this tick's hop height is the one
    // drawn. Idle insects and those on walls do not hop.
    if (r->movement != BEETLE_IDLE && r->surface == BEETLE_FLOOR) hop(r);
    RVMATRIX* m = pebble_matrix(set, i);
    RVMatrixScale(m, &r->scale, RV_COMBINE_POSTCONCAT);
    RVMatrixTranslate(m, &r->pos, RV_COMBINE_POSTCONCAT);
  }
  return 1.0f;
}

// Returns 1 when a fighter's body part is close enough to crush the insect, and leaves that
// fighter in out, so the blood is credited to the right one. The pointer is also written on a miss
// and means nothing then.
s32 beetle_squashed(const beetle_rec* r, plyr_info_struct** out) {
  if (is_load_meter_active()) return 0;
  for (s32 n = 0; n < 2; ++n) {
    plyr_info_struct* info = &g_game_info.players[n];
    if (out) *out = info;
    const rvpdata_plyr* record = info->pdata.get();
    rvobj* obj = info->obj.get();
    if (!record || !obj || record->state == 0) continue;
    RVVECTOR bone;
    get_bone_world_pos(obj, 0, &bone);
    // A cheap first test with one bone, on the floor plane, spares most insects the four bone
    // lookups below. It also means that nothing farther than 1 unit from bone 0 can be crushed.
    if (dist2_xz(r->pos, bone) >= 1.0f) continue;
    static constexpr struct {
      // The limits are squared distances: 0.08 is about 0.28 units for bones 10 and 11, and 0.3 is
      // about 0.55 for bones 3 and 9.
      s32 bone;
      f32 below;
    } kParts[] = {{11, 0.08f}, {10, 0.08f}, {3, 0.3f}, {9, 0.3f}};
    for (const auto& part : kParts) {
      get_bone_world_pos(obj, part.bone, &bone);
      if (dist2(r->pos, bone) < part.below) return 1;
    }
  }
  return 0;
}

// ---- Personalities -----------------------------------------------------------------------------

void hw_process_beetle_runaway_personality(beetle_rec* r) {
  for (s32 n = 0; n < 2; ++n) {
    rvobj* f = fighter_obj(n);
    // Within 2 units of a fighter the run starts afresh on every tick, so the timer begins to
    // count down only once both fighters are farther away.
    if (f && dist2(r->pos, f->pos) < 4.0f) {
      r->movement = BEETLE_SCATTER;
      r->timer = 180 + randu0(30);
      r->step_countdown = 0;
      r->speed = 1.35f + frand(0.2f);
      r->fast = 1;
      return;
    }
  }
  if (r->timer <= 0) return;
  if (--r->timer == 0) {
    // At the end of a run 3 in 100 turn into followers; the others idle with their new home where
    // they stopped.
    if (randu0(100) < 3) {
      r->personality = BEETLE_FOLLOWER;
      r->movement = BEETLE_IDLE;
      r->timer = 30;
    } else {
      r->movement = BEETLE_IDLE;
      r->step_countdown = 0;
      go_home_here(r);
    }
  } else if (r->timer < 50) {
    r->speed *= 0.96f;
    r->fast = 0;
  } else {
    r->speed = 1.0f;
  }
}

void hw_process_beetle_under_glass_personality(beetle_rec* r) { glass_case_step(r, false); }
void hw_process_beetle_under_glass_traveller_personality(beetle_rec* r) {
  glass_case_step(r, true);
}

void hw_process_beetle_follow_plyr_personality(beetle_rec* r) {
  if (r->movement == BEETLE_IDLE) {
    if (r->timer > 0) --r->timer;
    if (r->timer > 0) return;
    // Picks one of the two fighters at random and keeps to him for this run of 180 to 479 ticks.
    r->movement = randu0(100) < 50 ? BEETLE_TRACK_1 : BEETLE_TRACK_2;
    r->timer = 180 + randu0(300);
    r->step_countdown = 0;
    r->speed = 0.95f + frand(0.3f);
    return;
  }
  if (r->movement != BEETLE_TRACK_1 && r->movement != BEETLE_TRACK_2) return;
  if (r->timer > 0) --r->timer;
  if (r->timer > 0) {
    if (r->timer < 50)
      r->speed *= 0.97f;
    else if (r->timer < 120)
      r->speed = 0.85f;
    return;
  }
  const s32 roll = randu0(100);
  r->step_countdown = 0;
  // The roll gives 3% runaways, 5% with no personality and 92% that rest for 120 ticks and then
  // follow again. The middle group keeps its tracking movement, so it goes on trailing the same
  // fighter at speed 0.6.
  if (roll < 3) {
    r->personality = BEETLE_RUNAWAY;
    r->timer = 180 + randu0(300);
  } else if (roll < 8) {
    r->personality = BEETLE_NONE;
    r->timer = 180 + randu0(300);
    r->speed = 0.6f;
  } else {
    r->movement = BEETLE_IDLE;
    r->timer = 120;
  }
  go_home_here(r);
}

void hw_process_beetle_transition_personality(beetle_rec* r) {
  if (--r->settle_countdown <= 0) {
    const f32 s = 1.1f + frand(0.45f);
    r->scale = {s, s, s};
    r->fast = 0;
    const s32 roll = randu0(100);
    r->movement = BEETLE_IDLE;
    // Of the newcomers 20% stay near where they are, 10% become followers, 10% runaways, and the
    // remaining 60% wander the floor around the level's insect point.
    if (roll < 20) {
      r->personality = BEETLE_NONE;
      r->target = r->pos;
      r->radius = 3.0f;
    } else if (roll < 30) {
      r->personality = BEETLE_FOLLOWER;
      r->timer = randu0(60);
    } else if (roll < 40) {
      r->personality = BEETLE_RUNAWAY;
      r->timer = 180 + randu0(180);
    } else {
      r->personality = BEETLE_NONE;
      r->movement = BEETLE_FLOOR_WANDER;
      r->target = insect_point();
      r->radius = 100.0f;
      r->timer = 180 + randu0(180);
      r->speed = 0.5f + frand(0.25f);
    }
    r->step_countdown = 0;
    return;
  }
  rvobj* f1 = fighter_obj(0);
  rvobj* f2 = fighter_obj(1);
  if ((f1 && dist2_xz(r->pos, f1->pos) < 7.0f) || (f2 && dist2(r->pos, f2->pos) < 7.0f)) {
    r->movement = BEETLE_SCATTER;
    // Timer and settle countdown drop together, so the timer still has 3 ticks left when settling
    // ends, and the run never times out before a new role is given.
    r->timer = r->settle_countdown + 3;
    r->step_countdown = 0;
    r->speed = 1.65f + frand(0.4f);
    r->fast = 1;
    return;
  }
  if (r->timer <= 0) return;
  --r->timer;
  if (r->timer < 30) {
    r->speed *= 0.96f;
    r->fast = 0;
  } else if (r->timer < 100) {
    r->speed = 1.0f;
  }
}

// ---- Movements ---------------------------------------------------------------------------------

void hw_process_beetle_chilling(beetle_rec* r) {
  // Idling is a chain of short random acts: turn, creep forward, or sit still for 8 ticks. A new
  // one is drawn when the count runs out.
  if (--r->step_countdown <= 0) {
    r->sub_phase = randu0(3);
    if (r->sub_phase == 0) {
      // Near or past the edge of its home the insect turns to face the middle; otherwise it turns
      // at random. With a radius of 1 the limit is a squared distance of 0.8, about 0.89 units.
      if (dist2_xz(r->pos, r->target) > r->radius - 0.2f) {
        const f32 toward = std::atan2(r->pos.x - r->target.x, r->pos.z - r->target.z) * kDegrees;
        // Spread over the 30 ticks that follow: facing 30 with home at 90 gives 2 degrees a tick,
        // which ends exactly on the aim.
        r->turn_rate = fold(toward - r->heading) / 30.0f;
        r->step_countdown = 30;
      } else {
        r->turn_rate = sfrand(2.0f);
        r->step_countdown = 15;
      }
    } else if (r->sub_phase == 1) {
      const f32 h = r->heading * kRadians;
      r->step[0] = -0.004f * std::sin(h);
      r->step[1] = -0.004f * std::cos(h);
      r->step_countdown = 6 + randu0(6);
    } else {
      r->step_countdown = 8;
    }
  }
  if (r->sub_phase == 0) {
    r->heading += r->turn_rate;
  } else if (r->sub_phase == 1) {
    r->pos.x += r->step[0];
    r->pos.z += r->step[1];
  }
}

void hw_process_beetle_track_plyr(beetle_rec* r) {
  const s32 roll = randu0(100);
  if (--r->step_countdown <= 0) {
    rvobj* f = fighter_obj(r->movement == BEETLE_TRACK_1 ? 0 : 1);
    const f32 dx = f ? r->pos.x - f->pos.x : 0.0f;
    const f32 dz = f ? r->pos.z - f->pos.z : 0.0f;
    const f32 d2 = dx * dx + dz * dz;
    // Beyond about 2.06 units the insect hurries, and beyond about 1.73 it steers at the fighter.
    // Closer than that it mills about with random turns.
    r->fast = d2 > 4.25f;
    if (d2 > 3.0f) {
      // Up to 30 degrees of error is added, so followers do not run in one line. A turn beyond 200
      // is then taken the other way round: 270 becomes -90, or -3.6 degrees a tick for 25 ticks.
      f32 turn = fold(std::atan2(dx, dz) * kDegrees + sfrand(30.0f) - r->heading);
      if (turn > 200.0f)
        turn -= 360.0f;
      else if (turn < -200.0f)
        turn += 360.0f;
      r->turn_rate = turn / 25.0f;
      r->step_countdown = 25;
    } else {
      wander_turn(r, roll);
    }
  }
  r->heading += r->turn_rate;
  const f32 k = r->fast ? 1.0f + frand(0.5f) : 0.55f + frand(0.15f);
  const f32 h = r->heading * kRadians;
  r->step[0] = r->speed * k * -0.045f * std::sin(h);
  r->step[1] = r->speed * k * -0.045f * std::cos(h);
  r->pos.x += r->step[0];
  r->pos.z += r->step[1];
}

void hw_process_general_movement(beetle_rec* r, const RVVECTOR* target, s32 n, s32 surface,
                                 f32 radius, f32 offset, f32 divisor, f32 a, f32 b) {
  const s32 roll = randu0(100);
  if (--r->step_countdown <= 0) {
    const bool wall = surface != BEETLE_FLOOR;
    // The difference points toward the target on walls and away from it on the floor, and each
    // caller's offset and step signs allow for that. On the back wall, a target toward +x gives
    // angle 0, heading -90 after the offset, and a step of -0.02 * sin(-90) = +0.02 in x.
    RVVECTOR d = wall ? RVVECTOR{target->x - r->pos.x, target->y - r->pos.y, target->z - r->pos.z}
                      : RVVECTOR{r->pos.x - target->x, r->pos.y - target->y, r->pos.z - target->z};
    f32 angle;
    switch (surface) {
      case BEETLE_BACK:
        d.z = 0.0f;
        angle = std::atan2(d.y, d.x);
        break;
      case BEETLE_RIGHT:
        d.x = 0.0f;
        angle = std::atan2(d.z, d.y);
        break;
      case BEETLE_LEFT:
        d.x = 0.0f;
        angle = std::atan2(d.y, d.z);
        break;
      default:
        d.y = 0.0f;
        angle = std::atan2(d.x, d.z);
        break;
    }
    // The radius is used as a squared distance. Inside it the insect wanders; outside it aims
    // again every n ticks. Each caller passes n equal to the divisor, so one turn is complete when
    // the next aim is taken.
    if (d.x * d.x + d.y * d.y + d.z * d.z > radius) {
      r->turn_rate = fold((angle + offset) * kDegrees - r->heading) / divisor;
      r->step_countdown = n;
    } else {
      wander_turn(r, roll);
    }
  }
  r->heading += r->turn_rate;
  step_along_heading(r, a, b);
}

// The climb in four phases: 0 runs to the foot of the back wall, 1 roams on it, 2 comes back down
// to the wall point, and 3 walks back to the glass case. Phases 0 and 3 share code and differ in
// speed and limits.
void hw_process_beetle_climb_a_wall(beetle_rec* r) {
  r->fast = 0;
  switch (r->sub_phase) {
    case 0:
    case 3: {
      const bool out = r->sub_phase == 0;
      if (out) r->fast = 1;
      face_wall_point(r);
      const f32 near = out ? 0.1f : 0.03f;
      // Passing the goal's depth also counts as arriving, so an insect that steps over the small
      // target circle does not turn back and forth around it.
      const bool arrived = dist2_xz(r->pos, r->wall_point) < near ||
                           (out ? r->pos.z > r->wall_point.z : r->pos.z < r->wall_point.z);
      if (!arrived) {
        const f32 s = out ? -0.06f : -0.04f;
        step_along_heading(r, s, s);
      } else if (out) {
        r->pos = {r->wall_point.x, 0.05f, r->wall_point.z};
        r->sub_phase = 1;
        r->heading = 0.0f;
        r->step_countdown = 15;
        r->surface = BEETLE_BACK;
        r->target = {0.0f, 4.5f, r->pos.z};
        r->radius = 10.0f;
        r->wall_timer = 300 + randu0(240);
      } else {
        r->movement = BEETLE_IDLE;
        r->step_countdown = 0;
      }
      break;
    }
    case 1:
      // While the case is broken the insect stays on the wall, however far the timer has run out,
      // since there is no case to return to.
      if (--r->wall_timer <= 0 && !case_broken()) {
        r->sub_phase = 2;
      } else {
        hw_process_general_movement(r, &r->target, 25, r->surface, r->radius, -kPi / 2, 25.0f,
                                    -0.02f, 0.02f);
      }
      break;
    case 2: {
      const f32 aim =
          (std::atan2(r->wall_point.y - r->pos.y, r->wall_point.x - r->pos.x) - kPi / 2) * kDegrees;
      // Eased over 40 ticks but worked out again each tick, so the insect bends gradually toward
      // the wall point. The quarter turn in the aim matches the offset used for roaming on this
      // wall.
      r->turn_rate = fold(aim - r->heading) / 40.0f;
      r->heading += r->turn_rate;
      const f32 dx = r->pos.x - r->wall_point.x, dy = r->pos.y - r->wall_point.y;
      if (dx * dx + dy * dy < 0.03f || r->pos.y < 0.0f) {
        r->pos.y = 0.0f;
        r->surface = BEETLE_FLOOR;
        r->sub_phase = 3;
        // The wall point is used again as the goal of the walk home. The new spot lies in the same
        // area around the case where travellers are first laid out.
        const f32 x = -1.0f + sfrand(0.8f);
        const f32 z = 1.99f + sfrand(0.8f);
        r->wall_point.x = r->target.x = x;
        r->wall_point.z = r->target.z = z;
        r->radius = 1.0f;
      } else {
        step_along_heading(r, -0.03f, 0.03f);
      }
      break;
    }
    default: break;
  }
}
