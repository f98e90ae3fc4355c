// light_block_fuzz.cpp -- a block of light sets read from outside bytes: whatever its offsets,
// types and counts, loading either refuses it (leaving it unchanged) or gives sets whose every
// definition lies inside the block; loading again recognises the block; every set makes its
// lights on the lists, which switch per object and go again with every block given back.
//
// Input: the block itself, exactly as a section item holds it.

#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_services.h"
#include "renderkit/rpmatfx.h"
#include "renderkit/rpskin.h"
#include "scene/display/display.h"
#include "scene/gcinit/rwmem.h"
#include "scene/light/light.h"

namespace {

bool start_renderer() {
  return RwEngineInit(setup_memory_functions(), 0, 0x48000) && RpWorldPluginAttach() &&
         RpSkinPluginAttach() && RpHAnimPluginAttach() && RpMatFXPluginAttach() &&
         RpClumpRvobjPluginAttach() && RpAtomicRvsobjPluginAttach() &&
         RpMaterialRvmaterialPluginAttach() && RwEngineOpen(nullptr) && RwEngineStart();
}

s32 world_lights() {
  s32 n = 0;
  RpWorldForAllLights(
      World,
      [](RpLight* l, void* d) {
        ++*static_cast<s32*>(d);
        return l;
      },
      &n);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_start_heaps();
  static bool ready = false;
  if (!ready) {
    fuzz_require(start_renderer(), "the renderer does not start: %s", RwErrorGetMessage());
    rv_services.start_obj_proc = start_obj_proc;  // the object lists and the object process
    rvobj_services.init_light_lists = init_light_lists;
    rv_system_reset();
    World = RpWorldCreate(nullptr);
    fuzz_require(World != nullptr, "no world");
    ready = true;
  }
  FuzzHeapGuard guard;
  if (size > 1 << 20) return 0;
  const u32 n = u32(size);
  u8* block = static_cast<u8*>(get_mem(n ? n : 1));
  fuzz_require(block != nullptr, "no memory for %u bytes", n);
  std::memcpy(block, data, n);

  u32 count = 0;
  const light_set* sets = light_block_load(block, n, "fuzz", &count);
  if (!sets) {
    fuzz_require(count == 0 && std::memcmp(block, data, n) == 0, "a refused block was changed");
  } else {
    const u8* end = block + n;
    for (u32 s = 0; s < count; ++s)
      for (const auto& def : sets[s].defs)
        if (const light_def* d = def) {
          const u8* p = reinterpret_cast<const u8*>(d);
          fuzz_require(p >= block && p + light_def_size(d->type) <= end && !d->tracking,
                       "set %u holds a definition outside the block", s);
        }
    u32 again = 0;
    fuzz_require(light_block_load(block, n, "fuzz", &again) == sets && again == count,
                 "a loaded block is not recognised");
    for (u32 s = 0; s < count; ++s) load_lights(&sets[s], light_rvlists[s % LIGHT_LIST_COUNT].list);
    rvobj* obj = get_rvobj_frame(0x100, nullptr);
    if (obj) {
      for (u32 flags : {0xFFFFu, 0x1004u, 0u}) {
        obj->light_flags = flags;
        obj_set_rw_lights(obj);
      }
    }
    force_rw_lights();
  }

  for (light_rvlist_row* row = light_rvlists; row->list; ++row) destroy_list(row->list);
  destroy_list(&master_clean_up_list);
  discard_list(&fgnd_rvobj_list);  // the carriers' nodes (the object process would drop them)
  fuzz_require(world_lights() == 0, "%d lights outlived their lists", world_lights());
  free_mem(block);
  return 0;
}
