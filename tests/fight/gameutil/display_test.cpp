// display_test.cpp -- the object routines on test skeletons and models: material colours by id
// and for all, bounding spheres, the practice damage number's conditions, the camera's bringing
// to the level, object lookup by id; and the point on a circle and the projectile's reach test
// from tables of points.

#include <cmath>
#include <string>

#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "renderkit/rpworld.h"
#include "scene/display/display.h"
#include "tests/scene/tracking/skeleton_fixture.h"

namespace {

// The angle is in radians from +z: x gains radius * sin and z gains radius * cos. With radius 2
// about (1, 2, 3), a quarter turn gives x = 1 + 2 = 3 and leaves z at 3. The height is the
// centre's own.
TEST(Geometry, APointOnACircleTurnsFromPlusZTowardPlusX) {
  const RVVECTOR centre = {1.0f, 2.0f, 3.0f};
  const struct {
    f32 angle;
    RVVECTOR out;
  } cases[] = {{0.0f, {1.0f, 2.0f, 5.0f}},
               {f32(M_PI / 2), {3.0f, 2.0f, 3.0f}},
               {f32(M_PI), {1.0f, 2.0f, 1.0f}},
               {f32(-M_PI / 2), {-1.0f, 2.0f, 3.0f}}};
  for (const auto& c : cases) {
    RVVECTOR out;
    get_point_on_circle(&centre, &out, 2.0f, c.angle);
    // Pi as a float is not exact, so x and z miss their round values slightly and get a tolerance;
    // y is copied and has to match exactly.
    EXPECT_NEAR(out.x, c.out.x, 1e-5f) << c.angle;
    EXPECT_EQ(out.y, c.out.y);
    EXPECT_NEAR(out.z, c.out.z, 1e-5f) << c.angle;
  }
}

TEST(Geometry, TheProjectileClassesFollowTheGroundDistances) {
  service_guard services;
  // The services hold the address of the speed, not its value, so the variable is static and each
  // case only has to assign to it.
  static f32 speed = 1.0f;
  rv_services.game_speed = &speed;
  // b at the origin; reach 1 (squared), far 25, near 4. Heights never count.
  const RVVECTOR b = {0, 0, 0};
  // All distances are squared and measured on the ground. The first two rows would be class 4 by
  // their a distances (100 from b, less from c), yet expect 0: c being within reach of b wins over
  // the other classes. The reach grows with the square of the speed because it is itself a square.
  const struct {
    RVVECTOR a, c;
    s32 flag;
    f32 speed;
    s32 expected;
  } cases[] = {
      {{10, 0, 0}, {0.5f, 9, 0.5f}, 0, 1.0f, 0},  // c within reach of b (0.5 < 1)
      {{10, 0, 0}, {1.1f, 0, 0}, 0, 1.2f, 0},     // 1.21 is within 1 x 1.2 x 1.2 = 1.44
      {{10, 0, 0}, {1.1f, 0, 0}, 0, 1.0f, 4},     // a farther from b (100) than from c (79.2)
      {{10, 0, 0}, {9, 0, 0}, 1, 1.0f, 3},        // ... and flag 1 with c within near of a
      {{10, 0, 0}, {9, 0, 0}, 0, 1.0f, 4},        // without the flag
      {{10, 0, 0}, {7, 0, 0}, 1, 1.0f, 4},        // flag 1 but c not within near (9)
      {{2, 5, 0}, {10, 0, 0}, 0, 1.0f, 2},        // a nearer b (4) than c (64 > far)
      {{2, 0, 0}, {5, 0, 0}, 0, 1.0f, 1},         // 9: not beyond far
      {{0, 0, 3}, {0, 0, -3}, 0, 1.0f, 2},        // equal: d_ab 9 is not above d_ca 36
  };
  for (const auto& c : cases) {
    speed = c.speed;
    EXPECT_EQ(simple_3d_projectile_collision(&c.a, &b, &c.c, c.flag, 1.0f, 25.0f, 4.0f), c.expected)
        << c.a.x << "," << c.a.z << " " << c.c.x << "," << c.c.z << " speed " << c.speed;
  }
}

// Collects the camera calls in order. It is a global because the lambdas below are plain function
// pointers and cannot capture.
std::string camera_calls;

TEST(Camera, TheCameraIsBroughtToTheLevelOnlyWhenItExistsAndAlwaysRestarted) {
  service_guard services;
  static s32 exists;
  gameutil_services.camera_exists = [] { return exists; };
  gameutil_services.camera_skip_intro = [] { camera_calls += "skip "; };
  gameutil_services.camera_request_midpoint = [] { camera_calls += "midpoint "; };
  gameutil_services.camera_adjust_position = [] { camera_calls += "adjust "; };
  gameutil_services.camera_restart = [] { camera_calls += "restart"; };
  exists = 1;
  camera_calls.clear();
  pos_cam_for_current_level();
  EXPECT_EQ(camera_calls, "skip midpoint adjust restart");
  // Without a camera the first three calls have to be left out, while the restart still goes
  // through.
  exists = 0;
  camera_calls.clear();
  pos_cam_for_current_level();
  EXPECT_EQ(camera_calls, "restart");
}

class Objects : public SkeletonTest {
 protected:
  // The player records are global and outlive the fixture, so their object pointers are cleared
  // before the base class takes the scene down.
  void TearDown() override {
    for (plyr_info_struct& info : g_game_info.players) info.obj = nullptr;
    SkeletonTest::TearDown();
  }
  // Reads the colour of the geometry's first material, so the atomic needs a geometry with at
  // least one.
  static RwRGBA colour_of(RpAtomic* atomic) {
    return *RpMaterialGetColor(
        _rpMaterialListGetMaterial(&RpAtomicGetGeometry(atomic)->matList, 0));
  }
  // RenderWare multiplies a material's colour into the picture only when the geometry carries this
  // flag, so setting a colour without it would change nothing on screen.
  static bool modulated(RpAtomic* atomic) {
    return (RpAtomicGetGeometry(atomic)->flags & rpGEOMETRYMODULATEMATERIALCOLOR) != 0;
  }
};

// Finds an atomic of the object's first clump by the low 12 bits of its id, or null if there is
// none. The wanted id and the result pass through statics because the callback captures nothing.
// If several match, the last one visited is returned.
RpAtomic* atomic_with_id(rvobj* obj, u32 id) {
  static RpAtomic* found;
  static u32 wanted;
  found = nullptr;
  wanted = id;
  RpClumpForAllAtomics(
      obj->clump[0],
      [](RpAtomic* a, void*) {
        if ((RpAtomicGetRvsobjData(a)->id & 0xfff) == wanted) found = a;
        // RenderWare stops the walk when the callback returns null, so the atomic is handed back
        // to go on to the next.
        return a;
      },
      nullptr);
  return found;
}

TEST_F(Objects, MaterialColoursGoToTheMaterialsOfAnIdOrToAll) {
  rvobj* obj = get_rvobj(0x40, make_clump({0x101, 0x102, 0x103}));
  ASSERT_NE(obj, nullptr);
  RpAtomic* a = atomic_with_id(obj, 0x101);
  RpAtomic* b = atomic_with_id(obj, 0x102);
  ASSERT_TRUE(a && b);
  const RwRGBA red = {255, 0, 0, 255}, blue = {0, 0, 255, 128};
  obj_set_color_for_material_by_id(obj, 0x102, &red);
  EXPECT_EQ(colour_of(b).red, 255);
  EXPECT_EQ(colour_of(b).green, 0);
  EXPECT_TRUE(modulated(b));
  EXPECT_EQ(colour_of(a).green, 255);  // still white
  EXPECT_FALSE(modulated(a));          // no material of the id: left as it was

  // Atomic 0x102 is already red, so this also shows that a colour set by id is replaced when all
  // are set.
  obj_set_color_for_all_materials(obj, &blue);
  for (u32 id : {0x101u, 0x102u, 0x103u}) {
    EXPECT_EQ(colour_of(atomic_with_id(obj, id)).blue, 255) << id;
    EXPECT_EQ(colour_of(atomic_with_id(obj, id)).alpha, 128) << id;
    EXPECT_TRUE(modulated(atomic_with_id(obj, id))) << id;
  }
  RwRGBA green = {0, 255, 0, 255};
  // Sets one material directly, without going through the object; the blue from the step before
  // has to be gone, not mixed in.
  material_set_color(_rpMaterialListGetMaterial(&RpAtomicGetGeometry(a)->matList, 0), &green);
  EXPECT_EQ(colour_of(a).green, 255);
  EXPECT_EQ(colour_of(a).blue, 0);
  obj_set_color_for_all_materials(nullptr, &red);  // nothing to colour
}

TEST_F(Objects, ASubObjectsSphereRadiusIsSetAndReadAfterAResync) {
  rvobj* obj = get_rvobj(0x41, make_clump({0x201}));
  rvsobj* sobj = obj_create_sobjs_by_id(obj, 0x201);
  ASSERT_NE(sobj, nullptr);
  sobj_set_bounding_sphere_radius(sobj, 2.5f);
  EXPECT_EQ(sobj_get_bounding_sphere_radius(sobj), 2.5f);
  RpAtomic* atomic = sobj->atomic.get();
  // Marks the sphere as out of date by hand. The next read has to bring it up to date, and the
  // cleared flag is the proof; the value it returns does not matter here.
  atomic->interpolator.flags |= rpINTERPOLATORDIRTYSPHERE;
  sobj_get_bounding_sphere_radius(sobj);
  EXPECT_FALSE(atomic->interpolator.flags & rpINTERPOLATORDIRTYSPHERE);
  EXPECT_EQ(sobj_get_bounding_sphere_radius(nullptr), 0.0f);

  const RwRGBA grey = {90, 90, 90, 255};
  sobj_set_color_for_all_materials(sobj, &grey);
  EXPECT_EQ(colour_of(atomic).red, 90);
}

TEST_F(Objects, TheFirstObjectOfTheIdIsFound) {
  rvlist list = nullptr;
  rvobj* a = get_rvobj(0x50, make_clump({1}));
  rvobj* b = get_rvobj(0x51, make_clump({1}));
  rvobj* c = get_rvobj(0x51, make_clump({1}));
  // c goes in before b, and both have the id 0x51. The search below has to return b, so it meets
  // the later insertion first.
  for (rvobj* o : {c, b, a}) insert_rvptr(get_rvptr_not_owns_rvhdr(&o->hdr), &list);
  EXPECT_EQ(find_obj_by_id(&list, 0x51), b);
  EXPECT_EQ(find_obj_by_id(&list, 0x50), a);
  EXPECT_EQ(find_obj_by_id(&list, 0x52), nullptr);
  EXPECT_EQ(find_obj_by_id(nullptr, 0x50), nullptr);
  destroy_list(&list);
}

// The point last handed to the camera and the answer it gives back, kept outside the test so that
// its lambda can reach them.
RVVECTOR projected;
s32 camera_sees;

TEST_F(Objects, TheDamageNumberNeedsADamageBone9AndACameraThatSeesIt) {
  gameutil_services.camera_get_screen_pos_from_world_pos = [](const RVVECTOR* world, s32* x,
                                                              s32* y) {
    projected = *world;
    *x = 320;
    *y = 200;
    return camera_sees;
  };
  plyr_info_struct& info = g_game_info.players[0];
  info.plyr_num = 0;
  info.obj = fighter();
  run_frames(2);
  camera_sees = 1;
  // Both amounts are too small to show, whatever their sign: 0.0099 still starts no process, while
  // 0.2 does further down.
  display_debug_damage(&info, -0.005f);
  display_debug_damage(&info, 0.0099f);
  EXPECT_EQ(find_rvproc_pid(PID_DEBUG_DAMAGE), nullptr);

  camera_sees = 0;  // behind the camera
  display_debug_damage(&info, 0.2f);
  EXPECT_EQ(find_rvproc_pid(PID_DEBUG_DAMAGE), nullptr);
  // The camera was asked about the bone's position even though it then refused, so the position
  // can be checked without a number on screen.
  EXPECT_NEAR(projected.y, 1.3f, 1e-4f);  // the chest, bone 9

  camera_sees = 1;
  display_debug_damage(&info, 0.2f);
  EXPECT_NE(find_rvproc_pid(PID_DEBUG_DAMAGE), nullptr);
  // Removes the number that was shown, so the checks for null below can only be about their own
  // calls.
  destroy_rvprocs_pid(PID_DEBUG_DAMAGE);

  // A fighter whose skeleton stops before bone 9.
  info.obj = skeleton({{0, -1, {0, 0, 0}}, {3, 0, {0, 1, 0}}});
  // This skeleton has only bones 0 and 3, so there is no position to project and the number is
  // dropped.
  display_debug_damage(&info, 0.2f);
  EXPECT_EQ(find_rvproc_pid(PID_DEBUG_DAMAGE), nullptr);
  info.obj = nullptr;
  // A player without an object and a null player both have to return before any bone is looked up.
  display_debug_damage(&info, 0.2f);
  display_debug_damage(nullptr, 0.2f);
  EXPECT_EQ(find_rvproc_pid(PID_DEBUG_DAMAGE), nullptr);
}

TEST_F(Objects, TheFarClipPlaneIsTheGameCamerasWhenThereIsOne) {
  set_far_clip_plane(50.0f);  // no camera: nothing
  RwCamera* camera = RwCameraCreate();
  ASSERT_NE(camera, nullptr);
  Camera = camera;
  set_far_clip_plane(75.0f);
  EXPECT_EQ(RwCameraGetFarClipPlane(camera), 75.0f);
  // The global is cleared before the camera is destroyed, so it is not left pointing at freed
  // memory.
  Camera = nullptr;
  RwCameraDestroy(camera);
}

}  // namespace
