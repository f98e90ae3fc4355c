// prison.cpp -- the prison grab that slides and turns a fighter to a point inside the arena and
// may fling him outward; the camera wall that hides, shows and marks the arena's sub-objects by
// the zone the camera stands in; the snapshot of the screen faded out over the new picture.

#include <cmath>
#include <numbers>

#include "combat/states/states.h"
#include "fight/camera/camera.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "finishers/moves/moves.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/script/rv_cmdscript.h"
#include "scene/obj/rv_obj.h"
#include "scene/render/render.h"
#include "particles/twod/pfx2d.h"
#include "scene/twod/twod.h"

namespace {

constexpr f32 kTwoPi = 2.0f * std::numbers::pi_v<f32>;
// Amounts for one run of p_prison_grab, which asks to be run again after one tick. The slide
// applies to x and z separately, the turn is in radians, and the fling is the length of the
// velocity given at the end.
constexpr f32 GRAB_SLIDE = 0.1f, GRAB_TURN = 0.02f, GRAB_FLING = 0.1f;
constexpr s32 GRAB_ARENA_ROW = 2;
constexpr s32 GRAB_STOPPED_FUNCTION = 39;
constexpr s32 GRAB_STATE = 0x600;
constexpr s32 SNAPSHOT_PICTURE_OID = 0x6001, SNAPSHOT_LAYER = 18;
constexpr f32 SNAPSHOT_FADE_STEP = 4.0f;
constexpr s32 WALL_EXTRA_FIRST = 11, WALL_EXTRA_LAST = 18;
constexpr s32 WALL_RESTORED_FIRST = 78, WALL_RESTORED_LAST = 84;
constexpr f32 WALL_SHOWN_Z_OFFSET = -50.0f;
constexpr RwRGBA kOpaqueWhite = {255, 255, 255, 255};

rvobj* live(const item& it) { return as_rvobj(item_check(&it)); }

// Steps `from` toward `to` by at most `step`.
f32 approach(f32 from, f32 to, f32 step) {
  // Returning `to` itself once the step would pass it lets p_prison_grab test arrival with ==.
  // From 0.95 toward 1.0 by 0.1 the sum 1.05 is too far, so exactly 1.0 comes back.
  if (from < to) return from + step < to ? from + step : to;
  return from - step > to ? from - step : to;
}

// The snapshot's alpha while its fade runs.
f32 snapshot_alpha = 0.0f;

rvobj* wall_bgnd() { return g_game_info.bgnd.bgnd_obj.get(); }

// Calls fn on the background's sub-object of each id of the list (ended by a negative id).
template <class F>
void each_id(const s32* ids, F fn) {
  // A null list counts as empty, so a zone may leave out any of its lists.
  for (const s32* id = ids; id && *id >= 0; ++id) fn(*id);
}

void show_ids(const s32* ids, bool show) {
  rvobj* bg = wall_bgnd();
  if (!bg) return;
  each_id(ids, [&](s32 id) {
    if (show)
      unhide_sobj_by_sobj_id(bg, u32(id));
    else
      hide_sobj_by_sobj_id(bg, u32(id));
  });
}

// Marking and unmarking both reset the materials to opaque white; the depth-write bit is what
// tells them apart. Without a background the sub-objects are skipped, but the registered extras
// are still handled.
void mark_ids(camera_wall_pdata* w, const s32* ids, bool mark) {
  rvobj* bg = wall_bgnd();
  each_id(ids, [&](s32 id) {
    if (rvsobj* s = bg ? obj_find_sobj_by_id(bg, u32(id)) : nullptr) {
      sobj_set_color_for_all_materials(s, &kOpaqueWhite);
      s->render = u8(mark ? s->render | RVSOBJ_NO_ZWRITE : s->render & ~RVSOBJ_NO_ZWRITE);
    }
    // Ids 11 to 18 also stand for the objects in extras, id 11 at index 0 and id 18 at index 7.
    if (id >= WALL_EXTRA_FIRST && id <= WALL_EXTRA_LAST)
      if (rvobj* extra = live(w->extras[id - WALL_EXTRA_FIRST]))
        obj_for_all_atomics_set_material_alpha(extra, 255);
  });
}

// The edges differ by kind: a circle includes its rim, while a rectangle excludes its sides. Any
// other kind holds no point.
bool zone_holds(const camera_zone* z, f32 x, f32 zc) {
  switch (z->kind) {
    case CAMERA_ZONE_CIRCLE: {
      const f32 dx = x - z->area[0], dz = zc - z->area[1];
      // area[3] is the squared radius that zov_camera_wall_show_hide_alpha derives from area[2],
      // so the zones must have gone through it first. With radius 5, an offset of (3, 4) gives 25
      // <= 25 and is inside.
      return dx * dx + dz * dz <= z->area[3];
    }
    case CAMERA_ZONE_RECTANGLE:
      return x > z->area[0] && x < z->area[1] && zc > z->area[2] && zc < z->area[3];
    default: return false;
  }
}

}  // namespace

