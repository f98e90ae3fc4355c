// camera_fixture.h -- two fighters with collision records and the fight camera that the game's
// start-up made: its object and its process data, asserted present.
#pragma once

#include "fight/camera/camera.h"
#include "tests/fight/collision/fighter_collision_fixture.h"

class CameraFixture : public FighterCollisionTest {
 protected:
  void SetUp() override {
    FighterCollisionTest::SetUp();
    cam = camera_object();
    ASSERT_NE(cam, nullptr);
    rec = get_pdata_of_camera();
    ASSERT_NE(rec, nullptr);
  }
  rvobj* cam = nullptr;
  rvpdata_camera* rec = nullptr;
};
