// collision_draw.cpp -- the collision debug drawing: the fighters' spheres and cylinders, the
// arena's obstacles and danger zones, and in the adventure the hero's cylinder, the world
// objects and the shadow exclusion zones, as coloured lines over the frame.

#include "fight/collision/collision_local.h"

#include <cmath>

#include "fight/game/game_info.h"
#include "kernel/proc/rv_services.h"
#include "renderkit/rpworld.h"
#include "renderkit/rwdraw.h"
#include "scene/display/display.h"

namespace {

constexpr RwRGBA kWhite = {255, 255, 255, 255};
constexpr RwRGBA kRed = {255, 0, 0, 255};
constexpr RwRGBA kGreen = {0, 255, 0, 255};
constexpr RwRGBA kBlue = {0, 0, 255, 255};
constexpr RwRGBA kYellow = {255, 255, 0, 255};
constexpr RwRGBA kCyan = {0, 255, 255, 255};

constexpr s32 CIRCLE_POINTS = 16;  // i·pi/7.5: the last point closes the circle
// The twelve edges of eight corners: the top loop 0-3, the bottom loop 4-7 below it, the sides.
constexpr u16 kBoxEdges[24] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6,
                               6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7};
constexpr u16 kQuadLoop[8] = {0, 1, 1, 2, 2, 3, 3, 0};

// The camera's right and up axes in world space, for circles that face it.
RVVECTOR view_right = {1.0f, 0.0f, 0.0f};
RVVECTOR view_up = {0.0f, 1.0f, 0.0f};

// Lines through the points: a strip without indices, else the index list's pairs.
void draw_lines(const RVVECTOR* points, u32 count, RwRGBA colour, const u16* indices = nullptr,
                s32 index_count = 0) {
  RwIm3DVertex v[CIRCLE_POINTS] = {};
  for (u32 i = 0; i < count; ++i) {
    v[i].objVertex = {points[i].x, points[i].y, points[i].z};
    v[i].color = colour;
  }
  if (!RwIm3DTransform(v, count, nullptr, rwIM3D_ALLOPAQUE)) return;
  if (indices)
    RwIm3DRenderIndexedPrimitive(rwPRIMTYPELINELIST, indices, index_count);
  else
    RwIm3DRenderPrimitive(rwPRIMTYPEPOLYLINE);
  RwIm3DEnd();
}

void draw_circle(const RVVECTOR& center, f32 radius, const RVVECTOR& a, const RVVECTOR& b,
                 RwRGBA colour) {
  RVVECTOR p[CIRCLE_POINTS];
  for (s32 i = 0; i < CIRCLE_POINTS; ++i) {
    const f32 angle = f32(i) * RV_PI / 7.5f;
    v3_add_v3_scaled(&p[i], &center, &a, radius * std::cos(angle));
    v3_x_v_add_v3(&p[i], &b, radius * std::sin(angle));
  }
  draw_lines(p, CIRCLE_POINTS, colour);
}

// Eight corners: four on top, the same four `drop` below.
void draw_prism(const RVVECTOR top[4], const RVVECTOR& drop, RwRGBA colour) {
  RVVECTOR p[8];
  for (s32 i = 0; i < 4; ++i) {
    p[i] = top[i];
    v3_sub_v3(&p[i + 4], &top[i], &drop);
  }
  draw_lines(p, 8, colour, kBoxEdges, 24);
}

void draw_cylinder(const col_cylinder& c, RwRGBA colour) {
  // Two unit vectors across the axis; the prism's corners lie at radius r along both.
  const RVVECTOR& axis = c.axis.p;
  RVVECTOR across =
      std::fabs(axis.y) < 0.9f ? RVVECTOR{0.0f, 1.0f, 0.0f} : RVVECTOR{1.0f, 0.0f, 0.0f};
  RVVECTOR s, t;
  v3_cross_v3(&s, &axis, &across);
  normalize_v3(&s);
  v3_cross_v3(&t, &axis, &s);
  RVVECTOR top[4], drop;
  const f32 sign_s[4] = {1.0f, 1.0f, -1.0f, -1.0f}, sign_t[4] = {1.0f, -1.0f, -1.0f, 1.0f};
  for (s32 i = 0; i < 4; ++i) {
    v3_add_v3_scaled(&top[i], &c.base.p, &axis, c.height);
    v3_x_v_add_v3(&top[i], &s, c.radius * sign_s[i]);
    v3_x_v_add_v3(&top[i], &t, c.radius * sign_t[i]);
  }
  scale_v3(&drop, &axis, c.height);
  draw_prism(top, drop, colour);
  draw_circle(c.base.p, c.radius, s, t, colour);
}

void draw_sphere(const RVVECTOR& center, f32 radius, RwRGBA colour) {
  draw_circle(center, radius, view_right, view_up, colour);
}

void draw_objects(rvlist* objects, RwRGBA colour) {
  for (rvptr* n = first_rvptr(objects); n; n = next_rvptr(n))
    if (collision_obj* object = collision_obj_of(n)) render_col_shape(&object->shape, colour);
}

