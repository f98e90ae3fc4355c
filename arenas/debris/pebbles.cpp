// pebbles.cpp -- debris sets: up to twenty sets of pebbles over one sub-object each, their
// records and matrices, the commands scripts pose and throw them with, and the three monitors
// that move them: the path monitor (launch times, timed behaviours, script calls), the burst
// monitor (bounces, slides and settling) and the manual monitor (plain ballistics). Also the
// cloudspire fence's two commands over a manual set.

#include <bit>
#include <cmath>

#include "arenas/bgnd/bgnd.h"
#include "arenas/debris/debris_local.h"
#include "fight/gameutil/gameutil.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "scene/debris/rv_pebble.h"
#include "scene/obj/rv_obj.h"

// Keeps numbered sets of small instances, each with a motion record and a matrix, and animates
// them from monitor processes. Creating a set builds the records in the render data of a
// sub-object, starts one monitor of the chosen kind and then enters the set in the tables here.
// Commands look a set up by number and mostly change records; the monitors step those records once
// a tick and rebuild the matrices from them. Script functions called by the path monitor act on
// the current pebble, and since they may destroy the set, the monitor checks its data again after
// each call.
pebble* g_pebbles[PEBBLE_SETS];
item g_pebbles_pdata[PEBBLE_SETS];
// A plain pointer into some set's records. It stays until another pebble is chosen or
// forget_pebbles clears it, so it still names the last pebble after a script function returns.
pebble_info* g_current_pebble = nullptr;

namespace {

// The render data and sub-object of each set, held weakly so that a set whose sub-object went
// reads as empty.
item set_render[PEBBLE_SETS];
item set_sobj[PEBBLE_SETS];

// Used by the burst and path monitors. The manual monitor reads the gravity in each record
// instead.
constexpr f32 GRAVITY = -0.003f;
constexpr f32 PATH_PARK_Y = -20000.0f, BURST_PARK_Y = -200.0f, HIDE_Y = -200.0f;
// The rest limit is a squared speed. A slide starting at 0.1 has the square 0.01 and loses 4
// percent of its speed each tick, so it falls below 0.001 on the 29th.
constexpr f32 SLIDE_DECAY = 0.96f, REST_SPEED2 = 0.001f;
constexpr f32 BOUNCE_FLOOR = 0.025f, SLIDE_FLOOR = 0.1f;

// The records lie in one block in the render data's user data, indexed by pebble number, and so
// live no longer than that render data.
pebble_info* infos(pebble* p) { return reinterpret_cast<pebble_info*>(p->user_data.get()); }

// Set n's render data, or null (refused) when n is outside the table or the set is empty.
pebble* set_of(s32 n, const char* op) {
  if (n < 0 || n >= PEBBLE_SETS) {
    DEBUG_REPORT_ONCE("%s: debris set %d outside 0 to %d\n", op, n, PEBBLE_SETS - 1);
    return nullptr;
  }
  pebble* p = reinterpret_cast<pebble*>(item_check(&set_render[n]));
  // Both tables must agree: the weak reference shows that the data still lives, the plain pointer
  // that it is still this set's.
  if (!p || p != g_pebbles[n]) {
    DEBUG_REPORT_ONCE("%s: debris set %d has no pebbles\n", op, n);
    return nullptr;
  }
  return p;
}

pebble_info* pebble_of(s32 n, s32 m, const char* op) {
  pebble* p = set_of(n, op);
  if (!p) return nullptr;
  if (m < 0 || m >= p->count) {
    DEBUG_REPORT_ONCE("%s: pebble %d outside set %d's %d\n", op, m, n, p->count);
    return nullptr;
  }
  return infos(p) + m;
}

// Gives null without a report for a bad number or a vanished sub-object; callers simply skip the
// hiding or showing.
rvsobj* sobj_of(s32 n) {
  return n >= 0 && n < PEBBLE_SETS ? as_rvsobj(item_check(&set_sobj[n])) : nullptr;
}

// Moves the matrix and leaves the record alone, so a pebble brought back later appears where its
// record says.
void park(pebble* p, s32 m, f32 y) {
  RVMATRIX* mat = pebble_matrix(p, m);
  RVMatrixSetIdentity(mat);
  mat->pos = {0.0f, y, 0.0f};
}

// The end behaviour, script function and target angle are left out on purpose of the caller:
// creation sets them itself, while bgnd_init_pebbles keeps what they hold.
void reset_record(pebble_info* r) {
  r->pos = {};
  r->ang = {};
  r->scale = {1.0f, 1.0f, 1.0f};
  r->vel = {};
  r->ang_vel = {};
  r->bounces = 0;
  r->state = PEBBLE_HIDDEN;
  r->behavior_timer = 0;
  r->launch_timer = 0;
  r->gravity = 0.0f;
  r->spread_x = r->spread_z = 0.0f;
  r->restitution = 0.5f;
}

// The range first to end - 1 of set n, when it lies inside the set and is not empty.
pebble* range_of(s32 n, s32 first, s32 end, const char* op) {
  pebble* p = set_of(n, op);
  if (!p) return nullptr;
  // The end is exclusive, so 5 to 10 covers pebbles 5 through 9. An empty or overlong range is
  // refused without a report.
  if (first < 0 || first >= p->count || end > p->count || first >= end) return nullptr;
  return p;
}

// Compares bit patterns, so a marker works even if its pattern, read as a float, would not equal
// itself.
bool is_keep(f32 v, u32 bits) { return std::bit_cast<u32>(v) == bits; }

void flight_step(pebble_info* r, bool gravity) {
  const f32 g = game_speed;
  // The position moves before gravity is applied: at game speed 1 an upward speed of 0.05 first
  // lifts the pebble by 0.05 and then drops to 0.047.
  v3_x_v_add_v3(&r->pos, &r->vel, g);
  if (gravity) r->vel.y += GRAVITY * g;
  v3_x_v_add_v3(&r->ang, &r->ang_vel, g);
}

// Ground contact: a pebble without bounces left slides and comes to rest in its end behaviour;
// one with bounces left loses one at each touch and rebounds while any remain.
void ground_contact(pebble_info* r, bool burst) {
  const f32 ground = debris_ground();
  // Zero bounces means sliding at whatever height the pebble has, since its vertical speed is
  // cleared here. A pebble meant to fall needs a count other than 0.
  if (r->bounces == 0) {
    if (r->pos.y < ground + SLIDE_FLOOR) r->pos.y = ground + BOUNCE_FLOOR;
    scale_v3(&r->vel, &r->vel, SLIDE_DECAY);
    r->vel.y = 0.0f;
    r->ang_vel = {};
    if (v3_dot_v3(&r->vel, &r->vel) < REST_SPEED2) r->state = r->end_behavior;
    return;
  }
  // A negative count never touches the ground and falls through it. Requiring downward motion
  // keeps a pebble that has just rebounded, and is still below the floor height, from losing a
  // second bounce.
  if (r->bounces < 0 || !(r->pos.y < ground + BOUNCE_FLOOR) || !(r->vel.y < 0.0f)) return;
  // The last touch does not rebound. With 3 bounces the first two touches rebound, the third
  // brings the count to 0, and the slide begins on the next tick.
  if (--r->bounces <= 0) return;
  if (burst) {
    r->vel.y *= -r->restitution;
    // The spread is a fraction of the pebble's own speed: 0.2 at a speed of 0.1 adds frand(0.02),
    // so a pebble standing still on an axis gains nothing.
    r->vel.x += frand(r->spread_x * r->vel.x);
    r->vel.z += frand(r->spread_z * r->vel.z);
  } else {
    r->vel.y *= -0.5f;
  }
  r->ang_vel.x *= 1.0f - frand(0.3f);
  r->ang_vel.y *= 1.0f - frand(0.3f);
  r->ang_vel.z *= 1.0f - frand(0.3f);
}

pebble_monitor_data* monitor_data() { return reinterpret_cast<pebble_monitor_data*>(apdata); }

// A burst or path monitor whose pebbles all rest ends; with end behaviour 13 on the first pebble
// its sub-object stops writing depth first.
[[noreturn]] void end_at_rest(pebble_monitor_data* d) {
  pebble* p = d->render.get();
  rvsobj* s = d->sobj.get();
  if (p && d->count && infos(p)[0].end_behavior == PEBBLE_TURNING && s) sobj_no_zwrite(s);
  rvproc_die();
}

// Whether the monitor's render data still lives (it dies with its sub-object).
pebble* live_render(pebble_monitor_data* d) {
  if (!d) return nullptr;
  rvsobj* s = d->sobj.get();
  if (!s || !rv_read_instance(&s->hdr)) return nullptr;
  pebble* p = reinterpret_cast<pebble*>(item_check(&s->owned));
  // If the sub-object has since been given other data, the comparison fails and the old monitor
  // ends instead of moving records that are no longer its own.
  return p == d->render.get() ? p : nullptr;
}

void mark_sobj(rvsobj* sobj) {
  sobj->motion |= RVOBJ_POS_SET;
  sobj->z_offset = 0.0f;
  sobj->render |= RVSOBJ_NO_CULL | RVSOBJ_DEBRIS_NO_CULL;
}

// Doubles as the validity test for a kind: creation refuses a set when this gives null.
rvproc_entry* monitor_entry(u32 kind) {
  switch (kind) {
    case PEBBLE_PATH: return p_pebble_path_monitor;
    case PEBBLE_BURST: return p_pebble_burst_monitor;
    case PEBBLE_MANUAL: return p_pebble_manual_monitor;
    default: return nullptr;
  }
}

}  // namespace