// ---- The prison grab ---------------------------------------------------------------------------

prison_grab_pdata* start_prison_grab_proc(rvobj* obj, const RVVECTOR* point, f32 heading,
                                          f32 distance) {
  if (!obj || !point) return nullptr;
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_nostack(PID_PRISON_GRAB, PRIORITY_PRISON_GRAB, p_prison_grab,
                                             sizeof(prison_grab_pdata), &data);
  if (!p || !data) return nullptr;
  // Puts done and arrived at 0, so the first run begins the slide; it has to precede the fields
  // filled in below.
  zero_pdata_payload(sizeof(prison_grab_pdata), data);
  auto* g = reinterpret_cast<prison_grab_pdata*>(data);
  item_set(&g->obj, as_rvhdr(obj));
  f32 ux = point->x, uz = point->z;
  const f32 length = std::sqrt(ux * ux + uz * uz);
  // A point at the origin has no direction: ux and uz stay 0 and the end becomes the point itself.
  if (length > 0.0f) ux /= length, uz /= length;
  // The end lies `distance` back from the point toward the origin. Point (3, 4) with distance 1
  // has the unit vector (0.6, 0.8) and ends at (2.4, 3.2).
  g->end_x = point->x - ux * distance;
  g->end_z = point->z - uz * distance;
  g->x = obj->pos.x;
  g->y = obj->pos.y;
  g->z = obj->pos.z;
  // A negative heading is lifted by one full turn, so -0.5 becomes about 5.78.
  g->heading = heading < 0.0f ? heading + kTwoPi : heading;
  if (get_my_plyr_pdata()) set_my_state(GRAB_STATE);
  return g;
}

void done_prison_grab_proc(prison_grab_pdata* g) {
  // Raises a flag and nothing more; the process flings the fighter and ends on its next run, even
  // if the slide has not finished.
  if (g) g->done = 1;
}

// Destroys the process outright, so the fighter gets no fling, unlike with done_prison_grab_proc.
// The script function is started only when a grab was running in the arena of row 2.
void stop_prison_grab_proc() {
  if (!find_rvproc_pid(PID_PRISON_GRAB) || g_game_info.bgnd.bgnd_row != GRAB_ARENA_ROW) return;
  destroy_rvprocs_pid(PID_PRISON_GRAB);
  if (cmo* script = g_game_info.bgnd.bgnd_script.get())
    one_shot_script_func(script, GRAB_STOPPED_FUNCTION, 0);
}

s32 wzp_check_plyr_state_for_grab(rvpdata_plyr* record) {
  if (!record || f_endstrike_was_done) return 0;
  if (g_game_info.players[0].life == 0.0f || g_game_info.players[1].life == 0.0f) return 0;
  const s32 s = record->state;
  if (s == 0 || !(s & 0x800)) return 1;
  // With 0x800 set, the state passes only if it has 0x2000 and neither 0x4000 nor 0x200: 0x2800
  // gives 1, while 0x2a00 and 0x800 give 0.
  return (s & 0x2000) && !(s & 0x4000) && !(s & 0x200) ? 1 : 0;
}

