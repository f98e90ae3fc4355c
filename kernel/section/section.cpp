// section.cpp -- the section memory schemes, slot groups carved from the section heap, and the
// queueing, waiting and unloading of the files in a slot.

#include "kernel/section/section.h"

#include <cstring>

#include "kernel/mem/game_heaps.h"
#include "kernel/file/rv_fileinfo.h"
#include "platform/os.h"

// Turns static tables of memory layouts into live slots and keeps the files loaded into them. A
// scheme is an array of group rows, each naming a list of slots; set_section_memory_scheme builds
// a sec_slot_group for each row and links it into sec_sys_state, keeping the leading groups that
// the old and new schemes have in common. The add and load functions find a slot by its handle,
// append a file record and start an asynchronous read; wait_for_slot_load later hands the data to
// the installed readers. init_section_system has to run first, because a scheme is checked against
// the heap size recorded there.
sec_sys_state_t sec_sys_state;

namespace {

// The flags give the alignment as 16 << n bytes less one step: 3 stands for 16 and 7 for 128, as
// noted beside each, so the value is not itself a byte count.
constexpr hvMemFlags RECORD_ALIGN = 3;  // 16 bytes
constexpr hvMemFlags SLOT_ALIGN = 7;    // 128 bytes
// The flag shares size_word with the slot's size, so a size is used only after masking with
// SEC_SLOT_SIZE_MASK or after testing that the flag is clear.
constexpr u32 SW = SEC_SLOT_SWAPPABLE;

// ---- Slot lists --------------------------------------------------------------------------
constexpr smm_slot_row gameart_slots[] = {{0, 0x59000}, {-1, 0}};
// Both groups 3 and 4 use this list, one copy of the slots each, so a slot id such as 10
// identifies a slot only together with its group id.
constexpr smm_slot_row character_slots[] = {{10, 0x8c800}, {11, 0x90800}, {12, SW | 0xed800},
                                            {13, 0x2800},  {14, 0x2800},  {15, 0x2800},
                                            {-1, 0}};
constexpr smm_slot_row fightingart_slots[] = {{5, 0x87000}, {-1, 0}};
constexpr smm_slot_row global_anims_slots[] = {{6, SW | 0xed800}, {-1, 0}};
constexpr smm_slot_row background_slots[] = {{30, 0x244800}, {-1, 0}};
constexpr smm_slot_row aux_slots[] = {{20, 0xf0000}, {21, 0x3e800}, {-1, 0}};
constexpr smm_slot_row tarvel_monk_slots[] = {{42, 0x16000}, {-1, 0}};
constexpr smm_slot_row tarvel_interior_slots[] = {{47, 0x6c000}, {-1, 0}};
// The order of the rows is the order in memory, not the order of the ids. Slots 41, 43, 44 and 45
// start at offsets 0, 0x2bb800, 0x4d9000 and 0x4f0000; slot 48 follows at 0x507000 because slot 46
// is swappable and takes no room in the group's block.
constexpr smm_slot_row tarvel_slots[] = {
    {41, 0x2bb800}, {43, 0x21d800},     {44, 0x17000}, {45, 0x17000}, {46, SW | 0x122800},
    {48, 0x88000},  {40, SW | 0x17800}, {39, 0x69000}, {38, 0x6a000}, {37, 0x62000},
    {-1, 0}};
// Same slot ids as the start of character_slots, but a smaller swappable slot 12 and no slots 13
// to 15.
constexpr smm_slot_row pz_character_slots[] = {
    {10, 0x8c800}, {11, 0x90800}, {12, SW | 0xaf000}, {-1, 0}};
constexpr smm_slot_row puzzle_slots[] = {
    {51, 0x208800}, {52, 0x5a800},      {53, 0x5a800}, {54, 0x19000},      {55, 0x60800},
    {56, 0x73000},  {81, SW | 0xdc000}, {57, 0x45800}, {58, SW | 0x79000}, {-1, 0}};
constexpr smm_slot_row rv_chess_bgnd_slots[] = {{61, 0x11e800}, {93, SW | 0xa000}, {-1, 0}};
constexpr smm_slot_row rv_chess_art_slots[] = {{60, 0xb3000}, {-1, 0}};
constexpr smm_slot_row rv_chess_in_fight_art_slots[] = {{62, 0x1a800}, {63, SW | 0xc800}, {-1, 0}};
constexpr smm_slot_row rv_chess_saved_piece_slots[] = {
    {82, 0x1a800}, {83, 0x1a800}, {84, 0x1a800}, {85, 0x1a800}, {-1, 0}};
constexpr smm_slot_row chess_global_anims_slots[] = {{94, SW | 0x57000}, {-1, 0}};
constexpr smm_slot_row aux_reduced_slots[] = {{92, 0x45800}, {-1, 0}};
constexpr smm_slot_row rv_chess_reloaded_piece_slots[] = {
    {86, 0x1a800}, {87, 0x1a800}, {88, 0x1a800}, {89, 0x1a800},
    {90, 0x1a800}, {91, 0x1a800}, {-1, 0}};
constexpr smm_slot_row menu_slots[] = {{70, 0x531800}, {-1, 0}};
constexpr smm_slot_row ossary_slots[] = {{100, 0x248000}, {102, 0x4a000}, {101, 0x17000}, {-1, 0}};
constexpr smm_slot_row coffin_art_slots[] = {{103, 0x69000}, {104, 0x1e5000}, {-1, 0}};
constexpr smm_slot_row rv_chess_over_slots[] = {{105, 0x53000}, {-1, 0}};
constexpr smm_slot_row pselect_slots[] = {{106, 0x510800}, {107, 0x10800}, {108, 0x10800}, {-1, 0}};
constexpr smm_slot_row ladder_background_slots[] = {{109, 0x2bb800}, {-1, 0}};

// The section-heap bytes of a slot list: its slots that are not swappable.
constexpr u32 heap_bytes(const smm_slot_row* slots) {
  // For character_slots the sum is 0x8c800 + 0x90800 + 3 * 0x2800 = 0x124800; slot 12 is left out
  // because make_group gives it a block of its own from the swappable heap.
  u32 sum = 0;
  for (; slots->slot_id != -1; ++slots)
    if (!(slots->size_word & SW)) sum += slots->size_word;
  return sum;
}

// The group's byte count is derived from its slot list, so changing a slot size also changes the
// block that make_group allocates and the total that section_scheme_bytes reports.
#define GROUP(id, slots) \
  { id, slots, heap_bytes(slots) }
// Every walk over a scheme stops at group id -1, so each scheme array has to end with this row.
#define END_OF_SCHEME \
  { -1, nullptr, 0 }

// ---- Schemes -----------------------------------------------------------------------------
const smm_group_row fighting_mode_smm[] = {
    GROUP(0, gameart_slots),       GROUP(3, character_slots),
    GROUP(4, character_slots),     GROUP(1, fightingart_slots),
    GROUP(15, global_anims_slots), GROUP(2, background_slots),
    GROUP(5, aux_slots),           END_OF_SCHEME};
const smm_group_row tarvel_mode_smm[] = {GROUP(0, gameart_slots), GROUP(11, tarvel_monk_slots),
                                         GROUP(10, tarvel_interior_slots), GROUP(6, tarvel_slots),
                                         END_OF_SCHEME};
// Groups 3 and 4 have the ids used in the fighting scheme but a different slot list, so a switch
// between the two schemes keeps only group 0.
const smm_group_row puzzle_mode_smm[] = {GROUP(0, gameart_slots),      GROUP(3, pz_character_slots),
                                         GROUP(4, pz_character_slots), GROUP(1, fightingart_slots),
                                         GROUP(7, puzzle_slots),       END_OF_SCHEME};
const smm_group_row rv_chess_mode_smm[] = {GROUP(0, gameart_slots),
                                           GROUP(3, character_slots),
                                           GROUP(4, character_slots),
                                           GROUP(1, fightingart_slots),
                                           GROUP(8, rv_chess_bgnd_slots),
                                           GROUP(13, rv_chess_art_slots),
                                           GROUP(14, rv_chess_in_fight_art_slots),
                                           GROUP(16, rv_chess_saved_piece_slots),
                                           GROUP(18, chess_global_anims_slots),
                                           GROUP(17, aux_reduced_slots),
                                           GROUP(19, rv_chess_reloaded_piece_slots),
                                           END_OF_SCHEME};
const smm_group_row menu_mode_smm[] = {GROUP(0, gameart_slots), GROUP(3, character_slots),
                                       GROUP(4, character_slots), GROUP(9, menu_slots),
                                       END_OF_SCHEME};
// The first eight rows match rv_chess_mode_smm in the same order. Switching between the two
// therefore keeps those groups and their loaded files, and rebuilds only the rows after them.
const smm_group_row rv_chess_fight_mode_smm[] = {GROUP(0, gameart_slots),
                                                 GROUP(3, character_slots),
                                                 GROUP(4, character_slots),
                                                 GROUP(1, fightingart_slots),
                                                 GROUP(8, rv_chess_bgnd_slots),
                                                 GROUP(13, rv_chess_art_slots),
                                                 GROUP(14, rv_chess_in_fight_art_slots),
                                                 GROUP(16, rv_chess_saved_piece_slots),
                                                 GROUP(15, global_anims_slots),
                                                 GROUP(5, aux_slots),
                                                 END_OF_SCHEME};
// Sharing is decided from the first row onwards, so although this scheme has several groups of the
// chess schemes, a switch from one of those keeps only group 0: their second row is group 3, this
// one's is group 5.
const smm_group_row rv_chess_mode_arttool_smm[] = {GROUP(0, gameart_slots),
                                                   GROUP(5, aux_slots),
                                                   GROUP(15, global_anims_slots),
                                                   GROUP(1, fightingart_slots),
                                                   GROUP(8, rv_chess_bgnd_slots),
                                                   GROUP(13, rv_chess_art_slots),
                                                   END_OF_SCHEME};
const smm_group_row ossary_mode_smm[] = {GROUP(0, gameart_slots),      GROUP(2, background_slots),
                                         GROUP(20, ossary_slots),      GROUP(21, coffin_art_slots),
                                         GROUP(17, aux_reduced_slots), END_OF_SCHEME};
const smm_group_row rv_chess_game_over_smm[] = {GROUP(0, gameart_slots),
                                                GROUP(1, fightingart_slots), GROUP(5, aux_slots),
                                                GROUP(22, rv_chess_over_slots), END_OF_SCHEME};
const smm_group_row attract_mode_smm[] = {GROUP(0, gameart_slots), GROUP(9, menu_slots),
                                          END_OF_SCHEME};
const smm_group_row pselect_mode_smm[] = {GROUP(0, gameart_slots), GROUP(3, character_slots),
                                          GROUP(4, character_slots), GROUP(23, pselect_slots),
                                          END_OF_SCHEME};
const smm_group_row ladder_mode_smm[] = {
    GROUP(0, gameart_slots),       GROUP(3, character_slots),
    GROUP(4, character_slots),     GROUP(1, fightingart_slots),
    GROUP(15, global_anims_slots), GROUP(24, ladder_background_slots),
    GROUP(17, aux_reduced_slots),  END_OF_SCHEME};

#undef GROUP
#undef END_OF_SCHEME

// ---- Section readers ---------------------------------------------------------------------
// Until the section readers are installed a read file is left unprocessed; its request is
// released so that the pool of read requests does not run dry.
void release_request(sec_slot_file* file) { sec_slot_file_free_async(file); }
// The reader entries are called without a null check, so the default table needs a function even
// where there is nothing to do.
void destroy_nothing(sec_slot_file*) {}
constexpr section_readers default_readers = {release_request, release_request, destroy_nothing};
section_readers readers = default_readers;

const char* record_name(const rv_file_info* record) {
  return record && record->name ? record->name.get() : "(no record)";
}

// Returns null for an empty slot, which queue_file takes as the sign to place the new file at the
// start of the slot's memory.
sec_slot_file* last_file(sec_slot* slot) {
  sec_slot_file* f = slot->first_file;
  while (f && f->next) f = f->next;
  return f;
}

// Releases what one file holds and frees its record, but does not unlink it: the caller must save
// file->next beforehand and repair the list itself. The slot's memory is left allocated.
void unload_file(sec_slot* slot, sec_slot_file* file) {
  if (file->processed) {
    u32 kind = file->record ? file->record->kind : 0;
    if (kind == RV_FILE_ART) {
      // Art is torn down by the reader while the file record is still intact, before the fields
      // below are cleared.
      readers.annihilate_art(file);
    } else if (kind == RV_FILE_ANIM && (file->flags & SEC_SLOT_FILE_CLEAR_ON_UNLOAD) &&
               file->output_table) {
      // Both limits apply: with 40 items and a table of 32 entries, 32 are cleared. The table was
      // supplied by whoever queued the file, so clearing must not run past the length given then.
      for (s32 i = 0; i < file->item_count && i < file->output_count; ++i)
        file->output_table.get()[i] = nullptr;
    }
    file->processed = 0;
    // A reader that kept the request has no further use for it once the file goes.
    if (file->request) sec_slot_file_free_async(file);
  } else {
    // The file has not been processed, so its read may still be under way; it is cancelled before
    // the record it works on is freed.
    sec_slot_file_cancel_async(file);
  }
  file->record = nullptr;
  file->item_count = 0;
  file->file_id = 0;
  // The count has to stay in step with the list, since get_nth_sec_slot_file_from_handle uses it
  // as its upper bound.
  --slot->file_count;
  _hvMemFree(file);
}

// Unloads every file first, then frees the memory they occupied, then the group's own records. The
// group is not taken out of sec_sys_state.groups here; set_section_memory_scheme rebuilds that
// list around it.
void free_group(sec_slot_group* group) {
  for (s32 i = 0; i < group->slot_count; ++i) {
    sec_slot* slot = &group->slots.get()[i];
    for (sec_slot_file* f = slot->first_file; f;) {
      sec_slot_file* next = f->next;
      unload_file(slot, f);
      f = next;
    }
    slot->first_file = nullptr;
    // A swappable slot owns a separate block. The other slots point into group->memory, which is
    // freed once below, so freeing their addresses here would be wrong.
    if (slot->size_word & SW) _hvMemFree(slot->memory);
  }
  _hvMemFree(group->slots);
  _hvMemFree(group->memory);
  _hvMemFree(group);
}

// Stops the program when the heap is short, so callers use the result without checking it; the
// scheme and group numbers serve the message only.
void* must_allocate(_hvMemHeap* heap, const char* heap_name, u32 size, hvMemFlags flags, s32 scheme,
                    s32 group_id) {
  void* block = _hvMemMalloc(heap, size, flags, nullptr, nullptr, 0);
  if (!block)
    OSPanic(__FILE__, __LINE__, "section memory scheme %d, group %d: no 0x%x bytes in the %s\n",
            scheme, group_id, size, heap_name);
  return block;
}

sec_slot_group* make_group(const smm_group_row& row, s32 position, s32 scheme) {
  auto* group = static_cast<sec_slot_group*>(must_allocate(section_table_heap, "section table heap",
                                                           sizeof(sec_slot_group), RECORD_ALIGN,
                                                           scheme, row.group_id));
  std::memset(group, 0, sizeof *group);
  // New groups go to the front, so the list is not in row order. Nothing depends on that order:
  // lookup goes by group_id, and the row number is kept in position.
  group->next = sec_sys_state.groups;
  sec_sys_state.groups = group;
  // A group whose slots are all swappable, such as global_anims_slots, has 0 bytes here and keeps
  // the null memory set by the memset.
  if (row.group_bytes)
    group->memory = static_cast<u8*>(must_allocate(section_heap, "section heap", row.group_bytes,
                                                   SLOT_ALIGN, scheme, row.group_id));
  group->group_id = row.group_id;
  group->position = position;
  group->size = row.group_bytes;
  s32 count = 0;
  while (row.slots.get()[count].slot_id != -1) ++count;
  group->slot_count = count;
  auto* slots = static_cast<sec_slot*>(must_allocate(section_table_heap, "section table heap",
                                                     u32(count) * sizeof(sec_slot), RECORD_ALIGN,
                                                     scheme, row.group_id));
  std::memset(static_cast<void*>(slots), 0, u32(count) * sizeof(sec_slot));
  group->slots = slots;
  // Slots are cut from the block one after another. In character_slots, slot 10 lies at offset 0,
  // slot 11 at 0x8c800 and slot 13 at 0x11d000, slot 12 being elsewhere. Only the block itself is
  // aligned by the allocator; the pieces stay on 128-byte boundaries because every listed size is
  // a multiple of 0x800, and a new size has to be a multiple of 128 as well.
  u8* next_piece = group->memory;
  for (s32 i = 0; i < count; ++i) {
    const smm_slot_row& r = row.slots.get()[i];
    slots[i].slot_id = r.slot_id;
    slots[i].size_word = r.size_word;
    u32 size = r.size_word & SEC_SLOT_SIZE_MASK;
    if (r.size_word & SW) {
      slots[i].memory = static_cast<u8*>(must_allocate(SystemSwappableHeap, "swappable heap", size,
                                                       SLOT_ALIGN, scheme, row.group_id));
    } else {
      slots[i].memory = next_piece;
      next_piece += size;
    }
  }
  return group;
}

// Queues record into the slot as its last file; the new file count, or 0 when nothing was
// queued.
s32 queue_file(sec_slot_handle handle, rv_file_info* record, s32 kind, addr32<void>* output,
               u16 output_count, u8 flags) {
  sec_slot* slot = get_sec_slot_from_handle(handle);
  // A missing slot is reported, while a null record returns 0 without a message.
  if (!slot || !record) {
    if (!slot)
      OSReport("section slots: no slot 0x%x in the current scheme for %s\n", handle,
               record_name(record));
    return 0;
  }
  auto* file = static_cast<sec_slot_file*>(
      _hvMemMalloc(section_table_heap, sizeof(sec_slot_file), RECORD_ALIGN, nullptr, nullptr, 0));
  if (!file) {
    OSReport("section slots: no memory for the slot file of %s\n", record_name(record));
    return 0;
  }
  std::memset(file, 0, sizeof *file);
  sec_slot_file* previous = last_file(slot);
  if (!previous) {
    file->address = slot->memory;
  } else {
    // The previous file's place is final once its open has been answered; until then its
    // answer places this file.
    ssf_req* r = previous->request;
    bool answered = !r || !r->opening;
    // If the previous file starts at the slot's base and occupies 0x3000 bytes, this one starts at
    // base + 0x3000. Otherwise address stays null from the memset, including when the previous
    // file has no address yet itself.
    if (answered && previous->address) file->address = previous->address.get() + previous->occupied;
  }
  file->output_table = output;
  // Without a table the count is forced to 0, whatever the caller passed.
  file->output_count = output ? output_count : 0;
  file->flags = flags;
  if (previous)
    previous->next = file;
  else
    slot->first_file = file;
  ++slot->file_count;
  // This is the new file's position, counted from 1, and is taken before the read is started so
  // that it describes the slot as it was at queueing.
  s32 count = slot->file_count;
  sec_slot_file_open_read_async(file, slot, handle, record, kind);
  return count;
}

}  // namespace