// ---- Shared lookups ----------------------------------------------------------------------------

rvsobj* debris_find_sobj(u32 model, s32 sobj_id, const char* op) {
  if (model == PEBBLE_BGND_MODEL) {
    rvobj* bg = debris_bgnd_obj();
    return bg ? obj_find_sobj_by_id(bg, u32(sobj_id)) : nullptr;
  }
  if (model >= u32(BGND_PRELOAD_SLOTS)) {
    DEBUG_REPORT_ONCE("%s: model %#x is neither the background nor a preload slot\n", op, model);
    return nullptr;
  }
  rvobj* obj = bgnd_get_preload_obj(s32(model));
  if (!obj) return nullptr;
  unhide_obj(obj);
  rvsobj* s = obj_find_sobj_by_id(obj, u32(sobj_id));
  return s ? s : obj_first_sobj(obj);
}

void debris_run_in_active(s32 f) {
  cmo* script = g_game_info.bgnd.bgnd_script.get();
  // Does nothing unless an interpreter is already active, so a process that calls this must have
  // one: the path monitor is made scriptable, and the launch monitor sets up a fresh one for the
  // call.
  if (!f || !script || !active_cmdscript) return;
  cmdscript_setup_execution(script, f);
  cmdscript_execute(script);
}

// ---- Creation ----------------------------------------------------------------------------------

void pebble_rebuild_matrix(pebble* render, s32 m) {
  // The angles are passed in the order x, z, y, to match the order of rotation.
  const pebble_info* r = infos(render) + m;
  RVMatrixRotatXZYScaleTranslate(pebble_matrix(render, m), &r->scale, &r->pos, r->ang.x, r->ang.z,
                                 r->ang.y);
}

