// art_fixture.h -- the renderer with the engine's plug-ins, the kernel with its section slots and
// the art loader installed, for each test; sections built by the section writer are put into
// slots as the slot code would have read them, then processed by the installed readers.
#pragma once

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kernel/file/rv_fileinfo.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/mem/hvmem.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "kernel/proc/rv_struct.h"
#include "kernel/section/section.h"
#include "scene/art/art.h"
#include "scene/obj/rv_obj.h"
#include "tests/scene/plugins/engine_fixture.h"
#include "tools/secwriter.h"

// Slots of the fighting scheme the tests use.
constexpr sec_slot_handle FIGHTINGART = 0x10005;
constexpr sec_slot_handle AUX = 0x50014;

// A texture of side x side RGBA8 texels of one value.
inline rww_native_texture test_texture(const char* name, u16 side = 8, u8 fill = 0x40) {
  rww_native_texture t;
  t.name = name;
  t.width = t.height = side;
  t.image.assign(size_t(side) * side * 4, fill);
  return t;
}

class ArtTest : public EngineTest {
 protected:
  service_guard services_;  // the entries the tests replace go back after each test

  void SetUp() override {
    EngineTest::SetUp();
    static bool sections_started = false;
    if (!sections_started) {
      gc_aram_init();
      gc_aram_hvmem_heap_setup();
      init_section_system();
      sections_started = true;
    }
    rv_system_reset();
    set_section_memory_scheme(SMM_FIGHTING);
    art_install();
    record_count_ = 0;
  }

  void TearDown() override {
    destroy_list(&master_clean_up_list);
    destroy_all_rvprocs();
    purge_delayed_mem_frees();
    for (sec_slot_handle h : used_) unload_section_slot(h);
    used_.clear();
    set_section_readers(nullptr);
    RwTexDictionarySetCurrent(nullptr);
    EngineTest::TearDown();
  }

  // Puts bytes into the slot after its files, as a read file of the kind (not yet processed).
  sec_slot_file* put(sec_slot_handle handle, const std::vector<u8>& bytes, u32 kind = RV_FILE_ART) {
    sec_slot* slot = get_sec_slot_from_handle(handle);
    EXPECT_NE(slot, nullptr);
    used_.insert(handle);
    u8* at = slot->memory;
    sec_slot_file* last = nullptr;
    for (sec_slot_file* f = slot->first_file; f; f = f->next) {
      at = f->address.get() + f->occupied;
      last = f;
    }
    auto* f = static_cast<sec_slot_file*>(
        _hvMemMalloc(section_table_heap, sizeof(sec_slot_file), 3, nullptr, nullptr, 0));
    std::memset(f, 0, sizeof *f);
    // A record listed by a bundle table of its own, which gives the file's exact length.
    const int n = record_count_++ % kRecords;
    rv_file_info& record = records_[n];
    std::snprintf(names_[n], sizeof names_[0], "test%d.sec", record_count_ - 1);
    record = {names_[n], tables_[n], kind};
    tables_[n][0] = {&bundle_, 0, 0};
    tables_[n][1] = {&record, 0, u32(bytes.size())};
    tables_[n][2] = {nullptr, 0, 0};
    f->record = &record;
    f->address = at;
    f->occupied = (u32(bytes.size()) + 127) & ~127u;
    std::memcpy(at, bytes.data(), bytes.size());
    if (last)
      last->next = f;
    else
      slot->first_file = f;
    ++slot->file_count;
    return f;
  }

  // Writes the section, puts it into the slot and lets the slot code hand it to its reader.
  sec_slot_file* load(sec_slot_handle handle, const sec_file& file, u32 kind = RV_FILE_ART) {
    std::vector<u8> bytes;
    std::string err;
    EXPECT_TRUE(sec_write(file, bytes, &err)) << err;
    sec_slot_file* f = put(handle, bytes, kind);
    wait_for_slot_load(handle);
    return f;
  }

  static sec_item_rec* items(const sec_slot_file* f) {
    return static_cast<sec_item_rec*>(f->item_table.get());
  }

 private:
  static constexpr int kRecords = 16;
  static inline rv_file_info records_[kRecords];
  static inline rv_file_table tables_[kRecords][3];
  static inline rv_file_info bundle_ = {"test.ssf", nullptr, RV_FILE_BUNDLE};
  static inline char names_[kRecords][24];
  int record_count_ = 0;
  std::set<sec_slot_handle> used_;
};
