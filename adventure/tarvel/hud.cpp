// hud.cpp -- the heads-up display of a roaming hero: the clock panel with its texts, the name
// panel, the weekday and region-name pictures, the compass whose needle turns with the camera,
// and the objective arrow and beam that follow the region's objective table to the current
// target (a world object or a non-player character).
#include <cmath>
#include <cstring>

#include "adventure/tarvel/tarvel.h"
#include "adventure/tarvel/tarvel_local.h"
#include "audio/game/game_sound.h"
#include "fight/camera/camera.h"
#include "fight/game/game_info.h"
#include "kernel/section/section.h"
#include "particles/twod/pfx2d.h"
#include "platform/os.h"
#include "saves/card/memcard.h"
#include "scene/art/art.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

namespace {

// Builds the roaming screen's pictures and texts, keeps them in items of the mode record, and
// moves them from two small processes. One process turns the compass needle to the camera's yaw.
// The other takes rows from the region's objective table as their conditions are met, finds the
// target, places the beam there and sets the arrow's direction. The clock texts and the weekday
// picture are refreshed through functions of their own, outside these processes. hud_shown and
// beam_shown in the record decide together whether the arrow is seen, and the profile's
// objective_index says which row comes next.
constexpr sec_slot_handle HUD_ART_SLOT = 0x60030;
constexpr sec_slot_handle REGION_ART_SLOT = 0x60029;
constexpr u32 HUD_SPRITE_FILE = 0xA8C;
constexpr s32 HUD_TEXT_ID = 0x8300;
constexpr s32 HUD_FONT = 14;
constexpr s32 PRIORITY_HUD_PROCS = 31;
constexpr f32 NEEDLE_HALF = 64.0f;
// NEEDLE_HALF times the square root of 2 (64 * 1.4142 = 90.5), the distance from the centre of a
// 128-pixel square to its corners. ARROW_RADIUS follows from ARROW_HALF in the same way, so a half
// size and its radius must change together.
constexpr f32 NEEDLE_RADIUS = 90.5f;
constexpr f32 ARROW_HALF = 16.0f;
constexpr f32 ARROW_RADIUS = 22.63f;
constexpr f32 ARROW_ORBIT = 50.0f;
constexpr f32 BEAM_FAR_MARGIN = 10.0f;
// The same id is looked up in two models: in the beam's own object for the near beam and in the
// region's background for the far one.
constexpr u32 BEAM_SOBJ = 1;
constexpr f32 BEAM_SPEED_U = 0.01f;

// The file number goes in the upper 16 bits and the picture's number in the lower 16: item 11
// gives 0x0A8C000B.
artid hud_item(u32 n) { return HUD_SPRITE_FILE << 16 | n; }

rvpdata_screen_obj* picture_of(item* it) {
  return reinterpret_cast<rvpdata_screen_obj*>(item_check(it));
}
rvpdata_string_obj* string_of(item* it) {
  return reinterpret_cast<rvpdata_string_obj*>(item_check(it));
}
rvobj* object_of(item* it) { return reinterpret_cast<rvobj*>(item_check(it)); }

// A failed load is stored as null, so the slot does not go on naming an earlier picture; readers
// of the slots test for null before use.
void keep(item* it, rvpdata_screen_obj* picture) {
  item_set(it, picture ? as_rvhdr(picture) : nullptr);
}
void keep(item* it, rvpdata_string_obj* text) { item_set(it, text ? as_rvhdr(text) : nullptr); }

// Gives 0 for a missing picture or sprite, so a right-aligned picture is then placed as if it had
// no width.
s32 picture_width(const rvpdata_screen_obj* p) {
  const pfx2d_obj* sprite = p ? p->sprite.get() : nullptr;
  return sprite ? sprite->texture_width : 0;
}

tarvel_profile* profile_p1() { return p1_profile_tarvel ? p1_profile_tarvel : &p1_profile.tarvel; }

// The record holds the table untyped, so the row is reached by a cast after the range check. An
// index equal to objective_rows gives null, which is the state once the last row has been taken.
const tarvel_objective_row* objective_row(const tarvel_pdata_t* d, s32 r) {
  if (!d->objective_table || r < 0 || r >= d->objective_rows) return nullptr;
  return static_cast<const tarvel_objective_row*>(d->objective_table) + r;
}

// False from the moment the last row is taken, even though that row's target may still be on show.
bool objective_active(const tarvel_pdata_t* d) {
  return d->objective_table && profile_p1()->objective_index < d->objective_rows;
}

// The far beam: sub-object 1 of the region's background model.
rvsobj* far_beam() {
  rvobj* bgnd = g_game_info.bgnd.bgnd_obj.get();
  return bgnd ? obj_find_sobj_by_id(bgnd, BEAM_SOBJ) : nullptr;
}

void scale_sobj(rvsobj* s, f32 k) {
  s->scale = {k, k, k};
  s->motion |= RVOBJ_SCALE;
}

}  // namespace