f32 p_prison_grab() {
  auto* g = reinterpret_cast<prison_grab_pdata*>(apdata);
  rvobj* obj = g ? live(g->obj) : nullptr;
  if (!obj) return -1.0f;
  if (g->done) {
    f32 ux = g->end_x, uz = g->end_z;
    const f32 length = std::sqrt(ux * ux + uz * uz);
    if (length > 0.0f) ux /= length, uz /= length;
    // The push goes away from the origin through the end point: an end of (2.4, 3.2) gives the
    // velocity (0.06, 0, 0.08).
    obj->pos_vel = {ux * GRAB_FLING, 0.0f, uz * GRAB_FLING};
    obj->motion |= RVOBJ_POS_VEL;
    return -1.0f;
  }
  if (!g->arrived) {
    g->x = approach(g->x, g->end_x, GRAB_SLIDE);
    g->z = approach(g->z, g->end_z, GRAB_SLIDE);
    obj->ang.y = approach(obj->ang.y, g->heading, GRAB_TURN);
    // Only the position decides arrival. A turn still under way is completed at once by the
    // assignment below.
    if (g->x == g->end_x && g->z == g->end_z) {
      obj->ang.y = g->heading;
      g->arrived = 1;
    }
  } else {
    obj->ang.y = g->heading;
  }
  // Written on each run, after arrival too, so the fighter is held at the end point until done is
  // set.
  obj->pos.x = g->x;
  obj->pos.z = g->z;
  obj->motion |= RVOBJ_POS_CHANGED | RVOBJ_ANG_CHANGED;
  return 1.0f;
}

// ---- The camera wall ---------------------------------------------------------------------------

void zov_camera_wall_show_hide_alpha(camera_zone* zones) {
  auto* p = reinterpret_cast<rvproc*>(item_check(&g_game_info.bgnd.camera_wall_item));
  auto* w = p ? reinterpret_cast<camera_wall_pdata*>(pdata_of_proc(p)) : nullptr;
  if (!w) {
    rvhdr* data = nullptr;
    p = _create_rvproc_generic_nostack(PID_CAMERA_WALL, PRIORITY_CAMERA_WALL,
                                       p_camera_wall_show_hide_alpha, sizeof(camera_wall_pdata),
                                       &data);
    if (!p || !data) return;
    w = reinterpret_cast<camera_wall_pdata*>(data);
    item_set(&g_game_info.bgnd.camera_wall_item, as_rvhdr(p));
  }
  zero_pdata_payload(sizeof(camera_wall_pdata), as_rvhdr(w));
  w->zones = zones;
  // -1 means no zone. The cleared value 0 would name the first zone, and the first run would then
  // undo changes never made.
  w->current = -1;
  rvobj* bg = wall_bgnd();
  for (camera_zone* z = zones; z && z->kind < CAMERA_ZONE_END; ++z) {
    if (z->kind == CAMERA_ZONE_CIRCLE) z->area[3] = z->area[2] * z->area[2];
    if (!bg) continue;
    each_id(z->show.get(), [&](s32 id) {
      if (rvsobj* s = obj_find_sobj_by_id(bg, u32(id))) s->z_offset = WALL_SHOWN_Z_OFFSET;
    });
    each_id(z->mark.get(), [&](s32 id) {
      rvsobj* s = obj_find_sobj_by_id(bg, u32(id));
      RpAtomic* a = s ? s->atomic.get() : nullptr;
      if (RpGeometry* geometry = a ? RpAtomicGetGeometry(a) : nullptr) {
        // The geometry must modulate by its material colour, or the colours and alpha set on its
        // materials would not affect the picture.
        geometry->flags |= rpGEOMETRYMODULATEMATERIALCOLOR;
        atomic_set_transl_flag(a);
      }
    });
  }
}

void zov_wzp_camera_tarvchar_show_hide_alpha(s32 id, rvobj* obj) {
  if (id < WALL_EXTRA_FIRST || id > WALL_EXTRA_LAST || !obj) return;
  auto* p = reinterpret_cast<rvproc*>(item_check(&g_game_info.bgnd.camera_wall_item));
  auto* w = p ? reinterpret_cast<camera_wall_pdata*>(pdata_of_proc(p)) : nullptr;
  // Without a running wall there is no slot to fill, so the object is not registered.
  if (!w) return;
  item_set(&w->extras[id - WALL_EXTRA_FIRST], as_rvhdr(obj));
  obj_create_sobjs(obj);
  if (rvsobj* first = obj_first_sobj(obj)) sobj_set_priority(first, RVSOBJ_PRIORITY_TRANSLUCENT);
}

