// wall_hider.cpp -- the wall hider: a process that hides the walls standing between the camera
// and the fight while the camera swings behind them, by checks of the camera's heading against
// planes that the arena script adds.

#include "arenas/bgnd/bgnd.h"

#include <cmath>

#include "fight/camera/camera.h"
#include "kernel/proc/rv_pdata.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/obj/rv_obj.h"

namespace {

// Each pass of the process weighs the camera's distance and heading against a list of plane
// checks, and switches a check's walls and effects only when its answer changes. A script starts
// the hider, adds a check, then adds walls and effects, which go into the check added last. The
// game info holds the hider's data, and the entry functions that need it do nothing while it is
// null.
constexpr s32 PID_WALL_HIDER = 0x8107;
constexpr s32 WALL_HIDER_PRIORITY = 31;
constexpr u8 HIDER_PAUSED = 0x80, HIDER_STOP = 0x40;
// A squared length: 100 stands for 10 units from the origin.
constexpr f32 HIDE_DISTANCE_START = 100.0f;
constexpr s32 SHOWN_WALL_PRIORITY = 20;  // a wall the hider shows draws with the late scenery
constexpr s32 CHECK_WALLS = 8, CHECK_EFFECTS = 4;
constexpr u32 FX_OWNER_BACKGROUND = 4;

// A plane check: the walls it hides and shows and the effects it hides while the camera looks
// through the plane from far enough out.
struct normal_check {
  rvhdr hdr;
  u32 hide[CHECK_WALLS];
  s32 hide_count;
  u32 show[CHECK_WALLS];
  s32 show_count;
  fx_handle fx[CHECK_EFFECTS];
  s32 fx_count;
  f32 normal[3];
  f32 d;
  s32 state;  // 1 while the walls are hidden
};
static_assert(sizeof(normal_check) == 120);

struct wall_hider_data {
  rvhdr hdr;
  rvlist checks;                 // owning
  f32 hide_distance;             // compared with the camera's squared distance from the origin
  u8 flags;                      // HIDER_*
  // Points into the checks list without owning, so it must be cleared whenever that list is
  // destroyed.
  addr32<normal_check> current;  // the check the adding operations fill
};

wall_hider_data* hider() {
  return static_cast<wall_hider_data*>(g_game_info.bgnd.wall_hider.get());
}
normal_check* current_check() {
  wall_hider_data* h = hider();
  return h ? h->current.get() : nullptr;
}

// The two wall lists go opposite ways: state 1 hides the first and shows the second, state 0
// reverses both.
void flip(rvobj* bg, normal_check* c, s32 state) {
  c->state = state;
  const bool hide = state == 1;
  for (s32 i = 0; i < c->hide_count; ++i)
    hide ? hide_sobj_by_sobj_id(bg, c->hide[i]) : unhide_sobj_by_sobj_id(bg, c->hide[i]);
  for (s32 i = 0; i < c->show_count; ++i)
    hide ? unhide_sobj_by_sobj_id(bg, c->show[i]) : hide_sobj_by_sobj_id(bg, c->show[i]);
  for (s32 i = 0; i < c->fx_count; ++i) fx_hide(c->fx[i], hide ? 1 : 0);
}

void hider_step(wall_hider_data* h, rvobj* bg, const rvobj* camera) {
  const RVVECTOR& p = camera->pos;
  // Left squared to match hide_distance: a camera at (6, 0, 8) gives 36 + 64 = 100 and just meets
  // the starting distance.
  const f32 s = p.x * p.x + p.y * p.y + p.z * p.z;
  const f32 heading = camera->ang.y;
  // The y part is zero, so the camera's pitch and a normal's y play no part.
  const f32 f[3] = {std::sin(heading), 0.0f, std::cos(heading)};  // (0, 0, 1) turned about y
  for (rvptr* n = first_rvptr(&h->checks); n; n = next_rvptr(n)) {
    auto* c = reinterpret_cast<normal_check*>(n->target.get());
    // For a unit horizontal normal this is the cosine of the angle to it, so d = 0.5 passes within
    // 60 degrees either side.
    const f32 facing = c->normal[0] * f[0] + c->normal[1] * f[1] + c->normal[2] * f[2];
    if (s >= h->hide_distance && facing >= c->d) {
      if (c->state == 0) flip(bg, c, 1);
    } else if (c->state == 1) {
      flip(bg, c, 0);
    }
  }
}

f32 p_hide_walls() {
  for (;;) {
    auto* h = reinterpret_cast<wall_hider_data*>(apdata);
    rvobj* camera = camera_object();
    rvobj* bg = retrieve_bgnd_obj();
    if (!camera || !h || !bg || (h->flags & HIDER_STOP)) rvproc_die();
    // Pausing only skips the step: walls already hidden stay hidden.
    if (!(h->flags & HIDER_PAUSED)) hider_step(h, bg, camera);
    rvproc_sleep(1.0f);
  }
}

}  // namespace