pebble_monitor_data* zov_create_pebble_monitor_proc(rvsobj* sobj, pebble* render, u32 kind,
                                                    s32 count) {
  rvproc_entry* entry = monitor_entry(kind);
  if (!entry) return nullptr;
  rvhdr* data = nullptr;
  rvproc* proc = _create_rvproc_generic_tinystack(PID_PEBBLE_MONITOR, PEBBLE_MONITOR_PRIORITY,
                                                  entry, sizeof(pebble_monitor_data), &data);
  if (!proc || !data) return nullptr;
  auto* d = reinterpret_cast<pebble_monitor_data*>(data);
  d->render = render;
  d->sobj = sobj;
  d->count = u32(count);
  d->kind = kind;
  // Without this the path monitor could not run the pebbles' script functions, which need an
  // active interpreter.
  set_process_as_scriptable(proc);
  if (rvobj* bg = debris_bgnd_obj()) rv_insert(as_rvhdr(proc), &bg->further_list);
  return d;
}

pebble_info* bgnd_create_pebbles_with_sobj(rvsobj* sobj, s32 n, u32 kind, s32 count) {
  // The kind is tested here as well as in the monitor's creation, so a bad one is refused before
  // the sub-object's flags and data are touched.
  if (n < 0 || n >= PEBBLE_SETS || !sobj || count <= 0 || !monitor_entry(kind)) {
    DEBUG_REPORT_ONCE("bgnd_create_pebbles: set %d, kind %u, %d pebbles refused\n", n, kind, count);
    return nullptr;
  }
  mark_sobj(sobj);
  pebble* p = create_pebble_userdata(sobj, count, sizeof(pebble_info));
  g_pebbles[n] = p;
  // The old references go before the new data is tested, so a set whose creation fails reads as
  // empty and does not fall back on its predecessor.
  item_clear(&g_pebbles_pdata[n]);
  item_clear(&set_render[n]);
  item_clear(&set_sobj[n]);
  if (!p) return nullptr;
  // Stays hidden until a burst, a timed launch or an unhide command shows it. The burst monitor
  // also idles while it is hidden.
  hide_sobj(sobj);
  for (s32 m = 0; m < count; ++m) {
    reset_record(infos(p) + m);
    infos(p)[m].end_behavior = PEBBLE_POSED;
    infos(p)[m].script_fn = 0;
    infos(p)[m].target_ang = {};
    pebble_rebuild_matrix(p, m);
  }
  pebble_monitor_data* d = zov_create_pebble_monitor_proc(sobj, p, kind, count);
  if (!d) {
    // No monitor: the set stays empty rather than naming data nothing moves.
    g_pebbles[n] = nullptr;
    return nullptr;
  }
  // The weak references are entered last, once the monitor exists; until then set_of refuses the
  // number.
  item_set(&set_render[n], &p->hdr);
  item_set(&set_sobj[n], &sobj->hdr);
  item_set(&g_pebbles_pdata[n], &d->hdr);
  return infos(p);
}

pebble_info* bgnd_create_pebbles(u32 model, s32 sobj_id, s32 n, u32 kind, s32 count) {
  rvsobj* s = debris_find_sobj(model, sobj_id, "bgnd_create_pebbles");
  if (!s) {
    DEBUG_REPORT_ONCE("bgnd_create_pebbles: model %#x has no sub-object %d\n", model, sobj_id);
    return nullptr;
  }
  return bgnd_create_pebbles_with_sobj(s, n, kind, count);
}

// Makes instances outside the numbered table, with no monitor and with records left unset. They
// stand at the sub-object's position until zov_set_pebble_pos moves them, and commands that take a
// set number cannot reach them.
pebble* zov_create_pebbles_with_sobj(rvsobj* sobj, s32 count) {
  if (!sobj || count <= 0) return nullptr;
  mark_sobj(sobj);
  pebble* p = create_pebble_userdata(sobj, count, sizeof(pebble_info));
  if (!p) return nullptr;
  for (s32 m = 0; m < count; ++m) zov_set_pebble_pos(p, m, &sobj->pos);
  return p;
}

void zov_set_pebble_pos(pebble* render, s32 m, const RVVECTOR* pos) {
  if (!render || !pos || m < 0 || m >= render->count) return;
  RVMATRIX* mat = pebble_matrix(render, m);
  // Starting from identity also removes an earlier rotation and scale.
  RVMatrixSetIdentity(mat);
  mat->pos = *pos;
}

pebble_info* get_general_pebble_data(pebble* render) { return render ? infos(render) : nullptr; }

pebble* get_sobj_pebble_obj(rvsobj* sobj) {
  if (!sobj) return nullptr;
  rvhdr* h = item_check(&sobj->owned);
  // The owned data may be of another type, so the table pointer is compared before the cast.
  return h && h->vtbl.get() == &vtbl_pebble ? reinterpret_cast<pebble*>(h) : nullptr;
}

// ---- Per-pebble commands -----------------------------------------------------------------------

