// grinder.cpp -- the grinder arena: its record with the five set-piece models and three debris
// sets, the two level switches with their looping sounds, the fog, and the blood fall that keeps
// copies tumbling down the blood column on the lower level.

#include <cmath>

#include "arenas/bgnd/bgnd.h"
#include "arenas/setpieces/setpieces.h"
#include "arenas/setpieces/setpieces_local.h"
#include "audio/game/game_sound.h"
#include "fight/game/game_info.h"
#include "finishers/blood/blood.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "scene/art/art.h"
#include "scene/debris/rv_pebble.h"
#include "scene/display/display.h"
#include "scene/obj/rv_obj.h"

// Null while the arena has no record. bgnd_gw_level_1 creates it, and the functions that use it
// test for null first.
marrowmill_pdata* g_marrowmill_pdata = nullptr;

const rv_vtbl vtbl_marrowmill_pdata = {not_rvproc, is_rvpdata, not_rvsobj, not_rvmaterial,
                                       vdestroy_marrowmill_pdata};

namespace {

struct model_row {
  sec_slot_handle slot;
  artid id;
  s32 object_id;
};
// The order must match the GW_MODEL indices, and the models that carry a debris set must come
// first, since gw_load_objs builds sets for the first GW_SETS rows.
constexpr model_row kModels[GW_MODELS] = {
    {0x2001E, 0x013F000C, 0xA01D}, {0x2001E, 0x013F000A, 0xA01D}, {0x2001E, 0x013F0009, 0xA01D},
    {0x2001E, 0x013F000B, 0xA01E}, {0x10005, 0x00020006, 0xA01F},
};
// The sub-object of models A, B and C that carries their set.
constexpr u32 kSetSobj[GW_SETS] = {7, 0, 0};
constexpr u32 kModelLightMask = 4;

// Background sub-objects.
constexpr u32 kUpperFloor = 40, kLowerFloor = 30, kColumn = 6, kHiddenByFx = 9;
constexpr u32 kLevelHidden[] = {20, 21};
constexpr f32 kPi = 3.14159265f;

// Blood fall.
constexpr f32 kColumnHalf = 9.15f;  // the column runs from source.y - 9.15 to source.y + 9.15
constexpr f32 kFallAccel = -0.001f;
// Counts over the life of one blood fall process, as a spilled copy stays on the floor and doesn't
// return to the column.
constexpr s32 kMaxSpills = 3;
constexpr f32 kFloorRest = 0.15f;

// The handle may belong to a sound that has already ended, hence the validity test. The slot is
// emptied either way.
void stop_loop(hsl_sound_handle* slot) {
  if (*slot && hslSoundIsValid(*slot)) snd_stop(*slot);
  *slot = 0;
}
// A loop that is still playing is left alone, so switching to the same level twice doesn't stack a
// second one.
void start_loop(hsl_sound_handle* slot, s32 id) {
  if (!*slot || !hslSoundIsValid(*slot)) *slot = snd_req(id);
}

void show_models(marrowmill_pdata* r, std::initializer_list<s32> which, bool show) {
  for (s32 m : which)
    if (rvobj* o = gw_model(r, m)) show ? unhide_obj(o) : hide_obj(o);
}

void place_in_column(RVVECTOR* pos, const RVVECTOR& src, f32 height) {
  // The angle also sets part of the distance, so copies can lie closer in on the +z side and are
  // pushed further out towards -z. An angle of pi/2 with a draw of 0.5 gives reach 1.0 and puts
  // the copy 0.795 from the source along x.
  const f32 a = sfrand(kPi);
  const f32 reach = std::fabs(a) / kPi + frand(1.5f);
  pos->x = src.x + 0.795f * std::sin(a) * reach;
  pos->y = height;
  pos->z = src.z + 0.795f * std::cos(a) * reach;
}

void wrap_angle(gw_copy* c) {
  c->angle += c->spin;
  // Goes back to 0 instead of subtracting a turn: 358 plus a spin of 5 gives 0, not 3.
  if (c->angle > 360.0f) c->angle = 0.0f;
}

void restart_at_top(gw_copy* c, const RVVECTOR& src) {
  c->phase = 0;
  place_in_column(&c->pos, src, src.y + kColumnHalf);
  c->vel.y = -0.05f - frand(0.05f);
  c->angle = frand(360.0f);
  c->spin = 3.0f + frand(5.0f);
}

// Keeps a copy bobbing between 9.1 and 8.9 below the source: a downward speed under the band or an
// upward one above it is reversed and cut to 0.4. Speeds inside the band are left alone.
void river_step(gw_copy* c, const RVVECTOR& src) {
  if (c->pos.y < src.y - 9.1f) {
    if (c->vel.y < 0.0f) c->vel.y *= -0.4f;
  } else if (c->pos.y > src.y - 8.9f && c->vel.y > 0.0f) {
    c->vel.y *= -0.4f;
  }
  // Steers the drift towards -0.01 along z. From rest it takes about 50 calls to get there, and
  // anything faster is braked by 3 percent per call.
  if (c->vel.z > -0.01f)
    c->vel.z -= 0.0002f;
  else
    c->vel.z *= 0.97f;
  v3_add_v3(&c->pos, &c->pos, &c->vel);
  // During its last 90 calls a copy sinks by an extra 0.002 each time, before restart_at_top takes
  // it away.
  if (c->timer < 90.0f) c->pos.y -= 0.002f;
}

}  // namespace

