// pfx_test.cpp -- effect objects: creation and refusal, their process, anchors that die or hide,
// bindings to bones, objects and new objects, clones and the sort-tree hand-over.

#include "tests/scene/pfx/pfx_fixture.h"

#include "scene/render/render.h"

namespace {

// The ids 10, 11 and 12 are the ones the tag table of the bone test names, so a change here needs
// the same change there.
const std::vector<test_node> kChain = {{10, 0}, {11, 0}, {12, rpHANIMPOPPARENTMATRIX}};

// An item is set while its object lives and checked later, so a test can ask whether the object is
// gone without reading through a pointer that may be stale.
bool alive(const item& it) { return item_check(&it) != nullptr; }

TEST_F(PfxObjTest, CreationGivesAProcessThatRunsTheEffectEachTick) {
  rvproc* process = nullptr;
  pfx* p = make_pfx(1, &process);
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(process->pid, 0x4321);
  EXPECT_EQ(process->priority, PRIORITY_PFX);
  EXPECT_EQ(p->render_priority, PFX_RENDER_PRIORITY);
  EXPECT_EQ(p->effect.kill_plane, PFX_NO_KILL_PLANE);
  EXPECT_EQ(first_rvhdr(&pfx_render_list), &p->hdr);
  // The set-up function's fields joined the masks and its program is emitter 0's.
  EXPECT_EQ(p->effect.render_mask, PFX_RF_POSITION | PFX_RF_SIZE | PFX_RF_COLOR);
  // spawn_points writes two values, the size and the point colour, hence 2.
  EXPECT_EQ(pfx_get_emitter(&p->effect, 0)->spawn_count, 2);

  pfx_frame();
  pfx_frame();
  EXPECT_EQ(p->last_run_tick, ticks);
  // p_emit returns 1.0 on each run, so two frames add up to 2.0.
  EXPECT_EQ(p->ticks_slept, 2.0f);
  EXPECT_GT(p->effect.frame_slots[p->effect.slot].live, 0);
}

TEST_F(PfxObjTest, AnEffectTheRendererCannotDrawIsNotMade) {
  pfx_build_info build = {};
  build.emitter_count = 1;
  // The pointer starts as a non-null dummy, so the null check after the refused call proves that
  // the call itself cleared it.
  pfx* p = reinterpret_cast<pfx*>(1);
  EXPECT_EQ(
      new_pfx_create_raw_userdata(&build, 0, 8, PFX_RF_POSITION | 0x004, 0, nullptr, 1, p_emit, &p),
      nullptr);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(new_pfx_create_raw_userdata(&build, 0, 0, PFX_RF_POSITION, 0, nullptr, 1, p_emit, &p),
            nullptr)
      << "no particles";
  EXPECT_EQ(p, nullptr);
  // A refusal must leave nothing half made: neither an entry in the render list nor a process with
  // the pid 1 that was asked for.
  EXPECT_EQ(first_rvhdr(&pfx_render_list), nullptr);
  EXPECT_EQ(find_rvproc_pid(1), nullptr);
}

TEST_F(PfxObjTest, ADeadRenderAnchorEndsTheProcessAndTheEffect) {
  rvproc* process = nullptr;
  pfx* p = make_pfx(1, &process);
  item effect, proc;
  item_set(&effect, &p->hdr);
  item_set(&proc, &process->hdr);
  rvobj* anchor = get_rvobj_frame(7, nullptr);
  pfx_bind_render_to_obj(p, anchor, false);
  // One frame with the anchor alive shows that the binding alone does not end the effect; only the
  // frame after the anchor's destruction may.
  pfx_frame();
  ASSERT_TRUE(alive(effect));
  destroy_rvobj(anchor);
  pfx_frame();
  EXPECT_FALSE(alive(proc));
  EXPECT_FALSE(alive(effect));
}

TEST_F(PfxObjTest, AHiddenEmitterAnchorStopsTheDrawingButNotTheRun) {
  pfx* p = make_pfx();
  rvobj* anchor = get_rvobj_frame(7, nullptr);
  pfx_bind_emitter_to_obj(p, anchor, false);
  // The flag is needed for the drawing counts below to rise above 0; the end of the test clears it
  // again to show that.
  p->flags |= PFX_OBJ_ACTIVE;
  pfx_frame();
  EXPECT_GT(drawn_by(p), 0);

  hide_obj(anchor);
  pfx_frame();
  EXPECT_EQ(drawn_by(p), 0);
  EXPECT_EQ(p->last_run_tick, ticks) << "a hidden anchor's effect keeps running";
  // No frame runs between this and the next count, so the anchor's visibility has to be read when
  // the effect is drawn, not when it is run.
  unhide_obj(anchor);
  EXPECT_GT(drawn_by(p), 0);

  p->flags &= ~PFX_OBJ_ACTIVE;
  EXPECT_EQ(drawn_by(p), 0) << "inactive effects are not drawn";
}

TEST_F(PfxObjTest, EmittersFollowBonesOrTheObjectWhenTheBoneIsMissing) {
  rvobj* obj = get_rvobj(1, make_skeleton(kChain));
  const s32 tags[] = {10, 11, 12, 0};
  ASSERT_EQ(build_bones_tbl(obj, tags), 1);
  pfx* p = make_pfx(2);
  pfx_bind_emitter_num_to_obj_bone(p, obj, 1, 1);
  // Addresses are compared, not values: the emitter points at the bone's own world matrix and so
  // follows it without being bound again.
  EXPECT_EQ(pfx_get_emitter(&p->effect, 1)->transform.get(), &obj_bone(obj, 1)->world);
  EXPECT_TRUE(obj_bone(obj, 1)->flags & RVBONE_CALC_WORLD);
  // The skeleton has three bones, so 40 finds none and emitter 0 falls back to the object's
  // matrix.
  pfx_bind_emitter_to_obj_bone(p, obj, 40);
  EXPECT_EQ(pfx_get_emitter(&p->effect, 0)->transform.get(), rvobj_get_matrix(obj));
  EXPECT_EQ(pfx_get_emitter_obj(p, 0), &obj->hdr);

  // Emitter numbers outside the effect bind nothing.
  pfx_bind_emitter_num_to_obj(p, obj, false, 2);
  // With two emitters the valid numbers are 0 and 1, so 2 and -1 test just past both ends.
  pfx_bind_emitter_num_to_obj(p, obj, false, -1);
  EXPECT_EQ(pfx_get_emitter_obj(p, 2), nullptr);
}

TEST_F(PfxObjTest, BindingToANewObjectTwiceGivesTheSameOwnedObject) {
  pfx* p = make_pfx();
  rvobj* obj = pfx_bind_to_new_obj(p, 0x8227);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->id, 0x8227);
  // The second call with the same id has to find the first object instead of making another.
  EXPECT_EQ(pfx_bind_to_new_obj(p, 0x8227), obj);
  EXPECT_NE(find_in_rvlist(&obj->hdr, &particle_rvobj_list), nullptr);
  item it;
  item_set(&it, &obj->hdr);
  rvhdr_destroy(&p->hdr);
  EXPECT_FALSE(alive(it)) << "the effect's own object dies with it";
}