// Indexed by scheme number, so the order here decides which layout a number given to
// set_section_memory_scheme selects, and which number get_current_section_memory_scheme returns.
addr32<const smm_group_row> section_memory_maps[SEC_SCHEME_COUNT] = {
    fighting_mode_smm,      tarvel_mode_smm,         puzzle_mode_smm,           rv_chess_mode_smm,
    menu_mode_smm,          rv_chess_fight_mode_smm, rv_chess_mode_arttool_smm, ossary_mode_smm,
    rv_chess_game_over_smm, attract_mode_smm,        pselect_mode_smm,          ladder_mode_smm,
};

// The table is copied, so the caller's need not stay alive; null restores the defaults. Readers
// are looked up when a file is processed or unloaded, so a change also affects files already
// queued.
void set_section_readers(const section_readers* r) { readers = r ? *r : default_readers; }

void init_section_system() {
  // With no scheme and no groups recorded, the scheme change below finds nothing to share and
  // builds every group of the fighting scheme.
  std::memset(&sec_sys_state, 0, sizeof sec_sys_state);
  hvMemHeapInfo info;
  if (!section_heap || !hvMemHeapGetInfo(section_heap, &info))
    OSPanic(__FILE__, __LINE__, "init_section_system: the section heap does not exist\n");
  // Must be recorded before the scheme is set: with a size of 0, the capacity check would stop the
  // program.
  sec_sys_state.section_heap_size = info.dataSize;
  set_section_memory_scheme(SMM_FIGHTING);
  init_ssf_system();
  init_sec_slot_files();
}

