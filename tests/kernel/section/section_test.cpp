// section_test.cpp -- memory schemes and slot groups, queueing files into slots, the language and
// 50 Hz forms, handing read files to the section readers, and unloading.

#include <gtest/gtest.h>

#include <cstring>

#include "kernel/mem/game_heaps.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/file/rv_hwfile.h"
#include "kernel/section/section.h"
#include "tests/kernel/section/section_fixture.h"

using namespace section_test;

namespace {

TestBundle art;    // sections of several sizes
TestBundle anims;  // animation sections with a 50 Hz variant

int art_processed, anim_processed, art_destroyed;
// Shared by the animation tests and not reset by SetUp; a test that checks entries it did not fill
// must clear them first.
addr32<void> output[4];
int marker;

// Stands in for the real art reader: counts the call, marks the file and passes it to
// sec_slot_file_free_async. A reader that kept the request would upset the pool check in TearDown.
void process_art(sec_slot_file* f) {
  ++art_processed;
  f->processed = 1;
  sec_slot_file_free_async(f);
}
void process_anim(sec_slot_file* f) {
  ++anim_processed;
  f->processed = 1;
  f->item_count = 3;
  // item_count stays 3 even when the table is shorter, so the writes are bounded by output_count
  // too. A table of two gets two entries, and a null table with count 0 gets none.
  for (int i = 0; i < 3 && i < f->output_count; ++i) f->output_table.get()[i] = &marker;
  sec_slot_file_free_async(f);
}
void annihilate_art(sec_slot_file*) { ++art_destroyed; }
const section_readers test_readers = {process_art, process_anim, annihilate_art};

class Sections : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The sizes are chosen for the layout tests: 0x1234 is not a multiple of 128, 0x88000 is just
    // over the 0x87000 bytes of FIGHTINGART, and the script is of a kind the readers don't
    // receive. The language test also relies on the row order.
    make_bundle(art, "art.ssf",
                {{"a.sec", RV_FILE_ART, pattern(0x1234, 1)},
                 {"b.sec", RV_FILE_ART, pattern(0x300, 2)},
                 {"c.sec", RV_FILE_ART, pattern(0x2000, 3)},
                 {"huge.sec", RV_FILE_ART, pattern(0x88000, 4)},
                 {"code.rvb", RV_FILE_SCRIPT, pattern(0x40, 5)}});
    // The 50 Hz lookup depends on this order: "walk_50.sec" directly follows "walk.sec", and
    // "run.sec" is last, with no member after it.
    make_bundle(anims, "anims.ssf",
                {{"walk.sec", RV_FILE_ANIM, pattern(0x100, 6)},
                 {"walk_50.sec", RV_FILE_ANIM, pattern(0x100, 7)},
                 {"run.sec", RV_FILE_ANIM, pattern(0x100, 8)}});
  }
  void SetUp() override {
    set_section_memory_scheme(SMM_FIGHTING);
    set_section_readers(&test_readers);
    art_processed = anim_processed = art_destroyed = 0;
    test_refresh_rate = 60;
    load_ssf(art.table());
  }
  void TearDown() override {
    // Empties every slot of whichever scheme the test left active, building each handle as group
    // id in the high half and slot id in the low half. This comes before the readers and the
    // bundle are dropped, so unloading still meets the test readers.
    for (sec_slot_group* g = sec_sys_state.groups; g; g = g->next)
      for (s32 i = 0; i < g->slot_count; ++i)
        unload_section_slot((g->group_id << 16) | g->slots.get()[i].slot_id);
    set_section_readers(nullptr);
    load_ssf(nullptr);
    EXPECT_EQ(sec_slot_file_free_requests(), SSF_REQ_POOL_SIZE);
    EXPECT_EQ(rv_hwfile_free_handles(), RV_HWFILE_HANDLES);
  }
};

const sec_slot_handle FIGHTINGART = 0x10005;  // group 1, slot 5: 0x87000 bytes
const sec_slot_handle AUX = 0x50014;          // group 5, slot 20

// Searches the groups of the active scheme by id. Null means the scheme doesn't have the group;
// the pointer itself lets a test tell a kept group from one made anew.
sec_slot_group* live_group(s32 id) {
  for (sec_slot_group* g = sec_sys_state.groups; g; g = g->next)
    if (g->group_id == id) return g;
  return nullptr;
}

