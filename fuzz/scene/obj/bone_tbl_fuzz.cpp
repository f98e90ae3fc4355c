// bone_tbl_fuzz.cpp -- a model read from outside bytes and a tag list: whatever the hierarchy's
// node ids and push and pop flags, building its bone table, composing it, querying every bone
// and re-rooting it at its last bone stays inside the table and gives every block back.
//
// Input: one byte n (tags = n & 15), n big-endian 32-bit tags, then a clump chunk.

#include "fuzz/fuzz_support.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_services.h"
#include "renderkit/rpmatfx.h"
#include "renderkit/rpskin.h"
#include "scene/gcinit/rwmem.h"
#include "scene/obj/rv_obj.h"

#include <vector>

namespace {

bool start_renderer() {
  return RwEngineInit(setup_memory_functions(), 0, 0x48000) && RpWorldPluginAttach() &&
         RpSkinPluginAttach() && RpHAnimPluginAttach() && RpMatFXPluginAttach() &&
         RpClumpRvobjPluginAttach() && RpAtomicRvsobjPluginAttach() &&
         RpMaterialRvmaterialPluginAttach() && RwEngineOpen(nullptr) && RwEngineStart();
}

RpClump* read_clump(const uint8_t* data, size_t size) {
  RwMemory mem = {const_cast<uint8_t*>(data), u32(size)};
  RwStream* s = RwStreamOpen(rwSTREAMMEMORY, rwSTREAMREAD, &mem);
  if (!s) return nullptr;
  RpClump* clump =
      RwStreamFindChunk(s, rwID_CLUMP, nullptr, nullptr) ? RpClumpStreamRead(s) : nullptr;
  RwStreamClose(s, nullptr);
  return clump;
}

void exercise(rvobj* obj, const std::vector<s32>& tags) {
  if (!build_bones_tbl(obj, tags.data())) return;
  fuzz_require(obj->bone_count > 0 && obj->bone_count <= RVBONE_MAX_BONES, "%d bones",
               obj->bone_count);
  update_bone_hierarchy(obj);
  RVVECTOR out;
  for (s32 n = -1; n <= obj->bone_count; ++n) {
    get_bone_world_pos(obj, n, &out);
    calc_bone_world_mat(obj, n);
  }
  for (s32 tag : tags) {
    const s32 n = obj_get_bid_for_tid(obj, tag);
    fuzz_require(n >= 0 && n < obj->bone_count, "tag %d gave bone %d", tag, n);
  }
  if (rvbone* last = obj_bone(obj, obj->bone_count - 1)) {
    bone_make_parents_my_children(last);
    obj->root_bone = last->index;
    update_bone_hierarchy(obj);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_start_heaps();
  static bool kernel_ready = false;
  if (!kernel_ready) {
    rv_system_reset();  // the fixed-block heaps and the list nodes, once
    kernel_ready = true;
  }
  FuzzHeapGuard guard;
  if (size < 1) return 0;
  const size_t n = data[0] & 15;
  if (size < 1 + 4 * n) return 0;
  std::vector<s32> tags;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = data + 1 + 4 * i;
    tags.push_back(s32(u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]));
  }
  tags.push_back(0);
  fuzz_require(start_renderer(), "the renderer kit did not start");
  if (RpClump* clump = read_clump(data + 1 + 4 * n, size - 1 - 4 * n)) {
    if (rvobj* obj = get_rvobj(1, clump)) {
      exercise(obj, tags);
      destroy_rvobj(obj);
      purge_master_clean_up_list();
    } else {
      RpClumpDestroy(clump);
    }
  }
  RwEngineTerm();
  return 0;
}