void pebble_set_pos(s32 n, s32 m, const RVVECTOR* v) {
  // Like the other setters below, this changes the record alone; the matrix follows when the
  // monitor next steps the pebble.
  if (pebble_info* r = pebble_of(n, m, "pebble_set_pos"); r && v) r->pos = *v;
}
void pebble_set_ang(s32 n, s32 m, const RVVECTOR* v) {
  if (pebble_info* r = pebble_of(n, m, "pebble_set_ang"); r && v) r->ang = *v;
}
void pebble_set_scale(s32 n, s32 m, const RVVECTOR* v) {
  if (pebble_info* r = pebble_of(n, m, "pebble_set_scale"); r && v) r->scale = *v;
}
void pebble_set_vel(s32 n, s32 m, const RVVECTOR* v) {
  if (pebble_info* r = pebble_of(n, m, "pebble_set_vel"); r && v) r->vel = *v;
}
void pebble_set_ang_vel(s32 n, s32 m, const RVVECTOR* v) {
  // Takes radians, while the record holds degrees. The commands that write the spin field
  // directly, such as bgnd_pebble_burst_set_value, do no conversion and expect degrees.
  if (pebble_info* r = pebble_of(n, m, "pebble_set_ang_vel"); r && v)
    scale_v3(&r->ang_vel, v, PEBBLE_RADIANS_TO_DEGREES);
}
void pebble_get_pos(s32 n, s32 m, RVVECTOR* out) {
  if (pebble_info* r = pebble_of(n, m, "pebble_get_pos"); r && out) *out = r->pos;
}
// The vector is not a direction: x and z are the sideways spreads and y is the restitution.
void pebble_setup_bounce_props(s32 n, s32 m, const RVVECTOR* v, s32 bounces) {
  pebble_info* r = pebble_of(n, m, "pebble_setup_bounce_props");
  if (!r || !v) return;
  r->spread_x = v->x;
  r->restitution = v->y;
  r->spread_z = v->z;
  r->bounces = bounces;
}
// Takes effect through the monitor, which parks the pebble on its next step. The manual monitor
// does not read the state, so its pebbles are unaffected.
void pebble_hide_me(s32 n, s32 m) {
  if (pebble_info* r = pebble_of(n, m, "pebble_hide_me")) r->state = PEBBLE_HIDDEN;
}
void pebble_unhide_me(s32 n, s32 m) {
  if (pebble_info* r = pebble_of(n, m, "pebble_unhide_me")) r->state = PEBBLE_FLYING;
}

// ---- Whole-set commands ------------------------------------------------------------------------

void bgnd_init_pebbles(s32 n, s32 first, s32 end) {
  pebble* p = set_of(n, "bgnd_init_pebbles");
  if (!p) return;
  if (first < 0 || end > p->count || first > end) {
    DEBUG_REPORT_ONCE("bgnd_init_pebbles: pebbles %d to %d outside set %d's %d\n", first, end, n,
                      p->count);
    return;
  }
  // An empty range passes the check above, unlike in range_of, and simply resets nothing.
  for (s32 m = first; m < end; ++m) {
    reset_record(infos(p) + m);
    pebble_rebuild_matrix(p, m);
  }
}

void bgnd_pebble_rand_scale(s32 n, f32 base, f32 range) {
  pebble* p = set_of(n, "bgnd_pebble_rand_scale");
  if (!p) return;
  for (s32 m = 0; m < p->count; ++m) {
    // One draw serves the three axes, so pebbles vary in size but keep their shape.
    const f32 s = base + frand(range);
    infos(p)[m].scale = {s, s, s};
  }
}

void bgnd_pebble_gravity(s32 n, f32 g) {
  pebble* p = set_of(n, "bgnd_pebble_gravity");
  if (!p) return;
  for (s32 m = 0; m < p->count; ++m) infos(p)[m].gravity = g;
}

void bgnd_hide_pebbles(s32 n) {
  pebble* p = set_of(n, "bgnd_hide_pebbles");
  if (!p) return;
  for (s32 m = 0; m < p->count; ++m) {
    pebble_info* r = infos(p) + m;
    r->state = PEBBLE_HIDDEN;
    // The record's height is overwritten too, so showing the set again does not bring the pebbles
    // back; they need a new position first.
    r->pos.y = HIDE_Y;
    zov_set_pebble_pos(p, m, &r->pos);
  }
  if (rvsobj* s = sobj_of(n)) hide_sobj(s);
}

// Shows the sub-object and leaves the pebbles' states alone, so those marked hidden remain parked.
void bgnd_unhide_pebbles(s32 n) {
  if (!set_of(n, "bgnd_unhide_pebbles")) return;
  if (rvsobj* s = sobj_of(n)) unhide_sobj(s);
}

void pebble_turn_culling_off(s32 n) {
  if (!set_of(n, "pebble_turn_culling_off")) return;
  if (rvsobj* s = sobj_of(n)) s->render |= RVSOBJ_DEBRIS_NO_CULL;
}

void pebble_turn_culling_on(s32 n) {
  if (!set_of(n, "pebble_turn_culling_on")) return;
  // Clears just the debris bit; RVSOBJ_NO_CULL, set at creation, stays on.
  if (rvsobj* s = sobj_of(n)) s->render &= u8(~RVSOBJ_DEBRIS_NO_CULL);
}

// ---- Bursts ------------------------------------------------------------------------------------

void bgnd_pebble_burst_at(s32 n, const RVVECTOR* centre, s32 first, s32 end) {
  // With a centre the pebbles are scattered around it and fly outward. Without one they keep
  // position and angle and go straight up from where they lie.
  pebble* p = range_of(n, first, end, "bgnd_pebble_burst_at");
  if (!p) return;
  for (s32 m = first; m < end; ++m) {
    pebble_info* r = infos(p) + m;
    if (centre) {
      r->pos = {centre->x + sfrand(0.1f), centre->y + sfrand(0.05f), centre->z + sfrand(0.1f)};
    }
    r->vel = {};
    r->ang_vel = {};
    // Gives two rebounds, then a slide to rest.
    r->bounces = 3;
    if (centre) r->ang = {sfrand(360.0f), sfrand(180.0f), 0.0f};
    r->ang_vel.x = 8.0f + sfrand(3.0f);
    r->ang_vel.y = 4.0f + frand(6.0f);
    r->ang_vel.z = 0.0f;
    if (centre) {
      // Speed grows with the distance from the centre, so the burst spreads evenly: an offset of
      // 0.08 with a drawn factor of 0.6 gives 0.048.
      r->vel.x = (r->pos.x - centre->x) * (0.35f + frand(0.5f));
      r->vel.y = (r->pos.y - centre->y) * (0.35f + frand(0.5f));
      r->vel.z = (r->pos.z - centre->z) * (0.35f + frand(0.5f));
    }
    // The upward speed does not depend on the offset, so pebbles placed below the centre rise as
    // well.
    r->vel.y = 0.05f + frand(0.1f);
    r->state = PEBBLE_FLYING;
    r->end_behavior = PEBBLE_POSED;
    r->spread_x = r->spread_z = 0.0f;
    r->restitution = 0.5f;
  }
  // The matrices are rebuilt before the sub-object is shown, so no old pose appears while the
  // monitor has yet to run.
  for (s32 m = first; m < end; ++m) pebble_rebuild_matrix(p, m);
  if (rvsobj* s = sobj_of(n)) unhide_sobj(s);
}