// ---- Geometry -----------------------------------------------------------------------------------

hud_corners turned_corners(f32 cx, f32 cy, f32 radius, f32 a0) {
  hud_corners c{};
  for (s32 i = 0; i < 4; ++i) {
    // Corner 0 lies at angle a0 and each later one a quarter turn less. With centre (64, 64),
    // radius 90.5 and a0 at 45 degrees the corners come out near (128, 128), (128, 0), (0, 0) and
    // (0, 128).
    const f32 a = a0 - f32(i) * RV_HALF_PI;
    c.x[i] = cx + radius * std::cos(a);
    c.y[i] = cy + radius * std::sin(a);
  }
  return c;
}

// 2.25 pi is 45 degrees plus a whole turn, so a heading of 0 leaves the needle unturned in its
// 128-pixel square; a growing heading turns it in the order the corners run.
hud_corners compass_needle_corners(f32 camera_heading) {
  return turned_corners(NEEDLE_HALF, NEEDLE_HALF, NEEDLE_RADIUS, 2.25f * RV_PI - camera_heading);
}

// The arrow circles a centre point and also turns about itself. With delta 0 its middle is (16,
// 66), and 1.25 pi puts corner 0 at (0, 50), half a turn from where the needle's starts. With
// delta at a quarter turn the middle moves to (66, 16).
hud_corners objective_arrow_corners(f32 delta) {
  // (0, 0, 1) turned by delta about the vertical, on the screen's x and y.
  const f32 cx = ARROW_HALF + ARROW_ORBIT * std::sin(delta);
  const f32 cy = ARROW_HALF + ARROW_ORBIT * std::cos(delta);
  return turned_corners(cx, cy, ARROW_RADIUS, 1.25f * RV_PI - delta);
}

void set_picture_corners(rvpdata_screen_obj* picture, const hud_corners& c) {
  pfx2d_obj* sprite = picture ? picture->sprite.get() : nullptr;
  if (!sprite) return;
  // The sprite's vertices run (0,0) (0,1) (1,1) (1,0) in texture space: corner i (top right first,
  // clockwise) is vertex i + 2.
  for (s32 i = 0; i < 4; ++i) {
    // For i = 0 to 3 this picks vertices 2, 3, 0 and 1, so corner 2, the one at (0, 0) for the
    // unturned needle, lands on the vertex with texture (0, 0).
    pfx2d_vertex& v = sprite->vertices[(i + 2) & 3];
    v.x = c.x[i];
    v.y = c.y[i];
  }
  sprite->geometry_flag = 1;
}

// Grows evenly with distance, so that a far beam loses less of its size on the screen: 1 at the
// target, 3 at 250 and 5 at 500, with no upper limit.
f32 objective_beam_scale_for(f32 distance) { return 1.0f + 4.0f * distance / 500.0f; }

// ---- Making the HUD -----------------------------------------------------------------------------