TEST_F(Sections, EverySchemeFitsAndCarvesItsSlots) {
  EXPECT_EQ(section_scheme_bytes(SMM_ATTRACT), 0x59000u + 0x531800u);
  // The doubled part is 0x249000 and the whole comes to 0x69c000, the figure the death test at the
  // end expects in its message.
  EXPECT_EQ(section_scheme_bytes(SMM_FIGHTING), 0x59000u + 2 * (0x8c800u + 0x90800u + 3 * 0x2800u) +
                                                    0x87000u + 0x244800u + 0xf0000u + 0x3e800u);
  for (s32 index = 0; index < SEC_SCHEME_COUNT; ++index) {
    SCOPED_TRACE(index);
    EXPECT_LE(section_scheme_bytes(index), sec_sys_state.section_heap_size);
    set_section_memory_scheme(index);
    EXPECT_EQ(get_current_section_memory_scheme(), index);
    s32 rows = 0;
    // Both the group rows and each group's slot rows end with an id of -1. The row number must
    // match the group's position.
    for (const smm_group_row* row = section_memory_maps[index]; row->group_id != -1;
         ++row, ++rows) {
      sec_slot_group* g = live_group(row->group_id);
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(g->position, rows);
      // Follows the address where the next slot should start: slots without the swappable flag lie
      // back to back from the group's memory. Swappable ones are left out, as their size word
      // carries a flag and is not a plain byte count.
      u8* next = g->memory;
      for (s32 i = 0; row->slots.get()[i].slot_id != -1; ++i) {
        const smm_slot_row& r = row->slots.get()[i];
        sec_slot* slot = get_sec_slot_from_handle((row->group_id << 16) | r.slot_id);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->size_word, r.size_word);
        EXPECT_EQ(slot->file_count, 0);
        EXPECT_EQ(addr_to_word(slot->memory.get()) % 128, 0u);
        if (!(r.size_word & SEC_SLOT_SWAPPABLE)) {
          EXPECT_EQ(slot->memory.get(), next);
          next += r.size_word;
        }
      }
    }
    // Equal counts show that no group of the previous scheme is left in the list.
    EXPECT_EQ(sec_sys_state.group_count, rows);
  }
  EXPECT_EQ(get_sec_slot_from_handle(0x10063), nullptr);  // group 1 of scheme 11 has no slot 99
  set_section_memory_scheme(12);                          // refused
  // The refused call leaves in force the last scheme the loop set.
  EXPECT_EQ(get_current_section_memory_scheme(), SMM_LADDER);
}

TEST_F(Sections, SchemeChangesKeepTheSharedLeadingGroupsAndTheirFiles) {
  // One file goes into each of groups 3, 4 and 1, so the change of scheme can be seen to keep the
  // first two and destroy the third.
  ASSERT_EQ(load_art_section(0x3000a, art.member(1)), 1);
  ASSERT_EQ(load_art_section(0x4000b, art.member(0)), 1);
  ASSERT_EQ(load_art_section(FIGHTINGART, art.member(2)), 1);
  sec_slot_group* kept[3] = {live_group(0), live_group(3), live_group(4)};
  sec_slot_file* p1 = get_nth_sec_slot_file_from_handle(0x3000a, 1);

  set_section_memory_scheme(SMM_MENU);
  EXPECT_EQ(live_group(0), kept[0]);
  EXPECT_EQ(live_group(3), kept[1]);
  EXPECT_EQ(live_group(4), kept[2]);
  for (s32 gone : {1, 15, 2, 5}) EXPECT_EQ(live_group(gone), nullptr) << gone;
  EXPECT_NE(live_group(9), nullptr);
  // One, not three: the files in groups 3 and 4 were not handed to the destroy callback.
  EXPECT_EQ(art_destroyed, 1);  // the fighting art went with group 1
  EXPECT_EQ(get_nth_sec_slot_file_from_handle(0x3000a, 1), p1);
  EXPECT_TRUE(holds_pattern(p1->address, 0x300, 2));
  EXPECT_EQ(get_slot_file_count(0x4000b), 1);

  set_section_memory_scheme(SMM_MENU);  // again: nothing changes
  EXPECT_EQ(live_group(3), kept[1]);

  set_section_memory_scheme(SMM_FIGHTING);
  EXPECT_EQ(live_group(3), kept[1]);
  for (s32 made : {1, 15, 2, 5}) {
    ASSERT_NE(live_group(made), nullptr) << made;
  }
  // Group 1 was dropped and made again, so its slot starts empty, unlike those of the kept groups.
  EXPECT_EQ(get_slot_file_count(FIGHTINGART), 0);

  // This scheme has only group 0 in common with the fighting one at the head of the list, so
  // groups 3 and 4 go this time.
  set_section_memory_scheme(SMM_ATTRACT);
  EXPECT_EQ(live_group(0), kept[0]);
  EXPECT_EQ(live_group(3), nullptr);
  EXPECT_EQ(live_group(4), nullptr);
}

