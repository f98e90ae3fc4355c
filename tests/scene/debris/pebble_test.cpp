// pebble_test.cpp -- debris pieces: the debris data of a sub-object, the render callback it
// replaces, per-piece culling against the camera, and what the draw leaves behind.

#include "scene/debris/rv_pebble.h"
#include "scene/display/display.h"
#include "tests/scene/obj/obj_fixture.h"

namespace {

// What the atomic's own render callback saw at each call.
struct draw_record {
  RVVECTOR world_pos;
  RVVECTOR bound_centre;
};
std::vector<draw_record> draws;

RpAtomic* recording_callback(RpAtomic* atomic) {
  const RwV3d& p = RwFrameGetLTM(RpAtomicGetFrame(atomic))->pos;
  const RwV3d& c = atomic->worldBoundingSphere.center;  // as the draw left it, not recomputed
  draws.push_back({{p.x, p.y, p.z}, {c.x, c.y, c.z}});
  return atomic;
}

class PebbleTest : public ObjTest {
 protected:
  void SetUp() override {
    ObjTest::SetUp();
    draws.clear();
    // A camera at the origin looking along +z, from 0.05 to 10 units.
    camera_ = RwCameraCreate();
    RwCameraSetFrame(camera_, RwFrameCreate());
    Camera = camera_;
    obj_ = get_rvobj(1, make_clump({1}));
    obj_create_sobjs(obj_);
    sobj_ = obj_first_sobj(obj_);
    atomic_ = sobj_->atomic;
    RpAtomicGetGeometry(atomic_)->morphTarget[0].boundingSphere = {{0, 0, 0}, 0.5f};
    RpAtomicSetRenderCallBack(atomic_, recording_callback);
  }
  void TearDown() override {
    Camera = nullptr;
    RwFrame* f = RwCameraGetFrame(camera_);
    RwCameraDestroy(camera_);
    RwFrameDestroy(f);
    ObjTest::TearDown();
  }

  pebble* debris(std::initializer_list<RVVECTOR> places) {
    pebble* p = create_pebble_userdata(sobj_, s32(places.size()), 12);
    EXPECT_NE(p, nullptr);
    s32 i = 0;
    for (const RVVECTOR& at : places) pebble_matrix(p, i++)->pos = at;
    return p;
  }
  u8 piece_bits(pebble* p, s32 i) { return p->piece_flags.get()[i].bits; }

  RwCamera* camera_ = nullptr;
  rvobj* obj_ = nullptr;
  rvsobj* sobj_ = nullptr;
  RpAtomic* atomic_ = nullptr;
};

TEST_F(PebbleTest, DebrisDataReplacesTheCallbackAndASecondOneKeepsTheDoNothingCallback) {
  pebble* first = create_pebble_userdata(sobj_, 4, 10);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(RpAtomicGetRenderCallBack(atomic_), pebble_render_callback);
  EXPECT_EQ(first->saved_callback->get(), recording_callback);
  EXPECT_EQ(first->count, 4);
  EXPECT_EQ(first->capacity, 4);
  EXPECT_EQ(item_check(&sobj_->owned), &first->hdr);
  EXPECT_TRUE(sobj_->render & RVSOBJ_FORGET_PIPE_STATE);
  for (s32 i = 0; i < 4; ++i) {
    EXPECT_EQ(piece_bits(first, i), PEBBLE_VISIBLE);
    EXPECT_EQ(pebble_matrix(first, i)->flags & 0x20003u, 0x20003u);
    EXPECT_EQ(pebble_matrix(first, i)->right.x, 1.0f);
  }
  // The user data lies between the callback and the flags, in whole words.
  EXPECT_EQ(u32(first->user_data.get() - first->block.get()), 4 * sizeof(RVMATRIX) + 16);
  EXPECT_EQ(reinterpret_cast<u8*>(first->piece_flags.get()), first->user_data.get() + 4 * 12);

  pebble* second = create_pebble_userdata(sobj_, 2, 0);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->saved_callback->get(), pebble_render_nothing_callback);
  EXPECT_EQ(RpAtomicGetRenderCallBack(atomic_), pebble_render_callback);
  RpAtomicRender(atomic_);  // the second data's draw does nothing: no recursion
  EXPECT_TRUE(draws.empty());