void make_objective_beam_and_arrow() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  // Without the beam model neither the arrow picture nor its process is made, so no process steps
  // through the objective table.
  rvobj* beam = load_named_model_from_slot(HUD_ART_SLOT, "BEAM", BEAM_OBJ_ID, 0);
  if (!beam) {
    OSReport("duelforge: the adventure art has no \"BEAM\"; no objective beam or arrow\n");
    tarvel_hide_hud();
    return;
  }
  // The sub-objects have to exist before the lookups by id below can find them.
  obj_create_sobjs(beam);
  if (rvsobj* s = obj_find_sobj_by_id(beam, 1)) {
    sobj_set_priority(s, 20);
    sobj_start_uv_scroll(as_rvhdr(beam), as_rvhdr(s), BEAM_SPEED_U, 0.0f, 0.0f, 0.0f);
  }
  if (rvsobj* s = obj_find_sobj_by_id(beam, 2)) {
    sobj_set_priority(s, 11);
    sobj_start_uv_scroll(as_rvhdr(beam), as_rvhdr(s), -BEAM_SPEED_U, 0.0f, 0.0f, 0.0f);
  }
  item_set(&d->beam, as_rvhdr(beam));
  insert_fgnd_rvobj(beam);
  // Stays hidden until a table row gives it a target; the arrow is hidden with the rest of the HUD
  // at the end.
  hide_obj(beam);
  keep(&d->hud_pictures[HUD_ARROW],
       load_2d_pfxobj_xy(HUD_ART_SLOT, HUD_OBJ_ID, hud_item(11), 0, 82, screen_height - 90, 70));
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_tinystack(PID_OBJECTIVE_ARROW, PRIORITY_HUD_PROCS,
                                        p_adjust_objective_arrow_and_beam, 8, &data))
    OSReport("duelforge: the objective arrow's process could not start\n");
  tarvel_hide_hud();
}

void init_heads_up_display() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  const s32 w = screen_width, h = screen_height;
  rvpdata_screen_obj* frame =
      load_named_2d_pfxobj_xy(HUD_ART_SLOT, HUD_OBJ_ID, "MINIFRAME", 0, w / 2, h / 2, 72);
  // Kept in an item of its own, outside hud_pictures, so the HUD's show and hide loops do not
  // touch it.
  if (frame) hide_screen_obj(frame);
  keep(&d->mini_frame, frame);
  struct panel {
    s32 slot, art, x, y, layer;
  };
  // The needle shares the compass's position, so the two must be moved together. The middle clock
  // piece spans the 165 pixels from w - 218 to the right piece at w - 53, so its stretch below
  // depends on these x values.
  const panel panels[] = {
      {HUD_CLOCK_LEFT, 20, w - 226, h - 168, 72}, {HUD_CLOCK_MIDDLE, 21, w - 218, h - 168, 72},
      {HUD_CLOCK_RIGHT, 22, w - 53, h - 168, 72}, {HUD_NAME_PANEL, 19, w - 120, 38, 73},
      {HUD_COMPASS, 9, 20, h - 155, 69},          {HUD_NEEDLE, 10, 20, h - 155, 71},
  };
  for (const panel& p : panels)
    keep(&d->hud_pictures[p.slot],
         load_2d_pfxobj_xy(HUD_ART_SLOT, HUD_OBJ_ID, hud_item(u32(p.art)), 0, p.x, p.y, p.layer));
  if (rvpdata_screen_obj* middle = picture_of(&d->hud_pictures[HUD_CLOCK_MIDDLE]))
    middle->scale_x = 20.6f;
  tarvel_hud_weekday_picture(d);
  format_tarvel_clock(d->hour_of_day, &d->calendar, &d->clock);
  // Hour and minute meet at x = w - 120, the hour right-aligned to it and the minute left-aligned
  // from it, so a one-digit hour does not shift the minute.
  keep(&d->hud_strings[HUD_HOUR],
       string_right_xy(HUD_TEXT_ID, HUD_FONT, d->clock.hour, w - 120, h - 117, 68));
  keep(&d->hud_strings[HUD_MINUTE],
       string_left_xy(HUD_TEXT_ID, HUD_FONT, d->clock.minute, w - 120, h - 117, 68));
  keep(&d->hud_strings[HUD_AM_PM],
       string_right_xy(HUD_TEXT_ID, HUD_FONT, d->clock.am_pm, w - 50, h - 117, 68));
  keep(&d->hud_strings[HUD_DATE],
       string_right_xy(HUD_TEXT_ID, HUD_FONT, d->clock.date, w - 50, h - 94, 68));
  // The texts just made show these values, so the first update finds nothing to lay out again.
  d->clock_shown = d->clock;
  // The region's name picture: the region table row's realm, from the region art.
  const tarvel_region_row* row = tarvel_region(d->region_number);
  if (row && row->realm) {
    rvpdata_screen_obj* name =
        load_named_2d_pfxobj_xy(REGION_ART_SLOT, HUD_OBJ_ID, row->realm, 0, 0, 30, 69);
    // The x can be set only once the width is known: the right edge goes 50 pixels from the
    // screen's edge, so a 120-pixel name on a 640-pixel screen starts at 470.
    if (name) name->x = w - 50 - picture_width(name);
    keep(&d->hud_pictures[HUD_REGION_NAME], name);
  }
  // The compass keeps no data of its own: a process asked for data of no size is never made.
  if (!_create_rvproc_generic_tinystack(PID_COMPASS, PRIORITY_HUD_PROCS, p_adjust_compass, 0,
                                        nullptr))
    OSReport("duelforge: the compass's process could not start\n");
  tarvel_hide_hud();
}