// Counts section-heap bytes only; swappable slots are not included. The menu scheme gives 0x59000
// + 2 * 0x124800 + 0x531800 = 0x7d3800. An index out of range gives 0.
u32 section_scheme_bytes(s32 index) {
  if (index < 0 || index >= SEC_SCHEME_COUNT) return 0;
  u32 sum = 0;
  for (const smm_group_row* row = section_memory_maps[index]; row->group_id != -1; ++row)
    sum += row->group_bytes;
  return sum;
}

void set_section_memory_scheme(s32 index) {
  if (index < 0 || index >= SEC_SCHEME_COUNT) {
    OSReport("set_section_memory_scheme: no scheme %d (0 to %d)\n", index, SEC_SCHEME_COUNT - 1);
    return;
  }
  const smm_group_row* next = section_memory_maps[index];
  const smm_group_row* old = sec_sys_state.scheme;
  // Choosing the scheme already in force leaves all its slots and loaded files as they are.
  if (next == old) return;

  s32 shared = -1;  // last position both schemes share
  if (old) {
    // Going from fighting to menu, rows 0 to 2 (groups 0, 3 and 4) agree and row 3 has group 1
    // against group 9, so shared ends as 2. The scan stops at the first difference, even if later
    // rows would match again.
    for (s32 i = 0; old[i].group_id != -1 && next[i].group_id != -1; ++i) {
      // Slot lists are compared by address, so two separate lists with equal contents count as
      // different.
      if (old[i].group_id != next[i].group_id || old[i].group_bytes != next[i].group_bytes ||
          old[i].slots.get() != next[i].slots.get())
        break;
      shared = i;
    }
  }
  sec_slot_group* kept_first = nullptr;
  sec_slot_group* kept_last = nullptr;
  // Groups past the shared rows are freed before new ones are built, so that the old and new
  // blocks need not fit in the heap together. The kept ones are relinked in their existing order
  // with their files untouched.
  for (sec_slot_group* g = sec_sys_state.groups; g;) {
    sec_slot_group* after = g->next;
    if (g->position > shared) {
      free_group(g);
    } else {
      g->next = nullptr;
      if (kept_last)
        kept_last->next = g;
      else
        kept_first = g;
      kept_last = g;
    }
    g = after;
  }
  sec_sys_state.groups = kept_first;

  sec_sys_state.scheme = next;
  u32 bytes = section_scheme_bytes(index);
  // The total covers the kept groups too, since they still occupy the same heap.
  if (bytes > sec_sys_state.section_heap_size)
    OSPanic(__FILE__, __LINE__,
            "section memory scheme %d needs 0x%x bytes of the section heap, which holds 0x%x\n",
            index, bytes, sec_sys_state.section_heap_size);
  s32 count = 0;
  while (next[count].group_id != -1) ++count;
  sec_sys_state.group_count = count;
  // Rows up to shared already have live groups; building them again would put two groups with one
  // id in the list.
  for (s32 i = shared + 1; i < count; ++i) make_group(next[i], i, index);
}

