// flares.cpp -- the lens flares of two arenas: 2D pictures strung along the line from the screen
// centre toward the sun, faded as the sun leaves the middle of the view and hidden when it is 40
// degrees off or behind an obstruction.

#include <cmath>
#include <cstdlib>

#include "combat/looks/looks.h"
#include "fight/camera/camera.h"
#include "fight/game/game_info.h"
#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_pdata.h"
#include "particles/twod/pfx2d.h"
#include "platform/os.h"
#include "renderkit/rwdraw.h"

// Draws a sun's lens flares over the fight. An arena's start function hands the sun, a lens table
// and any blocking boxes to a process, whose first body waits for the fighting flag, loads the
// pictures into flare_data and leaves them off the screen. It then jumps to a second body that
// turns the camera's pose into a view each tick, and places, fades, shows or hides the pictures by
// it. Both bodies share flare_data and flare_sun, so the first must have filled them before the
// second runs.
flare_state flare_data;
RVVECTOR flare_sun;

const lens_entry atrium_lens_table[] = {
    {-0.65f, "AT_FLARES3"},  {-0.5f, "AT_FLARES2"},  {-0.35f, "AT_FLARES1"},
    {-0.08f, "AT_FLAREDOT"}, {0.19f, "AT_FLAREDOT"}, {0.5f, "AT_FLARES5"},
    {0.75f, "AT_FLARES6"},   {1.0f, "AT_FLARES7"},   {0.0f, nullptr}};
const lens_entry duskmere_lens_table[] = {
    {-0.65f, "DM_FLARES3"},  {-0.5f, "DM_FLARES2"},  {-0.35f, "DM_FLARES1"},
    {-0.08f, "DM_FLAREDOT"}, {0.19f, "DM_FLAREDOT"}, {0.5f, "DM_FLARES5"},
    {0.75f, "DM_FLARES6"},   {1.0f, "DM_FLARES7"},   {0.0f, nullptr}};
const RVVECTOR atrium_sun = {105.993f, 79.428f, 259.765f};
const RVVECTOR duskmere_sun = {-97.4f, 58.0f, -29.0f};
// The plane is z = 22.25, so only the x and y ranges are compared; the z entries of min and max
// are never read.
const lens_box atrium_lens_boxes[1] = {{2, 22.25f, {-7.75f, 0.0f, 22.25f}, {8.16f, 9.55f, 22.25f}}};

namespace {

constexpr f32 PI = 3.14159265f;
constexpr f32 TWO_PI = 6.28318531f;

f32 component(const RVVECTOR* v, s32 axis) { return axis == 0 ? v->x : axis == 1 ? v->y : v->z; }

// An angle wrapped into one turn and then into (-pi, pi].
f32 wrap(f32 a) {
  // fmod keeps the sign of its input, hence the lift of negative results. Example: headings 3.1
  // and -3.1 differ by 6.2, which wraps to about -0.083, the short way round.
  a = std::fmod(a, TWO_PI);
  if (a < 0.0f) a += TWO_PI;
  if (a > PI) a -= TWO_PI;
  return a;
}

lensflare_pdata* flare_pdata() {
  return reinterpret_cast<lensflare_pdata*>(apdata ? apdata : nullptr);
}

// The pointers are stored, not the data behind them, so what they point to must outlive the
// process; the callers pass file-level constants. Without a process or its data, nothing is
// started.
void start_lensflare(const RVVECTOR* sun, const lens_entry* lens, const lens_box* boxes,
                     s32 count) {
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_tinystack(PID_LENSFLARE, PRIORITY_LENSFLARE, lensflare_proc,
                                        sizeof(lensflare_pdata), &data) ||
      !data)
    return;
  auto* d = reinterpret_cast<lensflare_pdata*>(data);
  d->sun = sun;
  d->lens = lens;
  d->boxes = boxes;
  d->box_count = count;
}

void show_flares(bool on) {
  for (s32 i = 0; i < flare_data.count; ++i) {
    rvpdata_screen_obj* p = flare_data.flares[i].picture;
    if (!p) continue;
    if (on)
      insert_screen_obj(&p->hdr);
    else
      pull_screen_obj(p);
  }
}

}  // namespace

bool lens_box_hit(const lens_box* box, const RVVECTOR* from, const RVVECTOR* dir) {
  if (box->axis < 0 || box->axis > 2) return false;
  const f32 d = component(dir, box->axis);
  // A component near zero would make the division below blow up.
  if (std::fabs(d) < 0.0001f) return false;
  // Steps along dir to the plane. From (0, 5, 0) along (0, 0, 1) to the plane z = 22.25, t is
  // 22.25 and the meeting point has x 0 and y 5, inside the atrium box, so it is a hit.
  const f32 t = (box->plane - component(from, box->axis)) / d;
  for (s32 axis = 0; axis < 3; ++axis) {
    if (axis == box->axis) continue;
    const f32 at = component(from, axis) + t * component(dir, axis);
    // Written as a negated test so that a NaN coordinate counts as a miss.
    if (!(at > box->min[axis] && at < box->max[axis])) return false;
  }
  return true;
}

