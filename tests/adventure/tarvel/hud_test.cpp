// hud_test.cpp -- the HUD's geometry (the compass needle, the objective arrow circling its place,
// the beam's scale) and the objective arrow's process following an objective table to targets the
// test places, on the started sample disc (its camera and system art).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "adventure/tarvel/tarvel.h"
#include "fight/camera/camera.h"
#include "fight/game/game_info.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/section/section.h"
#include "renderkit/rpworld.h"
#include "saves/card/memcard.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"
#include "tests/game_started.h"

namespace {

constexpr f32 kEps = 1e-3f;

f32 corner_angle(const hud_corners& c, s32 i, f32 cx, f32 cy) {
  return std::atan2(c.y[i] - cy, c.x[i] - cx);
}

// The difference of two angles, wrapped into (-pi, pi].
f32 angle_diff(f32 a, f32 b) {
  f32 d = std::fmod(a - b, RV_TWO_PI);
  if (d > RV_PI) d -= RV_TWO_PI;
  if (d <= -RV_PI) d += RV_TWO_PI;
  return d;
}

TEST(HudGeometry, NeedleCornersAreTheSquareAndTurnAgainstTheCamera) {
  const hud_corners still = compass_needle_corners(0.0f);
  // Unturned, the corners are the 128-pixel picture's: top right, bottom right, bottom left, top
  // left.
  const f32 square[4][2] = {{128, 128}, {128, 0}, {0, 0}, {0, 128}};
  for (s32 i = 0; i < 4; ++i) {
    EXPECT_NEAR(still.x[i], square[i][0], 0.05f) << i;
    EXPECT_NEAR(still.y[i], square[i][1], 0.05f) << i;
  }
  const hud_corners turned = compass_needle_corners(RV_HALF_PI);
  for (s32 i = 0; i < 4; ++i) {
    EXPECT_NEAR(std::hypot(turned.x[i] - 64.0f, turned.y[i] - 64.0f), 90.5f, kEps);
    EXPECT_NEAR(angle_diff(corner_angle(turned, i, 64, 64), corner_angle(still, i, 64, 64)),
                -RV_HALF_PI, kEps)
        << i;
  }
}

TEST(HudGeometry, ArrowCirclesFiftyPixelsAroundItsPlace) {
  struct Case {
    f32 delta, cx, cy;
  } cases[] = {{0.0f, 16.0f, 66.0f}, {RV_HALF_PI, 66.0f, 16.0f}, {RV_PI, 16.0f, -34.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delta);
    const hud_corners a = objective_arrow_corners(c.delta);
    f32 mx = 0, my = 0;
    for (s32 i = 0; i < 4; ++i) {
      mx += a.x[i] / 4;
      my += a.y[i] / 4;
      EXPECT_NEAR(std::hypot(a.x[i] - c.cx, a.y[i] - c.cy), 22.63f, kEps);
    }
    EXPECT_NEAR(mx, c.cx, kEps);
    EXPECT_NEAR(my, c.cy, kEps);
    // Corner 0 lies at 1.25 pi - delta.
    EXPECT_NEAR(angle_diff(corner_angle(a, 0, c.cx, c.cy), 1.25f * RV_PI - c.delta), 0.0f, kEps);
  }
}

TEST(HudGeometry, BeamScaleGrowsWithDistance) {
  EXPECT_FLOAT_EQ(objective_beam_scale_for(0.0f), 1.0f);
  EXPECT_FLOAT_EQ(objective_beam_scale_for(500.0f), 5.0f);
  EXPECT_FLOAT_EQ(objective_beam_scale_for(125.0f), 2.0f);
}

// Targets the test places, found through the seams the world and the characters fill.
RVVECTOR object_at{}, npc_at{};
bool object_there = true, npc_there = true;
s32 asked_table = -1;
const void* asked_npc = nullptr;

// Rows and the NPC data row in static storage: the table keeps 32-bit addresses of them.
tarvel_objective_row rows[4];
s32 npc_row_word = 7;

class ObjectiveArrow : public GameOnSampleDisc {
 protected:
  void SetUp() override {
    ASSERT_TRUE(started_);
    camera_ = camera_object();
    ASSERT_NE(camera_, nullptr);
    saved_heading_ = camera_->ang.y;
    camera_->ang.y = 0.0f;
    record_ = {};
    record_.game_mode_top = -1;
    tarvel_pdata = &record_;
    tarvel_push_game_mode(TGM_FREE_ROAM);
    map_ = {};
    map_.far_clip = 1000.0f;
    record_.map_data = &map_;
    std::memset(&p1_profile.tarvel, 0, sizeof p1_profile.tarvel);
    p1_profile_tarvel = &p1_profile.tarvel;
    hero_ = get_rvobj(0x8000, RpClumpCreate());
    ASSERT_NE(hero_, nullptr);
    hero_->pos = {0, 0, 0};
    item_set(&record_.hero, as_rvhdr(hero_));
    beam_ = get_rvobj(BEAM_OBJ_ID, RpClumpCreate());
    ASSERT_NE(beam_, nullptr);
    item_set(&record_.beam, as_rvhdr(beam_));
    // The system art's black box stands in for the arrow's picture.
    arrow_ = load_2d_pfxobj_xy(SEC_SLOT_SYSTEM_ART, HUD_OBJ_ID, 1 << 16 | 0x17, 0, 82, 390, 70);
    ASSERT_NE(arrow_, nullptr);
    item_set(&record_.hud_pictures[HUD_ARROW], as_rvhdr(arrow_));
    record_.hud_shown = 1;
    std::memset(rows, 0, sizeof rows);
    record_.objective_table = rows;
    record_.objective_rows = 0;
    tarvel_services.find_object_position = [](s32 table, RVVECTOR* out) -> s32 {
      asked_table = table;
      *out = object_at;
      return object_there;
    };
    tarvel_services.find_npc_by_data = [](const void* row, RVVECTOR* out) -> s32 {
      asked_npc = row;
      *out = npc_at;
      return npc_there;
    };
    object_there = npc_there = true;
    asked_table = -1;
    asked_npc = nullptr;
    reset_game_state();
    push_game_state(GAME_STATE_ADVENTURE);
  }
  void TearDown() override {
    if (camera_) camera_->ang.y = saved_heading_;
    delete_screen_obj_oid(HUD_OBJ_ID);
    if (rvobj* o = reinterpret_cast<rvobj*>(item_check(&record_.hero))) rvhdr_destroy(as_rvhdr(o));
    if (rvobj* o = reinterpret_cast<rvobj*>(item_check(&record_.beam))) rvhdr_destroy(as_rvhdr(o));
    tarvel_pdata = nullptr;
    reset_game_state();
  }
  void add_row(s32 kind, s32 condition_kind, s32 condition_index) {
    tarvel_objective_row& r = rows[record_.objective_rows++];
    r.kind = kind;
    r.npc_row = &npc_row_word;
    r.condition_kind = condition_kind;
    r.condition_index = condition_index;
  }
  bool arrow_hidden() const { return (arrow_->flags & SCREEN_OBJ_HIDDEN) != 0; }
  bool beam_hidden() const { return (beam_->frame_flags & RVOBJ_HIDDEN) != 0; }

