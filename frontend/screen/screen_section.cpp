// screen_section.cpp -- a set's section in the client's art slot: found by name in the screen
// bundle, queued and waited for, its two blocks looked up; and the slot emptied down to a set.

#include <cstdio>

#include "frontend/screen/screen.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/section/section.h"
#include "platform/os.h"
#include "scene/art/art.h"

bool screen_set_load_section(ScreenSet* set, rv_file_table* bundle, s32 slot,
                             ScreenSetSection* out) {
  *out = {-1, nullptr, 0, nullptr, 0};
  char name[ScreenSet::NAME_LENGTH + 16];
  std::snprintf(name, sizeof name, "scr_%s.sec", set->GetName());
  load_ssf(bundle);
  rv_file_info* record = find_section_by_name(name);
  if (!record) return false;
  const bool was_there = is_section_loading_or_loaded(slot, record) != 0;
  const s32 position = add_art_section_async(slot, record);
  if (position <= 0) return false;
  wait_for_slot_load(slot);
  out->screen = load_named_binary_block_from_file(slot, position, "SCREEN", &out->screen_length);
  if (out->screen && ScreenInstancer::IsBlockInUse(out->screen, out->screen_length)) {
    // Another set (of the same name elsewhere in the tree) holds it: this one owns nothing.
    OSReport("screen set \"%s\": %s is in use by another set\n", set->GetName(), name);
    if (!was_there && position == get_slot_file_count(slot))
      unload_section_slot_file(slot, position);
    *out = {-1, nullptr, 0, nullptr, 0};
    return false;
  }
  out->file_id = position - 1;
  out->strings = load_named_binary_block_from_file(slot, position, "STRINGS", &out->strings_length);
  if (!out->screen) out->screen_length = 0;
  if (!out->strings) out->strings_length = 0;
  return true;
}

void screen_set_unload_sections(s32 slot, int file_id) {
  if (file_id < 0) return;
  for (s32 n = get_slot_file_count(slot); n > file_id; n = get_slot_file_count(slot))
    unload_section_slot_file(slot, n);
}
