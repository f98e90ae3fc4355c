// rv_fileinfo_test.cpp -- the current and saved bundle, member lookup and variants, member opens
// by seek (at once and deferred), reads of members, and tables that do not match their file.

#include <gtest/gtest.h>

#include <cstring>

#include "kernel/file/hvfile.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/file/rv_hwfile.h"
#include "tests/kernel/section/section_fixture.h"

using namespace section_test;

namespace {

TestBundle two;        // an art section at 0x800 and a compiled script at 0x3000
TestBundle languages;  // a base file and its four language variants
TestBundle broken;     // a table that places its member past the end of the file

u8 buffer[0x4000];

class Bundles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    make_bundle(two, "two.ssf",
                {{"art.sec", RV_FILE_ART, pattern(0x2800, 1)},
                 {"code.rvb", RV_FILE_SCRIPT, pattern(0x1234, 2)}});
    make_bundle(languages, "lang.ssf",
                {{"intro.sec", RV_FILE_ART, pattern(16, 3)},
                 {"loading_common.sec", RV_FILE_ART, pattern(16, 4)},
                 {"loading_common_spa.sec", RV_FILE_ART, pattern(16, 5)},
                 {"loading_common_ger.sec", RV_FILE_ART, pattern(16, 6)},
                 {"loading_common_fre.sec", RV_FILE_ART, pattern(16, 7)},
                 {"loading_common_ita.sec", RV_FILE_ART, pattern(16, 8)}});
    make_bundle(broken, "broken.ssf", {{"short.sec", RV_FILE_ART, pattern(0x100, 9)}});
    broken.rows[1].length = 0x10000;
  }
  void TearDown() override {
    load_ssf(nullptr);
    init_ssf_system();
    EXPECT_EQ(rv_hwfile_free_handles(), RV_HWFILE_HANDLES);
  }
};

struct Answer {
  int calls = 0;
  rv_member_handle member = nullptr;
  s32 status = -1;
};
void answer(void* user, rv_member_handle member, s32 status) {
  auto* a = static_cast<Answer*>(user);
  ++a->calls;
  a->member = member;
  a->status = status;
}

TEST_F(Bundles, OpeningAMemberSeeksTheBundleFileToIt) {
  ASSERT_EQ(two.rows[1].offset, 0x800u);
  ASSERT_EQ(two.rows[2].offset, 0x3000u);
  load_ssf(two.table());
  EXPECT_EQ(get_current_ssf_file(), two.table());
  rv_member_handle script = rv_file_open(two.member(1), "code.rvb", "rb");
  ASSERT_EQ(script, &two.rows[2]);
  EXPECT_EQ(rv_hwfile_tell(current_ssf.file), 0x3000);
  EXPECT_EQ(rv_file_length(script), 0x1234u);
  EXPECT_EQ(rv_file_read(buffer, 4, 0x1234 / 4, script), 0x1234 / 4);
  EXPECT_TRUE(holds_pattern(buffer, 0x1234, 2));

  rv_member_handle art = rv_file_open(two.member(0), nullptr, nullptr);
  hvFileCommand* read = rv_file_read_async(buffer, 1, 0x2800, art);
  ASSERT_NE(read, nullptr);
  rv_hwfile_wait_for_completion(&read);
  rv_hwfile_free_request(read);
  EXPECT_EQ(rv_hwfile_tell(current_ssf.file), 0x800);  // an asynchronous read does not move it
  EXPECT_TRUE(holds_pattern(buffer, 0x2800, 1));

  s32 before = num_files_loaded;
  EXPECT_EQ(rv_file_close(art), 0);
  EXPECT_EQ(num_files_loaded, before + 1);
  EXPECT_TRUE(rv_hwfile_is_file_ready(current_ssf.file));  // the bundle stays open
}

TEST_F(Bundles, MembersAreFoundByPositionNameAndLanguage) {
  load_ssf(languages.table());
  rv_file_info* base = languages.member(1);
  EXPECT_EQ(num_files_in_ssf(languages.table()), 6);
  EXPECT_EQ(get_ssf_dir_index(base), 1);
  EXPECT_EQ(get_ssf_dir_index(two.member(0)), 0);  // not a member
  EXPECT_EQ(get_rv_file_info_from_current_ssf(5), languages.member(5));
  EXPECT_EQ(get_rv_file_info_from_current_ssf(6), nullptr);
  EXPECT_EQ(get_rv_file_info_from_current_ssf(-1), nullptr);
  rv_file_info* french = offset_rv_file_info(base, 3);
  ASSERT_NE(french, nullptr);
  EXPECT_STREQ(french->name, "loading_common_fre.sec");
  EXPECT_EQ(offset_rv_file_info(base, 5), nullptr);  // past the last member

  EXPECT_EQ(find_section_by_name("loading_common_ger.sec"), languages.member(3));
  EXPECT_EQ(find_section_by_name("LOADING_COMMON_GER.SEC"), nullptr);
  EXPECT_EQ(find_section_by_name("loading_common"), nullptr);
  EXPECT_EQ(find_section_by_name(nullptr), nullptr);

  test_language = 3;
  rv_member_handle m = rv_file_open_language(base, nullptr, nullptr);
  test_language = 0;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->record.get(), french);
  EXPECT_EQ(rv_hwfile_tell(current_ssf.file), s64(m->offset));
}

