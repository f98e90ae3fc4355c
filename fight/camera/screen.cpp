// screen.cpp -- the camera's screen-side services: the projection of a world point to the 2D
// layer's pixels, and the letterbox bars that slide in over the top and bottom of the picture
// for cut scenes.

#include <cmath>

#include "audio/game/game_sound.h"
#include "fight/camera/camera.h"
#include "kernel/proc/rv_services.h"
#include "particles/twod/pfx2d.h"
#include "scene/twod/twod.h"

item upper_fade_box_item = {}, lower_fade_box_item = {};

namespace {

constexpr f32 MIN_DEPTH = 0.0001f;  // a point this close or behind the camera is off the screen
constexpr f32 SCREEN_TOP = 480.0f;  // the 2D layer's height, y up from the bottom

RwV3d unit(const RwV3d& v) {
  RwV3d u;
  RwV3dNormalize(&u, &v);
  return u;
}

// The bar process's data.
struct letterbox_pdata {
  rvhdr hdr;
  s32 height;  // the lower bar's final top; 0 slides the bars out
};

rvpdata_screen_obj* bar(const item* it) {
  return reinterpret_cast<rvpdata_screen_obj*>(item_check(it));
}

void destroy_bar(item* it) {
  if (rvpdata_screen_obj* picture = bar(it)) destroy_screen_obj(picture);
  item_clear(it);
}

void set_adventure_letterbox(s32 on) {
  if (rv_mode_of_play() == MODE_OF_PLAY_ADVENTURE)
    SERVICE(camera_services, set_tarvel_letterbox)(on);
}

// Corners 0 and 3 are a quad's bottom, 1 and 2 its top (the sprite's default order).
void set_bottom(pfx2d_obj* quad, f32 y) { quad->vertices[0].y = quad->vertices[3].y = y; }
void set_top(pfx2d_obj* quad, f32 y) { quad->vertices[1].y = quad->vertices[2].y = y; }
f32 top(const pfx2d_obj* quad) { return quad->vertices[1].y; }
f32 bottom(const pfx2d_obj* quad) { return quad->vertices[0].y; }

// The bar across the picture, all four corners at height y.
void flatten(rvpdata_screen_obj* picture, f32 y) {
  picture->x = picture->y = 0;
  picture->scale_x = picture->scale_y = 1.0f;
  pfx2d_obj* quad = picture->sprite;
  const f32 left = f32((640 - screen_width) / 2), right = f32(screen_width);
  quad->vertices[0].x = quad->vertices[1].x = left;
  quad->vertices[2].x = quad->vertices[3].x = right;
  set_bottom(quad, y);
  set_top(quad, y);
}

}  // namespace

SERVICE_TABLE_DEFINE(camera_services, CAMERA_SERVICES, fight_camera);

s32 camera_get_screen_pos_from_world_pos(const RVVECTOR* world, RwV2d* out) {
  RwFrame* frame = Camera ? RwCameraGetFrame(Camera) : nullptr;
  const RwRaster* raster = Camera ? RwCameraGetRaster(Camera) : nullptr;
  if (!frame || !raster || !world || !out) return 0;
  const RwMatrix* m = RwFrameGetLTM(frame);
  const RwV3d d = {world->x - m->pos.x, world->y - m->pos.y, world->z - m->pos.z};
  const RwV3d right = unit(m->right), up = unit(m->up), at = unit(m->at);
  const f32 z = RwV3dDotProduct(&d, &at);
  if (!(z > MIN_DEPTH)) return 0;
  // Across the picture from its left (0) to its right (1), and from its top (0) to its bottom
  // (1); the frame's right row points to the picture's left.
  const RwV2d window = Camera->viewWindow, offset = Camera->viewOffset;
  const f32 sx = 0.5f + 0.5f * (offset.x - RwV3dDotProduct(&d, &right)) / (window.x * z);
  const f32 sy = 0.5f - 0.5f * (RwV3dDotProduct(&d, &up) - offset.y) / (window.y * z);
  const f32 w = f32(raster->width), h = f32(raster->height);
  out->x = w * sx;
  out->y = h - h * sy;
  return 1;
}

