// shards_test.cpp -- the glass shards: the program on a shard array (the burst's spread and its
// room, a shard that never falls, a bounce, a last bounce that keeps rising, the kill switch),
// and the starter with the effect's process in a running kernel (its look by art, its shards
// drawn, its end; nothing left when its object cannot be made).

#include <gtest/gtest.h>

#include <memory>

#include "arenas/bgnd/bgnd.h"
#include "combat/pfx/create_pfx.h"
#include "fight/game/game_info.h"
#include "kernel/mem/game_heaps.h"
#include "scene/obj/rv_obj.h"
#include "tests/scene/pfx/pfx_fixture.h"

namespace {

class GlassShards : public PfxObjTest {
 protected:
  void SetUp() override {
    PfxObjTest::SetUp();
    set_game_speed(1.0f);
    g_game_info.bgnd.ground_height = 0.0f;
    allow_shard_pfx_now();
    d = std::make_unique<glass_shards_data>();
    d->frame_count = GLASS_SHARD_FRAMES;
    d->animate = 1;
    d->height_offset = 0.5f;
    fill_glass_shard_colors(d.get(), 128, 128, 128);
  }
  void TearDown() override {
    allow_shard_pfx_now();
    g_game_info.bgnd = {};
    PfxObjTest::TearDown();
  }
  // A shard placed by hand.
  glass_shard& add(RVVECTOR pos, RVVECTOR vel, f32 size = 0.2f, f32 frame = 0.0f) {
    glass_shard& s = d->shard[d->count++];
    s = {};
    s.pos = pos, s.vel = vel, s.size = size, s.frame = frame;
    return s;
  }
  static s32 live_effects() {
    s32 n = 0;
    for (rvptr* node = first_rvptr(&pfx_render_list); node; node = next_rvptr(node)) ++n;
    return n;
  }