// Returns null for a missing record as well as for a model that failed to load or has gone, so
// callers need one test. The index must be below GW_MODELS.
rvobj* gw_model(marrowmill_pdata* r, s32 m) {
  return r ? as_rvobj(item_check(&r->model[m])) : nullptr;
}
pebble* gw_set(marrowmill_pdata* r, s32 s) {
  return r ? reinterpret_cast<pebble*>(item_check(&r->set[s])) : nullptr;
}
// The user data is an array of gw_copy made by gw_load_objs, one entry per copy, so an index must
// stay below p->count.
gw_copy* gw_copies(pebble* p) { return reinterpret_cast<gw_copy*>(p->user_data.get()); }
void gw_copy_matrix(pebble* p, s32 i) {
  gw_copy* c = gw_copies(p) + i;
  RVMatrixRotateScaleTranslate(pebble_matrix(p, i), &c->axis, c->angle, &c->scale, &c->pos);
}
// Writes the scale alone, without position or rotation. The next gw_copy_matrix call for the copy
// overwrites it with the full transform.
void gw_copy_scale_matrix(pebble* p, s32 i) {
  RVMatrixScale(pebble_matrix(p, i), &gw_copies(p)[i].scale, RV_COMBINE_REPLACE);
}
bool gw_normalise(RVVECTOR* v) {
  const f32 len = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  // Written as a negated test so that a length that isn't a number fails too. The vector is then
  // zeroed, which callers that ignore the result rely on to get no movement.
  if (!(len > 0.0f)) {
    *v = {};
    return false;
  }
  scale_v3(v, v, 1.0f / len);
  return true;
}
// Ends the blood fall and the finisher's body parts together with four other processes. The blood
// fall and the body parts write to the same debris sets and must not run at once.
void gw_stop_world_procs() {
  for (s32 pid : {PID_GW_BLOOD_FALL, 0xA00D, 0xA00F, 0xA00E, 0xA010, PID_GW_BODY_PARTS})
    destroy_rvprocs_pid(pid);
  if (rvobj* bg = retrieve_bgnd_obj())
    for (u32 id : kLevelHidden) hide_sobj_by_sobj_id(bg, id);
}

// ---- The record --------------------------------------------------------------------------------

void gw_load_objs() {
  marrowmill_pdata* r = g_marrowmill_pdata;
  if (!r) return;
  for (s32 m = 0; m < GW_MODELS; ++m) {
    // Models already loaded are kept, so calling this again only fills the gaps.
    if (gw_model(r, m)) continue;
    // Every model may fail to load: its item stays empty and every user skips it.
    rvobj* o = load_model_from_slot(kModels[m].slot, kModels[m].id, kModels[m].object_id);
    if (!o) {
      item_clear(&r->model[m]);
      continue;
    }
    obj_set_light_flag(o, kModelLightMask);
    obj_set_pos(o, &o->pos);
    if (m < GW_SETS) {
      // The sub-objects have to exist before the search below can find the one that carries the
      // set.
      obj_create_sobjs(o);
      if (rvsobj* s = obj_find_sobj_by_id(o, kSetSobj[m])) {
        s->render |= RVSOBJ_NO_CULL;
        item_set(&r->set[m],
                 as_rvhdr(create_pebble_userdata(s, GW_SET_COPIES[m], sizeof(gw_copy))));
      }
    }
    insert_fgnd_rvobj(o);
    // Loaded out of sight. Level 2 shows models A, B and C, while D and E stay hidden until the
    // finisher throws them.
    hide_obj(o);
    item_set(&r->model[m], as_rvhdr(o));
  }
}

