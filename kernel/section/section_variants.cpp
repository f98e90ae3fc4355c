// section_variants.cpp -- the language and 50 Hz forms of the member opens and section loads:
// a localised file's variants follow it in its bundle, and a 50 Hz animation follows its base.

#include <cstring>

#include "kernel/file/rv_fileinfo.h"
#include "kernel/proc/rv_services.h"
#include "kernel/section/section.h"

namespace {

rv_file_info* language_variant(rv_file_info* record) {
  return record ? offset_rv_file_info(record, rv_language()) : nullptr;
}

// At 50 Hz: the member after record when its name marks it as the 50 Hz variant.
rv_file_info* pal_variant(rv_file_info* record) {
  if (!record || rv_refresh_rate() != 50) return record;
  s32 n = get_ssf_dir_index(record);
  if (n + 1 >= num_files_in_ssf(get_current_ssf_file())) return record;
  rv_file_info* next = get_rv_file_info_from_current_ssf(n + 1);
  return next && next->name && std::strstr(next->name, "_50") ? next : record;
}

}  // namespace

rv_member_handle rv_file_open_language(rv_file_info* record, const char* name, const char* mode) {
  return rv_file_open(language_variant(record), name, mode);
}

s32 load_art_section_language(sec_slot_handle handle, rv_file_info* record) {
  rv_file_info* variant = language_variant(record);
  return variant ? load_art_section(handle, variant) : 0;
}

s32 load_art_section_async_language(sec_slot_handle handle, rv_file_info* record) {
  rv_file_info* variant = language_variant(record);
  return variant ? load_art_section_async(handle, variant) : 0;
}

s32 add_art_section_by_name_async_language(sec_slot_handle handle, const char* name) {
  rv_file_info* variant = language_variant(find_section_by_name(name));
  return variant ? add_art_section_async(handle, variant) : 0;
}

s32 add_anim_section_async_pal(sec_slot_handle handle, rv_file_info* record, addr32<void>* output,
                               u16 output_count, s32 allow_duplicate, s32 clear_on_unload) {
  return add_anim_section_async(handle, pal_variant(record), output, output_count, allow_duplicate,
                                clear_on_unload);
}

s32 add_anim_section_by_name_async_pal(sec_slot_handle handle, const char* name,
                                       addr32<void>* output, u16 output_count, s32 allow_duplicate,
                                       s32 clear_on_unload) {
  rv_file_info* record = find_section_by_name(name);
  return record ? add_anim_section_async_pal(handle, record, output, output_count, allow_duplicate,
                                             clear_on_unload)
                : 0;
}