TEST_F(PfxObjTest, TheOriginIsTheEmitterObjectsPositionElseTheSlotTransforms) {
  pfx* p = make_pfx();
  // The nines match neither expected position, so an origin that was never written would show.
  RVVECTOR origin = {9, 9, 9};
  p->effect.frame_slots[p->effect.slot].transform.pos = {1, 2, 3};
  rvpfx_get_origin(p, &origin);
  expect_v3(origin, 1, 2, 3);
  rvobj* obj = pfx_bind_to_new_obj(p, 5);
  const RVVECTOR at = {4, 5, 6};
  obj_set_pos(obj, &at);
  // No frame runs in this test, so the object is updated by hand before its new position is read.
  update_rvobj(obj);
  rvpfx_get_origin(p, &origin);
  expect_v3(origin, 4, 5, 6);
}

TEST_F(PfxObjTest, AClonesDrawingLeavesTheSourcesTransformAsItWas) {
  pfx* p = make_pfx();
  p->flags |= PFX_OBJ_ACTIVE;
  pfx_clone* clone = pfx_create_clone(p);
  ASSERT_NE(clone, nullptr);
  rvobj* obj = pfx_clone_bind_render_to_new_obj(clone, 0xff00);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(clone->matrix.get(), rvobj_get_matrix(obj));
  pfx_frame();
  // The copy is taken after the frame, so that only the clone's drawing lies between it and the
  // comparison.
  const RVMATRIX before = p->effect.frame_slots[p->effect.slot].transform;
  // Both cases matter: the source's transform must be intact whether the clone draws particles or
  // draws nothing.
  for (bool visible : {false, true}) {
    if (!visible)
      p->effect.state &= ~PFX_STATE_VISIBLE;
    else
      p->effect.state |= PFX_STATE_VISIBLE;
    pfx_count_begin();
    render_pfx_clone(clone);
    pfx_count_end();
    EXPECT_EQ(global_particle_count > 0, visible);
    EXPECT_EQ(std::memcmp(&before, &p->effect.frame_slots[p->effect.slot].transform, sizeof before),
              0);
  }
}