s32 get_current_section_memory_scheme() {
  // Compares table addresses, and gives -1 until a scheme has been set.
  for (s32 i = 0; i < SEC_SCHEME_COUNT; ++i)
    if (sec_sys_state.scheme && section_memory_maps[i].get() == sec_sys_state.scheme) return i;
  return -1;
}

sec_slot* get_sec_slot_from_handle(sec_slot_handle handle) {
  // The high half of a handle is the group id and the low half the slot id: 0x0003000c selects
  // slot 12 of group 3.
  s32 group_id = handle >> 16;
  s32 slot_id = handle & 0xFFFF;
  for (sec_slot_group* g = sec_sys_state.groups; g; g = g->next) {
    if (g->group_id != group_id) continue;
    for (s32 i = 0; i < g->slot_count; ++i)
      if (g->slots.get()[i].slot_id == slot_id) return &g->slots.get()[i];
    // A group id occurs once in a scheme, so there is no need to search the remaining groups.
    return nullptr;
  }
  return nullptr;
}

// A result of 0 can mean an empty slot or a handle that the current scheme does not have.
s32 get_slot_file_count(sec_slot_handle handle) {
  sec_slot* slot = get_sec_slot_from_handle(handle);
  return slot ? slot->file_count : 0;
}

sec_slot_file* get_nth_sec_slot_file_from_handle(sec_slot_handle handle, s32 n) {
  sec_slot* slot = get_sec_slot_from_handle(handle);
  // Numbering starts at 1 and matches the positions returned by queue_file and
  // is_section_loading_or_loaded; anything outside 1 to file_count gives null.
  if (!slot || n <= 0 || n > slot->file_count) return nullptr;
  sec_slot_file* f = slot->first_file;
  for (s32 i = 1; f && i < n; ++i) f = f->next;
  return f;
}