void bgnd_start_wall_hider() {
  rvobj* bg = retrieve_bgnd_obj();
  if (!bg) return;
  rvhdr* data = nullptr;
  rvproc* proc = _create_rvproc_generic_tinystack(PID_WALL_HIDER, WALL_HIDER_PRIORITY, p_hide_walls,
                                                  sizeof(wall_hider_data), &data);
  if (!proc || !data) return;
  auto* h = reinterpret_cast<wall_hider_data*>(data);
  h->checks = nullptr;
  h->hide_distance = HIDE_DISTANCE_START;
  h->flags = 0;
  h->current = nullptr;
  rv_insert(as_rvhdr(proc), &bg->further_list);
  g_game_info.bgnd.wall_hider = h;
}

void bgnd_enable_wall_hider(s32 on) {
  if (wall_hider_data* h = hider())
    h->flags = on ? u8(h->flags & ~HIDER_PAUSED) : u8(h->flags | HIDER_PAUSED);
}

void bgnd_set_wall_hide_distance(f32 d) {
  if (wall_hider_data* h = hider()) h->hide_distance = d;
}

void bgnd_add_new_normal_check_for_hider(f32 nx, f32 ny, f32 nz, f32 d) {
  wall_hider_data* h = hider();
  if (!h) return;
  auto* c = reinterpret_cast<normal_check*>(get_rvhdr_generic(sizeof(normal_check)));
  if (!c) return;
  c->hide_count = c->show_count = c->fx_count = 0;
  c->normal[0] = nx;
  c->normal[1] = ny;
  c->normal[2] = nz;
  c->d = d;
  c->state = 0;
  // The list owns the check once it is inserted; on failure it must be freed here.
  if (!rv_insert(&c->hdr, &h->checks)) return rvhdr_destroy(&c->hdr);
  h->current = c;
}

void bgnd_add_wall_to_hide(u32 id) {
  normal_check* c = current_check();
  rvobj* bg = retrieve_bgnd_obj();
  if (!c || !bg || c->hide_count == CHECK_WALLS) return;
  // A new check starts in state 0, so its wall must start shown.
  unhide_sobj_by_sobj_id(bg, id);
  c->hide[c->hide_count++] = id;
}

void bgnd_add_wall_to_unhide(u32 id) {
  normal_check* c = current_check();
  rvobj* bg = retrieve_bgnd_obj();
  if (!c || !bg || c->show_count == CHECK_WALLS) return;
  obj_set_sobj_priority(bg, id, SHOWN_WALL_PRIORITY);
  // Starts hidden for the same reason, state 0 being the reverse of what flip shows.
  hide_sobj_by_sobj_id(bg, id);
  c->show[c->show_count++] = id;
}

void bgnd_add_fx_to_hide(const char* name) {
  normal_check* c = current_check();
  if (!c || !name || c->fx_count == CHECK_EFFECTS) return;
  c->fx[c->fx_count++] = fx_by_owner(name, FX_OWNER_BACKGROUND);
}

void bgnd_remove_wall_from_hider(u32 id) {
  wall_hider_data* h = hider();
  if (!h) return;
  for (rvptr* n = first_rvptr(&h->checks); n; n = next_rvptr(n)) {
    auto* c = reinterpret_cast<normal_check*>(n->target.get());
    // The last id fills the gap, so i stays put to test it: removing 5 from {5, 7, 9} leaves {9,
    // 7}, with 9 looked at next. Order is lost, which flip does not mind.
    for (s32 i = 0; i < c->hide_count;)
      if (c->hide[i] == id)
        c->hide[i] = c->hide[--c->hide_count];
      else
        ++i;
  }
}

void bgnd_pause_wall_hider() {
  if (wall_hider_data* h = hider()) h->flags |= HIDER_PAUSED;
}

void bgnd_wall_hider_forget_checks(item* seen) {
  item_clear(seen);
  wall_hider_data* h = hider();
  if (!h) return;
  h->flags |= HIDER_PAUSED;
  destroy_list(&h->checks);
  // Without this, the next wall added would be written into a destroyed check.
  h->current = nullptr;
  // Records this hider for bgnd_wall_hider_resume to look up.
  item_set(seen, &h->hdr);
}

void bgnd_wall_hider_resume(const item* seen) {
  if (auto* h = reinterpret_cast<wall_hider_data*>(item_check(seen))) h->flags &= u8(~HIDER_PAUSED);
  if (wall_hider_data* h = hider()) h->flags &= u8(~HIDER_PAUSED);
}
