// screen_zones_test.cpp -- the camera's projection to the screen, the letterbox bars and the
// danger zones, on the renderer kit's camera without drawing: pixels worked out from the 72-degree
// view, the bars' corners tick by tick, zones lifting the camera, clearing scenery and coming back.

#include <cmath>
#include <vector>

#include "fight/camera/camera.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loading/loading.h"
#include "kernel/proc/rv_services.h"
#include "particles/twod/pfx2d.h"
#include "scene/plugins/rv_plugins.h"
#include "scene/twod/twod.h"
#include "tests/fight/camera/camera_fixture.h"

namespace {

constexpr f32 kEps = 1e-3f;
// The default view's half extents at distance 1: tan 36 degrees across, three quarters of it up.
const f32 kHalfWidth = std::tan(36.0f * 3.14159265f / 180.0f);
const f32 kHalfHeight = kHalfWidth * 0.75f;

class ScreenZones : public CameraFixture {
 protected:
  void SetUp() override {
    CameraFixture::SetUp();
    if (HasFatalFailure()) return;
    // The camera at the origin looking along +z: the frame's right row (+x) is the picture's left.
    cam->pos = {0, 0, 0};
    cam->ang = {0, 0, 0};
    update_rvobj(cam);
    xfer_camera(p_camera_proc, 1);  // the default view
    g_game_info.flags[1] |= GI1_INTRO_DONE;
    initialize_background_danger_zones();
  }
  void TearDown() override {
    g_game_info.flags[1] &= u8(~GI1_INTRO_DONE);
    initialize_background_danger_zones();
    FighterCollisionTest::TearDown();
  }

  // A lift sphere with no scenery.
  static danger_zone* lift_sphere(RVVECTOR centre, f32 radius, s32 test = DANGER_ZONE_INSIDE) {
    danger_zone* zone = add_background_danger_zone(nullptr, DANGER_ZONE_LIFT, test);
    if (zone) {
      zone->shape.kind = COL_SPHERE;
      zone->shape.sphere = {centre, radius};
    }
    return zone;
  }

  // An object whose one atomic has two materials and a bounding sphere of the radius about its
  // frame, placed at `at`; with its sub-object.
  rvsobj* scenery(RVVECTOR at, f32 radius) {
    RpClump* clump = RpClumpCreate();
    RwFrame* root = RwFrameCreate();
    RpClumpSetFrame(clump, root);
    RpAtomic* a = RpAtomicCreate();
    RwFrame* f = RwFrameCreate();
    RwFrameAddChild(root, f);
    RpAtomicSetFrame(a, f);
    RpGeometry* g = RpGeometryCreate(0, 0, 0);
    for (int i = 0; i < 2; ++i) {
      RpMaterial* m = RpMaterialCreate();
      _rpMaterialListAppendMaterial(&g->matList, m);
      RpMaterialDestroy(m);
    }
    RpGeometryGetMorphTarget(g, 0)->boundingSphere = {{0, 0, 0}, radius};
    RpAtomicSetGeometry(a, g, 0);
    RpGeometryDestroy(g);
    RpAtomicGetRvsobjData(a)->id = 7;
    RpClumpAddAtomic(clump, a);
    rvobj* obj = get_rvobj(0x100, clump);
    obj->pos = at;
    insert_fgnd_rvobj(obj);
    update_rvobj(obj);
    obj_create_sobjs(obj);
    return atomic_get_sobj(a);
  }
  static std::vector<u8> alphas(RpAtomic* a) {
    std::vector<u8> out;
    const RpGeometry* g = RpAtomicGetGeometry(a);
    for (s32 i = 0; i < g->matList.numMaterials; ++i)
      out.push_back(g->matList.materials[i]->color.alpha);
    return out;
  }