TEST_F(Sections, FilesAreLaidOutAtRound128AndReadAsWholeSectors) {
  sec_slot* slot = get_sec_slot_from_handle(FIGHTINGART);
  ASSERT_NE(slot, nullptr);
  std::memset(slot->memory, 0xEE, 0x3000);

  // The bundle's open is still pending: only the first place is known.
  load_ssf(art.table());
  EXPECT_EQ(add_art_section_async(FIGHTINGART, art.member(0)), 1);
  EXPECT_EQ(add_art_section_async(FIGHTINGART, art.member(1)), 2);
  EXPECT_EQ(add_art_section_async(FIGHTINGART, art.member(2)), 3);
  // The return value is the file's position in the slot, counted from 1. Queueing the same member
  // again gives the existing position and adds no entry.
  EXPECT_EQ(add_art_section_async(FIGHTINGART, art.member(1)), 2);  // already queued
  sec_slot_file* a = get_nth_sec_slot_file_from_handle(FIGHTINGART, 1);
  sec_slot_file* b = get_nth_sec_slot_file_from_handle(FIGHTINGART, 2);
  sec_slot_file* c = get_nth_sec_slot_file_from_handle(FIGHTINGART, 3);
  EXPECT_EQ(a->address.get(), slot->memory.get());
  // A file's place depends on how much the files before it occupy, which isn't settled until they
  // are started.
  EXPECT_EQ(b->address.get(), nullptr);
  EXPECT_EQ(c->address.get(), nullptr);

  wait_for_slot_load(FIGHTINGART);
  // 0x1234 rounded up to a multiple of 128 is 0x1280, so the next file starts there; 0x300 and
  // 0x2000 are multiples already.
  EXPECT_EQ(a->occupied, 0x1280u);
  EXPECT_EQ(b->address.get(), slot->memory.get() + 0x1280);
  EXPECT_EQ(b->occupied, 0x300u);
  EXPECT_EQ(c->address.get(), slot->memory.get() + 0x1280 + 0x300);
  EXPECT_TRUE(holds_pattern(a->address, 0x1234, 1));
  EXPECT_TRUE(holds_pattern(b->address, 0x300, 2));
  EXPECT_TRUE(holds_pattern(c->address, 0x2000, 3));
  EXPECT_EQ(art_processed, 3);
  EXPECT_TRUE(a->processed && b->processed && c->processed);

  // A single 0x1234-byte file is read as 0x1800 bytes: the sector's tail, no further.
  sec_slot* aux = get_sec_slot_from_handle(AUX);
  // The fill makes untouched bytes recognisable. With sectors of 0x800 bytes, 0x1234 needs three,
  // so the read ends at 0x1800 although the file occupies just 0x1280 of the slot.
  std::memset(aux->memory, 0xEE, 0x3000);
  load_art_section(AUX, art.member(0));
  EXPECT_TRUE(holds_pattern(aux->memory, 0x1234, 1));
  EXPECT_EQ(aux->memory.get()[0x17ff], 0);     // padding of the bundle's sector
  EXPECT_EQ(aux->memory.get()[0x1800], 0xEE);  // untouched
}

TEST_F(Sections, AFileLargerThanTheRoomLeftIsNotRead) {
  sec_slot* slot = get_sec_slot_from_handle(FIGHTINGART);
  testing::internal::CaptureStderr();
  add_art_section_async(FIGHTINGART, art.member(3));  // 0x88000 bytes > 0x87000
  add_art_section_async(FIGHTINGART, art.member(1));
  wait_for_slot_load(FIGHTINGART);
  // 557056 is 0x88000 and 552960 is 0x87000. The capture spans the wait as well as the queueing,
  // so the message may come from either.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "section huge.sec (557056 bytes) does not fit its slot (552960 bytes left); it is not "
            "read\n");
  sec_slot_file* huge = get_nth_sec_slot_file_from_handle(FIGHTINGART, 1);
  sec_slot_file* small = get_nth_sec_slot_file_from_handle(FIGHTINGART, 2);
  // A file that isn't read occupies nothing, so the following one takes the very start of the
  // slot.
  EXPECT_EQ(huge->occupied, 0u);
  EXPECT_EQ(small->address.get(), slot->memory.get());
  EXPECT_TRUE(holds_pattern(small->address, 0x300, 2));
}

