// section_slot_file_test.cpp -- the queue of slot-file reads: the pool limit, cancelling, waiting
// for a bundle's reads, and requests of several bundles in one queue.

#include <gtest/gtest.h>

#include <cstring>

#include "kernel/file/rv_fileinfo.h"
#include "kernel/file/rv_hwfile.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/section/section.h"
#include "tests/kernel/section/section_fixture.h"

using namespace section_test;

namespace {

TestBundle many;  // 41 small members
TestBundle first_bundle, second_bundle, third_bundle;
TestBundle bad_table;  // its first row runs past the end of the bundle file

const sec_slot_handle SLOT_A = 0x50014;  // group 5, slot 20: 0xf0000 bytes
const sec_slot_handle SLOT_B = 0x50015;  // group 5, slot 21
const sec_slot_handle SLOT_C = 0x10005;  // group 1, slot 5

class SlotFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::vector<BundleMember> members;
    for (int i = 0; i < 41; ++i) {
      std::string name = "m";  // appended: g++ 12 warns falsely on "m" + string
      name += std::to_string(i) + ".sec";
      members.push_back({name, RV_FILE_ART, pattern(0x80, 100 + i)});
    }
    make_bundle(many, "many.ssf", members);
    make_bundle(
        first_bundle, "first.ssf",
        {{"f1.sec", RV_FILE_ART, pattern(0x900, 11)}, {"f2.sec", RV_FILE_ART, pattern(0x200, 12)}});
    make_bundle(second_bundle, "second.ssf", {{"s1.sec", RV_FILE_ART, pattern(0x500, 21)}});
    make_bundle(third_bundle, "third.ssf", {{"t1.sec", RV_FILE_ART, pattern(0x700, 31)}});
    make_bundle(bad_table, "bad_table.ssf",
                {{"bad.sec", RV_FILE_ART, pattern(0x100, 41)},
                 {"good.sec", RV_FILE_ART, pattern(0x100, 42)}});
    bad_table.rows[1].offset = 0x100000;
  }
  void SetUp() override {
    set_section_memory_scheme(SMM_FIGHTING);
    set_section_readers(nullptr);
  }
  void TearDown() override {
    for (sec_slot_handle h : {SLOT_A, SLOT_B, SLOT_C}) unload_section_slot(h);
    load_ssf(nullptr);
    init_ssf_system();
    EXPECT_EQ(sec_slot_file_free_requests(), SSF_REQ_POOL_SIZE);
    EXPECT_EQ(rv_hwfile_free_handles(), RV_HWFILE_HANDLES);
  }
};

TEST_F(SlotFiles, AFortyFirstRequestIsRefused) {
  load_ssf(many.table());
  for (int i = 0; i < 40; ++i) ASSERT_EQ(add_art_section_async(SLOT_A, many.member(i)), i + 1);
  EXPECT_EQ(sec_slot_file_free_requests(), 0);
  EXPECT_EQ(add_art_section_async(SLOT_A, many.member(40)), 41);  // queued, never read
  sec_slot_file* refused = get_nth_sec_slot_file_from_handle(SLOT_A, 41);
  EXPECT_EQ(refused->request.get(), nullptr);
  wait_for_slot_load(SLOT_A);
  EXPECT_EQ(sec_slot_file_free_requests(), SSF_REQ_POOL_SIZE);
  sec_slot_file* last_read = get_nth_sec_slot_file_from_handle(SLOT_A, 40);
  EXPECT_TRUE(holds_pattern(last_read->address, 0x80, 139));
  EXPECT_EQ(refused->occupied, 0u);
}

TEST_F(SlotFiles, CancellingQueuedAndOpeningFiles) {
  load_ssf(first_bundle.table());  // its open is pending: the first request waits for it
  add_art_section_async(SLOT_A, first_bundle.member(0));
  add_art_section_async(SLOT_B, first_bundle.member(1));
  EXPECT_EQ(sec_slot_file_free_requests(), SSF_REQ_POOL_SIZE - 2);

  // The second is still in the queue: cancelling takes it out.
  unload_section_slot(SLOT_B);
  EXPECT_EQ(sec_slot_file_free_requests(), SSF_REQ_POOL_SIZE - 1);

  // The first is being opened: its open finishes, its member is closed, nothing is read, and
  // the next request starts.
  add_art_section_async(SLOT_B, first_bundle.member(1));
  s32 closed = num_files_loaded;
  unload_section_slot(SLOT_A);
  ASSERT_TRUE(tick_until([&] { return num_files_loaded >= closed + 2; }));
  wait_for_slot_load(SLOT_B);
  sec_slot_file* b = get_nth_sec_slot_file_from_handle(SLOT_B, 1);
  EXPECT_TRUE(holds_pattern(b->address, 0x200, 12));
  EXPECT_EQ(sec_slot_file_free_requests(), SSF_REQ_POOL_SIZE);
}

