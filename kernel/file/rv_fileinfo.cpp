// rv_fileinfo.cpp -- the current and saved bundle, member lookup and member opens by seek, and
// reads of the current bundle's file.

#include "kernel/file/rv_fileinfo.h"

#include <cstdio>
#include <cstring>

#include "kernel/file/hvfile.h"
#include "kernel/file/rv_hwfile.h"
#include "kernel/file/section_slot_file.h"
#include "kernel/proc/rv_services.h"
#include "platform/os.h"

rv_ssf_state current_ssf;
rv_ssf_state previous_ssf;
s32 num_files_loaded;
s32 f_loading;

namespace {

// The bundle whose failed open was reported last: a bundle loaded again (the system art's two
// phases) is not reported twice in a row.
const rv_file_table* open_failure_reported;

// The one member open that waits for the bundle's open.
rv_member_open_fn* ssf_open_linked_fn_user_callback;
void* ssf_open_linked_user_data;
s32 ssf_open_linked_callback_attached;

const char* bundle_name(const rv_file_table* table) {
  return table && table[0].record && table[0].record->name ? table[0].record->name.get()
                                                           : "(unnamed bundle)";
}

rv_file_table* find_member_row(rv_file_info* record) {
  rv_file_table* table = current_ssf.table;
  if (!table || !record || !record->name) return nullptr;
  for (rv_file_table* row = table + 1; row->record; ++row)
    if (row->record->name && std::strcmp(row->record->name, record->name) == 0) return row;
  return nullptr;
}

bool is_current_row(const rv_file_table* row) {
  if (!current_ssf.table) return false;
  for (const rv_file_table* r = current_ssf.table + 1; r->record; ++r)
    if (r == row) return true;
  return false;
}

// Whether the member's bundle is the current one, is open, and places the member inside its
// file; says why not. A deferred open can be answered after its bundle was set aside for
// another: the current file must then not be read at the old table's offsets.
bool member_in_file(const rv_file_table* row) {
  if (!is_current_row(row)) {
    OSReport("bundle %s: member %s is not a member of the current bundle\n",
             bundle_name(current_ssf.table), row->record ? row->record->name.get() : "(no record)");
    return false;
  }
  s64 size = rv_hwfile_size(current_ssf.file);  // completes a pending open first
  if (size < 0) {
    if (open_failure_reported != current_ssf.table && current_ssf.file)
      OSReport("bundle /art/%s: %s\n", bundle_name(current_ssf.table), hvFileErrorText(last_error));
    open_failure_reported = current_ssf.table;
    return false;
  }
  if (u64(row->offset) + row->length > u64(size) || row->offset > 0x7FFFFFFFu) {
    OSReport(
        "bundle %s: member %s (offset 0x%x, length 0x%x) lies outside the bundle file (%lld "
        "bytes)\n",
        bundle_name(current_ssf.table), row->record->name.get(), row->offset, row->length,
        static_cast<long long>(size));
    return false;
  }
  return true;
}

// Seeks the open bundle file to the member. 1 when the member lies inside the file; 0 (nothing
// moved) when the bundle is not open or the table places the member outside the file.
s32 seek_to_member(rv_file_table* row) {
  if (!member_in_file(row)) return 0;
  rv_hwfile_seek(current_ssf.file, s32(row->offset), HVF_SEEK_START);
  return 1;
}

void ssf_member_open_async_callback(void* user, rv_hwfile*, s32 status) {
  auto* row = static_cast<rv_file_table*>(user);
  if (status) status = seek_to_member(row);
  rv_member_open_fn* callback = ssf_open_linked_fn_user_callback;
  void* callback_user = ssf_open_linked_user_data;
  // Cleared before the call: the callback may start the next deferred open.
  ssf_open_linked_fn_user_callback = nullptr;
  ssf_open_linked_user_data = nullptr;
  ssf_open_linked_callback_attached = 0;
  if (callback) callback(callback_user, row, status);
}

void close_current() {
  if (!current_ssf.table && !current_ssf.file) return;
  sec_slot_file_wait_on_ssf(current_ssf.table);
  rv_hwfile_close(current_ssf.file);
  current_ssf = {nullptr, nullptr};
}

}  // namespace

void init_ssf_system() {
  current_ssf = {nullptr, nullptr};
  previous_ssf = {nullptr, nullptr};
  open_failure_reported = nullptr;
}

void init_file_loading_table() {
  f_loading = 0;
  num_files_loaded = 0;
}

