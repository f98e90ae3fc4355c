// cmds_test.cpp -- the combat family of script commands: every number from 126 to 304 bound once,
// in order, to the table's name, with no other family's binding in its range and the cloth
// set-ups after it; hand-built scripts that call the commands and the words each wrapped function
// receives (one script for each shape of arguments, and every row whose words are mapped to
// parameters of other types or order), the results left in R0 and the R0 left alone.

#include "combat/cmds/cmds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/game/game_sound.h"
#include "audio/hsl/hsl.h"
#include "combat/buttons/buttons.h"
#include "combat/stance/stance.h"
#include "combat/styles/styles.h"
#include "fight/camera/camera.h"
#include "fight/game/game_info.h"
#include "kernel/script/script_functions.h"
#include "scene/cmds/script_cmds.h"
#include "tests/fight/fighter/fighter_fixture.h"
#include "tests/recorded_calls.h"

namespace {

constexpr u32 FIRST = 126, LAST = 304, LAST_CLOTH = 323;
constexpr u32 MARK = 0x5EED;  // what R0 holds before a command that leaves it alone

u32 fn_word(void (*fn)()) { return addr_to_word(reinterpret_cast<const void*>(fn)); }

// Runs first in its program, before anything binds the family.
TEST(CombatCmdBindings, EveryNumberOnceInOrderUnderItsName) {
  const auto rows = combat_cmd_bindings();
  ASSERT_EQ(rows.size(), LAST - FIRST + 1);
  u32 want = FIRST;
  for (const script_binding& b : rows) {
    EXPECT_EQ(b.n, want) << b.name;
    EXPECT_STREQ(b.name, script_command_names[b.n - 1]);
    EXPECT_NE(b.fn, nullptr) << b.name;
    ++want;
  }
  // Nothing else binds into the range: the kernel's own commands are bound by now.
  for (u32 n = FIRST; n <= LAST; ++n)
    EXPECT_FALSE(script_command_is_bound(n)) << script_command_names[n - 1];
}

TEST(CombatCmdBindings, ANumberBoundElsewhereStopsTheInstall) {
  EXPECT_DEATH(
      {
        script_command_bind(200, "_damage_me", [] {});
        combat_cmds_install();
      },
      "command 200 \\(_damage_me\\) is already bound elsewhere");
}

TEST(CombatCmdBindings, InstallingTwiceKeepsTheBindings) {
  combat_cmds_install();
  combat_cmds_install();
  for (const script_binding& b : combat_cmd_bindings())
    EXPECT_EQ(script_callable_function_table[b.n - 1].raw, fn_word(b.fn)) << b.name;
}

// ---- In the started program -----------------------------------------------------------------

class CombatCmds : public FighterTest {
 protected:
  void SetUp() override {
    FighterTest::SetUp();
    if (HasFatalFailure()) return;
    recorded_calls.clear();
  }
  void TearDown() override { unload_script(SLOT); }

  // Runs the body as function 1 of a script with R0 = MARK first; returns R0.
  u32 run(const std::string& body) {
    unload_script(SLOT);
    std::string text = "function f\n ld r0, ";
    text += std::to_string(MARK) + "\n" + body + "\nend\n";
    cmo* s = load_text(SLOT, text);
    EXPECT_NE(s, nullptr) << body;
    return s ? cmdscript_call(s, 1) : 0xDEADDEAD;
  }

