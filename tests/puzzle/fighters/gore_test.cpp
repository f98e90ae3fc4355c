// gore_test.cpp -- the hazards' gore: face bleeding over its 200 ticks and the flesh chunks'
// bouncing path, stepped frame by frame on the sample stage.

#include <vector>

#include "combat/roundend/roundend.h"
#include "fight/loop/main_loop.h"
#include "kernel/proc/rv_proc.h"
#include "puzzle/fighters/fighters_local.h"
#include "scene/obj/rv_obj.h"
#include "tests/puzzle/fighters/fighters_fixture.h"

namespace {

void step(s32 ticks) {
  for (s32 i = 0; i < ticks; ++i) game_frame_logic();
}

std::vector<std::pair<s32, rvobj*>> bleeds;  // the tick and the object of each large bleed
s32 tick_now = 0;
void count_bleed(rvobj* fighter, s32, rvobj*) { bleeds.push_back({tick_now, fighter}); }

s32 stop_at_landing() { return 1; }

}  // namespace

TEST_F(PzFighters, FaceBleedingBleedsNineTimesAndEnds) {
  roundend_services.plyr_bleed_large_ext = count_bleed;
  bleeds.clear();
  rvproc* p = pz_fighter_start_face_bleeding(record[1], 200, 20);
  ASSERT_TRUE(p);
  EXPECT_NE(p->pid, 0x2001);  // not the mode process's pid
  EXPECT_EQ(find_rvproc_pid(PID_PZ_FACE_BLEEDING), p);
  for (tick_now = 1; tick_now <= 199; ++tick_now) step(1);
  EXPECT_TRUE(find_rvproc_pid(PID_PZ_FACE_BLEEDING));
  step(1);  // the 200th run ends it
  EXPECT_EQ(find_rvproc_pid(PID_PZ_FACE_BLEEDING), nullptr);
  ASSERT_EQ(bleeds.size(), 9u);
  for (size_t i = 0; i < bleeds.size(); ++i) {
    EXPECT_EQ(bleeds[i].first, s32(20 * (i + 1)));
    EXPECT_EQ(bleeds[i].second, obj[1]);  // the wake hook made him the current fighter
  }
}

namespace {
// Puts the chunk just under the floor falling, so that its next run lands it.
void land(rvobj* chunk) {
  chunk->pos.y = -0.001f;
  chunk->pos_vel.y = -0.01f;
}
}  // namespace

TEST_F(PzFighters, FleshChunkBouncesDampedAndRestsOnTheFloor) {
  rvobj* chunk = get_rvobj_frame(0x7e60, nullptr);
  ASSERT_TRUE(chunk);
  const RVVECTOR at = {0.0f, 0.5f, 0.0f}, launch = {0.02f, 0.1f, 0.0f};
  const f32 spin[2] = {0.0f, 0.0f};
  pz_fleshchunk_record* r =
      es_create_flesh_path(chunk, &at, 1, 0, &launch, 0, spin, nullptr, -0.004f, 0.5f, 0.0f);
  ASSERT_TRUE(r);
  EXPECT_FLOAT_EQ(chunk->pos_vel.y, -0.1f);  // flipped: thrown downward
  EXPECT_EQ(find_rvproc_pid(PID_PZ_FLESHCHUNK) != nullptr, true);
  // The n-th bounce leaves at the launch velocity times 0.5 to the n, never negated.
  const f32 expect[] = {0.05f, 0.025f, 0.0125f};
  for (s32 n = 0; n < 3; ++n) {
    land(chunk);
    step(1);
    EXPECT_EQ(r->bounces, n + 1);
    EXPECT_NEAR(chunk->pos_vel.y, expect[n], 1e-6f) << n;
    EXPECT_NEAR(chunk->pos_vel.x, 0.02f * expect[n] / 0.1f, 1e-6f) << n;
    EXPECT_TRUE(chunk->motion & RVOBJ_POS_VEL);
  }
  // 0.00625 would leave below 0.01: the chunk rests exactly at the floor.
  land(chunk);
  step(1);
  EXPECT_EQ(chunk->pos.y, 0.0f);
  EXPECT_FLOAT_EQ(chunk->pos_vel.y, 0.01f);
  EXPECT_FALSE(chunk->motion & (RVOBJ_POS_VEL | RVOBJ_ANG_VEL));
  EXPECT_TRUE(chunk->behaviour & RVOBJ_GROUNDED);
  EXPECT_EQ(find_rvproc_pid(PID_PZ_FLESHCHUNK), nullptr);
  item it;
  item_set(&it, as_rvhdr(chunk));
  item_destroy(&it);
}

TEST_F(PzFighters, FleshChunkStopsByItsCallbackOrWithItsObject) {
  rvobj* chunk = get_rvobj_frame(0x7e61, nullptr);
  ASSERT_TRUE(chunk);
  const RVVECTOR at = {0.0f, 0.2f, 0.0f};
  const RVVECTOR fast = {0.0f, 0.5f, 0.0f};
  ASSERT_TRUE(es_create_flesh_path(chunk, &at, 0, 0, &fast, 1, nullptr, stop_at_landing, -0.01f,
                                   0.9f, 0.1f));
  land(chunk);
  step(1);
  EXPECT_EQ(chunk->pos.y, 0.1f);  // at its first landing, whatever its speed
  EXPECT_EQ(find_rvproc_pid(PID_PZ_FLESHCHUNK), nullptr);
  // A chunk whose object goes ends at its next wake without touching it.
  ASSERT_TRUE(
      es_create_flesh_path(chunk, &at, 0, 1, nullptr, 1, nullptr, nullptr, -0.01f, 0.9f, 0.1f));
  item it;
  item_set(&it, as_rvhdr(chunk));
  item_destroy(&it);
  step(1);
  EXPECT_EQ(find_rvproc_pid(PID_PZ_FLESHCHUNK), nullptr);
}