// Finds the first file queued from this same record object and returns its position, whether or
// not its data has arrived; 0 means it is not in the slot.
s32 is_section_loading_or_loaded(sec_slot_handle handle, rv_file_info* record) {
  sec_slot* slot = get_sec_slot_from_handle(handle);
  if (!slot || !record) return 0;
  s32 n = 1;
  for (sec_slot_file* f = slot->first_file; f; f = f->next, ++n)
    if (f->record.get() == record) return n;
  return 0;
}

s32 get_shared_art_section_for_player(s32 object_id) {
  if (object_id == 0x1001) return SEC_SLOT_PLAYER1_SHARED_ART;
  if (object_id == 0x1002) return SEC_SLOT_PLAYER2_SHARED_ART;
  return -1;
}

// Makes the same choice as get_shared_art_section_for_player, but from a player number of 0 or 1
// rather than an object id.
s32 get_shared_art_section_for_plyr_pdata(s32 player_number) {
  if (player_number == 0) return SEC_SLOT_PLAYER1_SHARED_ART;
  if (player_number == 1) return SEC_SLOT_PLAYER2_SHARED_ART;
  return -1;
}

// Replaces the slot's contents with one file. The result is 1 in every case, so it does not tell
// whether the file was queued.
s32 load_art_section_async(sec_slot_handle handle, rv_file_info* record) {
  sec_slot* slot = get_sec_slot_from_handle(handle);
  // When the slot holds exactly this file it is kept, even if still loading, which avoids
  // unloading and reading it again.
  if (slot && slot->file_count == 1 && slot->first_file->record.get() == record) return 1;
  unload_section_slot(handle);
  queue_file(handle, record, RV_FILE_ART, nullptr, 0, 0);
  return 1;
}