  static constexpr int SLOT = 5;
};

TEST_F(CombatCmds, EveryNumberOfTheFamilyAndTheClothSetUpsIsBound) {
  for (const script_binding& b : combat_cmd_bindings())
    EXPECT_EQ(script_callable_function_table[b.n - 1].raw, fn_word(b.fn))
        << b.name << " was bound again by another family";
  for (u32 n = LAST + 1; n <= LAST_CLOTH; ++n)
    EXPECT_TRUE(script_command_is_bound(n)) << script_command_names[n - 1];
}

struct call_case {
  std::string line;
  std::vector<recorded_call> calls;
  u32 r0 = MARK;  // R0 after the command (MARK: left as it was)
};

class CombatCmdCalls : public CombatCmds {
 protected:
  void SetUp() override {
    CombatCmds::SetUp();
    if (HasFatalFailure()) return;
    STAND_IN(combat_cmds_services, init_scripted_camera);
    STAND_IN(combat_cmds_services, qov_call);
    STAND_IN(combat_cmds_services, damage_me);
    STAND_IN(combat_cmds_services, random_hit_n_voice);
    STAND_IN(combat_cmds_services, launch_me_up);
    STAND_IN(combat_cmds_services, myvel_my_angle_y);
    STAND_IN(combat_cmds_services, air_collision_pause);
    STAND_IN(combat_cmds_services, land_chores);
    STAND_IN(combat_cmds_services, force_away);
    STAND_IN(combat_cmds_services, force_forward);
    STAND_IN(combat_cmds_services, shake_hit_voice);
    STAND_IN(combat_cmds_services, player_impale);
    STAND_IN(combat_cmds_services, ani_to_frame_x_col);
    STAND_IN(combat_cmds_services, got_hit_fx);
    STAND_IN(combat_cmds_services, special_move_cam_setup);
    STAND_IN(combat_cmds_services, camera_setup_radial_sweep);
    STAND_IN(combat_cmds_services, camera_set_animation_parent_angle);
    STAND_IN(combat_cmds_services, camera_is_pos_move_done);
    STAND_IN(combat_cmds_services, get_intro_camera_path);
    STAND_IN(combat_cmds_services, super_charge_me);
    STAND_IN(combat_cmds_services, camera_set_attacker);
    STAND_IN(cmd_camera_services, camera_set_movement_mode);
    STAND_IN(cmd_camera_services, camera_get_attacker);
    STAND_IN(cmd_camera_services, camera_set_movement_focus_obj);
    STAND_IN(stance_services, back_to_normal);
    STAND_IN(styles_services, plyr_weapon_grab);
  }

