// art_section_fuzz.cpp -- a section from outside bytes in a slot: processed as an art or an
// animation section, then every item looked up by art id and by name (textures, alpha textures,
// animated textures, data blocks, models read in place and made into objects), then unloaded;
// every block of every heap is given back.
//
// Input: one byte (bit 0 set: an animation section), then the section's bytes.

#include <cstring>

#include "fuzz/fuzz_support.h"
#include "fuzz/renderkit/rk_fuzz.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_struct.h"
#include "kernel/section/section.h"
#include "scene/art/art.h"
#include "scene/obj/rv_obj.h"
#include "scene/plugins/rv_plugins.h"
#include "scene/twod/twod.h"

namespace {

constexpr sec_slot_handle SLOT = 0x10005;  // the fighting scheme's 0x87000-byte art slot
constexpr u32 kMaxBytes = 0x80000;
constexpr u32 kOutputEntries = 16;  // fewer than a large section has items

char name[] = "fuzz.sec";
rv_file_info record = {name, nullptr, RV_FILE_ART};
addr32<void> output[kOutputEntries];

void start() {
  static bool started = false;
  if (started) return;
  started = true;
  fuzz_start_heaps();
  fuzz_require(RwEngineInit(setup_memory_functions(), 0, 0x48000) && RpWorldPluginAttach() &&
                   RpSkinPluginAttach() && RpHAnimPluginAttach() && RpSpecularPluginAttach() &&
                   RpMatFXPluginAttach() && RpClumpRvobjPluginAttach() &&
                   RpAtomicRvsobjPluginAttach() && RpMaterialRvmaterialPluginAttach() &&
                   RpColorSetPluginAttach() && RwEngineOpen(nullptr) && RwEngineStart(),
               "fuzz: the renderer did not start");
  rv_system_reset();
  init_section_system();
  art_install();
  RwFreeListPurgeAllFreeLists();
}

// Puts the bytes into the empty slot as a read file, as the slot code would.
sec_slot_file* put(const uint8_t* data, u32 size, bool anim) {
  sec_slot* slot = get_sec_slot_from_handle(SLOT);
  auto* f = static_cast<sec_slot_file*>(
      _hvMemMalloc(section_table_heap, sizeof(sec_slot_file), 3, nullptr, nullptr, 0));
  fuzz_require(slot && f, "fuzz: no slot or slot file");
  std::memset(f, 0, sizeof *f);
  std::memcpy(slot->memory.get(), data, size);
  record.kind = anim ? RV_FILE_ANIM : RV_FILE_ART;
  f->record = &record;
  f->address = slot->memory;
  f->occupied = (size + 127) & ~127u;
  if (anim) {
    f->output_table = output;
    f->output_count = kOutputEntries;
  }
  slot->first_file = f;
  slot->file_count = 1;
  return f;
}

void take(rvobj* obj) {
  if (obj) destroy_rvobj(obj);
}
void take(ani_texture_control* c) {
  if (c) destroy_ani_texture_control(c);
}

void look_up_everything(sec_slot_file* f) {
  const sec_item_rec* items = static_cast<const sec_item_rec*>(f->item_table.get());
  u32 size = 0;
  for (s32 i = 0; i < f->item_count && f->processed; ++i) {
    const artid id = u32(f->file_id) << 16 | u32(i);
    load_tga(SLOT, id);
    load_binary_block(SLOT, id, &size);
    get_cdf_data(SLOT, id);
    take(get_wiff_atc_block(SLOT, id));
    take(load_model_from_slot(SLOT, id, 1));
    if (f->record->kind != RV_FILE_ART) continue;
    const char* n = items[i].name.get();
    get_artid_of_named_item_in_slot(SLOT, n);
    load_named_tga_from_slot(SLOT, n);
    load_named_alpha_texture_from_slot(SLOT, n);
    load_named_binary_block(SLOT, n, &size);
    take(load_named_wiff_from_slot(SLOT, n));
    take(load_named_model_from_slot(SLOT, n, 1, 1));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  start();
  if (size < 1 || size - 1 > kMaxBytes) return 0;
  {
    FuzzHeapGuard guard;
    sec_slot_file* f = put(data + 1, u32(size - 1), data[0] & 1);
    wait_for_slot_load(SLOT);
    look_up_everything(f);
    purge_master_clean_up_list();
    unload_section_slot(SLOT);
    RwFreeListPurgeAllFreeLists();
  }
  return 0;
}