void bgnd_pebble_burst_at_pos(s32 n, s32 first, s32 end, f32 x, f32 y, f32 z) {
  const RVVECTOR c = {x, y, z};
  bgnd_pebble_burst_at(n, &c, first, end);
}

void bgnd_pebble_burst_at_pebble_pos(s32 n, s32 first, s32 end) {
  bgnd_pebble_burst_at(n, nullptr, first, end);
}

void bgnd_pebble_burst_at_chunk_pos(s32 n, s32 first, s32 end) {
  const launch_slot* slot = g_launched_sobj_crossing_plane_pdata;
  rvsobj* s = slot ? slot->sobj.get() : nullptr;
  if (!s) {
    DEBUG_REPORT_ONCE(
        "bgnd_pebble_burst_at_chunk_pos: no launched sub-object is crossing a plane\n");
    return;
  }
  // Takes the flat position of the crossing piece but a fixed height, whatever height it crossed
  // at.
  const RVVECTOR c = {s->pos.x, 0.11f, s->pos.z};
  bgnd_pebble_burst_at(n, &c, first, end);
}

void bgnd_pebble_burst_set_end_state(s32 n, s32 first, s32 end, u32 state) {
  pebble* p = range_of(n, first, end, "bgnd_pebble_burst_set_end_state");
  if (!p) return;
  // Must follow the burst, which sets the end behaviour back to PEBBLE_POSED. A posed pebble keeps
  // its monitor busy and ready for another burst; with PEBBLE_AT_REST throughout the set, the
  // monitor ends once they have settled.
  for (s32 m = first; m < end; ++m) infos(p)[m].end_behavior = state;
}

namespace {

// Callers index three floats from the returned address, so each group must stay adjacent in the
// record. For kind 3 that means spread_x, restitution and spread_z in this order.
f32* vector_field(pebble_info* r, s32 kind) {
  switch (kind) {
    case 0: return &r->pos.x;
    case 1: return &r->vel.x;
    case 2: return &r->ang_vel.x;
    case 3: return &r->spread_x;  // spread x, restitution, spread z
    case 4: return &r->ang.x;
    default: return nullptr;
  }
}

}  // namespace

void bgnd_pebble_burst_set_value(s32 n, s32 first, s32 end, s32 kind, f32 bx, f32 by, f32 bz,
                                 f32 rx, f32 ry, f32 rz) {
  pebble* p = range_of(n, first, end, "bgnd_pebble_burst_set_value");
  if (!p) return;
  const f32 base[3] = {bx, by, bz}, range[3] = {rx, ry, rz};
  for (s32 m = first; m < end; ++m) {
    f32* field = vector_field(infos(p) + m, kind);
    if (!field) return;
    for (int axis = 0; axis < 3; ++axis) {
      if (is_keep(base[axis], PEBBLE_KEEP_VALUE_BITS)) continue;
      const f32 r = range[axis];
      // A negative range is centred on the base and a positive one starts from it: base 1 with
      // range -0.4 gives 1 + frand(0.4) - 0.2, with range 0.4 it gives 1 + frand(0.4).
      field[axis] = r < 0.0f ? base[axis] + frand(-r) - -r / 2.0f : base[axis] + frand(r);
    }
  }
}

void bgnd_pebble_burst_set_value_min_max(s32 n, s32 first, s32 end, s32 kind, f32 min, f32 max) {
  pebble* p = range_of(n, first, end, "bgnd_pebble_burst_set_value_min_max");
  if (!p || min > max) return;
  for (s32 m = first; m < end; ++m) {
    f32* field = vector_field(infos(p) + m, kind);
    if (!field) return;
    // Draws a length and a heading over a full turn, so the result lies in a flat ring: 0.1 to 0.3
    // gives the length 0.1 + frand(0.2). The middle value of the group is left as it was.
    const f32 length = min + frand(max - min);
    RVVECTOR dir;
    uv_from_angle_y(&dir, frand(6.2831854820251465f));
    field[0] = dir.x * length;
    field[2] = dir.z * length;
  }
}

// ---- The current pebble ------------------------------------------------------------------------

void bgnd_pebble_set_current_pebble(s32 n, s32 m) {
  // A refused choice leaves the previous pebble current.
  if (pebble_info* r = pebble_of(n, m, "bgnd_pebble_set_current_pebble")) g_current_pebble = r;
}

namespace {

f32* current_field(s32 field) {
  pebble_info* r = g_current_pebble;
  if (!r || field < 0 || field > 14) return nullptr;
  f32* groups[5] = {&r->vel.x, &r->ang_vel.x, &r->ang.x, &r->pos.x, &r->scale.x};
  // Fields run in threes through velocity, spin, angle, position and scale: field 7 is group 2,
  // axis 1, the angle's y, and field 10 is the position's y. Field 15, the state, is not a float
  // and is handled by the callers.
  return groups[field / 3] + field % 3;
}

pebble_info* current(const char* op) {
  if (!g_current_pebble) DEBUG_REPORT_ONCE("%s: no current pebble\n", op);
  return g_current_pebble;
}

// Values equal to the keep marker leave their component unchanged. The end behaviour is reset
// here, so a different one has to be set after this call.
void change_behavior(const f32 v[6], s32 ticks, s32 script_fn, u32 state, const char* op) {
  pebble_info* r = current(op);
  if (!r) return;
  f32* fields[6] = {&r->vel.x, &r->vel.y, &r->vel.z, &r->ang_vel.x, &r->ang_vel.y, &r->ang_vel.z};
  for (int k = 0; k < 6; ++k)
    if (!is_keep(v[k], PEBBLE_KEEP_BEHAVIOR_BITS)) *fields[k] = v[k];
  r->state = state;
  r->behavior_timer = pebble_ticks(ticks);
  r->script_fn = script_fn;
  r->end_behavior = PEBBLE_POSED;
  if (state == PEBBLE_BOUNCING) r->bounces = 3;
}

}  // namespace