  std::unique_ptr<glass_shards_data> d;
};

TEST_F(GlassShards, TheBurstSpreadsByKindOnceAndKeepsToItsRoom) {
  struct Case {
    s32 kind;
    f32 vx_lo, vx_hi;  // velocity x with base (1, 0.2, -1)
    f32 vy_lo, vy_hi;
    f32 x_lo, x_hi;  // position x around the emitter at x 2
    f32 frame;
  };
  const Case cases[] = {
      {0, 0.95f, 1.05f, 0.15f, 0.3f, 1.9f, 2.1f, 0.0f},
      {1, 0.95f, 1.05f, 0.19f, 0.21f, 1.9f, 2.1f, 0.0f},
      {6, 0.9f, 1.1f, 0.15f, 0.25f, 1.9f, 2.1f, 15.0f},
      {9, -0.1f, 0.1f, 0.16f, 0.24f, 2.0f, 2.8f, 0.0f},  // no base x or z
      {3, 0.95f, 1.05f, 0.2f, 0.27f, 1.9f, 2.1f, 0.0f},
  };
  const RVVECTOR at = {2.0f, 3.0f, 4.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    d->count = 0;
    d->spawn_kind = c.kind;
    d->base_vel = {1.0f, 0.2f, -1.0f};
    d->min_size = 0.16f, d->extra_size = 0.03f;
    d->spawn_amount = 40;
    EXPECT_EQ(glass_shards_tick(d.get(), &at), 1);
    ASSERT_EQ(d->count, 40);
    EXPECT_EQ(d->spawn_amount, 0);
    for (s32 i = 0; i < d->count; ++i) {
      const glass_shard& s = d->shard[i];
      EXPECT_GE(s.vel.x, c.vx_lo);
      EXPECT_LE(s.vel.x, c.vx_hi);
      EXPECT_GE(s.vel.y, c.vy_lo);
      EXPECT_LE(s.vel.y, c.vy_hi);
      EXPECT_GE(s.pos.x, c.x_lo);
      EXPECT_LE(s.pos.x, c.x_hi);
      EXPECT_GE(s.pos.y, 3.0f);  // 0.5 up, +- 0.5
      EXPECT_LE(s.pos.y, 4.0f);
      EXPECT_GE(s.size, 0.16f);
      EXPECT_LE(s.size, 0.16f + 0.09f);
      EXPECT_LT(s.age, 20.0f);
      EXPECT_EQ(s.frame, c.frame);
      EXPECT_EQ(s.bounces, 0);
      EXPECT_EQ(s.color[3], 255);
    }
  }
  // More than its room asks for: the effect holds 100; without an emitter nothing is made.
  d->count = 0;
  d->spawn_amount = 250;
  glass_shards_tick(d.get(), &at);
  EXPECT_EQ(d->count, GLASS_SHARD_CAPACITY);
  d->spawn_amount = 5;
  glass_shards_tick(d.get(), &at);
  EXPECT_EQ(d->count, GLASS_SHARD_CAPACITY);
  d->count = 0;
  d->spawn_amount = 5;
  EXPECT_EQ(glass_shards_tick(d.get(), nullptr), -1);
  EXPECT_EQ(d->spawn_amount, 0);
}

TEST_F(GlassShards, WithNoBouncesAShardDriftsAtItsHeightFadesAndGoesAtFrame179) {
  d->max_bounces = 0;
  add({0.0f, 2.0f, 0.0f}, {0.1f, -0.2f, 0.0f});
  s32 ended = 0;
  for (s32 tick = 1; tick <= 200 && !ended; ++tick) {
    if (glass_shards_tick(d.get(), nullptr) < 0) ended = tick;
    if (tick == 1) {
      EXPECT_EQ(d->shard[0].vel.y, 0.0f);  // cleared on its first tick
      EXPECT_FLOAT_EQ(d->shard[0].vel.x, 0.1f * 0.975f);
    }
    if (tick == 90) {
      EXPECT_FLOAT_EQ(d->shard[0].pos.y, 2.0f);
      EXPECT_EQ(d->shard[0].color[3], d->colors[89][3]);  // the colour of the frame before
    }
  }
  EXPECT_EQ(ended, 180);  // frame 179 after 179 ticks: removed on the next, none left
  EXPECT_EQ(d->colors[0][3], 255);
  EXPECT_EQ(d->colors[180][3], 2);
}

TEST_F(GlassShards, ABounceHalvesAndTurnsTheFallAndTheLastOneLeavesItRising) {
  d->max_bounces = 2;
  glass_shard& s = add({0.0f, 0.05f, 0.0f}, {0.0f, -0.1f, 0.0f}, 0.2f, 5.0f);
  glass_shards_tick(d.get(), nullptr);
  EXPECT_EQ(s.bounces, 1);
  EXPECT_FLOAT_EQ(s.pos.y, 0.1f);            // moved with the turned velocity of before the fall
  EXPECT_FLOAT_EQ(s.vel.y, 0.05f - 0.003f);  // then falls again
  // Above the floor plus half its size no bounce; moving up no bounce.
  glass_shards_tick(d.get(), nullptr);
  EXPECT_EQ(s.bounces, 1);

  // The last allowed bounce after the first tick: it slides on, rising slowly, until it fades.
  d->max_bounces = 1;
  s = {};
  s.pos = {0.0f, 0.01f, 0.0f}, s.vel = {0.2f, -0.1f, 0.0f}, s.size = 0.2f, s.frame = 5.0f;
  s.age = 8.0f;
  glass_shards_tick(d.get(), nullptr);
  EXPECT_EQ(s.bounces, 1);
  EXPECT_FLOAT_EQ(s.vel.y, 0.05f);
  EXPECT_FLOAT_EQ(s.vel.x, 0.2f * 0.975f);
  EXPECT_EQ(s.age, 9.0f);
  glass_shards_tick(d.get(), nullptr);  // age 9 of 16: the atlas holds still while it slides
  EXPECT_EQ(s.age, 9.0f);
  EXPECT_FLOAT_EQ(s.vel.y, 0.05f);
  EXPECT_NEAR(s.pos.y, 0.01f + 0.1f, 1e-5f);
}

TEST_F(GlassShards, TheKillSwitchEndsRunningAndNewEffects) {
  add({0.0f, 2.0f, 0.0f}, {});
  EXPECT_EQ(glass_shards_tick(d.get(), nullptr), 1);
  kill_shard_pfx_now();
  EXPECT_EQ(glass_shards_tick(d.get(), nullptr), -1);
  allow_shard_pfx_now();
  EXPECT_EQ(glass_shards_tick(d.get(), nullptr), 1);
}

TEST_F(GlassShards, TheStarterBuildsTheEffectByArtAndItsProcessRunsIt) {
  const RVVECTOR pos = {1.0f, 2.0f, 3.0f}, vel = {0.05f, 0.1f, 0.0f};
  pfx* p = start_pfx_glass_shards(0x013D0001, &pos, &vel, 2, 12, 4, 0);
  ASSERT_TRUE(p);
  EXPECT_STREQ(p->effect.name.get(), "C.glass_shard");
  EXPECT_STREQ(pfx_built(p)->label.get(), "C - glass shards");
  EXPECT_EQ(p->effect.max_particles, 100);
  EXPECT_EQ(p->effect.render_mask, 626u);
  EXPECT_TRUE(p->effect.state & PFX_STATE_KEEP_RESERVATION);
  EXPECT_FLOAT_EQ(p->depth_offset, -50.0f);
  EXPECT_EQ(p->effect.texanim.frame_count, 16);
  EXPECT_FLOAT_EQ(p->effect.texanim.ticks_per_frame, 5.0f);
  const rvobj* emitter = as_rvobj(pfx_get_emitter_obj(p, 0));
  ASSERT_TRUE(emitter);
  EXPECT_EQ(emitter->id, GLASS_SHARD_OBJ_ID);
  EXPECT_EQ(emitter->pos.y, 2.0f);
  const auto* data = static_cast<glass_shards_data*>(pfx_user_data(p));
  EXPECT_EQ(data->max_bounces, 2);
  EXPECT_EQ(data->spawn_amount, 12);
  EXPECT_FLOAT_EQ(data->min_size, 0.16f);
  EXPECT_FLOAT_EQ(data->extra_size, 0.03f);
  EXPECT_EQ(data->base_vel.y, 0.1f);
  EXPECT_EQ(data->colors[0][0], 128);
  ASSERT_TRUE(find_rvproc_pid(GLASS_SHARD_PID));

  pfx_frame();
  EXPECT_EQ(data->count, 12);
  EXPECT_EQ(data->spawn_amount, 0);
  pfx_frame();
  EXPECT_EQ(p->effect.live_particles, 12);  // handed to the streams

  // The green art: larger shards, green, the small atlas slower; an unknown size kind.
  pfx* green = start_pfx_glass_shards(GLASS_SHARD_ART_GREEN, &pos, &vel, 1, 3, 7, 1);
  ASSERT_TRUE(green);
  const auto* g = static_cast<glass_shards_data*>(pfx_user_data(green));
  EXPECT_FLOAT_EQ(g->min_size, 0.1f * 1.35f);
  EXPECT_EQ(g->extra_size, 0.0f);
  EXPECT_EQ(g->colors[0][0], 90);
  EXPECT_EQ(g->colors[0][1], 130);
  EXPECT_FLOAT_EQ(green->effect.texanim.ticks_per_frame, 3.0f);

  // The kill switch: both processes end on their next tick and take their effects along.
  kill_shard_pfx_now();
  pfx_frame();
  EXPECT_EQ(find_rvproc_pid(GLASS_SHARD_PID), nullptr);
  EXPECT_EQ(live_effects(), 0);
}

TEST_F(GlassShards, NoEmitterObjectLeavesNothing) {
  const RVVECTOR pos = {}, vel = {};
  _hvMemHeap* heap = rvobj_heap;
  rvobj_heap = nullptr;
  pfx* p = start_pfx_glass_shards(0, &pos, &vel, 2, 12, 0, 0);
  rvobj_heap = heap;
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(live_effects(), 0);
  frame();
  EXPECT_EQ(find_rvproc_pid(GLASS_SHARD_PID), nullptr);
  EXPECT_EQ(start_pfx_glass_shards(0, nullptr, &vel, 2, 12, 0, 0), nullptr);
}

}  // namespace
