// obj_fixture.h -- the renderer with the game's plug-ins (the engine plug-ins' fixture), a
// kernel with the object and bone processes, and small models built through the kit: atomics
// with id words and materials, and skeletons with an animation hierarchy and a skin.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>  // the engine fixture uses memcpy
#include <vector>

#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_services.h"
#include "scene/obj/rv_obj.h"
#include "tests/scene/obj/test_clumps.h"
#include "tests/scene/plugins/engine_fixture.h"

// A node of a test skeleton: its id and its push and pop flags.
struct test_node {
  s32 id;
  s32 flags;
};

class ObjTest : public EngineTest {
 protected:
  static inline f32 speed = 1.0f;
  static inline s32 ticks = 0;
  service_guard services_;  // the entries the tests replace go back after each test

  void SetUp() override {
    EngineTest::SetUp();
    speed = 1.0f;
    ticks = 100;
    rv_services.game_speed = &speed;
    rv_services.exec_tick_ctr = &ticks;
    rvobj_install();
    rv_system_reset();
  }

  void TearDown() override {
    destroy_list(&master_clean_up_list);
    destroy_all_rvprocs();
    purge_delayed_mem_frees();
    EngineTest::TearDown();
  }

  // One frame of the main loop as far as processes take part.
  void frame() {
    ++ticks;
    do_delayed_mem_frees();
    rvproc_dispatch();
    purge_master_clean_up_list();
  }
  void run_frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }

  static RpClump* make_clump(std::initializer_list<u32> ids) { return make_test_clump(ids); }
  static RpAtomic* add_atomic(RpClump* clump, RwFrame* parent, u32 id) {
    return add_test_atomic(clump, parent, id);
  }

  static std::vector<RpAtomic*> atomics_of(RpClump* clump) {
    std::vector<RpAtomic*> out;
    RpClumpForAllAtomics(
        clump,
        [](RpAtomic* a, void* d) {
          static_cast<std::vector<RpAtomic*>*>(d)->push_back(a);
          return a;
        },
        &out);
    return out;
  }

  static RpMaterial* material_of(RpAtomic* a) {
    return RpAtomicGetGeometry(a)->matList.materials[0];
  }

  // A one-atomic clump with a skeleton: the hierarchy on a frame below the clump's frame, and,
  // when binds is not empty, a skin on the atomic whose bind positions are binds.
  static RpClump* make_skeleton(const std::vector<test_node>& nodes,
                                const std::vector<RVVECTOR>& binds = {}) {
    RpClump* clump = make_clump({1});
    RwFrame* bone_frame = RwFrameCreate();
    RwFrameAddChild(RpClumpGetFrame(clump), bone_frame);
    std::vector<u32> flags;
    std::vector<s32> ids;
    for (const test_node& n : nodes) {
      flags.push_back(u32(n.flags));
      ids.push_back(n.id);
    }
    RpHAnimHierarchy* h = RpHAnimHierarchyCreate(s32(nodes.size()), flags.data(), ids.data(), 0, 0);
    RpHAnimFrameSetHierarchy(bone_frame, h);
    if (!binds.empty()) {
      std::vector<RwMatrix> inverse(binds.size());
      std::vector<u8> used(binds.size());
      for (size_t i = 0; i < binds.size(); ++i) {
        RwMatrixSetIdentity(&inverse[i]);
        inverse[i].pos = {-binds[i].x, -binds[i].y, -binds[i].z};
        used[i] = u8(i);
      }
      RpSkin* skin = RpSkinCreate(1, u32(binds.size()), u32(binds.size()), used.data(), 1, nullptr,
                                  nullptr, inverse.data());
      RpSkinGeometrySetSkin(RpAtomicGetGeometry(atomics_of(clump)[0]), skin);
    }
    return clump;
  }

  // The live sub-objects of the object, in list order.
  static std::vector<rvsobj*> sobjs_of(rvobj* obj) {
    std::vector<rvsobj*> out;
    for (rvptr* n = first_rvptr(&obj->sobjs); n; n = next_rvptr(n))
      out.push_back(as_rvsobj(n->target));
    return out;
  }
};

inline RVMATRIX* rv_matrix_of(RwMatrix* m) { return reinterpret_cast<RVMATRIX*>(m); }

// A texture kept by the test, as an art section keeps it: one reference of its own.
inline RwTexture* section_texture(const char* name) {
  RwRaster* r = RwRasterCreate(4, 4, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
  RwTexture* t = RwTextureCreate(r);
  RwTextureSetName(t, name);
  return t;
}

inline void expect_v3(const RVVECTOR& v, f32 x, f32 y, f32 z, f32 tol = 1e-4f) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}