  // Runs the zones `ticks` times with the camera wanted at p.
  static void run(RVVECTOR p, s32 ticks) {
    for (s32 i = 0; i < ticks; ++i) keep_camera_out_of_danger_zones(&p);
  }
};

// ---- Projection -----------------------------------------------------------------------------

TEST_F(ScreenZones, APointProjectsToThePixelOfTheView) {
  const struct {
    RVVECTOR world;
    f32 x, y;
  } cases[] = {
      {{0, 0, 5}, 320, 240},                              // straight ahead: the middle
      {{kHalfWidth * 5, 0, 5}, 0, 240},                   // +x is the picture's left edge
      {{-kHalfWidth * 2, kHalfHeight * 2, 2}, 640, 480},  // the top right corner, y up
      {{1, 0.5f, 2}, 640 * (0.5f - 0.25f / kHalfWidth), 480 * (0.5f + 0.125f / kHalfHeight)},
  };
  for (const auto& c : cases) {
    RwV2d out = {-1, -1};
    ASSERT_EQ(camera_get_screen_pos_from_world_pos(&c.world, &out), 1);
    EXPECT_NEAR(out.x, c.x, 0.05f) << c.world.x;
    EXPECT_NEAR(out.y, c.y, 0.05f) << c.world.x;
  }
}

// Points behind the camera or on it have no place on the screen (no division by their depth),
// and the damage numbers' entry says so.
TEST_F(ScreenZones, APointBehindTheCameraProjectsOffScreen) {
  for (RVVECTOR world : {RVVECTOR{0, 0, -3}, RVVECTOR{1, 1, 0}, RVVECTOR{0, 0, 0}}) {
    RwV2d out = {-1, -1};
    EXPECT_EQ(camera_get_screen_pos_from_world_pos(&world, &out), 0);
    EXPECT_EQ(out.x, -1.0f);
    s32 x = -1, y = -1;
    EXPECT_EQ(SERVICE(gameutil_services, camera_get_screen_pos_from_world_pos)(&world, &x, &y), 0);
  }
  const RVVECTOR ahead = {0, 0, 5};
  s32 x = -1, y = -1;
  EXPECT_EQ(SERVICE(gameutil_services, camera_get_screen_pos_from_world_pos)(&ahead, &x, &y), 1);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 240);
  EXPECT_EQ(SERVICE(gameutil_services, camera_exists)(), 1);
}

// ---- Letterbox bars ---------------------------------------------------------------------------

struct Bars {
  f32 lower_top, lower_bottom, upper_bottom, upper_top;
};
Bars bars_now() {
  auto* lower = reinterpret_cast<rvpdata_screen_obj*>(item_check(&lower_fade_box_item));
  auto* upper = reinterpret_cast<rvpdata_screen_obj*>(item_check(&upper_fade_box_item));
  if (!lower || !upper) return {-1, -1, -1, -1};
  const pfx2d_vertex* l = lower->sprite->vertices;
  const pfx2d_vertex* u = upper->sprite->vertices;
  EXPECT_EQ(l[1].y, l[2].y);
  EXPECT_EQ(u[0].y, u[3].y);
  EXPECT_EQ(l[0].x, 0.0f);
  EXPECT_EQ(l[2].x, 640.0f);
  return {l[1].y, l[0].y, u[0].y, u[1].y};
}

// Height 70: the lower bar's top rises 70/60 a tick and the upper bar's bottom falls 7/6, so they
// meet at 70 pixels each after 60 ticks; height 100 slides the lower one further. Taken out, both
// slide back in 60 ticks and are destroyed.
TEST_F(ScreenZones, LetterboxBarsOfHeightSeventyMeet) {
  for (s32 height : {70, 100}) {
    SCOPED_TRACE(height);
    add_widescreen_bars(height);
    rvproc* p = find_rvproc_pid(PID_LETTERBOX);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->priority, PRIORITY_LETTERBOX);
    rvproc_dispatch();
    Bars b = bars_now();
    EXPECT_NEAR(b.lower_top, height / 60.0f, kEps);
    EXPECT_NEAR(b.upper_bottom, 480 - 7.0f / 6.0f, kEps);
    EXPECT_EQ(b.lower_bottom, 0.0f);
    EXPECT_EQ(b.upper_top, 480.0f);
    for (int i = 1; i < 60; ++i) rvproc_dispatch();
    b = bars_now();
    EXPECT_NEAR(b.lower_top, f32(height), kEps);
    EXPECT_NEAR(480 - b.upper_bottom, 70.0f, kEps);
    rvproc_dispatch();
    EXPECT_EQ(find_rvproc_pid(PID_LETTERBOX), nullptr);
    EXPECT_NEAR(bars_now().lower_top, f32(height), kEps);

    remove_widescreen_bars();
    for (int i = 0; i < 30; ++i) rvproc_dispatch();
    b = bars_now();
    EXPECT_NEAR(b.lower_top, height / 2.0f, kEps);
    EXPECT_NEAR(b.upper_bottom, 410 + 35.0f, kEps);
    for (int i = 30; i < 61; ++i) rvproc_dispatch();
    EXPECT_EQ(find_rvproc_pid(PID_LETTERBOX), nullptr);
    EXPECT_EQ(item_check(&lower_fade_box_item), nullptr);
    EXPECT_EQ(item_check(&upper_fade_box_item), nullptr);
  }
}

