// anims.cpp -- the loaders of the shared animation sets: each queues its animation sections
// into a slot with their output tables and waits for them.

#include "scene/anim/anim_local.h"

#include "kernel/file/rv_fileinfo.h"
#include "kernel/section/section.h"

// The bundle tables of the disc's generated file tables.
extern rv_file_table misc_anims_list_file_table[];
extern rv_file_table puzzlefighter_file_table[];

namespace {

constexpr sec_slot_handle SHARED_ANIMS_SLOT = 0xf0006;
constexpr sec_slot_handle REDUCED_SHARED_ANIMS_SLOT = 0x7003a;
constexpr sec_slot_handle PZ_SHARED_ANIMS_SLOT = 0x70051;

addr32<void>* output_table(addr32<anim_script>* table) {
  return reinterpret_cast<addr32<void>*>(table);
}

// Entries 224 to 287 receive the hand poses: 224 + 64 = 288, so they end exactly at the end of
// shared_ani. This only queues the section; the caller must still wait for the slot.
void add_hand_anims(sec_slot_handle slot) {
  add_anim_section_by_name_async(slot, "hand_anims.sec",
                                 output_table(shared_ani + SHARED_ANI_HAND_BASE), HAND_POSE_COUNT,
                                 0, 1);
}

}  // namespace

void load_shared_and_hand_anims() {
  load_ssf(misc_anims_list_file_table);
  unload_section_slot(SHARED_ANIMS_SLOT);
  // The size passed is the hand base, 224, not the full 288, so this section cannot write over the
  // hand poses queued next. Both sections share the slot, and one wait covers them.
  add_anim_section_by_name_async(SHARED_ANIMS_SLOT, "shared_anims.sec", output_table(shared_ani),
                                 SHARED_ANI_HAND_BASE, 0, 1);
  add_hand_anims(SHARED_ANIMS_SLOT);
  wait_for_slot_load(SHARED_ANIMS_SLOT);
}

void load_reduced_shared_and_hand_anims() {
  load_ssf(puzzlefighter_file_table);
  add_anim_section_by_name_async(REDUCED_SHARED_ANIMS_SLOT, "reduced_shared_anims.sec",
                                 output_table(shared_ani), SHARED_ANI_HAND_BASE, 0, 1);
  // The bundle changes only after the reduced section has been queued, because the hand poses are
  // looked up in the other one.
  load_ssf(misc_anims_list_file_table);
  add_hand_anims(REDUCED_SHARED_ANIMS_SLOT);
  wait_for_slot_load(REDUCED_SHARED_ANIMS_SLOT);
}

void load_pz_shared_anims() {
  load_ssf(puzzlefighter_file_table);
  unload_section_slot(PZ_SHARED_ANIMS_SLOT);
  add_anim_section_by_name_async(PZ_SHARED_ANIMS_SLOT, "pz_shared_anims.sec",
                                 output_table(pz_shared_ani), PZ_SHARED_ANI_COUNT, 0, 1);
  wait_for_slot_load(PZ_SHARED_ANIMS_SLOT);
}

// No bundle is chosen here, so the caller must have loaded the right one first. The slot is not
// emptied either.
void load_background_anims(const char* section, s32 arena_row) {
  sec_slot_handle slot = 0x2001e;
  switch (rv_mode_of_play()) {
    case MODE_OF_PLAY_BOARD_GAME:
    case MODE_OF_PLAY_BOARD_GAME_FIGHT: slot = 0x8005d; break;
    case MODE_OF_PLAY_VAULT: slot = 0x140064; break;
    default: break;
  }
  // Tested after the switch, so the row overrides the mode: row 22 in vault mode gives 0x18006d,
  // not 0x140064.
  if (arena_row == 22) slot = 0x18006d;
  add_anim_section_by_name_async_pal(slot, section, output_table(bgnd_animations),
                                     BGND_ANIMATION_COUNT, 0, 1);
  wait_for_slot_load(slot);
}