void destroy_marrowmill_pdata(marrowmill_pdata* r) {
  if (!r) return;
  // The sets go before the models, since each was created on a sub-object of its model.
  for (item& s : r->set) item_destroy(&s);
  for (item& m : r->model) item_destroy(&m);
  r->hdr.instance = 0;
  rvhdr_memfree(&r->hdr);
  // Another record may be current by now, so the global is cleared only if it points at this one.
  if (g_marrowmill_pdata == r) g_marrowmill_pdata = nullptr;
}

void vdestroy_marrowmill_pdata(rvhdr* r) {
  destroy_marrowmill_pdata(reinterpret_cast<marrowmill_pdata*>(r));
}

void forget_setpieces() {
  // Drops the pointer without destroying the record, unlike destroy_marrowmill_pdata.
  g_marrowmill_pdata = nullptr;
  forget_pendulums();
  bgnd_clean_hivewarren();
}

// ---- Levels ------------------------------------------------------------------------------------

void bgnd_gw_level_1() {
  // Switches to the upper floor, and on the first call also builds what level 2 depends on: both
  // floors' sub-objects and the record. bgnd_gw_level_2 creates neither, and without the record it
  // starts no blood fall and no loops.
  rvobj* bg = retrieve_bgnd_obj();
  if (bg) {
    obj_create_sobjs_by_id(bg, kUpperFloor);
    obj_create_sobjs_by_id(bg, kLowerFloor);
    if (rvsobj* s = obj_find_sobj_by_id(bg, kUpperFloor)) unhide_sobj_and_children(s);
    if (rvsobj* s = obj_find_sobj_by_id(bg, kLowerFloor)) hide_sobj_and_children(s);
  }
  show_models(g_marrowmill_pdata, {GW_MODEL_D, GW_MODEL_E, GW_MODEL_A, GW_MODEL_B, GW_MODEL_C},
              false);
  gw_stop_world_procs();
  if (!g_marrowmill_pdata && bg) {
    auto* r = reinterpret_cast<marrowmill_pdata*>(
        get_rvhdr(&vtbl_marrowmill_pdata, sizeof(marrowmill_pdata)));
    if (r) {
      // Zeroed so that the model and set items and the sound handles all start empty.
      zero_pdata_payload(sizeof(marrowmill_pdata), &r->hdr);
      // The record is attached to the background's list, which is why none is made without a
      // background. If that fails it is freed on the spot.
      if (!rv_insert(&r->hdr, &bg->further_list)) {
        r->hdr.instance = 0;
        rvhdr_memfree(&r->hdr);
        r = nullptr;
      }
    }
    // Set before the load, because gw_load_objs works on the global. A null here makes the load
    // return at once.
    g_marrowmill_pdata = r;
    gw_load_objs();
  }
  if (marrowmill_pdata* r = g_marrowmill_pdata) {
    stop_loop(&r->level_2_loop_a);
    stop_loop(&r->level_2_loop_b);
    start_loop(&r->level_1_loop, SND_GW_LEVEL_1);
  }
}