// Bars added again while sliding start afresh; taking them out with none does nothing but stop
// the process; the adventure hears of the bars being in, and of them going.
TEST_F(ScreenZones, BarsReplacedMidwayAndTheAdventuresWord) {
  static std::vector<s32> heard;
  heard.clear();
  camera_services.set_tarvel_letterbox = [](s32 on) { heard.push_back(on); };
  set_mode_of_play(MODE_OF_PLAY_ADVENTURE);
  add_widescreen_bars(70);
  for (int i = 0; i < 10; ++i) rvproc_dispatch();
  add_widescreen_bars(70);
  rvproc_dispatch();
  EXPECT_NEAR(bars_now().lower_top, 70 / 60.0f, kEps);
  for (int i = 0; i < 60; ++i) rvproc_dispatch();
  EXPECT_EQ(heard, (std::vector<s32>{0, 0, 1}));
  remove_widescreen_bars();
  for (int i = 0; i < 61; ++i) rvproc_dispatch();
  EXPECT_EQ(bars_now().lower_top, -1.0f);
  remove_widescreen_bars();
  EXPECT_EQ(find_rvproc_pid(PID_LETTERBOX), nullptr);
  set_mode_of_play(MODE_OF_PLAY_MENUS);
  EXPECT_EQ(heard, (std::vector<s32>{0, 0, 1, 0, 0}));
}

// ---- Danger zones ---------------------------------------------------------------------------

// Radius 2 about the origin: (1, 0, 0) goes up to sqrt 3 and (1, 1, 0) to sqrt 2; a position above
// the sphere's surface, or outside it, stays.
TEST_F(ScreenZones, ALiftSphereRaisesTheCameraOverItsSurface) {
  ASSERT_NE(lift_sphere({0, 0, 0}, 2), nullptr);
  const struct {
    RVVECTOR wanted;
    f32 y;
    s32 moved;
  } cases[] = {{{1, 0, 0}, std::sqrt(3.0f), 1},
               {{1, 1, 0}, std::sqrt(2.0f), 1},
               {{1, 1.9f, 0}, 1.9f, 0},
               {{3, 0, 0}, 0, 0}};
  for (const auto& c : cases) {
    RVVECTOR p = c.wanted;
    EXPECT_EQ(keep_camera_out_of_danger_zones(&p), c.moved);
    EXPECT_NEAR(p.y, c.y, 1e-5f);
    EXPECT_EQ(p.x, c.wanted.x);
  }
}

// Before the intro has ended no zone acts; a disabled zone never does.
TEST_F(ScreenZones, ZonesRestBeforeTheIntroAndWhileDisabled) {
  lift_sphere({0, 0, 0}, 2);
  g_game_info.flags[1] &= u8(~GI1_INTRO_DONE);
  RVVECTOR p = {1, 0, 0};
  EXPECT_EQ(keep_camera_out_of_danger_zones(&p), 0);
  EXPECT_EQ(p.y, 0.0f);
  g_game_info.flags[1] |= GI1_INTRO_DONE;
  toggle_danger_zone(0);
  EXPECT_EQ(keep_camera_out_of_danger_zones(&p), 0);
  toggle_danger_zone(0);
  EXPECT_EQ(keep_camera_out_of_danger_zones(&p), 1);
}

