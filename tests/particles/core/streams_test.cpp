// streams_test.cpp -- the frame stream pools (locks, commits, top allocations, the step between
// halves), the system values, the frame slots and the particle counters.

#include "tests/particles/core/pfx_fixture.h"

#include "renderkit/rpworld.h"

namespace {

using PfxStreams = PfxTest;

// Returns a live reference, not a snapshot, so each check sees the pool as it is at that moment.
// Tests that compare across a frame step copy half_base into a local first.
const streambuffer_info& pool(s32 p) { return stream_pools[p]; }

TEST_F(PfxStreams, LocksCommitWhatWasUsedInSixteenByteSteps) {
  u8* const half0 = pool(PFX_POOL_RENDER).half_base;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(half0) % 16, 0u);
  EXPECT_EQ(pool(PFX_POOL_RENDER).half_size, 150000);

  // The first lock of a fresh half starts at its base. Committing 1 byte then moves the next lock
  // to offset 16, because commits are rounded up to 16 bytes.
  EXPECT_EQ(streampool_lock(PFX_POOL_RENDER, 1), half0);
  EXPECT_EQ(streampool_lock(PFX_POOL_RENDER, 1), nullptr) << "one lock per pool";
  streampool_unlock(PFX_POOL_RENDER, 1);
  EXPECT_EQ(pool(PFX_POOL_RENDER).committed, 16);
  EXPECT_EQ(streampool_lock(PFX_POOL_RENDER, 100), half0 + 16);
  streampool_unlock(PFX_POOL_RENDER, 0);
  EXPECT_EQ(pool(PFX_POOL_RENDER).committed, 16) << "an unlock of 0 commits nothing";
  EXPECT_FALSE(pool(PFX_POOL_RENDER).locked);
  streampool_lock(PFX_POOL_RENDER, 10);
  streampool_unlock(PFX_POOL_RENDER, 11);
  // Still 16 from the first commit: neither the unlock of 0 nor the oversized one moved the mark.
  EXPECT_EQ(pool(PFX_POOL_RENDER).committed, 16) << "more than was locked commits nothing";

  // A lock must fit beside what is committed and what was taken from the top.
  EXPECT_EQ(streampool_lock(PFX_POOL_RENDER, 150000 - 16), half0 + 16);
  streampool_unlock(PFX_POOL_RENDER, 0);
  // With 16 bytes committed, 149984 are left. The lock above took exactly that many, and this one
  // asks for 149985.
  EXPECT_EQ(streampool_lock(PFX_POOL_RENDER, 150000 - 15), nullptr);
}

TEST_F(PfxStreams, TopAllocationsShareTheHalfWithTheOpenLock) {
  u8* const half0 = pool(PFX_POOL_PROPERTY).half_base;
  // Top allocations grow downward from the end of the half, while locks grow upward from its base;
  // the two meet in the middle.
  EXPECT_EQ(streampool_alloc(PFX_POOL_PROPERTY, 16), half0 + 150000 - 16);
  EXPECT_EQ(streampool_alloc(PFX_POOL_PROPERTY, 16), half0 + 150000 - 32);
  EXPECT_EQ(streampool_size(PFX_POOL_PROPERTY), 150000 - 32);
  ASSERT_NE(streampool_lock(PFX_POOL_PROPERTY, 149000), nullptr);
  // An open lock counts with its full reserved size before anything is committed: 150000 - 32 -
  // 149000 leaves 968. That is why 969 bytes are refused below and 968 still fit.
  EXPECT_EQ(streampool_size(PFX_POOL_PROPERTY), 150000 - 32 - 149000);
  EXPECT_EQ(streampool_alloc(PFX_POOL_PROPERTY, 969), nullptr);
  EXPECT_NE(streampool_alloc(PFX_POOL_PROPERTY, 968), nullptr);
}

TEST_F(PfxStreams, OnlyPoolsUsedThisFrameStepToTheirOtherHalf) {
  u8* const render0 = pool(PFX_POOL_RENDER).half_base;
  u8* const property0 = pool(PFX_POOL_PROPERTY).half_base;
  streampool_lock(PFX_POOL_RENDER, 64);
  streampool_unlock(PFX_POOL_RENDER, 64);
  streampool_alloc(PFX_POOL_PROPERTY, 16);  // top bytes alone do not make the pool used
  streampool_nextframe();
  EXPECT_EQ(pool(PFX_POOL_RENDER).half, 1);
  // The halves of a pool lie back to back, so the second starts one half size, 150000 bytes, after
  // the first.
  EXPECT_EQ(pool(PFX_POOL_RENDER).half_base, render0 + 150000);
  EXPECT_EQ(pool(PFX_POOL_RENDER).committed, 0);
  EXPECT_EQ(pool(PFX_POOL_PROPERTY).half, 0);
  EXPECT_EQ(pool(PFX_POOL_PROPERTY).half_base, property0);

  // Backward, a pool of two halves still alternates.
  streampool_skiprenderstream();
  // The render pool stands at half 1 here, so the first step gives 0. Each pass has to commit
  // something again, since a pool with no committed bytes would stay where it is.
  for (u8 expected : {0, 1, 0}) {
    streampool_lock(PFX_POOL_RENDER, 16);
    streampool_unlock(PFX_POOL_RENDER, 16);
    streampool_nextframe();
    EXPECT_EQ(pool(PFX_POOL_RENDER).half, expected);
  }
}