  EXPECT_EQ(create_pebble_userdata(nullptr, 2, 0), nullptr);
  rvhdr_destroy(&first->hdr);
}

TEST_F(PebbleTest, EachPieceIsCulledOnItsOwnAndDrawnAtItsPlace) {
  pebble* p = debris({{0, 0, 5}, {0, 0, -5}, {1, 0, 9.8f}});
  EXPECT_EQ(RpAtomicRender(atomic_), atomic_);
  EXPECT_EQ(piece_bits(p, 0), PEBBLE_VISIBLE);
  EXPECT_EQ(piece_bits(p, 1), 0);  // behind the camera
  EXPECT_EQ(piece_bits(p, 2), PEBBLE_VISIBLE | PEBBLE_BOUNDARY);
  ASSERT_EQ(draws.size(), 2u);
  expect_v3(draws[0].world_pos, 0, 0, 5);
  expect_v3(draws[0].bound_centre, 0, 0, 5);
  expect_v3(draws[1].world_pos, 1, 0, 9.8f);

  // Inside again: the boundary mark goes.
  pebble_matrix(p, 2)->pos = {0, 0, 3};
  RpAtomicRender(atomic_);
  EXPECT_EQ(piece_bits(p, 2), PEBBLE_VISIBLE);
}

TEST_F(PebbleTest, WithCullingOffEveryPieceIsDrawnAndWithAllOutsideNothingIs) {
  debris({{0, 0, 5}, {0, 0, -5}, {0, 0, -50}});
  sobj_->render |= RVSOBJ_DEBRIS_NO_CULL;
  EXPECT_EQ(RpAtomicRender(atomic_), atomic_);
  EXPECT_EQ(draws.size(), 3u);

  draws.clear();
  sobj_->render &= u8(~RVSOBJ_DEBRIS_NO_CULL);
  pebble_matrix(reinterpret_cast<pebble*>(item_check(&sobj_->owned)), 0)->pos = {0, 0, 20};
  EXPECT_EQ(RpAtomicRender(atomic_), nullptr);
  EXPECT_TRUE(draws.empty());
}

TEST_F(PebbleTest, TheFrameKeepsItsOwnWorldMatrixAndBoundAfterwards) {
  const RVVECTOR at = {0.5f, 1, 2};
  obj_set_pos(obj_, &at);
  update_rvobj(obj_);
  RwFrame* frame = RpAtomicGetFrame(atomic_);
  const RwMatrix before = *RwFrameGetLTM(frame);
  const RwSphere bound = *RpAtomicGetWorldBoundingSphere(atomic_);
  debris({{0, 0, 3}, {0, 1, 4}});
  RpAtomicRender(atomic_);
  ASSERT_EQ(draws.size(), 2u);
  // The frame's world matrix, then the piece's: the piece's position adds to the frame's, and
  // the bound's centre moves by the new world position.
  expect_v3(draws[1].world_pos, 0.5f, 2, 6);
  expect_v3(draws[1].bound_centre, bound.center.x + 0.5f, bound.center.y + 2, bound.center.z + 6);
  const RwMatrix& after = *RwFrameGetLTM(frame);
  EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0);
  EXPECT_EQ(std::memcmp(RpAtomicGetWorldBoundingSphere(atomic_), &bound, sizeof bound), 0);
}

TEST_F(PebbleTest, DebrisDiesWithItsSubObjectAndTheAtomicThenDrawsNothing) {
  pebble* p = debris({{0, 0, 5}});
  const item held = {&p->hdr, p->hdr.instance};
  rvhdr_destroy(&p->hdr);
  EXPECT_EQ(RpAtomicRender(atomic_), nullptr);
  EXPECT_TRUE(draws.empty());

  p = debris({{0, 0, 5}});
  const item second = {&p->hdr, p->hdr.instance};
  destroy_rvobj(obj_);
  EXPECT_EQ(item_check(&second), nullptr);
  EXPECT_EQ(item_check(&held), nullptr);
}

}  // namespace