f32 bgnd_pebble_fetch_current_info(s32 field) {
  if (field == 15) return g_current_pebble ? f32(g_current_pebble->state) : 0.0f;
  const f32* f = current_field(field);
  // Zero also stands for no current pebble or an unknown field, so a script cannot tell these from
  // a real zero.
  return f ? *f : 0.0f;
}

void bgnd_pebble_set_current_info(s32 field, f32 value) {
  if (field == 15) {
    if (!g_current_pebble) return;
    // Truncated toward zero; a negative or not-a-number value gives state 0.
    g_current_pebble->state =
        value >= 1.0f ? (value < 4294967296.0f ? u32(value) : 0xFFFFFFFFu) : 0u;
    return;
  }
  if (f32* f = current_field(field)) *f = value;
}

void bgnd_pebble_change_current_end_behavior(u32 state) {
  if (pebble_info* r = current("bgnd_pebble_change_current_end_behavior")) r->end_behavior = state;
}

void bgnd_pebble_change_current_behavior(f32 vx, f32 vy, f32 vz, f32 avx, f32 avy, f32 avz,
                                         s32 ticks, s32 script_fn) {
  const f32 v[6] = {vx, vy, vz, avx, avy, avz};
  change_behavior(v, ticks, script_fn, PEBBLE_TIMED, "bgnd_pebble_change_current_behavior");
}

void bgnd_pebble_change_current_behavior_to_bounce(f32 vx, f32 vy, f32 vz, f32 avx, f32 avy,
                                                   f32 avz, s32 ticks, s32 script_fn) {
  const f32 v[6] = {vx, vy, vz, avx, avy, avz};
  change_behavior(v, ticks, script_fn, PEBBLE_BOUNCING,
                  "bgnd_pebble_change_current_behavior_to_bounce");
}

// ---- Launches at a time ------------------------------------------------------------------------

u32 pebble_ticks(s32 ticks) {
  // Converts a duration to monitor steps, dropping the fraction: 5 ticks at an inverse speed of
  // 0.5 make 2.5, which becomes 2.
  const f32 t = f32(ticks) * inverse_game_speed;
  const u32 whole = t >= 1.0f ? (t < 4294967296.0f ? u32(t) : 0xFFFFFFFFu) : 0u;
  // At least 1, because the monitors decrement before they compare with zero: a timer starting at
  // 0 would step past it and not fire. Zero and negative durations therefore fire on the first
  // step.
  return whole ? whole : 1u;
}

namespace {

// The launch itself gives no speed. The pebble waits where it is, and its script function is
// expected to set it moving when the timer ends.
void launch_at_time(s32 n, pebble_info* r, s32 ticks, s32 script_fn) {
  if (rvsobj* s = sobj_of(n)) unhide_sobj(s);
  r->vel = {};
  r->ang_vel = {};
  r->state = PEBBLE_WAITING;
  r->end_behavior = PEBBLE_POSED;
  r->behavior_timer = 0;
  r->launch_timer = pebble_ticks(ticks);
  r->script_fn = script_fn;
}

}  // namespace

void bgnd_pebble_launch_at_time(s32 n, s32 m, f32 px, f32 py, f32 pz, f32 sx, f32 sy, f32 sz,
                                f32 ax, f32 ay, f32 az, s32 ticks, s32 script_fn) {
  pebble_info* r = pebble_of(n, m, "bgnd_pebble_launch_at_time");
  if (!r) return;
  launch_at_time(n, r, ticks, script_fn);
  r->pos = {px, py, pz};
  r->scale = {sx, sy, sz};
  r->ang = {ax, ay, az};
  // Shows the new pose at once instead of on the monitor's next step. The table entry can be used
  // directly because pebble_of has already checked it.
  pebble_rebuild_matrix(g_pebbles[n], m);
}

void bgnd_pebble_simple_launch_at_time(s32 n, s32 m, s32 ticks, s32 script_fn) {
  if (pebble_info* r = pebble_of(n, m, "bgnd_pebble_simple_launch_at_time"))
    launch_at_time(n, r, ticks, script_fn);
}

// ---- Model lookups -----------------------------------------------------------------------------

rvsobj* bgnd_fetch_sobj(u32 model, s32 sobj_id) {
  return debris_find_sobj(model, sobj_id, "bgnd_fetch_sobj");
}

rvobj* bgnd_fetch_obj(s32 slot) {
  if (slot < 0 || slot >= BGND_PRELOAD_SLOTS) {
    DEBUG_REPORT_ONCE("bgnd_fetch_obj: slot %d outside 0 to %d\n", slot, BGND_PRELOAD_SLOTS - 1);
    return nullptr;
  }
  // Unlike bgnd_fetch_sobj, which shows a preloaded model as it looks it up, this leaves the
  // object's visibility alone.
  return bgnd_get_preload_obj(slot);
}

void bgnd_set_material_color(u32 model, s32 sobj_id, s32 r, s32 g, s32 b, s32 a) {
  rvsobj* s = debris_find_sobj(model, sobj_id, "bgnd_set_material_color");
  if (!s || !s->atomic) return;
  // Components are cut to eight bits, so they should lie in 0 to 255: 256 would become 0.
  const RwRGBA colour = {u8(r), u8(g), u8(b), u8(a)};
  set_atomic_material_color(s->atomic.get(), &colour);
}

