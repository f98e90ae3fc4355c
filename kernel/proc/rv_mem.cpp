// rv_mem.cpp -- general blocks, delayed frees, the node pool's rebuild, and the kernel's
// start-up and reset sequences.

#include "kernel/proc/rv_mem.h"

#include "kernel/mem/game_heaps.h"
#include "kernel/mem/hvmem.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "platform/context.h"
#include "platform/os.h"

#include <vector>

rvlist delayed_free_list = nullptr;
SERVICE_TABLE_DEFINE(rv_services, RV_SERVICES, kernel_proc);

void GProfile_GCN_GxDrawDone() { SERVICE(rv_services, gx_draw_done_wait)(); }

namespace {

constexpr hvMemFlags GENERAL_ALIGN = 4;  // 16-byte alignment

// Blocks whose delayed free could not get a list node wait here instead. The block itself may
// still be read by the graphics hardware, so nothing is written into it; the table grows on the
// host's heap as far as it has to.
struct delayed_block {
  void* block;
  s32 frames;
};
std::vector<delayed_block> g_fallback;

s32 frames_of(const rvptr* node) { return static_cast<s32>(node->stamp); }

// One frame's count-down of every queued block.
void delayed_free_walk() {
  for (rvptr* node = delayed_free_list; node;) {
    rvptr* next = node->next;
    s32 left = frames_of(node) - 1;
    if (left > 0) {
      node->stamp = static_cast<u32>(left);
    } else {
      free_mem(node->target);
      node->target = nullptr;
      destroy_rvptr(node);
    }
    node = next;
  }
  size_t kept = 0;
  for (delayed_block b : g_fallback) {
    if (--b.frames > 0)
      g_fallback[kept++] = b;
    else
      free_mem(b.block);
  }
  g_fallback.resize(kept);
  SERVICE(rv_services, pfxfont_release_delayed_vertex_buffers)();
}

// Wipes the wave heap. Stacks of processes that were never destroyed go with it; the
// sanitizer's marks on their frames are forgotten so that the memory can be reused.
void wipe_wave_heap() {
  if (!wave_heap) return;
  u8* lo = wave_heap->dataStart;
  ctx_forget_stack(lo, size_t(wave_heap->dataEnd.get() - lo));
  hvMemHeapWipe(wave_heap);
}

}  // namespace

void* get_mem(u32 size) {
  if (!wave_heap) return nullptr;
  return _hvMemMalloc(wave_heap, size, GENERAL_ALIGN, nullptr, __FILE__, __LINE__);
}

void free_mem(void* block) { _hvMemFree(block); }

void free_mem_delayed(void* block, s32 frames) {
  if (!block) return;
  if (rvptr* node = get_rvptr_not_owns_rvhdr(static_cast<rvhdr*>(block))) {
    node->stamp = static_cast<u32>(frames);
    insert_rvptr(node, &delayed_free_list);
    return;
  }
  g_fallback.push_back({block, frames});
}

void do_delayed_mem_frees() { delayed_free_walk(); }

void purge_delayed_mem_frees() {
  do {
    delayed_free_walk();
  } while (delayed_free_list || !g_fallback.empty());
}

u32 delayed_mem_free_count() {
  u32 n = u32(g_fallback.size());
  for (rvptr* node = delayed_free_list; node; node = node->next) ++n;
  return n;
}

void reset_wave_mem() {
  if (!wave_heap)
    OSPanic(__FILE__, __LINE__, "reset_wave_mem: the heap system has not made the wave heap");
  wipe_wave_heap();
  delayed_free_list = nullptr;
  g_fallback.clear();
  // Every list word of the last mode pointed into the old pool.
  master_clean_up_list = nullptr;
  u32 count = static_cast<u32>(get_rvptr_count());
  auto* pool = static_cast<rvptr*>(
      _hvMemMalloc(wave_heap, count * sizeof(rvptr), GENERAL_ALIGN, nullptr, __FILE__, __LINE__));
  if (!pool)
    OSPanic(__FILE__, __LINE__,
            "reset_wave_mem: the wave heap cannot hold %u list nodes (%u bytes)", count,
            count * u32(sizeof(rvptr)));
  init_free_rvptrs(pool, count);
}

void rv_system_reset() {
  wipe_wave_heap();
  // The process list's nodes went with the wave heap: the resets below that look for a process
  // (the controllers' update of their message processes) find none.
  active_proc_list = nullptr;
  setup_fixed_block_heaps();
  rv_rearm_instance_ctr();
  SERVICE(rv_services, init_global_vars)();
  SERVICE(rv_services, reset_ani_data_space)();
  reset_wave_mem();
  init_rvproc();
  SERVICE(rv_services, init_weapon_trails)();
  SERVICE(rv_services, start_obj_proc)();
  SERVICE(rv_services, init_2d_obj_lists)();
  SERVICE(rv_services, start_bone_hierarchy_proc)();
  SERVICE(rv_services, start_cloth_proc)();
  SERVICE(rv_services, start_morph_proc)();
  SERVICE(rv_services, set_background_color)(0, 0, 0, 255);
  SERVICE(rv_services, init_font_system)();
}

void rv_system_init() {
  SERVICE(rv_services, set_force_bgnd_num)(-1);
  SERVICE(rv_services, set_mode_of_play)(MODE_OF_PLAY_MENUS);
  SERVICE(rv_services, clear_play_time_counters)();
  SERVICE(rv_services, init_port_info_struct)();
  SERVICE(rv_services, clear_game_settings_words)();
  SERVICE(rv_services, init_cmdscript_system)();
  SERVICE(rv_services, clear_game_info_word)();
  SERVICE(rv_services, atm_reset_current_page)(0);
  SERVICE(rv_services, reset_game_state)();
  SERVICE(rv_services, push_game_state)(0);
  rv_system_reset();
  SERVICE(rv_services, init_player_switch_maps)();
  SERVICE(rv_services, init_plyr_info_structs)();
  SERVICE(rv_services, init_bet_info_struct)();
}
