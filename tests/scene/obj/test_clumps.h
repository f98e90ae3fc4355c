// test_clumps.h -- small models built through the kit for tests: atomics carrying id words and a
// material of the same id, on frames of their own, with geometry that has no vertices.
#pragma once

#include <initializer_list>

#include "scene/obj/rv_obj.h"

// An atomic of the id on a new frame below `parent`, added to the clump; its one material has
// the id's low 12 bits.
inline RpAtomic* add_test_atomic(RpClump* clump, RwFrame* parent, u32 id) {
  RpAtomic* a = RpAtomicCreate();
  RwFrame* f = RwFrameCreate();
  RwFrameAddChild(parent, f);
  RpAtomicSetFrame(a, f);
  RpGeometry* g = RpGeometryCreate(0, 0, 0);
  RpMaterial* m = RpMaterialCreate();
  RpMaterialGetRvmaterialData(m)->id = id & 0xfff;
  _rpMaterialListAppendMaterial(&g->matList, m);
  RpMaterialDestroy(m);
  RpAtomicSetGeometry(a, g, 0);
  RpGeometryDestroy(g);
  RpAtomicGetRvsobjData(a)->id = id;
  RpClumpAddAtomic(clump, a);
  return a;
}

// A clump on a frame of its own with one such atomic per id word.
inline RpClump* make_test_clump(std::initializer_list<u32> ids) {
  RpClump* clump = RpClumpCreate();
  RwFrame* root = RwFrameCreate();
  RpClumpSetFrame(clump, root);
  for (u32 id : ids) add_test_atomic(clump, root, id);
  return clump;
}
