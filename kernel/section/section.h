// section.h -- section memory schemes and slots: the twelve schemes that carve the section heap
// into slot groups per game mode, slot handles, queueing art and animation sections into slots
// (with their language and 50 Hz forms), handing read files to the section readers, unloading.
#pragma once

#include "kernel/file/section_slot_file.h"
#include "platform/console_memory.h"
#include "platform/types.h"

struct rv_file_info;

// Handle of a slot: (group id << 16) | slot id. Handle 0 is the system-art slot.
typedef s32 sec_slot_handle;
constexpr sec_slot_handle SEC_SLOT_SYSTEM_ART = 0;
constexpr sec_slot_handle SEC_SLOT_PLAYER1_SHARED_ART = 0x3000b;
constexpr sec_slot_handle SEC_SLOT_PLAYER2_SHARED_ART = 0x4000b;

// A row of a slot list; slot id -1 ends the list.
struct smm_slot_row {
  s32 slot_id;
  u32 size_word;
};
static_assert(sizeof(smm_slot_row) == 8);

// A row of a scheme; group id -1 ends the scheme.
struct smm_group_row {
  s32 group_id;
  addr32<const smm_slot_row> slots;
  u32 group_bytes;  // the sum of the group's slots that are not swappable
};
static_assert(sizeof(smm_group_row) == 12);

constexpr s32 SEC_SCHEME_COUNT = 12;
enum : s32 {
  SMM_FIGHTING = 0,
  SMM_TARVEL = 1,
  SMM_PUZZLE = 2,
  SMM_RV_CHESS = 3,
  SMM_MENU = 4,
  SMM_RV_CHESS_FIGHT = 5,
  SMM_RV_CHESS_ARTTOOL = 6,
  SMM_OSSARY = 7,
  SMM_RV_CHESS_GAME_OVER = 8,
  SMM_ATTRACT = 9,
  SMM_PSELECT = 10,
  SMM_LADDER = 11,
};
extern addr32<const smm_group_row> section_memory_maps[SEC_SCHEME_COUNT];

struct sec_slot_group {
  s32 group_id;
  s32 position;  // in its scheme, 0-based
  s32 slot_count;
  addr32<u8> memory;  // from the section heap, 128-byte aligned
  u32 size;
  addr32<sec_slot> slots;
  addr32<sec_slot_group> next;  // live groups, the most recently made first
};
static_assert(sizeof(sec_slot_group) == 28);

struct sec_sys_state_t {
  u32 section_heap_size;        // data bytes of the section heap
  const smm_group_row* scheme;  // the current scheme, null at start
  s32 group_count;
  sec_slot_group* groups;
};
extern sec_sys_state_t sec_sys_state;

// ---- Section readers ----------------------------------------------------------------------
// The art- and animation-section readers process a read file in place (marking it processed
// and releasing its request with sec_slot_file_free_async) and destroy a processed art file.
// Until they are installed, read files are handed to a reader that only releases the request:
// the file stays read but unprocessed.
struct section_readers {
  void (*process_art)(sec_slot_file* file);
  void (*process_anim)(sec_slot_file* file);
  void (*annihilate_art)(sec_slot_file* file);
};
void set_section_readers(const section_readers* readers);  // null restores the default

// ---- Scheme and slots ---------------------------------------------------------------------
// Records the section heap's size, sets scheme 0 and starts the bundle and slot-file systems.
void init_section_system();
// Switches schemes, keeping the leading groups both schemes share (with their files) and
// making the others anew, empty. A scheme whose groups do not fit the section heap, or whose
// memory cannot be had, stops the program with a message. An index outside 0..11 is refused.
void set_section_memory_scheme(s32 index);
s32 get_current_section_memory_scheme();  // -1 before the first scheme

sec_slot* get_sec_slot_from_handle(sec_slot_handle handle);  // null when no such live slot
s32 get_slot_file_count(sec_slot_handle handle);
sec_slot_file* get_nth_sec_slot_file_from_handle(sec_slot_handle handle, s32 n);  // 1-based
// 1-based position of the record (by identity) among the slot's files; 0 when absent.
s32 is_section_loading_or_loaded(sec_slot_handle handle, rv_file_info* record);
// The fighter's shared-art slot: 0x3000b for object id 0x1001, 0x4000b for 0x1002, else -1.
s32 get_shared_art_section_for_player(s32 object_id);
// The same for a fighter record's player number: 0x3000b for player 0, 0x4000b for 1, else -1.
s32 get_shared_art_section_for_plyr_pdata(s32 player_number);

// Bytes of the section heap that a scheme's groups take; 0 for an index outside 0..11.
u32 section_scheme_bytes(s32 index);

// ---- Loading (records of the current bundle) ---------------------------------------------
// The slot holds just this file afterwards (unchanged when it already did). 1.
s32 load_art_section_async(sec_slot_handle handle, rv_file_info* record);
// Queues the record after the slot's files unless already there; its 1-based position.
s32 add_art_section_async(sec_slot_handle handle, rv_file_info* record);
// As add_art_section_async for an animation section filling `output`, a table of output_count
// entries (duplicates only when allowed); with clear_on_unload the entries the section filled
// are nulled when the file is unloaded.
s32 add_anim_section_async(sec_slot_handle handle, rv_file_info* record, addr32<void>* output,
                           u16 output_count, s32 allow_duplicate, s32 clear_on_unload);
// Blocking forms: queue, then wait_for_slot_load.
s32 load_art_section(sec_slot_handle handle, rv_file_info* record);
s32 add_art_section(sec_slot_handle handle, rv_file_info* record);
// By name (a member of the current bundle; nothing happens and 0 is returned when absent).
s32 load_art_section_by_name(sec_slot_handle handle, const char* name);
s32 load_art_section_by_name_async(sec_slot_handle handle, const char* name);
s32 add_art_section_by_name_async(sec_slot_handle handle, const char* name);
s32 add_anim_section_by_name_async(sec_slot_handle handle, const char* name, addr32<void>* output,
                                   u16 output_count, s32 allow_duplicate, s32 clear_on_unload);
// The record's variant for the game's language.
s32 load_art_section_language(sec_slot_handle handle, rv_file_info* record);
s32 load_art_section_async_language(sec_slot_handle handle, rv_file_info* record);
s32 add_art_section_by_name_async_language(sec_slot_handle handle, const char* name);
// At 50 Hz, the next member instead when its name contains "_50".
s32 add_anim_section_async_pal(sec_slot_handle handle, rv_file_info* record, addr32<void>* output,
                               u16 output_count, s32 allow_duplicate, s32 clear_on_unload);
s32 add_anim_section_by_name_async_pal(sec_slot_handle handle, const char* name,
                                       addr32<void>* output, u16 output_count, s32 allow_duplicate,
                                       s32 clear_on_unload);
// Waits for each unprocessed file of the slot in order and hands it to its section reader.
void wait_for_slot_load(sec_slot_handle handle);
// Unloads every file of the slot / its last file (n must be the file count; 1 = the whole slot).
void unload_section_slot(sec_slot_handle handle);
void unload_section_slot_file(sec_slot_handle handle, s32 n);

// System art and the permanent strings: phase 1 starts them, phase 2 loads them blocking.
void load_systemart_phase_1();
void load_systemart_phase_2();