// toggle_danger_zone(count) and negative numbers change nothing.
TEST_F(ScreenZones, TogglingAZoneBeyondTheCountChangesNothing) {
  lift_sphere({0, 0, 0}, 2);
  lift_sphere({5, 0, 0}, 1);
  for (s32 n : {2, -1, MAX_DANGER_ZONES}) toggle_danger_zone(n);
  EXPECT_EQ(background_danger_zones[0].disabled, 0);
  EXPECT_EQ(background_danger_zones[1].disabled, 0);
  EXPECT_EQ(background_danger_zones[2].disabled, 0);
  toggle_danger_zone(1);
  EXPECT_EQ(background_danger_zones[1].disabled, 1);
}

// A scenery zone takes the atomic's world bounding sphere, prepares it for translucency, and is
// refused without an atomic; the 38th zone is refused.
TEST_F(ScreenZones, RegisteringTakesTheBoundingSphereUpToThirtySevenZones) {
  rvsobj* s = scenery({4, 1, 2}, 1.5f);
  ASSERT_NE(s, nullptr);
  RpAtomic* a = s->atomic;
  RpAtomicGetGeometry(a)->flags &= ~rpGEOMETRYMODULATEMATERIALCOLOR;
  danger_zone* zone = add_background_danger_zone(a, DANGER_ZONE_TRANSLUCENT, DANGER_ZONE_BETWEEN);
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(col_kind(&zone->shape), COL_SPHERE);
  EXPECT_NEAR(zone->shape.sphere.center.x, 4, kEps);
  EXPECT_NEAR(zone->shape.sphere.center.y, 1, kEps);
  EXPECT_NEAR(zone->shape.sphere.radius, 1.5f, kEps);
  EXPECT_EQ(zone->test, DANGER_ZONE_BETWEEN);
  EXPECT_NE(RpAtomicGetGeometry(a)->flags & rpGEOMETRYMODULATEMATERIALCOLOR, 0u);
  EXPECT_NE(RpAtomicGetRvsobjData(a)->id & RVSOBJ_TRANSLUCENT, 0u);
  set_danger_zone_properties(zone, 2.0f, 0.5f);
  EXPECT_NEAR(zone->shape.sphere.radius, 3.0f, kEps);
  EXPECT_NEAR(zone->shape.sphere.center.y, 1.5f, kEps);

  EXPECT_EQ(add_background_danger_zone(nullptr, DANGER_ZONE_TRANSLUCENT, 0), nullptr);
  EXPECT_EQ(add_background_danger_zone(nullptr, DANGER_ZONE_HIDE, 0), nullptr);
  EXPECT_EQ(number_of_danger_zones, 1);
  while (number_of_danger_zones < MAX_DANGER_ZONES) ASSERT_NE(lift_sphere({0, 0, 0}, 1), nullptr);
  EXPECT_EQ(lift_sphere({0, 0, 0}, 1), nullptr);
  EXPECT_EQ(hide_sobj_if_camera_is_in_cylinder(s, 1, 2), nullptr);
  EXPECT_EQ(number_of_danger_zones, MAX_DANGER_ZONES);
}

