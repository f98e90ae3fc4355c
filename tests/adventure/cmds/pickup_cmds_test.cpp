// pickup_cmds_test.cpp -- the pickups', chests' and interiors' commands as a compiled script calls
// them: rows and descriptions pass as their tables' addresses, numbers in script order, float
// results through the return register.
#include <gtest/gtest.h>

#include <bit>
#include <initializer_list>

#include "adventure/cmds/cmds.h"
#include "adventure/trig/trig.h"
#include "fight/game/game_info.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "tests/adventure/cmds/call_command.h"

namespace {

TEST(PickupCommands, RowsByAddressAndResultsInTheRegister) {
  tarvel_cmds_install();
  for (u32 n : {409u, 414u, 415u, 416u, 421u, 423u, 448u, 449u, 450u, 451u, 452u, 453u,
                454u, 471u, 472u, 473u, 486u, 504u, 505u, 506u, 507u, 508u, 509u, 510u,
                474u, 475u, 615u, 616u, 617u, 618u, 619u, 620u, 621u, 622u, 655u, 656u})
    EXPECT_TRUE(script_command_is_bound(n)) << n;
  static tarvel_pdata_t record;  // below 4 GB, as the mode's record is
  record = {};
  record.game_mode_top = -1;
  tarvel_pdata = &record;
  static cmdscript state;
  state = {};
  active_cmdscript = &state;
  // Without a region no row is an item: the status commands read 0 and write nothing, and nothing
  // spawns.
  static pui_item_row row{};
  call_command(656, {addr_to_word(&row), 1});
  call_command(655, {addr_to_word(&row)});
  EXPECT_EQ(state.reg[0], 0u);
  call_command(448, {addr_to_word(&row), 0, 0});
  EXPECT_EQ(first_rvptr(&record.pui_list), nullptr);
  call_command(452, {addr_to_word(&row)});
  EXPECT_EQ(state.reg[0], 0u);
  // The reference pickup is kept; with no pickup present the object is null.
  call_command(508, {addr_to_word(&row)});
  EXPECT_EQ(record.reference_pui, &row);
  call_command(509, {});
  EXPECT_EQ(state.reg[0], 0u);
  // The interior camera answers 0 outside the interior.
  static interior_description house{};
  house.camera_offset[1] = 2.0f;
  tarv_interior_save_data.description = &house;
  call_command(617, {1});
  EXPECT_EQ(std::bit_cast<f32>(state.reg[0]), 0.0f);
  push_game_state(GAME_STATE_INTERIOR);
  call_command(617, {0});
  EXPECT_EQ(std::bit_cast<f32>(state.reg[0]), 2.0f);
  pop_game_state();
  // Outside a trigger's process the interior is not entered.
  call_command(615, {addr_to_word(&house), 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(record.game_mode_top, -1);
  // The building entered and its door bits, as stored.
  tarv_interior_save_data.building = 77;
  tarv_interior_save_data.door_bits = 0x30;
  call_command(414, {});
  EXPECT_EQ(state.reg[0], 77u);
  call_command(415, {});
  EXPECT_EQ(state.reg[0], 0x30u);
  // Effects of a pickup not present, a pulse without a reference pickup's object, a fight in a
  // building not named: nothing.
  call_command(474, {addr_to_word(&row), 4, 0});
  call_command(475, {addr_to_word(&row), 4, 0});
  call_command(421, {3});
  call_command(409, {});
  tarv_interior_save_data = {};
  tarvel_pdata = nullptr;
  active_cmdscript = nullptr;
}

}  // namespace
