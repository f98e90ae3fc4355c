// pipes_test.cpp -- the pipeline set-up of loaded models: atomics by pipeline id, materials by
// material pipeline id, texture scrolling only where the atomic allows it.

#include "scene/pipes/pipes.h"
#include "renderkit/rpmatfx.h"
#include "tests/scene/render/render_fixture.h"

namespace {

// Sets up small models and checks which pipeline or effect their atomics and materials end up
// with. atomic() builds a one-atomic clump with the ids under test and keeps the clump and its
// object in clump_ and obj_, so each call replaces what the set-up functions are given next.
// GCNSetupNonKitPipeline takes the whole clump, SetupRVPipelinesOnAtomic a single atomic.
class Pipes : public RenderTest {
 protected:
  // A one-atomic clump whose atomic has the pipeline id and one material with the material
  // pipeline id, id word and four scroll parameters.
  RpAtomic* atomic(u32 pipeline, u32 material_pipeline, u32 material_id = 0) {
    rvobj* obj = make_object({1});
    clump_ = obj->clump[0];
    RpAtomic* a = obj_get_1st_atomic(obj);
    RpAtomicGetRvsobjData(a)->pipeline = pipeline;
    RpMaterial* m = RpMaterialCreate();
    RvmaterialData* d = RpMaterialGetRvmaterialData(m);
    d->last = material_pipeline;
    d->id = material_id;
    _rpMaterialListAppendMaterial(&RpAtomicGetGeometry(a)->matList, m);
    // The list holds a reference of its own, so this gives up only the one from the creation and
    // the material lives on with the geometry.
    RpMaterialDestroy(m);
    obj_ = obj;
    return a;
  }
  RpMaterial* material(RpAtomic* a) { return RpGeometryGetMaterial(RpAtomicGetGeometry(a), 0); }
  RpClump* clump_ = nullptr;
  rvobj* obj_ = nullptr;
};

TEST_F(Pipes, AtomicsGetTheirPipelineById) {
  RpAtomic* skinned = atomic(0x301, 0);
  GCNSetupNonKitPipeline(clump_, obj_);
  EXPECT_EQ(RpAtomicGetPipeline(skinned), RpSkinGetConsolePipeline(1));

  RpAtomic* plain = atomic(0x305, 0);
  GCNSetupNonKitPipeline(clump_, obj_);
  EXPECT_EQ(RpAtomicGetPipeline(plain), RpAtomicGetDefaultPipeline());
}

TEST_F(Pipes, AScrollingMaterialKeepsTheAtomicsPipeline) {
  RpAtomic* a = atomic(0x305, 0x301, RVMATERIAL_UV_SCROLL);
  RxPipeline* before = RpAtomicGetPipeline(a);
  SetupRVPipelinesOnAtomic(a, obj_);
  EXPECT_EQ(RpAtomicGetPipeline(a), before);
  EXPECT_TRUE(RpMatFXAtomicQueryEffects(a));
  EXPECT_NE(find_uv_scroll_control_for_obj(as_rvhdr(obj_)), nullptr);
}

TEST_F(Pipes, MaterialIdsChooseTheirEffect) {
  RpAtomic* a = atomic(0x304, 0x307);
  SetupRVPipelinesOnAtomic(a, obj_);
  EXPECT_EQ(RpMatFXMaterialGetEffects(material(a)), rpMATFXEFFECTUVTRANSFORM);
  RpAtomic* other = atomic(0x304, 0x999);
  // A mark, not a real address: it only has to come through the set-up unchanged.
  material(other)->pipeline = reinterpret_cast<void*>(uintptr_t(0x40));
  SetupRVPipelinesOnAtomic(other, obj_);
  EXPECT_EQ(material(other)->pipeline, reinterpret_cast<void*>(uintptr_t(0x40)))
      << "an unknown id leaves the material alone";
}

TEST_F(Pipes, OnlyUnskinnedAtomicsWithoutAPipelineIdScroll) {
  RpAtomic* a = atomic(0, 0, RVMATERIAL_UV_SCROLL);
  static f32 params[4] = {0.1f, 0, 0, 0};
  RpMaterialGetRvmaterialData(material(a))->floats = params;
  GCNSetupNonKitPipeline(clump_, obj_);
  EXPECT_EQ(RpMatFXMaterialGetEffects(material(a)), rpMATFXEFFECTUVTRANSFORM);
  EXPECT_NE(find_uv_scroll_control_for_obj(as_rvhdr(obj_)), nullptr);
  // The array is static and not from the heap, while a material frees its floats when it is
  // destroyed, so the pointer must be taken out first.
  RpMaterialGetRvmaterialData(material(a))->floats = nullptr;
}

}  // namespace