TEST_F(Sections, LoadingTheSlotsOnlyFileAgainKeepsIt) {
  load_art_section(FIGHTINGART, art.member(1));
  sec_slot_file* f = get_nth_sec_slot_file_from_handle(FIGHTINGART, 1);
  // The load form keeps the slot as it is when its one file is the member asked for: same entry,
  // still processed, no second read.
  EXPECT_EQ(load_art_section_async(FIGHTINGART, art.member(1)), 1);
  EXPECT_EQ(get_nth_sec_slot_file_from_handle(FIGHTINGART, 1), f);
  EXPECT_EQ(f->processed, 1);
  EXPECT_EQ(is_section_loading_or_loaded(FIGHTINGART, art.member(1)), 1);
  EXPECT_EQ(is_section_loading_or_loaded(FIGHTINGART, art.member(0)), 0);
  // By name, with a name that is not a member doing nothing.
  EXPECT_EQ(add_art_section_by_name_async(FIGHTINGART, "c.sec"), 2);
  // Names are matched with their case, and 0 means that no file was queued.
  EXPECT_EQ(add_art_section_by_name_async(FIGHTINGART, "C.SEC"), 0);
  EXPECT_EQ(load_art_section_by_name(FIGHTINGART, "missing.sec"), 0);
  // The blocking load of a missing name returned before emptying the slot, so both files are still
  // there.
  EXPECT_EQ(get_slot_file_count(FIGHTINGART), 2);
  // Positions run from 1 to the file count; both 0 and count + 1 give null.
  EXPECT_EQ(get_nth_sec_slot_file_from_handle(FIGHTINGART, 0), nullptr);
  EXPECT_EQ(get_nth_sec_slot_file_from_handle(FIGHTINGART, 3), nullptr);
}

TEST_F(Sections, FiftyHertzVariantOnlyAtFiftyHertz) {
  load_ssf(anims.table());
  add_anim_section_async_pal(AUX, anims.member(0), output, 4, 0, 0);
  EXPECT_EQ(get_nth_sec_slot_file_from_handle(AUX, 1)->record.get(), anims.member(0));
  test_refresh_rate = 50;
  // At 50 Hz the row after "walk.sec" is its "_50" form, so member 1 is queued in place of member
  // 0.
  add_anim_section_by_name_async_pal(AUX, "walk.sec", output, 4, 1, 0);
  EXPECT_EQ(get_nth_sec_slot_file_from_handle(AUX, 2)->record.get(), anims.member(1));
  // The row after this one is the table's terminator, which must not be taken for a variant.
  add_anim_section_async_pal(AUX, anims.member(2), output, 4, 1, 0);  // the last member
  EXPECT_EQ(get_nth_sec_slot_file_from_handle(AUX, 3)->record.get(), anims.member(2));
  // Member 1 is already the slot's second file; the 1 passed after the table size lets it be
  // queued again, so it becomes the fourth.
  add_anim_section_async_pal(AUX, anims.member(1), output, 4, 1, 0);  // next is not "_50"
  EXPECT_EQ(get_nth_sec_slot_file_from_handle(AUX, 4)->record.get(), anims.member(1));
  wait_for_slot_load(AUX);
  EXPECT_EQ(anim_processed, 4);
}

TEST_F(Sections, LanguageFormsLoadTheVariantRow) {
  test_language = 2;
  EXPECT_EQ(load_art_section_async_language(AUX, art.member(0)), 1);
  // The language index is added to the member's row: "a.sec" is row 1, and row 3 is "c.sec". The
  // names play no part, so "b.sec" likewise leads to "huge.sec" below.
  EXPECT_EQ(get_nth_sec_slot_file_from_handle(AUX, 1)->record.get(), art.member(2));
  EXPECT_EQ(add_art_section_by_name_async_language(AUX, "b.sec"), 2);
  EXPECT_EQ(get_nth_sec_slot_file_from_handle(AUX, 2)->record.get(), art.member(3));
  // SetUp doesn't reset the language, so a value left here would reach later tests.
  test_language = 0;
}

