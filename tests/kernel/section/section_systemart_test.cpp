// section_systemart_test.cpp -- the system art and the permanent strings in their language,
// started asynchronously and then loaded blocking.

#include <gtest/gtest.h>

#include "kernel/script/rv_cmdscript.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/file/rv_hwfile.h"
#include "kernel/section/section.h"
#include "tests/kernel/section/section_fixture.h"
#include "tools/rvbasm.h"

using namespace section_test;

// What the disc's generated tables provide.
rv_file_info sec_sysart;

namespace {

TestBundle gameart;
const char* const languages[] = {"eng", "spa", "ger", "fre", "ita"};

// Assembles a bank of one string. Failures are reported with EXPECT, since ASSERT can't be used in
// a function that returns a value; the image is returned regardless.
std::vector<u8> string_bank(const char* text) {
  std::vector<u8> image;
  std::string errors;
  EXPECT_TRUE(rvbasm_assemble(std::string("strings bank\n  \"") + text + "\"\nend\n", "bank.rvs",
                              &image, &errors))
      << errors;
  return image;
}

class SystemArt : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::vector<BundleMember> members;
    // The order carries meaning: members 0 to 4 are the art in the order of languages, and 5 to 9
    // the string banks in the same order. The seed 50 + i tells the art of one language from
    // another.
    for (int i = 0; i < 5; ++i)
      members.push_back({i ? std::string("sysart_") + languages[i] + ".sec" : "sysart.sec",
                         RV_FILE_ART, pattern(0x400, 50 + i)});
    for (int i = 0; i < 5; ++i)
      members.push_back({std::string("permanent_strings_") + languages[i] + ".rvb", RV_FILE_SCRIPT,
                         string_bank(languages[i])});
    make_bundle(gameart, "gameart.ssf", members);
    sec_sysart = gameart.records[0];
    // Row 1 must point at the global sec_sysart, so that a search of the table for that address
    // finds the first art row. The row no longer refers to records[0], though member(0) still
    // returns it.
    gameart.rows[1].record = &sec_sysart;
  }
  void SetUp() override {
    set_section_memory_scheme(SMM_FIGHTING);
    set_section_readers(nullptr);
    init_cmdscript_system();
    unload_section_slot(SEC_SLOT_SYSTEM_ART);
    // Index 3 is "fre"; a test that wants another language sets it itself.
    test_language = 3;
  }
  void TearDown() override {
    test_language = 0;
    unload_section_slot(SEC_SLOT_SYSTEM_ART);
    unload_script(0);
    load_ssf(nullptr);
    EXPECT_EQ(sec_slot_file_free_requests(), SSF_REQ_POOL_SIZE);
    EXPECT_EQ(rv_hwfile_free_handles(), RV_HWFILE_HANDLES);
  }
};

TEST_F(SystemArt, PhaseOneStartsAndPhaseTwoFinishesInTheGamesLanguage) {
  load_systemart_phase_1();
  EXPECT_EQ(get_current_ssf_file(), gameart.table());
  ASSERT_EQ(get_slot_file_count(SEC_SLOT_SYSTEM_ART), 1);
  sec_slot_file* art = get_nth_sec_slot_file_from_handle(SEC_SLOT_SYSTEM_ART, 1);
  EXPECT_EQ(art->record.get(), gameart.member(3));  // French

  load_systemart_phase_2();
  // The same pointer shows that phase two waited for the queued file rather than replacing it.
  EXPECT_EQ(get_nth_sec_slot_file_from_handle(SEC_SLOT_SYSTEM_ART, 1), art);  // kept
  // Seed 53 is 50 + 3, the French art.
  EXPECT_TRUE(holds_pattern(art->address, 0x400, 53));
  ASSERT_NE(cmdscript_of_slot(0), nullptr);
  EXPECT_STREQ(get_string_by_id(0x10000), "fre");
}

TEST_F(SystemArt, PhaseTwoAloneLoadsEverything) {
  // Language 0 selects the base row itself, hence seed 50 and the "eng" bank below.
  test_language = 0;
  load_systemart_phase_2();
  sec_slot_file* art = get_nth_sec_slot_file_from_handle(SEC_SLOT_SYSTEM_ART, 1);
  ASSERT_NE(art, nullptr);
  EXPECT_TRUE(holds_pattern(art->address, 0x400, 50));
  EXPECT_STREQ(get_string_by_id(0x10000), "eng");
}

}  // namespace