// The obstacles in their colours: `normal` for an ordinary one (none: skipped), white for a danger
// zone, cyan when disabled.
void draw_obstacles(const RwRGBA* normal) {
  for (rvptr* node = first_rvptr(&constrain_info.obstacles); node; node = next_rvptr(node)) {
    obstacle* o = obstacle_of(node);
    const bool danger = o->flags & OBSTACLE_DANGER_ZONE;
    if (!danger && !normal) continue;
    const RwRGBA colour = o->flags & OBSTACLE_DISABLED ? kCyan : danger ? kWhite : *normal;
    draw_objects(&o->objects, colour);
  }
}

void draw_world() {
  render_col_shape(&tarvel_hero_collision_shape, kWhite);
  for (rvptr* n = first_rvptr(&global_collision_list); n; n = next_rvptr(n)) {
    const collision_obj* object = collision_obj_of(n);
    if (!object) continue;
    const u32 kind = col_kind(&object->shape);
    render_col_shape(&object->shape, kind == COL_CYLINDER ? kCyan
                                     : kind == COL_QUAD   ? kGreen
                                                          : kBlue);
  }
  for (rvptr* l = first_rvptr(&tarvel_shadow_collision_lists); l; l = next_rvptr(l))
    draw_objects(&reinterpret_cast<collision_obj_list*>(l->target.get())->list, kYellow);
}

void draw_players() {
  for (const plyr_info_struct& info : g_game_info.players)
    if (plyr_collision* record = plyr_collision_of(&info)) render_player_joints(record);
}

}  // namespace

void render_col_shape(const col_shape* shape, RwRGBA colour) {
  switch (col_kind(shape)) {
    case COL_SPHERE: draw_sphere(shape->sphere.center, shape->sphere.radius, colour); break;
    case COL_CYLINDER: draw_cylinder(shape->cyl, colour); break;
    case COL_BOX: {
      const col_box& b = shape->box;
      RVVECTOR top[4], drop;
      for (s32 i = 0; i < 4; ++i) top[i] = b.corner[i].p;
      scale_v3(&drop, &b.up, b.up_max - b.up_min);
      draw_prism(top, drop, colour);
      break;
    }
    case COL_QUAD: {
      const RVVECTOR p[4] = {shape->quad.corner[0].p, shape->quad.corner[1].p,
                             shape->quad.corner[2].p, shape->quad.corner[3].p};
      draw_lines(p, 4, colour, kQuadLoop, 8);
      break;
    }
    default: break;
  }
}

void render_player_joints(plyr_collision* record) {
  for (u32 i = 0; i < record->body_count; ++i) render_col_shape(&record->body[i].world, kYellow);
  for (u32 i = 0; i < record->limb_count; ++i) {
    const col_sphere& s = record->limb[i].world.sphere;
    draw_sphere(s.center, s.radius * record->limb_scale, kBlue);
  }
  for (u32 i = 0; i < record->debug_count; ++i) render_col_shape(&record->debug[i], kRed);
  if (record->debug_count > 0) record->debug_reset = 1;
  render_col_shape(&record->body_cylinder, kGreen);
}

void render_collision_regions() {
  RwFrame* frame = Camera ? RwCameraGetFrame(Camera) : nullptr;
  if (!frame) return;
  // The view matrix's columns are the camera's axes in world space.
  RwMatrix view;
  RwMatrixInvert(&view, RwFrameGetLTM(frame));
  RwMatrixOrthoNormalize(&view, &view);
  view_right = {view.right.x, view.up.x, view.at.x};
  view_up = {view.right.y, view.up.y, view.at.y};

  void* raster = nullptr;
  u32 z_test = 0, z_write = 0;
  render_kit.render_state_get(rwRENDERSTATETEXTURERASTER, &raster);
  render_kit.render_state_get(rwRENDERSTATEZTESTENABLE, &z_test);
  render_kit.render_state_get(rwRENDERSTATEZWRITEENABLE, &z_write);
  render_kit.render_state_set(rwRENDERSTATETEXTURERASTER, nullptr);
  render_kit.render_state_set(rwRENDERSTATEZTESTENABLE, rwRenderStateValue(0));
  render_kit.render_state_set(rwRENDERSTATEZWRITEENABLE, rwRenderStateValue(0));

  const u8 select = g_game_info.flags[2];
  if (select & GI2_COLLISION_DRAW_3) {
    // The arena's danger zones only; the fighters' captured shapes count as drawn.
    for (const plyr_info_struct& info : g_game_info.players)
      if (plyr_collision* record = plyr_collision_of(&info)) record->debug_reset = 1;
    draw_obstacles(nullptr);
  } else {
    if (!(select & GI2_COLLISION_FLAG)) draw_players();
    if (!(select & GI2_COLLISION_DRAW_1)) {
      SERVICE(collision_services, render_background_danger_areas)();
      draw_obstacles(&kBlue);
    }
    if (rv_mode_of_play() == MODE_OF_PLAY_ADVENTURE && !(select & GI2_COLLISION_DRAW_2))
      draw_world();
  }

  render_kit.render_state_set(rwRENDERSTATETEXTURERASTER, raster);
  render_kit.render_state_set(rwRENDERSTATEZTESTENABLE, rwRenderStateValue(s32(z_test)));
  render_kit.render_state_set(rwRENDERSTATEZWRITEENABLE, rwRenderStateValue(s32(z_write)));
}

void set_collision_render_state(s32 on) {
  g_game_info.flags[1] = u8((g_game_info.flags[1] & ~GI1_COLLISION_DEBUG) | (on & 1));
}