// ---- The monitors ------------------------------------------------------------------------------

f32 p_pebble_burst_monitor() {
  for (;;) {
    pebble_monitor_data* d = monitor_data();
    pebble* p = live_render(d);
    if (!debris_bgnd_obj() || !p) rvproc_die();
    rvsobj* s = d->sobj.get();
    // Pauses without stepping while the set is hidden or, outside the board game, while a fighter
    // is missing. The pebbles resume where they stopped.
    if (is_sobj_hidden(s) || (mode_of_play != MODE_OF_PLAY_BOARD_GAME && !both_fighters())) {
      rvproc_sleep(1.0f);
      continue;
    }
    bool busy = false;
    for (u32 m = 0; m < d->count; ++m) {
      pebble_info* r = infos(p) + s32(m);
      if (r->state == PEBBLE_AT_REST) continue;
      busy = true;
      for (f32* a : {&r->ang.x, &r->ang.y, &r->ang.z}) {
        // Takes off one turn per tick, so 370 becomes 10 at once while 800 first becomes 440.
        if (*a > 360.0f) *a -= 360.0f;
        if (*a < -360.0f) *a += 360.0f;
      }
      switch (r->state) {
        case PEBBLE_HIDDEN:
        case PEBBLE_PARK_ONCE:
          park(p, s32(m), BURST_PARK_Y);
          if (r->state == PEBBLE_PARK_ONCE) r->state = PEBBLE_AT_REST;
          // Skips the matrix rebuild below, which would put the pebble back at its record's
          // position and undo the parking.
          continue;
        case PEBBLE_POSED:
        case PEBBLE_POSE_ONCE:
          // The pose is built one last time on this pass, and the pebble is then left alone.
          if (r->state == PEBBLE_POSE_ONCE) r->state = PEBBLE_AT_REST;
          break;
        case PEBBLE_SPINNING: v3_add_v3(&r->ang, &r->ang, &r->ang_vel); break;
        // In this monitor the two states share one motion and differ in where they end. Turning
        // does not read target_ang here, as it does in the path monitor.
        case PEBBLE_SETTLING:
        case PEBBLE_TURNING:
          for (f32* a : {&r->ang.x, &r->ang.z}) *a *= *a > 180.0f ? 1.3f : 0.7f;
          if (r->ang.x < 10.0f || r->ang.z > 350.0f || (r->ang.x > 350.0f && r->ang.z < 10.0f)) {
            r->ang.x = r->ang.z = 0.0f;
            r->state = r->state == PEBBLE_SETTLING ? PEBBLE_POSED : PEBBLE_AT_REST;
          }
          break;
        // States without a case of their own fly here with gravity and bounces, the timed ones
        // included; this monitor counts no timers.
        default:
          flight_step(r, true);
          ground_contact(r, true);
          break;
      }
      pebble_rebuild_matrix(p, s32(m));
    }
    if (!busy) end_at_rest(d);
    rvproc_sleep(1.0f);
  }
}

namespace {

// The pebble's script function in the monitor's own interpreter, with the pebble current. The
// function may tear the set down (its render data or the monitor with the background object):
// the monitor then ends before it reads the pebble again.
void call_pebble_fn(pebble_info* r, const item* data, const item* render) {
  // Made current before the call, because the function has no other word of which pebble it was
  // called for.
  g_current_pebble = r;
  debris_run_in_active(r->script_fn);
  auto* d = reinterpret_cast<pebble_monitor_data*>(item_check(data));
  auto* p = reinterpret_cast<pebble*>(item_check(render));
  // Ending here spares the callers a check: when this function returns, their p and r are still
  // good.
  if (!d || !p || live_render(d) != p) rvproc_die();
}

// One path-monitor step of a pebble that is not waiting for its launch.
void path_step(pebble* p, s32 m, pebble_info* r, const item* data, const item* render) {
  switch (r->state) {
    case PEBBLE_HIDDEN:
    case PEBBLE_PARK_ONCE:
      park(p, m, PATH_PARK_Y);
      if (r->state == PEBBLE_PARK_ONCE) r->state = PEBBLE_AT_REST;
      return;
    case PEBBLE_AT_REST: return;
    case PEBBLE_POSED:
    case PEBBLE_POSE_ONCE:
      if (r->state == PEBBLE_POSE_ONCE) r->state = PEBBLE_AT_REST;
      break;
    case PEBBLE_WAITING: break;
    case PEBBLE_SETTLING:
      r->ang.x *= 0.96f;
      r->ang.z *= 0.96f;
      // The limit is on the squared tilt, about 1.4 degrees. A tilt of 10 degrees on one axis
      // shrinks by 4 percent a tick and gets there on the 48th.
      if (r->ang.x * r->ang.x + r->ang.z * r->ang.z < 2.0f) r->state = PEBBLE_POSED;
      break;
    case PEBBLE_TURNING: {
      RVVECTOR d;
      v3_sub_v3(&d, &r->target_ang, &r->ang);
      // Judged before the step is taken, at a distance of about 7 degrees. From 30 degrees away
      // the gap shrinks to 20.1, 13.5, 9.0 and 6.0, and the fifth step snaps to the target.
      const bool close = v3_dot_v3(&d, &d) < 50.0f;
      v3_x_v_add_v3(&r->ang, &d, 0.33f);
      if (close) {
        r->ang = r->target_ang;
        r->state = PEBBLE_AT_REST;
      }
      break;
    }
    default:
      flight_step(r, r->state != PEBBLE_FLOATING);
      for (f32* a : {&r->ang.x, &r->ang.y, &r->ang.z})
        if (*a > 360.0f) *a -= 360.0f;
      // A pebble that comes to rest takes its end behaviour and leaves this branch, so from the
      // next tick its timer no longer counts.
      if (r->state == PEBBLE_BOUNCING) ground_contact(r, false);
      if (--r->behavior_timer == 0) {
        // Set before the call so that the function can replace it; a function that changes nothing
        // leaves the pebble standing where it is.
        r->state = PEBBLE_POSED;
        call_pebble_fn(r, data, render);
      }
      break;
  }
  pebble_rebuild_matrix(p, m);
}

}  // namespace