TEST_F(PfxStreams, SystemValuesAndCounters) {
  pfxsystem_set_global(PFX_ENVIRONMENT, 2.5f);
  pfxsystem_set_global(0x200, 9.0f);  // not a system field: ignored
  EXPECT_EQ(pfxsystem_globals.environment, 2.5f);
  EXPECT_EQ(*static_cast<f32*>(pfx_get_field(nullptr, 0, PFX_ENVIRONMENT)), 2.5f);

  RVMATRIX m;
  RVMatrixSetIdentity(&m);
  m.pos = {1, 2, 3};
  // A nonzero pad word makes the zero check below meaningful: the stored camera keeps the position
  // but has flags and pad3 cleared.
  m.pad3 = 0x12345678;
  pfxsystem_set_frame_info(0, 0, &m, nullptr);
  EXPECT_EQ(pfxsystem_globals.camera.pos.z, 3.0f);
  EXPECT_EQ(pfxsystem_globals.camera.flags, 0u);
  EXPECT_EQ(pfxsystem_globals.camera.pad3, 0u);

  s32 x, y;
  pfxsystem_widescreen_offset(7, -3);
  get_pfxsystem_widescreen_offset(&x, &y);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, -3);

  pfx_effect* e = make_effect({});
  // The counter reads the live count of the effect's current frame slot, so setting it by hand is
  // enough and no frame has to run. Adding the effect twice gives 5 + 5 = 10.
  e->frame_slots[e->slot].live = 5;
  pfx_count_begin();
  pfx_count_add(e);
  pfx_count_add(e);
  pfx_count_end();
  EXPECT_EQ(global_particle_count, 10);
  EXPECT_EQ(max_global_particle_count, 10);
  pfx_count_begin();
  pfx_count_add(e);
  pfx_count_end();
  EXPECT_EQ(global_particle_count, 5);
  // A new count starts again from zero, but the maximum keeps the highest total reached.
  EXPECT_EQ(max_global_particle_count, 10);
}

TEST_F(PfxStreams, FrameSlotsCycleAndCarryTheLiveCount) {
  pfx_effect* e = make_effect({.max = 8, .behaviors = 1});
  pfxvm_update_copy(pfx_behavior(e, 0), PFX_POSITION);
  start_effect(e);
  s32 slots[4];
  for (s32& s : slots) {
    run_frame({e});
    s = e->slot;
    // The slot before s in a ring of three, written as + 2 to avoid a negative remainder: for s =
    // 0 it is 2.
    EXPECT_EQ(e->previous_slot, (s + 2) % 3);
    EXPECT_EQ(e->frame_slots[s].live, e->live_particles);
  }
  EXPECT_EQ(slots[1], (slots[0] + 1) % 3);
  EXPECT_EQ(slots[2], (slots[1] + 1) % 3);
  EXPECT_EQ(slots[3], slots[0]);
  // One particle is born per frame, and the empty frame in start_effect adds none, so four frames
  // leave four.
  EXPECT_EQ(e->live_particles, 4);
}

TEST_F(PfxStreams, EffectsPackTheirFramesIntoTheCurrentHalves) {
  const effect_desc desc = {
      .max = 10, .render = PFX_RF_POSITION | PFX_RF_COLOR, .property = PFX_PF_VELOCITY};
  pfx_effect* a = make_effect(desc);
  pfx_effect* b = make_effect(desc);
  for (pfx_effect* e : {a, b}) {
    pfxvm_update_copy(pfx_behavior(e, 0), PFX_POSITION);
    start_effect(e);
  }
  run_frame({a, b});
  run_frame({a, b});
  // Each effect commits its live particles, rounded up to 16 bytes, behind the one before.
  EXPECT_EQ(a->live_particles, 2);
  const u8* render_a = a->current->stream[PFX_STREAM_RENDER].base;
  // Two live particles at a render stride of 16 bytes make 32, so b begins right where a's commit
  // ends.
  EXPECT_EQ(b->current->stream[PFX_STREAM_RENDER].base.get(), render_a + 32);
  EXPECT_EQ(b->current->stream[PFX_STREAM_PROPERTY].base.get(),
            a->current->stream[PFX_STREAM_PROPERTY].base.get() + 32);
  // Last frame's data lies in the other half.
  ASSERT_EQ(pool(PFX_POOL_RENDER).half, 1);
  // This distance holds for a because it runs first and starts at offset 0 in both halves. For b
  // the offset changes too, from 16 to 32, as a grows from one live particle to two.
  EXPECT_EQ(a->previous->stream[PFX_STREAM_RENDER].base.get(), render_a - 150000);

  // Keeping the whole reservation commits max particles x stride.
  a->state |= PFX_STATE_KEEP_RESERVATION;
  run_frame({a});
  // Without the flag, three live particles would commit only 48 bytes; with it the full 160 are
  // kept.
  EXPECT_EQ(pool(PFX_POOL_RENDER).committed, 10 * 16);
}