void load_ssf(rv_file_table* table) {
  close_current();
  if (!table) return;
  const char* name = table[0].record ? table[0].record->name.get() : nullptr;
  if (!name) {
    OSReport("load_ssf: bundle table without its own record\n");
    return;
  }
  // "/art/" + the bundle's name, with back-slashes as separators.
  char path[120];
  int n = std::snprintf(path, sizeof path, "/art/%s", name);
  if (n < 0 || size_t(n) >= sizeof path) {
    OSReport("load_ssf: bundle name %s is too long\n", name);
    current_ssf = {table, nullptr};
    return;
  }
  for (char* c = path; *c; ++c)
    if (*c == '\\') *c = '/';
  current_ssf = {table, rv_hwfile_open(path, "rb")};
}

void save_current_ssf() {
  previous_ssf = current_ssf;
  current_ssf = {nullptr, nullptr};
}

void restore_previous_ssf() {
  close_current();
  current_ssf = previous_ssf;
  previous_ssf = {nullptr, nullptr};
}

rv_file_table* get_current_ssf_file() { return current_ssf.table; }

s32 num_files_in_ssf(rv_file_table* table) {
  if (!table) return 0;
  s32 n = 0;
  while (table[n + 1].record) ++n;
  return n;
}

s32 get_ssf_dir_index(rv_file_info* record) {
  rv_file_table* table = current_ssf.table;
  if (!table || !record) return 0;
  for (s32 n = 0; table[n + 1].record; ++n)
    if (table[n + 1].record.get() == record) return n;
  return 0;
}

rv_file_info* get_rv_file_info_from_current_ssf(s32 n) {
  if (n < 0 || n >= num_files_in_ssf(current_ssf.table)) return nullptr;
  return current_ssf.table[n + 1].record;
}

rv_file_info* offset_rv_file_info(rv_file_info* record, s32 n) {
  return get_rv_file_info_from_current_ssf(get_ssf_dir_index(record) + n);
}

rv_file_info* find_section_by_name(const char* name) {
  rv_file_table* table = current_ssf.table;
  if (!table || !name) return nullptr;
  for (rv_file_table* row = table + 1; row->record; ++row)
    if (row->record->name && std::strcmp(row->record->name, name) == 0) return row->record;
  return nullptr;
}

rv_member_handle rv_file_open(rv_file_info* record, const char* name, const char* mode) {
  return rv_file_open_async_withcallback(record, name, mode, nullptr, nullptr);
}

rv_member_handle rv_file_open_async_withcallback(rv_file_info* record, const char*, const char*,
                                                 rv_member_open_fn* callback, void* user) {
  rv_file_table* row = find_member_row(record);
  if (!row) {
    OSReport("rv_file_open: %s is not a member of %s\n",
             record && record->name ? record->name.get() : "(no record)",
             bundle_name(current_ssf.table));
    // A waiting caller is answered, so that it does not wait for an open that never comes.
    if (callback) callback(user, nullptr, 0);
    return nullptr;
  }
  rv_hwfile* file = current_ssf.file;
  if (file && !rv_hwfile_is_file_ready(file) && !ssf_open_linked_callback_attached) {
    ssf_open_linked_fn_user_callback = callback;
    ssf_open_linked_user_data = user;
    ssf_open_linked_callback_attached = 1;
    if (rv_hwfile_link_late_open_callback(file, ssf_member_open_async_callback, row)) return row;
    ssf_open_linked_fn_user_callback = nullptr;
    ssf_open_linked_user_data = nullptr;
    ssf_open_linked_callback_attached = 0;
  }
  // The bundle is open, failed, or another open already waits for it: seeking completes a
  // pending open first.
  s32 status = seek_to_member(row);
  if (callback) callback(user, row, status);
  return row;
}

// A member whose row lies outside the bundle file was never sought to: reading it would read
// whatever lies at the file's position.
s32 rv_file_read(void* buffer, u32 size, u32 count, rv_member_handle member) {
  if (size == 0 || count == 0) return 0;
  if (u64(size) * count > 0x7FFFFFFFu) return -1;
  if (member && !member_in_file(member)) return -1;
  s32 bytes = rv_hwfile_read(current_ssf.file, buffer, size * count);
  return bytes < 0 ? -1 : bytes / s32(size);
}

hvFileCommand* rv_file_read_async(void* buffer, u32 size, u32 count, rv_member_handle member) {
  if (u64(size) * count > 0xFFFFFFFFu) return nullptr;
  if (member && !member_in_file(member)) return nullptr;
  s64 position = rv_hwfile_tell(current_ssf.file);
  if (position < 0) return nullptr;
  return rv_hwfile_read_async(current_ssf.file, u32(position), buffer, size * count);
}

u32 rv_file_length(rv_member_handle member) { return member ? member->length : 0; }

s32 rv_file_close(rv_member_handle) {
  ++num_files_loaded;
  return 0;
}

void disable_default_filesystem() { SERVICE(rv_services, disable_renderer_files)(); }