TEST_F(Bundles, AMemberOpenWaitsForThePendingBundleOpen) {
  load_ssf(two.table());
  ASSERT_FALSE(rv_hwfile_is_file_ready(current_ssf.file));
  Answer first, second;
  rv_member_handle m =
      rv_file_open_async_withcallback(two.member(1), nullptr, nullptr, answer, &first);
  EXPECT_EQ(m, &two.rows[2]);
  EXPECT_EQ(first.calls, 0);
  ASSERT_TRUE(tick_until([&] { return first.calls > 0; }));
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(first.member, &two.rows[2]);
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(rv_hwfile_tell(current_ssf.file), 0x3000);

  // Only one open can wait: a second one completes the bundle's open (answering the waiting
  // one first) and is answered at once.
  load_ssf(two.table());
  rv_file_open_async_withcallback(two.member(1), nullptr, nullptr, answer, &first);
  EXPECT_EQ(first.calls, 1);
  rv_file_open_async_withcallback(two.member(0), nullptr, nullptr, answer, &second);
  EXPECT_EQ(first.calls, 2);
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(second.calls, 1);
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(rv_hwfile_tell(current_ssf.file), 0x800);
}

TEST_F(Bundles, AMemberOfABundleSetAsideIsNotReadFromTheCurrentOne) {
  load_ssf(languages.table());
  Answer late;
  rv_file_open_async_withcallback(languages.member(2), nullptr, nullptr, answer, &late);
  save_current_ssf();
  load_ssf(two.table());  // its file is larger: the old row's offset lies inside it
  ASSERT_TRUE(tick_until([&] { return late.calls > 0; }));
  EXPECT_EQ(late.status, 0);
  EXPECT_EQ(rv_file_read(buffer, 1, 16, &languages.rows[3]), -1);
  restore_previous_ssf();
  rv_member_handle m = rv_file_open(languages.member(2), nullptr, nullptr);
  EXPECT_EQ(rv_file_read(buffer, 1, 16, m), 16);
  EXPECT_TRUE(holds_pattern(buffer, 16, 5));
}

TEST_F(Bundles, FailuresAreReportedAsFailures) {
  // A bundle file that does not exist: deferred and immediate opens report 0, reads nothing,
  // and the player is told once what is wrong, naming the file.
  TestBundle& missing = broken;
  char saved[40];
  std::strcpy(saved, missing.names[0]);
  std::strcpy(missing.names[0], "absent.ssf");
  testing::internal::CaptureStderr();
  load_ssf(missing.table());
  Answer deferred, immediate;
  rv_file_open_async_withcallback(missing.member(0), nullptr, nullptr, answer, &deferred);
  rv_file_open_async_withcallback(missing.member(0), nullptr, nullptr, answer, &immediate);
  EXPECT_EQ(immediate.status, 0);
  ASSERT_TRUE(tick_until([&] { return deferred.calls > 0; }));
  EXPECT_EQ(deferred.status, 0);
  EXPECT_LE(rv_file_read(buffer, 1, 16, &missing.rows[1]), 0);
  EXPECT_EQ(rv_file_read_async(buffer, 1, 16, &missing.rows[1]), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "bundle /art/absent.ssf: not on the disc\n");
  std::strcpy(missing.names[0], saved);

  // A row that runs past the end of the bundle file: the member is not opened.
  load_ssf(broken.table());
  Answer outside;
  rv_file_open_async_withcallback(broken.member(0), nullptr, nullptr, answer, &outside);
  ASSERT_TRUE(tick_until([&] { return outside.calls > 0; }));
  EXPECT_EQ(outside.status, 0);
  rv_member_handle unsought = rv_file_open(broken.member(0), nullptr, nullptr);
  ASSERT_EQ(unsought, &broken.rows[1]);
  EXPECT_EQ(rv_file_read(buffer, 1, 0x100, unsought), -1);
  EXPECT_EQ(rv_file_read_async(buffer, 1, 0x100, unsought), nullptr);

  // A record that is not a member: no handle, and a waiting caller is answered.
  Answer stranger;
  EXPECT_EQ(rv_file_open_async_withcallback(two.member(0), nullptr, nullptr, answer, &stranger),
            nullptr);
  EXPECT_EQ(stranger.calls, 1);
  EXPECT_EQ(stranger.status, 0);
  EXPECT_EQ(rv_file_open(nullptr, nullptr, nullptr), nullptr);
}

TEST_F(Bundles, SavedBundleComesBackAndTheOtherIsClosed) {
  load_ssf(two.table());
  rv_hwfile* file = current_ssf.file;
  save_current_ssf();
  EXPECT_EQ(get_current_ssf_file(), nullptr);
  EXPECT_EQ(previous_ssf.table, two.table());
  load_ssf(languages.table());
  EXPECT_EQ(rv_hwfile_free_handles(), RV_HWFILE_HANDLES - 2);
  restore_previous_ssf();
  EXPECT_EQ(get_current_ssf_file(), two.table());
  EXPECT_EQ(current_ssf.file, file);
  EXPECT_EQ(previous_ssf.table, nullptr);
  EXPECT_EQ(rv_hwfile_free_handles(), RV_HWFILE_HANDLES - 1);
  EXPECT_NE(rv_file_open(two.member(1), nullptr, nullptr), nullptr);
  EXPECT_EQ(rv_hwfile_tell(current_ssf.file), 0x3000);
}

}  // namespace
