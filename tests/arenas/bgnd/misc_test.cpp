// misc_test.cpp -- the arena scripts' small services: the shared words, the debugging prints,
// the keep arena's exclusion zone and the nearest fence section.

#include <string>
#include <vector>

#include "arenas/bgnd/bgnd.h"
#include "kernel/script/script_functions.h"
#include "tests/arenas/bgnd/toolkit_fixture.h"

namespace {

std::vector<std::string> printed;

class ArenaMisc : public ArenaToolkit {
 protected:
  void SetUp() override {
    ArenaToolkit::SetUp();
    printed.clear();
    script_services.debug_print_message = [](const char* text) { printed.push_back(text); };
    g_game_info.bgnd.ground_height = 0.5f;
  }
};

TEST_F(ArenaMisc, TheSharedWordsAreKeptAndALoadClearsTheFirstThree) {
  s32 object = 0;
  misc_data_set_col_obj_id(7);
  misc_data_set_col_obj_id2(-3);
  misc_data_set_obj_ptr1(&object);
  misc_data_set_test_u32(42);
  misc_data_set_test_float(1.5f);
  EXPECT_EQ(misc_data_get_col_obj_id(), 7);
  EXPECT_EQ(misc_data_get_col_obj_id2(), -3);
  EXPECT_EQ(misc_data_get_obj_ptr1(), &object);
  init_misc_bgnd_data();
  EXPECT_EQ(misc_data_get_col_obj_id(), 0);
  EXPECT_EQ(misc_data_get_col_obj_id2(), 0);
  EXPECT_EQ(misc_data_get_obj_ptr1(), nullptr);
  EXPECT_EQ(misc_bgnd_data.test_u32, 42u);
  EXPECT_EQ(misc_bgnd_data.test_float, 1.5f);
  EXPECT_EQ(printed,
            (std::vector<std::string>{"Test u32 value is: 42", "Test float value is: 1.500000"}));
}

TEST_F(ArenaMisc, ATraceFromAScriptIsPrintedAsItStands) {
  kiq_script_trace_func("50% done %s %n");
  kiq_script_trace_func(nullptr);
  kiq_test();
  EXPECT_EQ(printed, (std::vector<std::string>{"50% done %s %n"}));
}

TEST_F(ArenaMisc, TheExclusionZoneIsEmptyUntilItIsBuilt) {
  const RVVECTOR centre = {1.0f, 0.0f, 2.0f}, inside = {1.2f, 0.5f, 2.1f},
                 outside = {4.0f, 0.5f, 2.0f}, above = {1.0f, 3.5f, 2.0f};
  bastion_exclusion_zone = {};
  EXPECT_EQ(is_point_in_bastion_exclusion_zone(&centre), 0);
  EXPECT_EQ(is_point_in_bastion_exclusion_zone(&inside), 0);
  bastion_setup_exclusion_zone(&centre, 2.0f, 3.0f, 2.0f, 0.0f);
  EXPECT_EQ(is_point_in_bastion_exclusion_zone(&inside), 1);
  EXPECT_EQ(is_point_in_bastion_exclusion_zone(&outside), 0);
  EXPECT_EQ(is_point_in_bastion_exclusion_zone(&above), 0);
  EXPECT_EQ(is_point_in_bastion_exclusion_zone(nullptr), 0);
}

TEST_F(ArenaMisc, TheNearestFenceSectionWithinTwoHundredUnits) {
  // Sections at the floor's height (0.5); row 2 shifts by 1.2 in x and z when asked.
  const fence_section table[] = {
      {0.0f, 0, 0.0f, 0, 1, 10.0f, 0.0f},  {0.0f, 0, 0.0f, 0, 1, 3.0f, 0.0f},
      {1.0f, 0, 1.0f, 0, 1, 0.0f, -1.2f},  {0.0f, 0, 0.0f, 0, 1, 3.0f, 0.0f},
      {0.0f, 0, 0.0f, 0, 1, 500.0f, 0.0f}, {0.0f, 0, 0.0f, 0, 0, 0.0f, 0.0f},
  };
  const RVVECTOR at = {2.0f, 0.5f, 0.0f}, far_away = {480.0f, 0.5f, 0.0f};
  const struct {
    const RVVECTOR* pos;
    s32 first, shifted, row;
  } cases[] = {
      {&at, 0, 0, 1},        // row 3 ties with row 1: the earlier stays
      {&at, 2, 0, 3},        // an absolute index from the first row on
      {&at, 0, 1, 2},        // shifted to (1.2, 0.5, 0): the nearest
      {&at, 5, 0, -1},       // the ending row first
      {&far_away, 0, 0, 4},  // 20 units off
      {&far_away, 4, 1, 4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(get_offset_of_closest_fence_section(c.pos, table, c.first, c.shifted), c.row)
        << c.first << " " << c.shifted;
  const RVVECTOR lost = {-300.0f, 0.5f, 0.0f};
  EXPECT_EQ(get_offset_of_closest_fence_section(&lost, table, 0, 0), -1);  // all beyond 200
  EXPECT_EQ(get_offset_of_closest_fence_section(&at, nullptr, 0, 0), -1);
}

}  // namespace
