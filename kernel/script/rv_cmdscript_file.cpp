// rv_cmdscript_file.cpp -- loading compiled scripts from the current bundle into slots, with
// the asynchronous language loads and the string banks.

#include "kernel/mem/game_heaps.h"
#include "kernel/mem/hvmem.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/rv_cmdscript_local.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/file/rv_hwfile.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "platform/os.h"

#include <cstring>

namespace {

// The member length of each slot's pending read: the checks measure the file, not the buffer.
u32 slot_file_length[SCRIPT_SLOT_COUNT];

bool slot_in_range(int slot) { return slot >= 0 && slot < SCRIPT_SLOT_COUNT; }

hvFileCommand* slot_read(const script_slot& sl) { return word_to_addr<hvFileCommand>(sl.read); }

// Steps 3 to 6 of a load: names the slot, opens the member, takes a buffer from the swappable
// heap and starts reading the whole member into it. False (and a free slot) on failure.
bool start_script_read(int slot, rv_file_info* record) {
  script_slot& sl = script_slot_list[slot];
  const char* name = record->name ? record->name.get() : "(unnamed script)";
  cmdscript_prepare_slot(slot, name, record);
  sl.state = SCRIPT_SLOT_LOADING;
  auto fail = [&](const char* why) {
    if (why) OSReport("%s: script not loaded: %s\n", name, why);
    sl.state = SCRIPT_SLOT_FREE;
    cmdscript_prepare_slot(slot, "", nullptr);
    return false;
  };
  rv_member_handle member = rv_file_open(record, name, "rb");
  if (!member) return fail(nullptr);  // not a member of the current bundle
  u32 length = rv_file_length(member);
  if (length > 0xFFFFFFFFu - 2047) {
    rv_file_close(member);
    return fail("the member is too large");
  }
  u32 size = (length + 2047) & ~2047u;
  if (!SystemSwappableHeap) {
    rv_file_close(member);
    return fail("the swappable heap does not exist yet");
  }
  void* buffer = size ? hvMemMalloc(SystemSwappableHeap, size, HV_MEM_ALIGN_32, nullptr) : nullptr;
  if (!buffer) {
    rv_file_close(member);
    return fail("no memory for its buffer");
  }
  hvFileCommand* read = rv_file_read_async(buffer, 1, size, member);
  rv_file_close(member);
  if (!read) {
    hvMemFree(buffer);
    return fail(nullptr);  // the bundle layer has said why (its file cannot be opened, ...)
  }
  sl.script.buffer = static_cast<u8*>(buffer);
  sl.script.buffer_size = s32(size);
  sl.read = addr_to_word(read);
  slot_file_length[slot] = length;
  return true;
}

cmo* load_record(int slot, rv_file_info* record) {
  if (!slot_in_range(slot) || !record) return nullptr;
  script_slot& sl = script_slot_list[slot];
  if (sl.state != SCRIPT_SLOT_FREE && sl.file_record.get() == record) {
    cmo* s = cmdscript_finish_load(slot);
    if (sl.state == SCRIPT_SLOT_LOADED) return s;
  }
  if (sl.state != SCRIPT_SLOT_FREE) unload_script(slot);
  if (!start_script_read(slot, record)) return nullptr;
  return cmdscript_finish_load(slot);
}

cmo* start_language_load(int slot, rv_file_info* record) {
  if (!slot_in_range(slot) || !record) return nullptr;
  rv_file_info* variant = offset_rv_file_info(record, rv_language());
  if (!variant) return nullptr;
  if (script_slot_list[slot].state != SCRIPT_SLOT_FREE) unload_script(slot);
  // No wait inside the file layer may sleep the calling process while the read starts.
  rvproc* saved = aproc;
  aproc = nullptr;
  bool started = start_script_read(slot, variant);
  aproc = saved;
  return started ? &script_slot_list[slot].script : nullptr;
}

}  // namespace

cmo* cmdscript_loadfile(int slot, rv_file_info* record) { return load_record(slot, record); }

cmo* cmdscript_loadfile_by_name(int slot, const char* name) {
  rv_file_info* record = find_section_by_name(name);
  return record ? load_record(slot, record) : nullptr;
}

cmo* cmdscript_loadfile_language(int slot, rv_file_info* record) {
  return record ? load_record(slot, offset_rv_file_info(record, rv_language())) : nullptr;
}

cmo* cmdscript_loadfile_language_by_name(int slot, const char* name) {
  return cmdscript_loadfile_language(slot, find_section_by_name(name));
}

cmo* cmdscript_loadfile_language_async(int slot, rv_file_info* record) {
  return start_language_load(slot, record);
}

cmo* cmdscript_loadfile_language_by_name_async(int slot, const char* name) {
  rv_file_info* record = find_section_by_name(name);
  return record ? start_language_load(slot, record) : nullptr;
}

cmo* cmdscript_finish_load(int slot) {
  if (!slot_in_range(slot)) return nullptr;
  script_slot& sl = script_slot_list[slot];
  if (sl.state == SCRIPT_SLOT_FREE) return nullptr;
  if (sl.state == SCRIPT_SLOT_LOADED) return &sl.script;
  hvFileCommand* read = slot_read(sl);
  rv_hwfile_wait_for_completion(&read);
  rv_hwfile_free_request(read);
  sl.read = 0;
  u8* buffer = sl.script.buffer;
  char name[sizeof sl.script.name];
  std::memcpy(name, sl.script.name, sizeof name);
  if (!cmdscript_check_file(name, buffer, slot_file_length[slot])) {
    unload_script(slot);
    return nullptr;
  }
  return cmdscript_lay_out(slot, buffer, u32(sl.script.buffer_size), true);
}

cmo* load_string_bank(u32 id, const char* name) {
  return cmdscript_loadfile_language_by_name(s32(id >> 16) - 1, name);
}

cmo* load_string_bank_async(u32 id, const char* name) {
  return cmdscript_loadfile_language_by_name_async(s32(id >> 16) - 1, name);
}