TEST_F(Sections, ReadersGetFilesByKindAndUnloadingClearsAnimationOutputs) {
  load_ssf(anims.table());
  // Earlier tests may have left markers in the shared table, which would spoil the null checks
  // below.
  for (auto& o : output) o = nullptr;
  add_anim_section_async(AUX, anims.member(2), nullptr, 0, 0, 0);
  EXPECT_EQ(add_anim_section_async(AUX, anims.member(2), nullptr, 0, 0, 0), 1);
  // Duplicates allowed; a table of two entries for three items.
  EXPECT_EQ(add_anim_section_async(AUX, anims.member(2), output + 1, 2, 1, 1), 2);
  wait_for_slot_load(AUX);
  EXPECT_EQ(anim_processed, 2);
  // The file's table begins at output + 1 and has two entries, so its items land in output[1] and
  // output[2]. The third has no place.
  EXPECT_EQ(output[2].get(), &marker);
  int beyond = 0;
  // Placed exactly where the third item would have gone. Clearing by item_count alone would wipe
  // it; clearing must also stop at the table's two entries.
  output[3] = &beyond;
  unload_section_slot_file(AUX, 2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(output[i].get(), nullptr) << i;
  EXPECT_EQ(output[3].get(), &beyond);  // past the table: not the file's to clear
  EXPECT_EQ(get_slot_file_count(AUX), 1);

  // A compiled script is only read.
  load_ssf(art.table());
  add_art_section_async(FIGHTINGART, art.member(4));
  wait_for_slot_load(FIGHTINGART);
  // The script was read into the slot, but its kind is not passed to process_art.
  EXPECT_EQ(art_processed, 0);
  sec_slot_file* script = get_nth_sec_slot_file_from_handle(FIGHTINGART, 1);
  EXPECT_TRUE(holds_pattern(script->address, 0x40, 5));
  unload_section_slot_file(FIGHTINGART, 1);
  EXPECT_EQ(get_slot_file_count(FIGHTINGART), 0);
}

TEST_F(Sections, UnloadingAnythingButTheLastFileIsRefused) {
  add_art_section_async(FIGHTINGART, art.member(0));
  add_art_section_async(FIGHTINGART, art.member(1));
  add_art_section_async(FIGHTINGART, art.member(2));
  wait_for_slot_load(FIGHTINGART);
  // File 2 has another after it in the slot's memory, so the call changes nothing; after file 3 is
  // unloaded, file 2 is the last.
  unload_section_slot_file(FIGHTINGART, 2);
  EXPECT_EQ(get_slot_file_count(FIGHTINGART), 3);
  unload_section_slot_file(FIGHTINGART, 3);
  EXPECT_EQ(get_slot_file_count(FIGHTINGART), 2);
  // The new last file must not keep a link to the entry just released.
  EXPECT_EQ(get_nth_sec_slot_file_from_handle(FIGHTINGART, 2)->next.get(), nullptr);
}

TEST_F(Sections, DefaultReaderLeavesFilesReadButUnprocessed) {
  // Null selects the default reader. SetUp puts the test readers back for the next test.
  set_section_readers(nullptr);
  load_art_section(AUX, art.member(1));
  sec_slot_file* f = get_nth_sec_slot_file_from_handle(AUX, 1);
  EXPECT_EQ(f->processed, 0);
  // The request returns to the pool even though nothing processed the file.
  EXPECT_EQ(f->request.get(), nullptr);
  EXPECT_TRUE(holds_pattern(f->address, 0x300, 2));
  EXPECT_EQ(sec_slot_file_free_requests(), SSF_REQ_POOL_SIZE);
}

TEST_F(Sections, SharedArtSlotsOfThePlayers) {
  // Ids 0x1001 and 0x1002 lead to slot 11 of groups 3 and 4, and other ids give -1. The second
  // function takes a player index from 0 instead.
  EXPECT_EQ(get_shared_art_section_for_player(0x1001), 0x3000b);
  EXPECT_EQ(get_shared_art_section_for_player(0x1002), 0x4000b);
  EXPECT_EQ(get_shared_art_section_for_player(0x1003), -1);
  EXPECT_EQ(get_shared_art_section_for_plyr_pdata(0), 0x3000b);
  EXPECT_EQ(get_shared_art_section_for_plyr_pdata(1), 0x4000b);
  EXPECT_EQ(get_shared_art_section_for_plyr_pdata(2), -1);
}

using SectionsDeathTest = Sections;
// EXPECT_DEATH runs the statement in a child process, so the shrunken heap size doesn't reach the
// other tests. Setting the attract scheme first matters: SetUp has already chosen the fighting
// scheme, and choosing the current scheme again changes nothing, so the size check would not be
// put to the test.
TEST_F(SectionsDeathTest, ASchemeThatDoesNotFitStopsWithAMessage) {
  EXPECT_DEATH(
      {
        set_section_memory_scheme(SMM_ATTRACT);
        sec_sys_state.section_heap_size = 0x10000;
        set_section_memory_scheme(SMM_FIGHTING);
      },
      "section memory scheme 0 needs 0x69c000 bytes of the section heap, which holds 0x10000");
}

}  // namespace
