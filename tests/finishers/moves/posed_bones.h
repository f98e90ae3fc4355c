// posed_bones.h -- gives a bare object of a test a table of posed bones, as a built model has.
#pragma once

#include "kernel/proc/rv_mem.h"
#include "scene/obj/rv_obj.h"

// Gives a bare object a table of n posed bones (no hierarchy) at identity; their local matrices
// come from a pool that outlives the objects (bones never free them).
inline void with_bones(rvobj* obj, s32 n) {
  static RVMATRIX locals[4096];
  static s32 next = 0;
  auto* table = static_cast<addr32<rvbone>*>(get_mem(u32(sizeof(addr32<rvbone>) * n)));
  for (s32 i = 0; i < n; ++i) {
    rvbone* b = alloc_bone();
    RVMATRIX* m = &locals[next++ % 4096];
    RVMatrixSetIdentity(m);
    b->local = m;
    table[i] = b;
  }
  obj->bones = table;
  obj->bone_count = n;
}

// Puts bone n of the object at the position in the object's space.
inline void pose_bone(rvobj* obj, s32 n, const RVVECTOR& at) { obj_bone(obj, n)->local->pos = at; }