// The sub-object registrations: a box or a cylinder tested with the camera inside, translucent
// for "hide", hidden for "turn off"; nothing for a sub-object without an atomic.
TEST_F(ScreenZones, SubObjectZonesAreBoxesAndCylindersAroundTheCamera) {
  rvsobj* s = scenery({0, 0, 6}, 1);
  const RVVECTOR centre = {0, 0, 6};
  danger_zone* box = hide_sobj_if_camera_is_in_rectangle(s, &centre, 2, 3, 2, 0);
  danger_zone* off_box = turn_off_sobj_if_camera_is_in_rectangle(s, &centre, 2, 3, 2, 0);
  danger_zone* cyl = hide_sobj_if_camera_is_in_cylinder(s, 1, 3);
  danger_zone* off_cyl = turn_off_sobj_if_camera_is_in_cylinder(s, 1, 3);
  ASSERT_TRUE(box && off_box && cyl && off_cyl);
  for (auto [zone, kind, effect] : {std::tuple{box, COL_BOX, DANGER_ZONE_TRANSLUCENT},
                                    {off_box, COL_BOX, DANGER_ZONE_HIDE},
                                    {cyl, COL_CYLINDER, DANGER_ZONE_TRANSLUCENT},
                                    {off_cyl, COL_CYLINDER, DANGER_ZONE_HIDE}}) {
    EXPECT_EQ(col_kind(&zone->shape), kind);
    EXPECT_EQ(zone->effect, effect);
    EXPECT_EQ(zone->test, DANGER_ZONE_INSIDE);
    EXPECT_EQ(zone->atomic, s->atomic.get());
  }
  EXPECT_NEAR(cyl->shape.cyl.base.p.z, 6, kEps);
  EXPECT_NEAR(cyl->shape.cyl.height, 3, kEps);

  run({0, 1, 6.5f}, 1);
  EXPECT_EQ(alphas(s->atomic), (std::vector<u8>{96, 96}));
  EXPECT_FALSE(s->atomic->object.object.flags & rpATOMICRENDER);
  for (danger_zone* zone : {box, off_box, cyl, off_cyl}) EXPECT_EQ(zone->timer, 60);
  run({0, 1, 0}, 60);
  EXPECT_EQ(alphas(s->atomic), (std::vector<u8>{255, 255}));
  EXPECT_TRUE(s->atomic->object.object.flags & rpATOMICRENDER);

  rvsobj bare{};
  EXPECT_EQ(hide_sobj_if_camera_is_in_rectangle(&bare, &centre, 1, 1, 1, 0), nullptr);
  EXPECT_EQ(turn_off_sobj_if_camera_is_in_cylinder(nullptr, 1, 1), nullptr);
}

// Translucent while the camera is inside and for 60 ticks after it left; coming back in pauses
// the count, which goes on from where it stood once the camera leaves again.
TEST_F(ScreenZones, ATranslucentZoneRestoresSixtyTicksAfterTheCameraLeft) {
  rvsobj* s = scenery({0, 0, 6}, 2);
  danger_zone* zone = add_background_danger_zone(s->atomic, DANGER_ZONE_TRANSLUCENT, 0);
  ASSERT_NE(zone, nullptr);
  const RVVECTOR inside = {0, 0, 5}, outside = {0, 0, 0};
  run(inside, 5);
  EXPECT_EQ(alphas(s->atomic), (std::vector<u8>{96, 96}));
  EXPECT_NE(s->id & RVSOBJ_TRANSLUCENT, 0u);
  EXPECT_EQ(zone->timer, 60);
  run(outside, 40);
  EXPECT_EQ(zone->timer, 20);
  run(inside, 30);  // paused, not restarted
  EXPECT_EQ(zone->timer, 20);
  run(outside, 19);
  EXPECT_EQ(alphas(s->atomic), (std::vector<u8>{96, 96}));
  run(outside, 1);
  EXPECT_EQ(alphas(s->atomic), (std::vector<u8>{255, 255}));
  EXPECT_EQ(s->id & RVSOBJ_TRANSLUCENT, 0u);
  EXPECT_EQ(zone->timer, 0);
}