f32 p_camera_wall_show_hide_alpha() {
  auto* w = reinterpret_cast<camera_wall_pdata*>(apdata);
  if (!w) return -1.0f;
  if (!w->zones) return 1.0f;
  RVVECTOR cam = {0.0f, 0.0f, 0.0f};  // without a camera: the origin
  get_camera_position(&cam);
  // The first zone that holds the camera wins, so the order of the list decides where zones
  // overlap. The entry with the end kind stops the search.
  s32 found = 0;
  const camera_zone* z = w->zones.get();
  while (z[found].kind < CAMERA_ZONE_END && !zone_holds(&z[found], cam.x, cam.z)) ++found;
  const s32 next = z[found].kind < CAMERA_ZONE_END ? found : -1;
  if (next != w->current) {
    // The old zone is undone before the new one is applied. An id hidden by both is shown and then
    // hidden again, so it ends up as the new zone wants it.
    if (w->current >= 0) {
      const camera_zone& old = z[w->current];
      show_ids(old.hide.get(), true);
      show_ids(old.show.get(), false);
      mark_ids(w, old.mark.get(), false);
    }
    if (next >= 0) {
      const camera_zone& now = z[next];
      show_ids(now.hide.get(), false);
      show_ids(now.show.get(), true);
      mark_ids(w, now.mark.get(), true);
    }
    w->current = next;
  }
  // The restored flag makes this happen once per start of the wall, not on each run while the
  // transition lasts.
  if ((g_game_info.flags[0] & GI0_LEVEL_TRANSITION) && !w->restored) {
    w->restored = 1;
    if (rvobj* bg = wall_bgnd())
      for (s32 id = WALL_RESTORED_FIRST; id <= WALL_RESTORED_LAST; ++id)
        if (rvsobj* s = obj_find_sobj_by_id(bg, u32(id))) {
          sobj_set_color_for_all_materials(s, &kOpaqueWhite);
          s->render &= u8(~RVSOBJ_NO_ZWRITE);
        }
  }
  return 1.0f;
}

// ---- The snapshot fade -------------------------------------------------------------------------

void start_rvpfx_FadeSnapShot() {
  // A fade still running is removed first, since both would share fading_screen and
  // snapshot_alpha.
  if (item_check(&fading_screen.fade_object)) {
    DeleteCameraSnapShot();
    destroy_rvprocs_pid(PID_SNAPSHOT_FADE);
  }
  fading_screen.snapshot_in_progress = 1;
  TakeCameraSnapShot();
  fading_screen.snapshot_in_progress = 0;
  RwTexture* texture = fading_screen.texture;
  if (!texture) {
    DeleteCameraSnapShot();
    return;
  }
  snapshot_alpha = 255.0f;
  rvpdata_screen_obj* picture =
      load_2d_pfxobj_with_texture(SNAPSHOT_PICTURE_OID, texture, 0, SNAPSHOT_LAYER);
  if (!picture) {
    DeleteCameraSnapShot();
    return;
  }
  // The picture covers the screen by its scale: the texture's pixels stay as large as they are.
  const RwRaster* raster = texture->raster;
  // Screen size over texture size: a raster 512 wide on a screen 640 wide is drawn at 1.25. A
  // missing raster or zero size falls back to 1 and avoids the division by zero.
  picture->scale_x = raster && raster->width ? f32(screen_width) / f32(raster->width) : 1.0f;
  picture->scale_y = raster && raster->height ? f32(screen_height) / f32(raster->height) : 1.0f;
  picture->x = 0;
  picture->y = 0;
  item_set(&fading_screen.fade_object, &picture->hdr);
  // Without the process nothing would fade the picture or remove it, so the snapshot is deleted
  // here.
  if (!_create_rvproc_generic_nostack(PID_SNAPSHOT_FADE, PRIORITY_SNAPSHOT_FADE, p_rvpfx_fadingrun,
                                      0, nullptr))
    DeleteCameraSnapShot();
}

f32 p_rvpfx_fadingrun() {
  snapshot_alpha -= SNAPSHOT_FADE_STEP * game_speed;
  auto* picture = reinterpret_cast<rvpdata_screen_obj*>(item_check(&fading_screen.fade_object));
  // Tested before the cast to u8, so a negative alpha can't wrap round to a bright one. At game
  // speed 1 the alpha is 251 on the first run and 3 on the 63rd, and the 64th removes the
  // snapshot.
  if (snapshot_alpha <= 0.0f || !picture) {
    DeleteCameraSnapShot();
    return -1.0f;
  }
  pfx_2d_obj_set_alpha(picture, u8(snapshot_alpha));
  return 1.0f;
}