// A record already in the slot is not queued twice; its existing position is returned instead.
s32 add_art_section_async(sec_slot_handle handle, rv_file_info* record) {
  s32 position = is_section_loading_or_loaded(handle, record);
  return position ? position : queue_file(handle, record, RV_FILE_ART, nullptr, 0, 0);
}

s32 add_anim_section_async(sec_slot_handle handle, rv_file_info* record, addr32<void>* output,
                           u16 output_count, s32 allow_duplicate, s32 clear_on_unload) {
  // When the existing position is returned, the output table passed in is not used; a caller that
  // wants the same record delivered to a second table has to allow duplicates.
  if (!allow_duplicate) {
    s32 position = is_section_loading_or_loaded(handle, record);
    if (position) return position;
  }
  return queue_file(handle, record, RV_FILE_ANIM, output, output_count,
                    clear_on_unload ? SEC_SLOT_FILE_CLEAR_ON_UNLOAD : 0);
}

s32 load_art_section(sec_slot_handle handle, rv_file_info* record) {
  s32 result = load_art_section_async(handle, record);
  // Waits for every file in the slot, not just the one added, and may put the calling process to
  // sleep.
  wait_for_slot_load(handle);
  return result;
}

s32 add_art_section(sec_slot_handle handle, rv_file_info* record) {
  s32 result = add_art_section_async(handle, record);
  wait_for_slot_load(handle);
  return result;
}