  void expect(const std::vector<call_case>& cases) {
    for (const call_case& c : cases) {
      recorded_calls.clear();
      EXPECT_EQ(run(c.line), c.r0) << c.line;
      EXPECT_EQ(recorded_calls, c.calls) << c.line;
    }
  }
};

TEST_F(CombatCmdCalls, EachShapeOfArgumentsReachesItsParametersInOrder) {
  const u32 A = canned_address();
  rvobj* obj = get_rvobj_frame(1, nullptr);
  ASSERT_NE(obj, nullptr);
  const u32 O = addr_to_word(obj);
  const std::string o = std::to_string(O);
  expect({
      {"_init_scripted_camera", {{"init_scripted_camera", {}}}},
      {"_qov_call 42", {{"qov_call", {42}}}},
      {"_damage_me 0.25", {{"damage_me", {f2w(0.25f)}}}},
      {"_random_hit_n_voice 3, -1", {{"random_hit_n_voice", {3, u32(-1)}}}},
      {"_launch_me_up 0.1, -0.005", {{"launch_me_up", {f2w(0.1f), f2w(-0.005f)}}}},
      {"_myvel_my_angle_y 1.5, 0.2, 0.3",
       {{"myvel_my_angle_y", {f2w(1.5f), f2w(0.2f), f2w(0.3f)}}}},
      {"_air_collision_pause 5, 12.0, -0.004",
       {{"air_collision_pause", {5, f2w(12.0f), f2w(-0.004f)}}}},
      {"_land_chores 100, 200, 3.0, 0.05", {{"land_chores", {100, 200, f2w(3.0f), f2w(0.05f)}}}},
      {"_special_move_cam_setup 2.5, 3.5, 2.0, -0.4, 0.15, 25, 70, 1",
       {{"special_move_cam_setup",
         {f2w(2.5f), f2w(3.5f), f2w(2.0f), f2w(-0.4f), f2w(0.15f), 25, 70, 1}}}},
      {"_camera_setup_radial_sweep 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, -9.0",
       {{"camera_setup_radial_sweep",
         {f2w(1.0f), f2w(2.0f), f2w(3.0f), f2w(4.0f), f2w(5.0f), f2w(6.0f), f2w(7.0f), f2w(8.0f),
          f2w(-9.0f)}}}},
      // An object word.
      {"_camera_set_attacker " + o, {{"camera_set_attacker", {O}}}},
      // Entries other tables already have.
      {"_camera_set_movement_mode 7", {{"camera_set_movement_mode", {7}}}},
      {"_camera_set_movement_focus_obj " + o, {{"camera_set_movement_focus_obj", {O}}}},
      {"_back_to_normal", {{"back_to_normal", {}}}},
      // The fighter record and the weapon, grabbed into the first hand.
      {"_plyr_weapon_grab " + w(canned_block) + ", " + o, {{"plyr_weapon_grab", {A, 0, O}}}},
  });
}

TEST_F(CombatCmdCalls, WordsOfOtherTypesOrOrderGoToTheFunctionsParameters) {
  rvobj* weapon = get_rvobj_frame(1, nullptr);
  ASSERT_NE(weapon, nullptr);
  const u32 W = addr_to_word(weapon);
  static RVVECTOR angles = {0.5f, 1.5f, -2.0f};
  expect({
      // float, int, float, int: delay 15 and decay ticks 6, speed 0.11 and decay 0.975.
      {"_force_away 0.11, 15, 0.975, 6", {{"force_away", {15, 6, f2w(0.11f), f2w(0.975f)}}}},
      {"_force_forward 0.1325, 120, 0.9, 20",
       {{"force_forward", {120, 20, f2w(0.1325f), f2w(0.9f)}}}},
      // int, float, int, int: 3 shake ticks at amplitude 0.05, hit row -1, voice row 7.
      {"_shake_hit_voice 3, 0.05, -1, 7", {{"shake_hit_voice", {3, u32(-1), 7, f2w(0.05f)}}}},
      // address, int: both weapons, the second none.
      {"_player_impale " + std::to_string(W) + ", 0", {{"player_impale", {W, 0}}}},
      // As a scripted attack passes them: end frame 10, region 9, size 1.0, attack value 0.5,
      // reaction 173, damage 0.07, block requirement 6.
      {"_ani_to_frame_x_col 10.0, 9, 1.0, 0.5, 173, 0.07, 6",
       {{"ani_to_frame_x_col", {9, 173, 6, f2w(10.0f), f2w(1.0f), f2w(0.5f), f2w(0.07f)}}}},
      // Five ints, the facial damage, then the flag byte (its low eight bits).
      {"_got_hit_fx 4, 9, 1, 3, 2, 0.25, 0x110",
       {{"got_hit_fx", {4, 9, 1, 3, 2, 0x10, f2w(0.25f)}}}},
      // int, int: the angles' address and the parent-first flag.
      {"_camera_set_animation_parent_angle " + w(&angles) + ", 1",
       {{"camera_set_animation_parent_angle", {f2w(0.5f), f2w(1.5f), f2w(-2.0f), 1}}}},
  });
}

TEST_F(CombatCmdCalls, OnlyCommandsWithAResultWriteR0) {
  rvobj* attacker = reinterpret_cast<rvobj*>(canned_block);
  expect({
      {"_camera_is_pos_move_done", {{"camera_is_pos_move_done", {}}}, u32(CANNED_INT)},
      {"_get_intro_camera_path", {{"get_intro_camera_path", {}}}, u32(CANNED_INT)},
      {"_camera_get_attacker", {{"camera_get_attacker", {}}}, addr_to_word(attacker)},
      // The super charge answers, but the command has no result.
      {"_super_charge_me", {{"super_charge_me", {}}}, MARK},
  });
  // The real functions: the mode of play and the opponent's block test.
  set_mode_of_play(MODE_OF_PLAY_VERSUS);
  EXPECT_EQ(run("_get_mode_of_play"), u32(MODE_OF_PLAY_VERSUS));
}

TEST_F(CombatCmds, SoundRequestLeavesItsHandleAndTheVolumeLeavesR0) {
  // The request's answer is in R0 whether or not its sound's bank is loaded (0 then), and a volume
  // change after it leaves that answer for the script to test.
  for (const char* body : {"_snd_req 3405", "_snd_req 3405\n_set_snd_vol 0, 3405, 0.5"}) {
    const u32 handle = run(body);
    EXPECT_NE(handle, MARK) << body;
    EXPECT_TRUE(handle == 0 || hslSoundIsValid(handle)) << body << ": " << handle;
    if (handle) snd_stop(handle);
  }
  EXPECT_EQ(run("_set_snd_vol 0, 3405, 0.5"), MARK);
}

TEST_F(CombatCmds, CameraVectorsGoThroughTheirAddressesAndZeroIsRefused) {
  init_camera();
  ASSERT_NE(camera_object(), nullptr);
  static RVVECTOR in = {1.0f, 2.0f, 3.0f}, out = {};
  run("_set_camera_position " + w(&in) + "\n_get_camera_position " + w(&out));
  EXPECT_EQ(out.x, 1.0f);
  EXPECT_EQ(out.y, 2.0f);
  EXPECT_EQ(out.z, 3.0f);
  testing::internal::CaptureStderr();
  run("_get_camera_position 0");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("_get_camera_position: argument 1 is 0 where an address is needed"),
            std::string::npos)
      << err;
}

TEST_F(CombatCmds, AVerbNotBuiltYetStopsNamingItsCommand) {
  combat_cmds_services.set_my_float_1 = nullptr;
  EXPECT_DEATH(
      run("_set_my_float_1 0.5"),
      "combat_cmds_services.set_my_float_1 is not built yet \\(needed by _set_my_float_1\\)");
}

}  // namespace