TEST_F(PfxStreams, AnEffectWithoutStreamMemoryIsEmptiedForTheFrame) {
  pfx_effect* e = make_effect({.max = 8});
  pfxvm_update_copy(pfx_behavior(e, 0), PFX_POSITION);
  start_effect(e);
  run_frame({e});
  run_frame({e});
  ASSERT_EQ(e->live_particles, 2);
  // Begins the frame by hand instead of through run_frame, so that a foreign lock can be placed
  // between the pools' step and the effect's run.
  pfxsystem_frame_begin();
  ASSERT_NE(streampool_lock(PFX_POOL_RENDER, 16), nullptr);  // someone else holds the pool
  pfx_run(e, 1.0f);
  EXPECT_EQ(e->live_particles, 0);
  EXPECT_EQ(pfx_behavior(e, 0)->count, 0);
  EXPECT_TRUE(pool(PFX_POOL_RENDER).locked) << "the other lock is left alone";
  // A failed run must not leave a pool locked, because one open lock per pool would shut out every
  // later user.
  EXPECT_FALSE(pool(PFX_POOL_PROPERTY).locked);

  // A reservation beyond any half (here beyond 32 bits) is no stream memory either.
  streampool_unlock(PFX_POOL_RENDER, 0);
  // The render pool is unlocked again, so this run can fail only through the size it asks for.
  e->max_particles = INT32_MAX;
  pfx_run(e, 1.0f);
  EXPECT_EQ(e->live_particles, 0);
}

TEST_F(PfxStreams, VisibilityHiddenAndCulledAgainstTheCamera) {
  pfx_effect* e = make_effect({});
  start_effect(e);
  EXPECT_TRUE(e->state & PFX_STATE_VISIBLE);
  e->state |= PFX_STATE_HIDDEN;
  // The hidden flag shows in the visible flag only once the effect runs again.
  run_frame({e});
  EXPECT_FALSE(e->state & PFX_STATE_VISIBLE);
  e->state &= ~PFX_STATE_HIDDEN;

  // A camera at the origin looking along +z (no frame: identity), far plane 10, from the
  // renderer kit on the host's memory.
  ASSERT_TRUE(RwEngineInit(nullptr, 0, 0));
  // Plugins must be attached after RwEngineInit and before RwEngineOpen.
  ASSERT_TRUE(RpWorldPluginAttach());
  ASSERT_TRUE(RwEngineOpen(nullptr));
  ASSERT_TRUE(RwEngineStart());
  RwCamera* camera = RwCameraCreate();
  ASSERT_NE(camera, nullptr);
  pfxsystem_set_frame_info(0, 0, &e->transform, camera);
  e->state |= PFX_STATE_CULL;
  e->bounding_radius = 1.0f;
  struct Case {
    RVVECTOR at;
    bool visible;
  };
  // The bounding sphere decides, not its centre: at z 10.5 with radius 1 it reaches back to 9.5,
  // inside the far plane at 10. At 12 it ends at 11, and at -5 it lies wholly behind the camera.
  for (const Case& c : {Case{{0, 0, 5}, true}, Case{{0, 0, -5}, false}, Case{{0, 0, 10.5f}, true},
                        Case{{0, 0, 12}, false}}) {
    // Only the emitter moves between cases, so the tested sphere has to follow it.
    pfx_get_emitter(e, 0)->position = c.at;
    run_frame({e});
    EXPECT_EQ(e->field_203.z, c.at.z);
    EXPECT_EQ((e->state & PFX_STATE_VISIBLE) != 0, c.visible) << "z " << c.at.z;
  }
  RwCameraDestroy(camera);
  // The global would otherwise keep pointing to the camera just destroyed.
  pfxsystem_globals.cull_camera = nullptr;
  EXPECT_TRUE(RwEngineTerm());
}

}  // namespace