// The weekday picture of the clock: remade on a new day (its width decides its place).
void tarvel_hud_weekday_picture(tarvel_pdata_t* d) {
  static constexpr const char* DAYS[] = {"DAY_0", "DAY_1", "DAY_2", "DAY_3",
                                         "DAY_4", "DAY_5", "DAY_6"};
  if (rvpdata_screen_obj* old = picture_of(&d->hud_pictures[HUD_WEEKDAY])) destroy_screen_obj(old);
  // A weekday outside 0 to 6 falls back to 0 rather than reading past the table.
  const s32 day = d->calendar.weekday >= 0 && d->calendar.weekday < 7 ? d->calendar.weekday : 0;
  rvpdata_screen_obj* p =
      load_named_2d_pfxobj_xy(HUD_ART_SLOT, HUD_OBJ_ID, DAYS[day], 0, 0, screen_height - 74, 68);
  if (p) {
    p->x = screen_width - 50 - picture_width(p);
    // A picture made while the HUD is hidden or loading still runs would otherwise appear by
    // itself.
    if (!(g_game_info.flags[0] & GI0_LOADING_FINISHED) || !d->hud_shown) hide_screen_obj(p);
  }
  keep(&d->hud_pictures[HUD_WEEKDAY], p);
}

void tarvel_hud_update_clock_texts(tarvel_pdata_t* d) {
  // Laid out again only when a text has changed (the minute, a few times a second at most).
  const char* texts[] = {d->clock.hour, d->clock.minute, d->clock.am_pm, d->clock.date};
  const char* shown[] = {d->clock_shown.hour, d->clock_shown.minute, d->clock_shown.am_pm,
                         d->clock_shown.date};
  // Index i stands for the same text in both arrays and in hud_strings, so the order hour, minute,
  // am_pm, date must match slots 0 to 3.
  for (s32 i = 0; i < 4; ++i) {
    rvpdata_string_obj* s = string_of(&d->hud_strings[i]);
    if (s && std::strcmp(texts[i], shown[i]) != 0) update_string_obj(s, HUD_FONT, texts[i]);
  }
  d->clock_shown = d->clock;
}

// ---- The objective arrow and beam --------------------------------------------------------------

void show_objective_arrow_and_beam() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  rvpdata_screen_obj* arrow = picture_of(&d->hud_pictures[HUD_ARROW]);
  rvobj* beam = object_of(&d->beam);
  // Nothing happens without both objects, or once the table has no row left. The beam comes up
  // even with the HUD hidden; the arrow waits, and beam_shown lets tarvel_show_hud bring it back.
  if (!arrow || !beam || !objective_active(d)) return;
  if (d->hud_shown) unhide_screen_obj(arrow);
  unhide_obj(beam);
  d->beam_shown = 1;
}