void bgnd_gw_level_2() {
  rvobj* bg = retrieve_bgnd_obj();
  if (!bg) return;
  if (rvsobj* s = obj_find_sobj_by_id(bg, kUpperFloor)) hide_sobj_and_children(s);
  if (rvsobj* s = obj_find_sobj_by_id(bg, kLowerFloor)) unhide_sobj_and_children(s);
  const struct {
    u32 id;
    RVVECTOR spin;
  } gears[] = {{1, {0, 0.05f, 0}}, {2, {0, -0.05f, 0}}, {10, {0, 0, -0.03f}}, {11, {0, 0, 0.03f}}};
  // Sub-objects 1 and 2 turn against each other, as do 10 and 11. The first two are also the pair
  // whose midpoint gw_grinder_target uses.
  for (const auto& g : gears)
    if (rvsobj* s = obj_find_sobj_by_id(bg, g.id)) sobj_set_ang_vel(s, &g.spin);
  marrowmill_pdata* r = g_marrowmill_pdata;
  rvsobj* column = obj_find_sobj_by_id(bg, kColumn);
  if (column && r) {
    rvhdr* data = nullptr;
    rvproc* proc = _create_rvproc_generic_tinystack(PID_GW_BLOOD_FALL, PRIORITY_GW_BLOOD_FALL,
                                                    p_gw_bottom_floor_blood_fall,
                                                    sizeof(gw_blood_fall_data), &data);
    if (proc && data) {
      zero_pdata_payload(sizeof(gw_blood_fall_data), data);
      auto* d = reinterpret_cast<gw_blood_fall_data*>(data);
      d->accel = kFallAccel;
      // Copied before the copies are set up, as that step scatters them around this point.
      d->source = *sobj_get_world_pos(column);
      gw_init_bottom_floor_blood_fall_pebbles(d);
      rv_insert(as_rvhdr(proc), &bg->further_list);
    } else if (proc) {
      // A process that came without its data can't run and is destroyed at once.
      rvhdr_destroy(&proc->hdr);
    }
  }
  if (r) {
    stop_loop(&r->level_1_loop);
    start_loop(&r->level_2_loop_a, SND_GW_LEVEL_2A);
    start_loop(&r->level_2_loop_b, SND_GW_LEVEL_2B);
    show_models(r, {GW_MODEL_A, GW_MODEL_B, GW_MODEL_C}, true);
  }
}

void bgnd_start_gw_fx() {
  set_background_color(120, 98, 86);
  fog_color_real = {0.33f, 0.26f, 0.19f, 1.0f};
  fog_density = 1.0f;
  fog_distance = -10.0f;
  fog_type = 1;
  turn_fog_on();
  if (rvobj* bg = retrieve_bgnd_obj()) hide_sobj_by_sobj_id(bg, kHiddenByFx);
}

void bgnd_clean_marrowmill() {}

void gw_lower_level_pebble_unhide() {
  show_models(g_marrowmill_pdata, {GW_MODEL_A, GW_MODEL_B, GW_MODEL_C}, true);
}
void gw_lower_level_pebble_hide() {
  show_models(g_marrowmill_pdata, {GW_MODEL_A, GW_MODEL_B, GW_MODEL_C}, false);
}

// ---- The blood fall ----------------------------------------------------------------------------

void gw_init_bottom_floor_blood_fall_pebbles(gw_blood_fall_data* d) {
  struct {
    s32 set;
    f32 base, spread, spin;
  } const rows[] = {
      {GW_SET_2, 1.5f, 1.0f, 2.0f}, {GW_SET_1, 0.5f, 1.5f, 5.0f}, {GW_SET_3, 2.5f, 0.5f, 2.0f}};
  for (const auto& row : rows) {
    pebble* p = gw_set(g_marrowmill_pdata, row.set);
    if (!p) continue;
    for (s32 i = 0; i < p->count; ++i) {
      gw_copy* c = gw_copies(p) + i;
      const f32 s = row.base + frand(row.spread);
      c->scale = {s, s, s};
      // Spread over the whole height of the column, so the fall looks full from its first tick
      // instead of starting as a clump at the top.
      const f32 height = d->source.y + sfrand(kColumnHalf);
      place_in_column(&c->pos, d->source, height);
      c->vel = {0.0f, -0.01f - frand(0.01f), 0.0f};
      c->angle = frand(360.0f);
      c->spin = 3.0f + frand(row.spin);
      // A level axis pointing from the copy towards the world's vertical axis, not towards the
      // source.
      c->axis = {-c->pos.x, 0.0f, -c->pos.z};
      c->phase = 0;
      gw_copy_scale_matrix(p, i);
    }
  }
}