  service_guard guard_;
  rvobj* camera_ = nullptr;
  f32 saved_heading_ = 0.0f;
  tarvel_pdata_t record_;
  tarvel_map_data map_;
  rvobj* hero_ = nullptr;
  rvobj* beam_ = nullptr;
  rvpdata_screen_obj* arrow_ = nullptr;
};

TEST_F(ObjectiveArrow, UnmetConditionKeepsTheTargetUntilMet) {
  add_row(OBJECTIVE_NPC, -1, 0);
  add_row(OBJECTIVE_MOVING_NPC, TPV_STORY_FLAG, 40);
  npc_at = {30.0f, 5.0f, 40.0f};
  ASSERT_EQ(adjust_objective_arrow_and_beam_step(), 1);
  EXPECT_EQ(p1_profile.tarvel.objective_index, 1);
  EXPECT_EQ(asked_npc, &npc_row_word);
  EXPECT_EQ(record_.target_kind, OBJECTIVE_NPC);
  EXPECT_EQ(record_.beam_shown, 1);
  EXPECT_FALSE(arrow_hidden());
  EXPECT_FALSE(beam_hidden());
  EXPECT_FLOAT_EQ(record_.objective_target.x, 30.0f);
  EXPECT_FLOAT_EQ(record_.objective_target.y, 0.0f);
  EXPECT_FLOAT_EQ(beam_->pos.z, 40.0f);
  EXPECT_FLOAT_EQ(record_.beam_scale, objective_beam_scale_for(50.0f));
  // The second row waits for its flag; a still NPC is not looked up again.
  npc_at = {-30.0f, 0.0f, 0.0f};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(adjust_objective_arrow_and_beam_step(), 1);
  EXPECT_EQ(p1_profile.tarvel.objective_index, 1);
  EXPECT_FLOAT_EQ(record_.objective_target.x, 30.0f);
  set_tarv_profile_value(TPV_STORY_FLAG, 40, 1);
  ASSERT_EQ(adjust_objective_arrow_and_beam_step(), 1);
  EXPECT_EQ(p1_profile.tarvel.objective_index, 2);
  EXPECT_EQ(record_.target_kind, OBJECTIVE_MOVING_NPC);
  EXPECT_FLOAT_EQ(record_.objective_target.x, -30.0f);
  // A moving NPC is followed every tick.
  npc_at = {-10.0f, 0.0f, 0.0f};
  ASSERT_EQ(adjust_objective_arrow_and_beam_step(), 1);
  EXPECT_FLOAT_EQ(beam_->pos.x, -10.0f);
  // The objective lies left of the camera's view (heading -pi/2): the arrow sits left of its place.
  f32 cx = 0;
  for (s32 i = 0; i < 4; ++i) cx += arrow_->sprite.get()->vertices[i].x / 4;
  EXPECT_NEAR(cx, 16.0f - 50.0f, 0.01f);
}

TEST_F(ObjectiveArrow, KindZeroHidesAndStillAdvances) {
  add_row(OBJECTIVE_NPC, -1, 0);
  add_row(OBJECTIVE_NONE, -1, 0);
  npc_at = {0.0f, 0.0f, 20.0f};
  ASSERT_EQ(adjust_objective_arrow_and_beam_step(), 1);
  ASSERT_EQ(record_.beam_shown, 1);
  ASSERT_EQ(adjust_objective_arrow_and_beam_step(), 1);
  EXPECT_EQ(p1_profile.tarvel.objective_index, 2);
  EXPECT_EQ(record_.beam_shown, 0);
  EXPECT_TRUE(arrow_hidden());
  EXPECT_TRUE(beam_hidden());
  // With every row taken, showing does nothing.
  show_objective_arrow_and_beam();
  EXPECT_EQ(record_.beam_shown, 0);
}

TEST_F(ObjectiveArrow, HeroOnTheTargetGivesScaleOneAndNoDivision) {
  add_row(OBJECTIVE_OBJECT, -1, 0);
  rows[0].offset[0] = 2.0f;
  rows[0].offset[2] = -1.0f;
  object_at = {-2.0f, 3.0f, 1.0f};  // + the offset: the hero's own place
  ASSERT_EQ(adjust_objective_arrow_and_beam_step(), 1);
  EXPECT_FLOAT_EQ(record_.objective_target.x, 0.0f);
  EXPECT_FLOAT_EQ(record_.objective_target.z, 0.0f);
  EXPECT_FLOAT_EQ(record_.beam_scale, 1.0f);
  // The table's only row, taken: arrow and beam show although no row is left.
  EXPECT_EQ(p1_profile.tarvel.objective_index, 1);
  EXPECT_FALSE(arrow_hidden());
  EXPECT_FALSE(beam_hidden());
  const pfx2d_obj* s = arrow_->sprite.get();
  for (s32 i = 0; i < 4; ++i) {
    EXPECT_TRUE(std::isfinite(s->vertices[i].x));
    EXPECT_TRUE(std::isfinite(s->vertices[i].y));
  }
}

TEST_F(ObjectiveArrow, LostTargetOrMissingPiecesEndTheProcess) {
  add_row(OBJECTIVE_OBJECT, -1, 0);
  object_there = false;
  EXPECT_EQ(adjust_objective_arrow_and_beam_step(), 0);
  // Without a hero the process only waits.
  item_clear(&record_.hero);
  EXPECT_EQ(adjust_objective_arrow_and_beam_step(), 1);
  item_set(&record_.hero, as_rvhdr(hero_));
  item_clear(&record_.hud_pictures[HUD_ARROW]);
  EXPECT_EQ(adjust_objective_arrow_and_beam_step(), 0);
}

TEST_F(ObjectiveArrow, InsideABuildingTheArrowStaysHidden) {
  add_row(OBJECTIVE_NPC, -1, 0);
  hide_objective_arrow_and_beam();
  push_game_state(GAME_STATE_ADVENTURE_INTERIOR);
  ASSERT_EQ(adjust_objective_arrow_and_beam_step(), 1);
  EXPECT_TRUE(arrow_hidden());
  EXPECT_TRUE(beam_hidden());
  EXPECT_EQ(record_.objective_refresh, 0);
}

TEST_F(ObjectiveArrow, FarBeyondTheFarClipTheBackgroundBeamShows) {
  record_.objective_target = {0, 0, 995};
  set_objective_beam_scale(995.0f);  // past 1000 - 10
  EXPECT_FLOAT_EQ(record_.beam_scale, objective_beam_scale_for(995.0f));
  set_objective_beam_scale(100.0f);
  EXPECT_FLOAT_EQ(record_.beam_scale, 1.8f);
}

TEST_F(ObjectiveArrow, CompassNeedleFollowsTheCamera) {
  rvpdata_screen_obj* needle =
      load_2d_pfxobj_xy(SEC_SLOT_SYSTEM_ART, HUD_OBJ_ID, 1 << 16 | 0x17, 0, 20, 325, 71);
  ASSERT_NE(needle, nullptr);
  item_set(&record_.hud_pictures[HUD_NEEDLE], as_rvhdr(needle));
  camera_->ang.y = RV_HALF_PI;
  adjust_compass_step();
  const hud_corners want = compass_needle_corners(RV_HALF_PI);
  const pfx2d_obj* s = needle->sprite.get();
  // Corner i is the sprite's vertex i + 2.
  for (s32 i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(s->vertices[(i + 2) & 3].x, want.x[i]);
    EXPECT_FLOAT_EQ(s->vertices[(i + 2) & 3].y, want.y[i]);
  }
}

}  // namespace