lensflare_view lensflare_look(const RVVECTOR* pos, const RVVECTOR* ang, const RVVECTOR* sun,
                              const lens_box* boxes, s32 box_count) {
  RVVECTOR dir = {sun->x - pos->x, sun->y - pos->y, sun->z - pos->z};
  // Unit length gives the near-parallel threshold in lens_box_hit the same meaning at any distance
  // from the sun.
  normalize_v3(&dir);
  RVVECTOR angles;
  v3_to_xy_ang(&angles, &dir);
  const f32 pitch = wrap(angles.x - ang->x);
  const f32 heading = wrap(angles.y - ang->y);
  // The ratios are filled in even for a hidden view. A heading difference of 0.349 gives a = 0.5.
  lensflare_view view = {false, heading / LENSFLARE_LIMIT, pitch / LENSFLARE_LIMIT};
  if (std::fabs(pitch) >= LENSFLARE_LIMIT || std::fabs(heading) >= LENSFLARE_LIMIT) return view;
  for (s32 i = 0; i < box_count; ++i)
    if (lens_box_hit(&boxes[i], pos, &dir)) return view;
  view.visible = true;
  return view;
}

s32 lensflare_alpha(const lensflare_view& view) {
  const f32 m = std::fmax(std::fabs(view.a), std::fabs(view.b));
  // m = 0 gives 255, m = 0.5 gives 159 and m just under 1 gives 63, so a visible view's alpha fits
  // the u8 that lensflare_proc2 casts it to.
  return s32(255.0f * (0.25f + 0.75f * (1.0f - m)));
}

void atrium_start_lensflare() {
  start_lensflare(&atrium_sun, atrium_lens_table, atrium_lens_boxes, 1);
}

void duskmere_start_lensflare() { start_lensflare(&duskmere_sun, duskmere_lens_table, nullptr, 0); }

void duskmere_stop_lensflare() { destroy_rvprocs_pid(PID_LENSFLARE); }

f32 lensflare_proc() {
  while (!(g_game_info.flags[0] & GI0_FIGHTING)) rvproc_sleep(1.0f);
  lensflare_pdata* d = flare_pdata();
  if (!d) return -1.0f;
  flare_sun = *d->sun;
  const s32 mode = get_mode_of_play();
  const sec_slot_handle slot =
      mode == MODE_OF_PLAY_BOARD_GAME || mode == MODE_OF_PLAY_BOARD_GAME_FIGHT
          ? LENSFLARE_BOARD_SLOT
          : ARENA_ART_SLOT;
  flare_data = {};
  s32 n = 0;
  for (const lens_entry* e = d->lens; e && e->texture && n < LENSFLARE_MAX; ++e) {
    rvpdata_screen_obj* p =
        load_named_2d_pfxobj(slot, LENSFLARE_SCREEN_ID, e->texture, 0, LENSFLARE_LAYER);
    // A flare whose picture the arena lacks is left out: it has no size to place it by.
    if (!p || !p->sprite) {
      if (p) destroy_screen_obj(p);
      OSReport("duelforge: the lens flare picture %s is missing; that flare is left out\n",
               e->texture);
      continue;
    }
    // n advances only for a loaded picture, so the slots stay packed and lensflare_proc2 can use
    // each picture without a null test.
    flare_slot& f = flare_data.flares[n++];
    f.picture = p;
    f.position = e->position;
    f.half_width = f32(p->sprite->texture_width) * 0.5f;
    f.half_height = f32(p->sprite->texture_height) * 0.5f;
    p->x = s32(f32(screen_width) * 0.5f - f.half_width);
    p->y = s32(f32(screen_height) * 0.5f - f.half_height);
    // Source alpha with a destination factor of one adds the flare to the scene, so a lower alpha
    // dims its glow and never darkens what lies behind.
    p->blend = u32(rwBLENDSRCALPHA) << 16 | u32(rwBLENDONE);
    p->sprite->src_blend = rwBLENDSRCALPHA;
    p->sprite->dst_blend = rwBLENDONE;
    // Starts off the screen, matching shown = 0 below; the first visible tick inserts it.
    pull_screen_obj(p);
    rv_append(&p->hdr, &aproc->data_list);
  }
  flare_data.count = n;
  if (n == 0) return -1.0f;
  flare_data.shown = 0;
  jump_sleep(lensflare_proc2, 0.0f);
}

f32 lensflare_proc2() {
  lensflare_pdata* d = flare_pdata();
  rvobj* camera = camera_object();
  if (!d || !camera) {
    flare_data = {};
    return -1.0f;
  }
  const lensflare_view view =
      lensflare_look(&camera->pos, &camera->ang, &flare_sun, d->boxes, d->box_count);
  if (view.visible) {
    const f32 half_w = f32(screen_width) * 0.5f, half_h = f32(screen_height) * 0.5f;
    const u8 alpha = u8(lensflare_alpha(view));
    for (s32 i = 0; i < flare_data.count; ++i) {
      flare_slot& f = flare_data.flares[i];
      // Scales the view by the flare's place on the line. On a 640 wide screen, a = 0.5 and
      // position 0.5 put the flare's centre at x = 400; a negative position puts it on the far
      // side of the centre.
      f.picture->x = s32(half_w + half_w * view.a * f.position - f.half_width);
      f.picture->y = s32(half_h + half_h * view.b * f.position - f.half_height);
      pfx_2d_obj_set_alpha(f.picture, alpha);
    }
    // Inserted only on the change from hidden, and after the placing above, so a returning flare
    // doesn't appear at its old spot.
    if (!flare_data.shown) show_flares(true);
    flare_data.shown = 1;
  } else if (flare_data.shown) {
    show_flares(false);
    flare_data.shown = 0;
  }
  return 1.0f;
}