void hide_objective_arrow_and_beam() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  if (rvpdata_screen_obj* arrow = picture_of(&d->hud_pictures[HUD_ARROW])) hide_screen_obj(arrow);
  if (rvobj* beam = object_of(&d->beam)) hide_obj(beam);
  if (rvsobj* far = far_beam()) hide_sobj(far);
  // With this at 0 the step still takes table rows but stops before it looks for a target, and
  // tarvel_show_hud leaves the arrow hidden.
  d->beam_shown = 0;
}

void set_objective_beam_scale(f32 distance) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  // With a far_clip of 300 the change to the far beam comes at 290. Without map data the limit is
  // -10, so any distance counts as far.
  const f32 far = (d->map_data ? d->map_data->far_clip : 0.0f) - BEAM_FAR_MARGIN;
  rvobj* beam = object_of(&d->beam);
  rvsobj* near_sobj = beam ? obj_find_sobj_by_id(beam, BEAM_SOBJ) : nullptr;
  rvsobj* far_sobj = far_beam();
  // The beam chosen here is the one that gets scaled; the other is hidden and gets its scale when
  // a later call chooses it.
  rvsobj* shown = nullptr;
  if (distance >= far) {
    if (near_sobj) hide_sobj(near_sobj);
    if (far_sobj) {
      far_sobj->pos = d->objective_target;
      unhide_sobj(far_sobj);
    }
    shown = far_sobj;
  } else {
    if (far_sobj) hide_sobj(far_sobj);
    if (near_sobj) unhide_sobj(near_sobj);
    shown = near_sobj;
  }
  d->beam_scale = objective_beam_scale_for(distance);
  if (shown) scale_sobj(shown, d->beam_scale);
}

void play_beam_advance_sound(s32 delay) { snd_req_delay(BEAM_ADVANCE_SOUND, delay); }

namespace {

// Step 2: the table's next row, once its condition is met.
void take_objective_row(tarvel_pdata_t* d) {
  tarvel_profile* profile = profile_p1();
  const tarvel_objective_row* r = objective_row(d, profile->objective_index);
  if (!r) return;
  // A kind of -1 means no condition. A condition whose value is 0 leaves the index alone, so the
  // same row is tried again on the next tick.
  if (r->condition_kind != -1 && get_tarv_profile_value(r->condition_kind, r->condition_index) == 0)
    return;
  switch (r->kind) {
    case OBJECTIVE_NONE: hide_objective_arrow_and_beam(); break;
    case OBJECTIVE_OBJECT:
      d->target_kind = OBJECTIVE_OBJECT;
      // The table's index in the region script is kept, not the pointer, because
      // find_object_position looks the object up by it.
      d->target_object_table = get_table_index_by_pointer(d->region_script, r->object_table.get());
      d->target_offset = {r->offset[0], r->offset[1], r->offset[2]};
      d->beam_shown = 1;
      // Makes the step find and place the new target on this same tick.
      d->objective_refresh = 1;
      break;
    case OBJECTIVE_NPC:
    case OBJECTIVE_MOVING_NPC:
      d->target_kind = r->kind;
      d->target_npc_row = r->npc_row.get();
      d->beam_shown = 1;
      d->objective_refresh = 1;
      break;
    default: break;
  }
  // One row per call, counted in the profile: with three rows the index runs 0, 1, 2 and stops at
  // 3, where objective_row gives null. A row of an unknown kind is passed over without effect.
  ++profile->objective_index;
}

// Step 4: the target's position; false when it cannot be found.
bool find_target(tarvel_pdata_t* d, RVVECTOR* out) {
  if (d->target_kind == OBJECTIVE_OBJECT) {
    if (!SERVICE(tarvel_services, find_object_position)(d->target_object_table, out)) return false;
    out->x += d->target_offset.x;
    out->y += d->target_offset.y;
    out->z += d->target_offset.z;
    return true;
  }
  if (d->target_kind == OBJECTIVE_NPC || d->target_kind == OBJECTIVE_MOVING_NPC)
    return SERVICE(tarvel_services, find_npc_by_data)(d->target_npc_row, out) != 0;
  return false;
}

void place_target(tarvel_pdata_t* d, const RVVECTOR& at) {
  // Height is dropped: the beam stands at y = 0 and the step measures distance on the ground
  // plane.
  d->objective_target = {at.x, 0.0f, at.z};
  if (rvobj* beam = object_of(&d->beam)) beam->pos = d->objective_target;
}

}  // namespace

