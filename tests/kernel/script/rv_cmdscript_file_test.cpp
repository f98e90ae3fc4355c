// rv_cmdscript_file_test.cpp -- loading compiled scripts from a bundle: by record and by name,
// once per record, language variants and string banks, the asynchronous form, and refused files.

#include "kernel/mem/hvmem.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/file/rv_hwfile.h"
#include "tests/kernel/section/section_fixture.h"
#include "tools/rvbasm.h"

#include <gtest/gtest.h>

namespace {

using namespace section_test;

TestBundle scripts;

std::vector<u8> assemble(const std::string& text) {
  std::vector<u8> image;
  std::string errors;
  EXPECT_TRUE(rvbasm_assemble(text, "fixture.rvs", &image, &errors)) << errors;
  return image;
}

std::vector<u8> strings_of(const char* text) {
  return assemble(std::string("strings words\n  \"") + text + "\"\nend\n");
}

class ScriptFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A script whose first instruction names command 1714, past the table.
    std::vector<u8> bad = assemble("function f\n  ld r0, 1\nend\n");
    const size_t code = 32 + 12 + 4 + 4;  // header, one function, name pool, column formats
    bad[code] = 0;
    bad[code + 1] = 0;
    bad[code + 2] = 1714 >> 8;
    bad[code + 3] = 1714 & 0xFF;
    make_bundle(scripts, "scripts.ssf",
                {{"moves.rvb", RV_FILE_SCRIPT,
                  assemble("table t word\n row 5\nend\nfunction f\n  ld r0, 41\nend\n")},
                 {"bad.rvb", RV_FILE_SCRIPT, bad},
                 {"text.rvb", RV_FILE_SCRIPT, strings_of("hello")},
                 {"text_spa.rvb", RV_FILE_SCRIPT, strings_of("hola")},
                 {"text_ger.rvb", RV_FILE_SCRIPT, strings_of("hallo")},
                 {"text_fre.rvb", RV_FILE_SCRIPT, strings_of("bonjour")},
                 {"text_ita.rvb", RV_FILE_SCRIPT, strings_of("ciao")}});
  }
  void SetUp() override {
    init_cmdscript_system();
    load_ssf(scripts.table());
  }
  void TearDown() override {
    for (int i = 0; i < SCRIPT_SLOT_COUNT; ++i) unload_script(i);
    test_language = 0;
    load_ssf(nullptr);
    init_ssf_system();
    EXPECT_EQ(rv_hwfile_free_handles(), RV_HWFILE_HANDLES);
  }
};

TEST_F(ScriptFiles, LoadsByRecordAndNameAndReadsARecordOnce) {
  u32 before = SystemSwappableHeap->blockCount;
  cmo* s = cmdscript_loadfile(3, scripts.member(0));
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->name, "moves.rvb");
  EXPECT_EQ(s->buffer_size, 2048);
  EXPECT_EQ(script_slot_list[3].file_record.get(), scripts.member(0));
  EXPECT_EQ(SystemSwappableHeap->blockCount, before + 1);
  EXPECT_EQ(cmdscript_call(s, 1), 41u);

  // Loading the same record again neither reads nor lays it out again: a changed cell stays.
  u32* table = static_cast<u32*>(get_data_table(s, 1));
  table[0] = 6;
  EXPECT_EQ(cmdscript_loadfile_by_name(3, "moves.rvb"), s);
  EXPECT_EQ(table[0], 6u);
  EXPECT_EQ(SystemSwappableHeap->blockCount, before + 1);

  // Another record replaces it; unloading frees the buffer.
  ASSERT_NE(cmdscript_loadfile_by_name(3, "text.rvb"), nullptr);
  EXPECT_STREQ(cmdscript_of_slot(3)->name, "text.rvb");
  unload_script(3);
  EXPECT_EQ(SystemSwappableHeap->blockCount, before);
  EXPECT_EQ(cmdscript_loadfile_by_name(3, "nothing.rvb"), nullptr);
  EXPECT_EQ(script_slot_list[3].state, SCRIPT_SLOT_FREE);
}

TEST_F(ScriptFiles, RefusedFilesLeaveTheSlotFreeAndFreeTheBuffer) {
  u32 before = SystemSwappableHeap->blockCount;
  testing::internal::CaptureStderr();
  EXPECT_EQ(cmdscript_loadfile_by_name(4, "bad.rvb"), nullptr);
  std::string message = testing::internal::GetCapturedStderr();
  EXPECT_NE(message.find("bad.rvb: script refused"), std::string::npos) << message;
  EXPECT_EQ(script_slot_list[4].state, SCRIPT_SLOT_FREE);
  EXPECT_EQ(SystemSwappableHeap->blockCount, before);
}

TEST_F(ScriptFiles, LanguageVariantsAndStringBanks) {
  test_language = 2;
  ASSERT_NE(load_string_bank(0x10000, "text.rvb"), nullptr);
  EXPECT_STREQ(get_string_by_id(0x10000), "hallo");
  test_language = 4;
  ASSERT_NE(cmdscript_loadfile_language(5, scripts.member(2)), nullptr);
  EXPECT_STREQ(get_string_by_id(0x60000), "ciao");
}

TEST_F(ScriptFiles, AsynchronousLoadsFinishLater) {
  test_language = 1;
  cmo* s = load_string_bank_async(0x20000, "text.rvb");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(script_slot_list[1].state, SCRIPT_SLOT_LOADING);
  EXPECT_EQ(get_string_by_id(0x20000), nullptr);  // not usable before the finish
  EXPECT_EQ(cmdscript_finish_load(1), s);
  EXPECT_EQ(script_slot_list[1].state, SCRIPT_SLOT_LOADED);
  EXPECT_STREQ(get_string_by_id(0x20000), "hola");
  EXPECT_EQ(cmdscript_finish_load(1), s);  // once loaded, finishing again changes nothing
  EXPECT_EQ(cmdscript_finish_load(9), nullptr);

  // Unloading a slot whose read is still pending cancels it and frees the buffer.
  u32 before = SystemSwappableHeap->blockCount;
  ASSERT_NE(cmdscript_loadfile_language_by_name_async(2, "text.rvb"), nullptr);
  unload_script(2);
  EXPECT_EQ(script_slot_list[2].state, SCRIPT_SLOT_FREE);
  EXPECT_EQ(script_slot_list[2].read, 0u);
  EXPECT_EQ(SystemSwappableHeap->blockCount, before);
}

}  // namespace