f32 p_pebble_path_monitor() {
  for (;;) {
    pebble_monitor_data* d = monitor_data();
    pebble* p = live_render(d);
    if (!debris_bgnd_obj() || !p) rvproc_die();
    // With a fighter missing the whole pass is skipped, so launch and behaviour timers stand still
    // too.
    if (!both_fighters()) {
      rvproc_sleep(1.0f);
      continue;
    }
    item data, render;
    // Both references are taken before any script function runs, as call_pebble_fn needs them to
    // find out what survived.
    item_set(&data, &d->hdr);
    item_set(&render, &p->hdr);
    bool busy = false;
    for (u32 m = 0; m < d->count; ++m) {
      pebble_info* r = infos(p) + s32(m);
      if (r->state == PEBBLE_AT_REST) continue;
      busy = true;
      if (r->state == PEBBLE_WAITING) {
        // A timer of 3 fires on the third step. Until then the matrix is still rebuilt, so changes
        // to a waiting pebble's pose are seen.
        if (--r->launch_timer != 0) {
          pebble_rebuild_matrix(p, s32(m));
          continue;
        }
        r->state = PEBBLE_POSED;
        // A launch without a function runs nothing.
        call_pebble_fn(r, &data, &render);
        // The function may have given the pebble a new behaviour: it takes effect this tick.
        if (r->state == PEBBLE_WAITING) {
          // The function has put the pebble back to waiting; its new timer starts counting on the
          // next tick.
          pebble_rebuild_matrix(p, s32(m));
          continue;
        }
      }
      path_step(p, s32(m), r, &data, &render);
    }
    // The monitor is gone after this, so pebbles given a new state later would not move until the
    // set is created again.
    if (!busy) end_at_rest(d);
    rvproc_sleep(1.0f);
  }
}

f32 p_pebble_manual_monitor() {
  for (;;) {
    pebble_monitor_data* d = monitor_data();
    pebble* p = live_render(d);
    if (!debris_bgnd_obj() || !p) rvproc_die();
    // The board game and the ladder run this without two fighters; elsewhere the set pauses until
    // both are there.
    if (mode_of_play != MODE_OF_PLAY_BOARD_GAME && get_game_state() != GAME_STATE_LADDER &&
        !both_fighters()) {
      rvproc_sleep(1.0f);
      continue;
    }
    const f32 g = game_speed;
    // The state, the bounces and the ground are not consulted, and there is no end at rest:
    // pebbles keep falling until the set or the background goes.
    for (u32 m = 0; m < d->count; ++m) {
      pebble_info* r = infos(p) + s32(m);
      v3_x_v_add_v3(&r->pos, &r->vel, g);
      // Zero after a reset, so pebbles drift in a straight line until bgnd_pebble_gravity or the
      // fence command sets it.
      r->vel.y += r->gravity * g;
      v3_x_v_add_v3(&r->ang, &r->ang_vel, g);
      pebble_rebuild_matrix(p, s32(m));
    }
    rvproc_sleep(1.0f);
  }
}

// ---- Cloudspire fence debris -------------------------------------------------------------------

namespace {

pebble* fence_set(s32 n, s32 count, const char* op) {
  pebble* p = set_of(n, op);
  // The count covers the first pebbles of the set, and 0 is accepted and does nothing.
  if (p && (count < 0 || count > p->count)) {
    DEBUG_REPORT_ONCE("%s: %d pebbles outside set %d's %d\n", op, count, n, p->count);
    return nullptr;
  }
  return p;
}

}  // namespace

void cloudspire_arrange_fence_pebbles_around_pos(s32 n, s32 count, const RVVECTOR* centre) {
  pebble* p = fence_set(n, count, "cloudspire_arrange_fence_pebbles_around_pos");
  if (!p || !centre) return;
  for (s32 m = 0; m < count; ++m) {
    pebble_info* r = infos(p) + m;
    r->pos.x = centre->x + sfrand(2.0f);
    r->pos.y = centre->y + sfrand(2.0f);
    r->pos.z = centre->z + sfrand(2.0f);
    // The vertical speed, the spin and the gravity are left as they were;
    // cloudspire_set_fence_pebble_vel sets those.
    r->vel.x = sfrand(0.05f);
    r->vel.z = frand(0.02f);
  }
}

void cloudspire_set_fence_pebble_vel(s32 n, s32 count, f32 vx, f32 vy, f32 vz) {
  pebble* p = fence_set(n, count, "cloudspire_set_fence_pebble_vel");
  if (!p) return;
  for (s32 m = 0; m < count; ++m) {
    pebble_info* r = infos(p) + m;
    // Replaces the drift given by the arranging command, so it belongs after it when both are
    // used.
    r->vel.x = vx + frand(0.05f);
    r->vel.y = vy + sfrand(0.06f);
    r->vel.z = vz + sfrand(0.05f);
    r->ang_vel.x = sfrand(15.0f);
    r->ang_vel.y = sfrand(15.0f);
    r->ang_vel.z = sfrand(15.0f);
    r->gravity = -0.002f;
  }
}

// Clears the tables without ending a monitor or freeing render data. The monitors hold references
// of their own and end by their own checks.
void forget_pebbles() {
  for (s32 n = 0; n < PEBBLE_SETS; ++n) {
    g_pebbles[n] = nullptr;
    item_clear(&g_pebbles_pdata[n]);
    item_clear(&set_render[n]);
    item_clear(&set_sobj[n]);
  }
  g_current_pebble = nullptr;
}
