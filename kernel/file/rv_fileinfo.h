// rv_fileinfo.h -- static file records and bundle tables, the current and saved bundle, member
// lookup with the language and 50 Hz variant rows, and reads of members of the current bundle.
#pragma once

#include "platform/console_memory.h"
#include "platform/types.h"

struct rv_file_table;
struct rv_hwfile;
class hvFileCommand;

// File kinds.
enum : u32 {
  RV_FILE_ART = 1,     // art section (".sec"; also the ".tpl" and ".bin" art files)
  RV_FILE_ANIM = 2,    // animation section (".sec")
  RV_FILE_SCRIPT = 3,  // compiled script (".rvb")
  RV_FILE_BUNDLE = 4,  // bundle (".ssf")
};

// A file the game loads; static, written by the build from the disc's manifest.
struct rv_file_info {
  addr32<const char> name;      // file name without directory
  addr32<rv_file_table> table;  // the first bundle that lists the file
  u32 kind;                     // RV_FILE_*
};
static_assert(sizeof(rv_file_info) == 12);

// One row of a bundle table. Row 0 is the bundle itself (offset 0, length 0); the members follow
// in file order; a row with a null record ends the table.
struct rv_file_table {
  addr32<rv_file_info> record;
  u32 offset;  // of the member in the bundle file, a multiple of 0x800
  u32 length;  // bytes
};
static_assert(sizeof(rv_file_table) == 12);

// The current or the saved bundle.
struct rv_ssf_state {
  rv_file_table* table;  // null when none
  rv_hwfile* file;       // its open (or opening) hardware file
};
extern rv_ssf_state current_ssf;
extern rv_ssf_state previous_ssf;
extern s32 num_files_loaded;  // members closed so far (the loading screen shows it)
extern s32 f_loading;         // set by the loading screen while it runs

// A member handle is the address of the member's row in the current bundle's table.
typedef rv_file_table* rv_member_handle;
// Called once a deferred member open is answered: status 1 ready, 0 the bundle failed to open
// (or the member lies outside the bundle file).
typedef void rv_member_open_fn(void* user, rv_member_handle member, s32 status);

void init_ssf_system();          // no current and no saved bundle
void init_file_loading_table();  // clears f_loading and num_files_loaded

// Makes the bundle current: waits for the slot reads queued under the current one, closes it,
// and starts opening "/art/<bundle name>"; returns while the open is still pending.
void load_ssf(rv_file_table* table);
// Moves the current bundle aside (nothing is closed) / closes the current one (after its slot
// reads) and makes the saved one current again.
void save_current_ssf();
void restore_previous_ssf();

rv_file_table* get_current_ssf_file();  // null when no bundle is current
// Members of a table (rows from row 1 up to the ending row); 0 for null.
s32 num_files_in_ssf(rv_file_table* table);
// 0-based member position of the record (by identity) in the current bundle; 0 when absent.
s32 get_ssf_dir_index(rv_file_info* record);
// Record of member n (0-based) of the current bundle; null when out of range or no bundle.
rv_file_info* get_rv_file_info_from_current_ssf(s32 n);
// The record n rows after the given one in the current bundle (the language variant n, or the
// 50 Hz variant at 1); a record that is not a member counts as member 0. Null past the end.
rv_file_info* offset_rv_file_info(rv_file_info* record, s32 n);
// First member of the current bundle whose name equals `name` exactly (case-sensitive); null.
rv_file_info* find_section_by_name(const char* name);

// Opens a member of the current bundle: seeks the bundle file to the member (at once when the
// bundle is open, else when its open completes); null when the record is not a member. The name
// and mode are not used. The language form opens the record's language variant.
rv_member_handle rv_file_open(rv_file_info* record, const char* name, const char* mode);
rv_member_handle rv_file_open_language(rv_file_info* record, const char* name, const char* mode);
// As rv_file_open; the callback gets (user, member, status) when the member is ready. While the
// bundle's open is pending, one such open waits for it; a second is answered at once.
rv_member_handle rv_file_open_async_withcallback(rv_file_info* record, const char* name,
                                                 const char* mode, rv_member_open_fn* callback,
                                                 void* user);

// Blocking read of size * count bytes at the bundle file's position; whole items read, or -1
// (also for a member that the table places outside the bundle file).
s32 rv_file_read(void* buffer, u32 size, u32 count, rv_member_handle member);
// Starts that read without moving the position; the read command, or null (as above).
hvFileCommand* rv_file_read_async(void* buffer, u32 size, u32 count, rv_member_handle member);
u32 rv_file_length(rv_member_handle member);  // the row's length; 0 for null
s32 rv_file_close(rv_member_handle member);   // counts the member in num_files_loaded; 0

// Switches off the renderer's own file access, so that every file goes through the bundles: calls
// the renderer start-up's service (rv_services.disable_renderer_files); nothing before the
// renderer has installed it.
void disable_default_filesystem();
