// tracking_fixture.h -- a stand-in fighter record behind the tracking services.
#pragma once

#include "scene/tracking/tracking.h"
#include "tests/scene/tracking/skeleton_fixture.h"

// What the services read of a fighter record.
struct test_record {
  // Null ends tracking of an opponent at the next frame; the camera mode runs without one.
  rvobj* opponent = nullptr;
  s32 state = 0;
  s32 style = 1;
  // The map service hands out a pointer into this vector, so resizing it leaves an earlier pointer
  // dangling.
  std::vector<reflection_bone_pair> bone_map;
  // Entry k here pairs with entry k of copies.
  item weapons[FIGHTER_WEAPON_PAIRS] = {};
  item copies[FIGHTER_WEAPON_PAIRS] = {};
  rvproc* reflection_proc = nullptr;
  f32 reflection_offset = 0.0f;
};
// Valid only for pointers made by as_plyr; a real fighter record would be misread.
inline test_record* rec(rvpdata_plyr* r) { return reinterpret_cast<test_record*>(r); }
inline rvpdata_plyr* as_plyr(test_record* r) { return reinterpret_cast<rvpdata_plyr*>(r); }

class TrackingTest : public SkeletonTest {
 protected:
  // Static because the captureless lambdas below cannot reach a fixture object; SetUp therefore
  // resets the values for each test.
  static inline s32 mode = 0;
  static inline f32 floor_y = 0.0f;
  static inline f32 arena_offset = 0.0f;
  static inline s32 xtra_weapons = 0;
  service_guard services_;  // the entries the tests replace go back after each test

  void SetUp() override {
    SkeletonTest::SetUp();
    mode = 0;
    floor_y = 0.0f;
    arena_offset = 0.0f;
    xtra_weapons = 0;
    // The service holds the address, so a test can change mode between frames without installing
    // it again.
    rv_services.mode_of_play = &mode;
    tracking_services.floor_height = &floor_y;
    tracking_services.opponent_object = [](rvpdata_plyr* r) { return rec(r)->opponent; };
    tracking_services.fighter_state = [](rvpdata_plyr* r) { return rec(r)->state; };
    tracking_services.active_style_id = [](rvpdata_plyr* r) { return rec(r)->style; };
    tracking_services.reflection_bone_map = [](rvpdata_plyr* r,
                                               const reflection_bone_pair** pairs) {
      *pairs = rec(r)->bone_map.data();
      return s32(rec(r)->bone_map.size());
    };
    // The index is not checked: k must lie below FIGHTER_WEAPON_PAIRS. Unset weapons still give
    // non-null item pointers.
    tracking_services.weapon_pair = [](rvpdata_plyr* r, s32 k) {
      return weapon_copy_pair{&rec(r)->weapons[k], &rec(r)->copies[k]};
    };
    tracking_services.reflection_height_offset = [](rvpdata_plyr* r) {
      return rec(r)->reflection_offset;
    };
    tracking_services.set_reflection_proc = [](rvpdata_plyr* r, rvproc* p) {
      rec(r)->reflection_proc = p;
    };
    tracking_services.arena_reflection_offset = [] { return arena_offset; };
    // Only counts the calls, so a test can check that the start happened once.
    tracking_services.rvh_start_thulgar_xtra_weapons = [] { ++xtra_weapons; };
  }
  void TearDown() override { SkeletonTest::TearDown(); }
};