void add_widescreen_bars(s32 height) {
  if (find_rvproc_pid(PID_LETTERBOX)) {
    destroy_rvprocs_pid(PID_LETTERBOX);
    destroy_bar(&upper_fade_box_item);
    destroy_bar(&lower_fade_box_item);
  }
  rvpdata_screen_obj* upper =
      load_2d_pfxobj(SEC_SLOT_SYSTEM_ART, LETTERBOX_SCREEN_ID, LETTERBOX_ART, 0, LETTERBOX_LAYER);
  rvpdata_screen_obj* lower =
      load_2d_pfxobj(SEC_SLOT_SYSTEM_ART, LETTERBOX_SCREEN_ID, LETTERBOX_ART, 0, LETTERBOX_LAYER);
  if (!upper || !lower) {
    // One bar alone would show the art's own small square: neither is kept.
    if (upper) destroy_screen_obj(upper);
    if (lower) destroy_screen_obj(lower);
    return;
  }
  item_set(&upper_fade_box_item, &upper->hdr);
  item_set(&lower_fade_box_item, &lower->hdr);
  // Neither shows before the bar process has laid it flat at its edge.
  flatten(upper, SCREEN_TOP);
  flatten(lower, 0.0f);
  snd_req(SND_LETTERBOX);
  rvhdr* data = nullptr;
  if (_create_rvproc_generic_tinystack(PID_LETTERBOX, PRIORITY_LETTERBOX, p_move_widescreen_bars,
                                       sizeof(letterbox_pdata), &data))
    reinterpret_cast<letterbox_pdata*>(data)->height = height;
  set_adventure_letterbox(0);
}

void remove_widescreen_bars() {
  destroy_rvprocs_pid(PID_LETTERBOX);
  set_adventure_letterbox(0);
  if (!bar(&upper_fade_box_item) || !bar(&lower_fade_box_item)) return;
  rvhdr* data = nullptr;
  if (_create_rvproc_generic_tinystack(PID_LETTERBOX, PRIORITY_LETTERBOX, p_move_widescreen_bars,
                                       sizeof(letterbox_pdata), &data))
    reinterpret_cast<letterbox_pdata*>(data)->height = 0;
}

f32 p_move_widescreen_bars() {
  const auto* d = reinterpret_cast<const letterbox_pdata*>(apdata);
  rvpdata_screen_obj* upper_bar = bar(&upper_fade_box_item);
  rvpdata_screen_obj* lower_bar = bar(&lower_fade_box_item);
  if (!d || !upper_bar || !lower_bar || !upper_bar->sprite || !lower_bar->sprite) return -1.0f;
  pfx2d_obj* upper = upper_bar->sprite;
  pfx2d_obj* lower = lower_bar->sprite;
  const bool sliding_in = d->height != 0;
  // Each tick's place is worked out from the tick count, so the 60th lands exactly.
  if (sliding_in) {
    flatten(upper_bar, SCREEN_TOP);
    flatten(lower_bar, 0.0f);
  }
  const f32 lower_from = top(lower), upper_from = bottom(upper);
  const f32 lower_to = sliding_in ? f32(d->height) : 0.0f;
  const f32 upper_step = sliding_in ? -LETTERBOX_UPPER_STEP : LETTERBOX_UPPER_STEP;
  if (sliding_in || lower_from > 0.0f) {
    for (s32 tick = 1; tick <= LETTERBOX_TICKS; ++tick) {
      const f32 share = f32(tick) / f32(LETTERBOX_TICKS);
      set_top(lower, lower_from + (lower_to - lower_from) * share);
      set_bottom(upper, upper_from + upper_step * f32(tick));
      upper->geometry_flag = lower->geometry_flag = 1;
      rvproc_sleep(1.0f);
      // The bars may have been taken away while the process slept.
      if (!bar(&upper_fade_box_item) || !bar(&lower_fade_box_item)) return -1.0f;
    }
  }
  if (sliding_in) {
    set_adventure_letterbox(1);
  } else {
    destroy_bar(&upper_fade_box_item);
    destroy_bar(&lower_fade_box_item);
  }
  return -1.0f;
}