s32 load_art_section_by_name(sec_slot_handle handle, const char* name) {
  rv_file_info* record = find_section_by_name(name);
  // An unknown name returns 0 before the slot is touched, so its present contents stay loaded.
  return record ? load_art_section(handle, record) : 0;
}

s32 load_art_section_by_name_async(sec_slot_handle handle, const char* name) {
  rv_file_info* record = find_section_by_name(name);
  return record ? load_art_section_async(handle, record) : 0;
}

s32 add_art_section_by_name_async(sec_slot_handle handle, const char* name) {
  rv_file_info* record = find_section_by_name(name);
  return record ? add_art_section_async(handle, record) : 0;
}

s32 add_anim_section_by_name_async(sec_slot_handle handle, const char* name, addr32<void>* output,
                                   u16 output_count, s32 allow_duplicate, s32 clear_on_unload) {
  rv_file_info* record = find_section_by_name(name);
  return record ? add_anim_section_async(handle, record, output, output_count, allow_duplicate,
                                         clear_on_unload)
                : 0;
}

void wait_for_slot_load(sec_slot_handle handle) {
  // Files are looked up again after every wait: the process may sleep while it waits, and the
  // slot may be unloaded meanwhile.
  for (s32 n = 1;; ++n) {
    // Files are taken in queue order, and the end is found when position n no longer exists, so
    // files appended during a wait are handled too.
    sec_slot_file* file = get_nth_sec_slot_file_from_handle(handle, n);
    if (!file) return;
    if (file->processed) continue;
    sec_slot_file_wait_for_load(file);
    file = get_nth_sec_slot_file_from_handle(handle, n);
    if (!file) return;
    // While this process slept, another may have processed the file, so it is tested again to keep
    // the reader from running twice on it.
    if (file->processed || !file->record) continue;
    if (file->record->kind == RV_FILE_ANIM)
      readers.process_anim(file);
    else if (file->record->kind == RV_FILE_ART)
      readers.process_art(file);
  }
}

