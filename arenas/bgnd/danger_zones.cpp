// danger_zones.cpp -- the arena's danger zones: invisible boxes and cylinders that report a
// fighter touching them to a routine of the arena script without pushing him, and the danger-zone
// reaction that such a routine registers for the fighter's next hit reaction.

#include "arenas/bgnd/bgnd.h"

#include "arenas/bgnd/bgnd_local.h"
#include "fight/fighter/fighter.h"

// Keeps a fixed table of zone records and mirrors each zone in use as a background obstacle that
// detects without pushing. Creation fills a slot, builds the obstacle, ties it to a script routine
// if one is given, and leaves it disabled, so a separate enable call must follow. The shape
// setters take no slot: they edit the zone chosen by g_active_bgnd_danger_zone and rebuild its
// obstacle. A non-null obj marks a slot as in use, and the functions that take a slot rely on that
// test. The callback pair works on a fighter's record and does not touch the table.
bgnd_danger_zone bgnd_danger_zones[BGND_DANGER_ZONES];
u32 g_active_bgnd_danger_zone = 0;

namespace {

constexpr s32 DANGER_ZONE_OBSTACLE_TYPE = 7;
constexpr s32 ZONE_MONITOR_PRESET = 0;  // pushes by the zone, any state

// Builds the zone's shape from its record and makes it a background obstacle that detects without
// pushing; the zone is left disabled.
void build(u32 slot) {
  bgnd_danger_zone& z = bgnd_danger_zones[slot];
  col_shape shape = {};
  // Depth and angle reach only the box; for both cylinder kinds the width field is passed as the
  // radius.
  if (z.kind == BGND_ZONE_BOX)
    build_col_shape_vertical_box(&shape, &z.center, z.width, z.height, z.depth, z.y_angle);
  else
    build_col_shape_vertical_cylinder(&shape, &z.center, z.width, z.height);
  obstacle* o = add_shape_to_background_obstacle_list(&shape, z.obstacle_id);
  z.obj = o;
  // Without an obstacle obj stays null, so the slot counts as free and the setters ignore it.
  if (!o) return;
  if (z.kind == BGND_ZONE_INVERTED_CYLINDER) o->flags |= OBSTACLE_INVERTED;
  o->flags |= OBSTACLE_DANGER_ZONE;
}

// A changed record takes effect only through a new obstacle under the same id. The zone ends up
// disabled, so a script that edits an enabled zone must enable it again.
void rebuild_active() {
  const u32 slot = g_active_bgnd_danger_zone;
  bgnd_danger_zone& z = bgnd_danger_zones[slot];
  if (z.obj) delete_obstacle_from_background_by_id(z.obstacle_id);
  build(slot);
  set_background_obstacle_repel_flag(z.obstacle_id, 0);
  bgnd_enable_danger_zone(slot, 0);
}

bgnd_danger_zone* active_zone() {
  bgnd_danger_zone& z = bgnd_danger_zones[g_active_bgnd_danger_zone];
  return z.obj ? &z : nullptr;
}

}  // namespace

void bgnd_create_danger_zone(u32 kind, u32 slot, u32 id, f32 height, u32 routine) {
  // An occupied slot is refused, so a zone must be deleted before its slot can be used again.
  if (kind > BGND_ZONE_INVERTED_CYLINDER || slot >= u32(BGND_DANGER_ZONES) ||
      get_obstacle_type_from_id(id) != DANGER_ZONE_OBSTACLE_TYPE || bgnd_danger_zones[slot].obj)
    return;
  bgnd_danger_zone& z = bgnd_danger_zones[slot];
  // Width and depth start at 1 and the centre at the origin until the setters change them. The
  // height is fixed here, as no setter covers it.
  z = {kind, id, height, 1.0f, 1.0f, 0.0f, {0.0f, 0.0f, 0.0f}, nullptr, routine};
  build(slot);
  if (routine)
    bgnd_collision_if_monitor_col_as(BGND_DANGER_ZONE_LIST, id, routine, ZONE_MONITOR_PRESET);
  set_background_obstacle_repel_flag(id, 0);
  bgnd_enable_danger_zone(slot, 0);
  // The new zone becomes the active one, so setters called next shape it without selecting it
  // first.
  g_active_bgnd_danger_zone = slot;
}