// Between the camera and the fighters: a zone in front of the camera, on its side of the fighters'
// line by more than a unit and inside the angle they span counts; one behind the camera, beyond
// the line, too close to it, beyond player 2 or off to the side does not.
TEST_F(ScreenZones, AZoneBetweenTheCameraAndTheFightersIsFound) {
  obj[0]->pos = {-1, 0, 0};
  obj[1]->pos = {1, 0, 0};
  const RVVECTOR camera = {0, 1.5f, 6};
  const struct {
    RVVECTOR centre;
    s32 between;
  } cases[] = {{{0, 1, 3}, 1},    {{0.2f, 1, 4}, 1}, {{0, 1, 8}, 0}, {{0, 1, -2}, 0},
               {{0, 1, 0.5f}, 0}, {{3, 1, 3}, 0},    {{-3, 1, 3}, 0}};
  for (const auto& c : cases) {
    danger_zone zone{};
    zone.shape.kind = COL_SPHERE;
    zone.shape.sphere = {c.centre, 0.5f};
    EXPECT_EQ(is_shape_in_frustum(&camera, &zone), c.between) << c.centre.x << " " << c.centre.z;
    build_col_shape_vertical_cylinder(&zone.shape, &c.centre, 0.5f, 2);
    EXPECT_EQ(is_shape_in_frustum(&camera, &zone), c.between) << c.centre.x << " " << c.centre.z;
  }
  danger_zone box{};
  build_col_shape_vertical_box(&box.shape, nullptr, 1, 1, 1, 0);
  EXPECT_EQ(is_shape_in_frustum(&camera, &box), 0);  // a box stands at the origin: on the line
  // Fighters on one point draw no line: nothing stands between.
  obj[1]->pos = obj[0]->pos;
  danger_zone zone{};
  zone.shape.kind = COL_SPHERE;
  zone.shape.sphere = {{-1, 1, 3}, 0.5f};
  EXPECT_EQ(is_shape_in_frustum(&camera, &zone), 0);
}

// A hiding zone tested between camera and fighters hides the scenery in the way, and shows it 60
// ticks after it left the view.
TEST_F(ScreenZones, AHidingZoneInTheWayHidesItsScenery) {
  obj[0]->pos = {-1, 0, 0};
  obj[1]->pos = {1, 0, 0};
  rvsobj* s = scenery({0, 1, 3}, 0.5f);
  danger_zone* zone = add_background_danger_zone(s->atomic, DANGER_ZONE_HIDE, DANGER_ZONE_BETWEEN);
  ASSERT_NE(zone, nullptr);
  run({0, 1.5f, 6}, 1);
  EXPECT_FALSE(s->atomic->object.object.flags & rpATOMICRENDER);
  run({6, 1.5f, 0}, 59);
  EXPECT_FALSE(s->atomic->object.object.flags & rpATOMICRENDER);
  run({6, 1.5f, 0}, 1);
  EXPECT_TRUE(s->atomic->object.object.flags & rpATOMICRENDER);
}

// The follow step lifts its destination out of a sphere and looks down from there at the
// midpoint between the fighters.
TEST_F(ScreenZones, TheFollowStepLiftsTheCameraAndLooksDownAtTheFighters) {
  tightrope_uv = {1, 0, 0};
  tightrope_perp_uv = {0, 0, -1};
  last_camera_distance = CAMERA_MIN_DISTANCE;
  camera_mode = 1;
  obj[0]->pos = {-0.7f, 0, 0};
  obj[1]->pos = {0.7f, 0, 0};
  constrain_state.along1 = -0.7f;
  constrain_state.along2 = 0.7f;
  cam->pos = {0, 1.55f, 3.6f};  // a unit farther out than the framing wants
  lift_sphere({0, 0, 2.6f}, 3);
  adj_cam_pos();
  // The framing wants (0, 1.55, 2.6), 1.55 from the sphere's centre: up to its surface above.
  const f32 lifted = std::sqrt(9.0f - 1.55f * 1.55f);
  EXPECT_NEAR(rec->destination.y, lifted, kEps);
  EXPECT_NEAR(rec->destination.z, 2.6f, kEps);
  const f32 pitch = std::atan2(lifted, 2.6f);  // down to the midpoint on the floor
  EXPECT_NEAR(rec->target_angles.x, pitch, kEps);
  EXPECT_NEAR(std::fabs(rec->target_angles.y), RV_PI, kEps);  // looking back along -z
  EXPECT_NEAR(midpoint_to_cam_vector.y, lifted / std::hypot(lifted, 2.6f), kEps);
  const f32 rate = 0.1f;
  EXPECT_NEAR(cam->pos.y, 1.55f + (lifted - 1.55f) * rate, kEps);
  EXPECT_NEAR(cam->pos.z, 3.6f - rate, kEps);
  EXPECT_GT(cam->ang.x, 0.0f);
}

}  // namespace