// Returns 1 to be called again and 0 to end the process. A missing hero is waited for, whereas a
// missing camera or arrow, or a target that cannot be found, ends it.
s32 adjust_objective_arrow_and_beam_step() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return 0;
  // 1.
  rvobj* hero = reinterpret_cast<rvobj*>(item_check(&d->hero));
  if (!hero) return 1;
  rvobj* camera = camera_object();
  rvpdata_screen_obj* arrow = picture_of(&d->hud_pictures[HUD_ARROW]);
  if (!camera || !arrow) return 0;
  // 2. and 3.
  take_objective_row(d);
  if (!d->beam_shown) return 1;
  // 4.
  if (d->objective_refresh) {
    RVVECTOR at{};
    if (!find_target(d, &at)) return 0;
    if (get_game_state() != GAME_STATE_ADVENTURE_INTERIOR) {
      // Shown here whatever the objective index: taking the table's last row has moved it past
      // the table's end.
      if (d->hud_shown) unhide_screen_obj(arrow);
      if (rvobj* beam = object_of(&d->beam)) unhide_obj(beam);
      place_target(d, at);
      d->beam_shown = 1;
    }
    // Cleared so that a fixed target is looked up once; a moving character takes the branch below
    // on the following ticks.
    d->objective_refresh = 0;
  } else if (d->target_kind == OBJECTIVE_MOVING_NPC) {
    RVVECTOR at{};
    if (!find_target(d, &at)) return 0;
    place_target(d, at);
  }
  // 5.
  const f32 dx = d->objective_target.x - hero->pos.x;
  const f32 dz = d->objective_target.z - hero->pos.z;
  // The zero case is kept apart so that the direction is not divided by zero. For a target 30 away
  // along x and 40 along z, dist is 50 and the direction (0.6, 0.8).
  const f32 dist = (dx == 0.0f && dz == 0.0f) ? 0.0f : std::sqrt(dx * dx + dz * dz);
  const f32 ux = dist > 0.0f ? dx / dist : 0.0f;
  const f32 uz = dist > 0.0f ? dz / dist : 0.0f;
  // 6.
  set_objective_beam_scale(dist);
  // 7. The zero direction points straight ahead of the camera.
  const f32 heading = (ux == 0.0f && uz == 0.0f) ? camera->ang.y : std::atan2(ux, uz);
  // Headings are measured from the z axis towards x. For the direction (0.6, 0.8) that is about
  // 0.64; a camera at the same yaw makes the difference 0, which puts the arrow at (16, 66).
  set_picture_corners(arrow, objective_arrow_corners(heading - camera->ang.y));
  return 1;
}

f32 p_adjust_objective_arrow_and_beam() {
  for (;;) {
    if (!adjust_objective_arrow_and_beam_step()) return -1.0f;
    rvproc_sleep(1.0f);
  }
}

void adjust_compass_step() {
  tarvel_pdata_t* d = tarvel_pdata;
  rvobj* camera = camera_object();
  // Record, camera and needle are looked up anew on each tick and a missing one is skipped, so
  // this process, unlike the arrow's, does not end on its own.
  if (!d || !camera) return;
  if (rvpdata_screen_obj* needle = picture_of(&d->hud_pictures[HUD_NEEDLE]))
    set_picture_corners(needle, compass_needle_corners(camera->ang.y));
}

f32 p_adjust_compass() {
  for (;;) {
    adjust_compass_step();
    rvproc_sleep(1.0f);
  }
}