void bgnd_delete_danger_zone(u32 slot) {
  if (slot >= u32(BGND_DANGER_ZONES) || !bgnd_danger_zones[slot].obj) return;
  delete_obstacle_from_background_by_id(bgnd_danger_zones[slot].obstacle_id);
  bgnd_danger_zones[slot].obj = nullptr;
}

// Keeps the monitor and the obstacle in step. A zone with routine 0 was never given a monitor, so
// only its obstacle flag changes.
void bgnd_enable_danger_zone(u32 slot, s32 on) {
  if (slot >= u32(BGND_DANGER_ZONES) || !bgnd_danger_zones[slot].obj) return;
  const bgnd_danger_zone& z = bgnd_danger_zones[slot];
  if (z.routine) {
    if (on)
      bgnd_collision_if_enable_col(BGND_DANGER_ZONE_LIST, z.obstacle_id);
    else
      bgnd_collision_if_disable_col(BGND_DANGER_ZONE_LIST, z.obstacle_id);
  }
  set_background_obstacle_disable_flag(z.obstacle_id, on ? 0 : 1);
}

void bgnd_set_active_danger_zone(u32 slot) {
  // The slot may be empty: the setters then do nothing.
  if (slot < u32(BGND_DANGER_ZONES)) g_active_bgnd_danger_zone = slot;
}

void bgnd_set_danger_zone_y_angle(f32 angle) {
  bgnd_danger_zone* z = active_zone();
  if (!z || z->kind != BGND_ZONE_BOX) return;
  z->y_angle = angle;
  rebuild_active();
}

void bgnd_set_danger_zone_depth(f32 depth) {
  bgnd_danger_zone* z = active_zone();
  if (!z || z->kind != BGND_ZONE_BOX) return;
  z->depth = depth;
  rebuild_active();
}

void bgnd_set_danger_zone_width(f32 width) {
  bgnd_danger_zone* z = active_zone();
  if (!z) return;
  z->width = width;
  rebuild_active();
}

void bgnd_set_danger_zone_radius(f32 radius) {
  bgnd_danger_zone* z = active_zone();
  if (z && z->kind != BGND_ZONE_BOX) bgnd_set_danger_zone_width(radius);
}

void bgnd_set_danger_zone_center_position(f32 x, f32 y, f32 z) {
  bgnd_danger_zone* zone = active_zone();
  if (!zone) return;
  zone->center = {x, y, z};
  rebuild_active();
}

void bgnd_set_viewing_of_danger_zones(s32 on) {
  u8& f = g_game_info.flags[2];
  f = on ? u8(f | GI2_COLLISION_DRAW_3) : u8(f & ~GI2_COLLISION_DRAW_3);
  set_collision_render_state(on);
}

void bgnd_register_danger_zone_callback(rvpdata_plyr* record, s32 reaction) {
  if (!record) return;
  record->bgnd_reaction_override = reaction;
  if (plyr_info_struct* p = record->plyr_info) p->bgnd_coll_flags |= PLYR_INFO_DANGER_ZONE_RX;
}

void bgnd_clear_danger_zone_callback(rvpdata_plyr* record) {
  if (!record) return;
  // -1 stands for no override, since registration may store any other reaction number.
  record->bgnd_reaction_override = -1;
  if (plyr_info_struct* p = record->plyr_info) p->bgnd_coll_flags &= u8(~PLYR_INFO_DANGER_ZONE_RX);
}

void forget_danger_zones() {
  // Only the pointers are dropped; no obstacle is deleted here.
  for (bgnd_danger_zone& z : bgnd_danger_zones) z.obj = nullptr;
  g_active_bgnd_danger_zone = 0;
}