// Moves each copy by its phase: 0 falls in the column, 1 floats on the river, 2 tumbles out onto
// the floor. Only the position in phase 0 is scaled by game_speed; speeds, spins and timers change
// by fixed steps per call.
void gw_update_blood_fall_pebbles(gw_blood_fall_data* d, pebble* p) {
  if (!p) return;
  const RVVECTOR& src = d->source;
  const f32 g = game_speed;
  const f32 ground = g_game_info.bgnd.ground_height;
  for (s32 i = 0; i < p->count; ++i) {
    gw_copy* c = gw_copies(p) + i;
    switch (c->phase) {
      case 0:
        c->pos.y += c->vel.y * g;
        c->vel.y += d->accel;
        wrap_angle(c);
        if (c->pos.y < src.y - kColumnHalf) {
          // Draws below 50 go to the river and 99 spills onto the floor; the rest start again at
          // the top. Once three copies have spilled, 99 goes back to the top as well.
          const s32 r = randu0(100);
          if (r < 50) {
            c->phase = 1;
            // Placed under the river's band with an upward speed, so the copy rises into view.
            c->pos.y = src.y - 9.5f - frand(1.0f);
            RVVECTOR dir = {c->pos.x - src.x, 0.0f, c->pos.z - src.z};
            gw_normalise(&dir);
            // Forced towards -z, the way river_step carries the copies.
            dir.z = -std::fabs(dir.z);
            c->vel = {dir.x * 0.1f, frand(0.07f), dir.z * 0.1f};
            c->timer = 240.0f + frand(240.0f);
            c->axis = {sfrand(1.0f), sfrand(1.0f), sfrand(1.0f)};
            c->angle = frand(360.0f);
          } else if (r == 99 && d->spills < kMaxSpills) {
            ++d->spills;
            c->phase = 2;
            place_in_column(&c->pos, src, src.y + kColumnHalf);
            RVVECTOR dir = {-c->pos.x, 0.0f, 1.0f};
            gw_normalise(&dir);
            c->vel = {dir.x * 0.06f, -0.05f - frand(0.05f), dir.z * 0.06f};
            c->angle = frand(360.0f);
            c->spin = 3.0f + frand(5.0f);
            // Counts floor hits in this phase, not ticks: 3 means the copy comes to rest after its
            // third bounce.
            c->timer = 3.0f;
            c->scale = {1.2f, 1.2f, 1.2f};
          } else {
            restart_at_top(c, src);
          }
        }
        break;
      case 1:
        c->vel.x *= 0.97f;
        c->timer -= 1.0f;
        if (c->timer <= 0.0f) restart_at_top(c, src);
        river_step(c, src);
        break;
      case 2:
        v3_add_v3(&c->pos, &c->pos, &c->vel);
        wrap_angle(c);
        if (c->timer <= 0.0f) {
          // Nothing moves the copy out of phase 2, so it lies on the floor until the blood fall is
          // set up anew.
          c->vel = {};
          c->pos.y = ground + kFloorRest;
          c->spin = 0.0f;
        } else {
          c->vel.y -= 0.008f;
          // The speed test keeps a copy that is still below the floor but already rising from
          // using up a second bounce.
          if (c->pos.y < ground + kFloorRest && c->vel.y < 0.0f) {
            c->timer -= 1.0f;
            c->vel.y *= -0.4f;
            const RVVECTOR at = {c->pos.x, ground, c->pos.z};
            spawn_bld_splat("blsplat", nullptr, &at);
          }
        }
        break;
      default: break;
    }
    // Rebuilt in each phase, as the matrix is what carries the new position and angle to the set.
    gw_copy_matrix(p, i);
  }
}

f32 p_gw_bottom_floor_blood_fall() {
  auto* d = reinterpret_cast<gw_blood_fall_data*>(apdata);
  // Ends by itself once the record is gone, since the sets belong to it.
  if (!d || !g_marrowmill_pdata) return -1.0f;
  gw_update_blood_fall_pebbles(d, gw_set(g_marrowmill_pdata, GW_SET_2));
  gw_update_blood_fall_pebbles(d, gw_set(g_marrowmill_pdata, GW_SET_1));
  gw_update_blood_fall_pebbles(d, gw_set(g_marrowmill_pdata, GW_SET_3));
  return 1.0f;
}
