// attack_test.cpp -- a whole attack of a style script run through the combat commands in a
// fighter's process on the sample stage: the move's set-up, the wind-up played frame by frame, the
// swing and the hit window (the attack verbs not built yet recorded), the return to the stance and
// the exit.

#include <gtest/gtest.h>

#include <string>

#include "combat/cmds/cmds.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "tests/combat/stance/stance_fixture.h"
#include "tests/recorded_calls.h"

namespace {

constexpr int SLOT = 7;
cmo* attack_script = nullptr;
s32 exits = 0;

f32 p_exit() {
  ++exits;
  return 1000.0f;
}

// The fighter's process runs the style script's function 1 to its end.
f32 p_attack() {
  cmdscript_reset_stack();
  cmdscript_setup_execution(attack_script, 1);
  call_player_script_function(attack_script);
}

class StyleScriptAttack : public StanceTest {
 protected:
  void SetUp() override {
    StanceTest::SetUp();
    if (HasFatalFailure()) return;
    exits = 0;
    recorded_calls.clear();
    saved_exit_ = script_exit_table[SCRIPT_EXIT_J_EXIT];
    script_exit_table[SCRIPT_EXIT_J_EXIT] = p_exit;
    STAND_IN(combat_cmds_services, set_attackers_attack_region);
    STAND_IN(combat_cmds_services, set_block_requirement);
    STAND_IN(combat_cmds_services, whoosh_fx);
    STAND_IN(combat_cmds_services, ani_to_frame_x_col);
    set_process_as_scriptable(proc[0]);
  }
  void TearDown() override {
    script_exit_table[SCRIPT_EXIT_J_EXIT] = saved_exit_;
    unload_script(SLOT);
    StanceTest::TearDown();
  }
  codeaddr32<process_entry_fn> saved_exit_;
};

TEST_F(StyleScriptAttack, AStyleFunctionPerformsAWholeAttackThroughTheCommands) {
  attack_script = load_text(SLOT,
                            "function punch\n"
                            "  _init_ground_move\n"
                            "  _set_my_state 0x1300\n"
                            "  _set_attackers_attack_region 2\n"
                            "  _set_block_requirement 0\n"
                            "  _set_ani_speed 2.0\n"
                            "  _ani_to_frame_x 20.0\n"
                            "  _whoosh_fx 8\n"
                            "  _ani_to_frame_x_col 40.0, 2, 1.0, 0.0, 8, 0.05, 0\n"
                            "  _set_my_state 0\n"
                            "  _blend_to_stance 0.2\n"
                            "  _script_exit 6\n"
                            "end\n");
  ASSERT_NE(attack_script, nullptr);
  play(0, move, 0.0f, 1.0f);
  start(0, p_attack);

  // The wind-up: two frames a tick from frame 0 to 20, the fighter in his attack state.
  frames(5);
  EXPECT_EQ(record[0]->state, 0x1300);
  EXPECT_GT(anim[0]->cur.frame, 4.0f);
  EXPECT_LT(anim[0]->cur.frame, 20.0f);
  EXPECT_EQ(recorded_calls, (std::vector<recorded_call>{{"set_attackers_attack_region", {2}},
                                                        {"set_block_requirement", {0}}}));
  EXPECT_EQ(exits, 0);

  // The swing, the hit window, the stance and the exit.
  frames(20);
  EXPECT_EQ(recorded_calls,
            (std::vector<recorded_call>{
                {"set_attackers_attack_region", {2}},
                {"set_block_requirement", {0}},
                {"whoosh_fx", {8}},
                {"ani_to_frame_x_col", {2, 8, 0, f2w(40.0f), f2w(1.0f), f2w(0.0f), f2w(0.05f)}}}));
  EXPECT_EQ(record[0]->state, 0);
  EXPECT_EQ(anim[0]->cur.speed, 1.0f);  // the return to the stance plays at its own speed
  EXPECT_EQ(exits, 1);
}

}  // namespace