TEST_F(PfxObjTest, TheSortTreeGetsEveryLiveEffectWithParticlesAndCloneOfALiveSource) {
  // The nodes are read from index 0 up to the global count, so the tree has to start empty for the
  // exact comparison below.
  init_rv_render();
  pfx* a = make_pfx();
  pfx* b = make_pfx();
  pfx* kept_out = make_pfx();
  pfx* empty = make_pfx();
  kept_out->flags |= PFX_OBJ_NOT_SORTED;
  a->render_priority = 20;
  pfx_clone* clone = pfx_create_clone(a);
  pfx_clone* orphan = pfx_create_clone(b);
  item orphan_item;
  item_set(&orphan_item, &orphan->hdr);
  pfx_frame();
  // This comes after the frame, since the frame runs the emitter and would spawn particles again.
  empty->effect.live_particles = 0;
  rvhdr_destroy(&b->hdr);
  insert_PFXlist_in_transl_tree();
  std::vector<std::pair<void*, u8>> added;
  for (s32 i = 0; i < num_render_nodes; i++)
    added.push_back({transl_sort_nodes[i].item, transl_sort_nodes[i].flags & 0x60});
  // Of four effects and two clones only two nodes remain: kept_out is flagged, empty has no
  // particles, and b is destroyed along with its clone. The order counts too, with the effect
  // ahead of the clone.
  EXPECT_EQ(added, (std::vector<std::pair<void*, u8>>{{a, TRANSL_NODE_PFX},
                                                      {clone, TRANSL_NODE_PFX_CLONE}}));
  EXPECT_EQ(transl_sort_nodes[0].priority, 20);
  EXPECT_FALSE(alive(orphan_item)) << "a clone of a destroyed effect is destroyed";
  init_rv_render();
}

TEST_F(PfxObjTest, TheEnvironmentValueIsTheFloorHeight) {
  // The service keeps the address of this value, not a copy, so it is static and outlives the test
  // body.
  static const f32 floor = -2.5f;
  rvpfx_set_environment();
  EXPECT_EQ(pfxsystem_globals.environment, 0.0f) << "no floor height: the floor at 0";
  rvpfx_services.floor_height = &floor;
  // Setting the service changes nothing by itself; the height is taken over by this call.
  rvpfx_set_environment();
  EXPECT_EQ(pfxsystem_globals.environment, floor);
}

}  // namespace