TEST_F(SlotFiles, LoadingAnotherBundleWaitsForTheQueuedReads) {
  load_ssf(first_bundle.table());
  add_art_section_async(SLOT_A, first_bundle.member(0));
  add_art_section_async(SLOT_A, first_bundle.member(1));
  load_ssf(second_bundle.table());
  // Both members of the first bundle were opened and their reads started before it closed.
  sec_slot_file* f1 = get_nth_sec_slot_file_from_handle(SLOT_A, 1);
  sec_slot_file* f2 = get_nth_sec_slot_file_from_handle(SLOT_A, 2);
  EXPECT_EQ(f1->occupied, 0x900u);
  EXPECT_EQ(f2->occupied, 0x200u);
  EXPECT_EQ(f2->address.get(), f1->address.get() + 0x900);
  wait_for_slot_load(SLOT_A);
  EXPECT_TRUE(holds_pattern(f1->address, 0x900, 11));
  EXPECT_TRUE(holds_pattern(f2->address, 0x200, 12));
}

TEST_F(SlotFiles, RequestsOfOtherBundlesInOneQueueDoNotDeadlock) {
  // The first bundle's open is pending, so its request stays current while the other bundles
  // queue theirs: third (while third is current), then first again (while first is current).
  load_ssf(first_bundle.table());
  add_art_section_async(SLOT_A, first_bundle.member(0));
  rv_hwfile* first_file = current_ssf.file;
  save_current_ssf();
  load_ssf(third_bundle.table());
  add_art_section_async(SLOT_B, third_bundle.member(0));
  rv_hwfile* third_file = current_ssf.file;
  save_current_ssf();
  load_ssf(first_bundle.table());
  add_art_section_async(SLOT_C, first_bundle.member(1));
  // Starting the third bundle's request switches to it while a request of the first bundle
  // waits behind it; the switch must not wait for that one.
  wait_for_slot_load(SLOT_C);
  wait_for_slot_load(SLOT_B);
  wait_for_slot_load(SLOT_A);
  EXPECT_TRUE(holds_pattern(get_nth_sec_slot_file_from_handle(SLOT_A, 1)->address, 0x900, 11));
  EXPECT_TRUE(holds_pattern(get_nth_sec_slot_file_from_handle(SLOT_B, 1)->address, 0x700, 31));
  EXPECT_TRUE(holds_pattern(get_nth_sec_slot_file_from_handle(SLOT_C, 1)->address, 0x200, 12));
  EXPECT_EQ(get_current_ssf_file(), first_bundle.table());
  // The two bundles set aside without being restored are closed by the test.
  rv_hwfile_close(first_file);
  rv_hwfile_close(third_file);
  previous_ssf = {nullptr, nullptr};
}

TEST_F(SlotFiles, AMemberOutsideItsBundleFileIsNotRead) {
  sec_slot* slot = get_sec_slot_from_handle(SLOT_A);
  std::memset(slot->memory, 0xEE, 0x1000);
  load_ssf(bad_table.table());
  add_art_section_async(SLOT_A, bad_table.member(0));
  add_art_section_async(SLOT_A, bad_table.member(1));
  wait_for_slot_load(SLOT_A);
  sec_slot_file* bad = get_nth_sec_slot_file_from_handle(SLOT_A, 1);
  sec_slot_file* good = get_nth_sec_slot_file_from_handle(SLOT_A, 2);
  EXPECT_EQ(bad->occupied, 0u);
  EXPECT_EQ(good->address.get(), bad->address.get());
  EXPECT_TRUE(holds_pattern(good->address, 0x100, 42));
  // The bundle file ends with the good member: its sector read stops there.
  EXPECT_EQ(slot->memory.get()[0x100], 0xEE);
}

bool waited;
f32 waiter() {
  wait_for_slot_load(SLOT_A);
  waited = true;
  return -1.0f;
}

TEST_F(SlotFiles, WaitingInsideAStackProcessLetsTheFrameGoOn) {
  load_ssf(first_bundle.table());
  add_art_section_async(SLOT_A, first_bundle.member(0));
  waited = false;
  ASSERT_NE(_create_rvproc_generic_bigstack(0x7100, 10, waiter, 0, nullptr), nullptr);
  int frames = 0;
  ASSERT_TRUE(run_frames_until([] { return waited; }, &frames));
  EXPECT_GE(frames, 1);
  EXPECT_TRUE(holds_pattern(get_nth_sec_slot_file_from_handle(SLOT_A, 1)->address, 0x900, 11));
}

}  // namespace