// Empties the slot but keeps its memory, which belongs to the group until the scheme changes.
void unload_section_slot(sec_slot_handle handle) {
  sec_slot* slot = get_sec_slot_from_handle(handle);
  if (!slot) return;
  for (sec_slot_file* f = slot->first_file; f;) {
    sec_slot_file* next = f->next;
    unload_file(slot, f);
    f = next;
  }
  slot->first_file = nullptr;
  slot->file_count = 0;
}

void unload_section_slot_file(sec_slot_handle handle, s32 n) {
  // Unloading the first file empties the whole slot, including any files queued after it.
  if (n == 1) {
    unload_section_slot(handle);
    return;
  }
  sec_slot* slot = get_sec_slot_from_handle(handle);
  if (!slot) return;
  // Files lie one behind the other, each placed by the end of the one before, so removing the last
  // leaves no gap. The test n < 1 catches n = 0 on an empty slot, where it would equal the count.
  if (n != slot->file_count || n < 1) {
    OSReport(
        "unload_section_slot_file: slot 0x%x holds %d files; only the last (%d) can be "
        "unloaded, not %d\n",
        handle, slot->file_count, slot->file_count, n);
    return;
  }
  // n is at least 2 here and equals the file count, so a file before it exists.
  sec_slot_file* before = get_nth_sec_slot_file_from_handle(handle, n - 1);
  sec_slot_file* file = before->next;
  // The file is unlinked before unload_file frees it, so the list never points at a freed record;
  // unload_file lowers the count.
  before->next = nullptr;
  unload_file(slot, file);
}
