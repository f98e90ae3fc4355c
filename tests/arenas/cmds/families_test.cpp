// families_test.cpp -- the arena and finisher families of script commands once the whole program
// has installed its bindings: every number of both families walked against the families' table
// (its name in the command table, bound, and for rows read by kind their kinds and result), the
// commands without an operation, the text words of the two families, the stop of a command whose
// operation is not built yet, and a script assembled from text that calls commands of several
// groups against stand-ins.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "arenas/cmds/cmds.h"
#include "fight/game/game_info.h"
#include "fight/services.h"
#include "finishers/cmds/cmds.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "kernel/scriptdef/script_command_names.h"
#include "scene/cmds/script_cmds.h"
#include "tests/arenas/cmds/families_table.h"
#include "tests/recorded_calls.h"

namespace {

constexpr u32 MARK = 0x5EED;  // what R0 holds before a command that leaves it alone

// Commands listed with a result whose operation answers none: R0 is left alone.
constexpr u32 kNoAnswer[] = {913, 1396, 1445};

const family_command* listed(u32 n) {
  for (const family_command& c : kFamilyCommands)
    if (c.n == n) return &c;
  return nullptr;
}

class Families : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const bool installed = [] {
      services_install();
      return true;
    }();
    (void)installed;
  }
  void SetUp() override {
    cmdscript_clear(&global_script_interpreter);
    recorded_calls.clear();
    unload_script(SLOT);
  }
  void TearDown() override { unload_script(SLOT); }

  // Runs the body as function 1 of a script with R0 = MARK first; returns R0.
  u32 run(const std::string& body) {
    unload_script(SLOT);
    cmo* s =
        load_text(SLOT, "function f\n ld r0, " + std::to_string(MARK) + "\n" + body + "\nend\n");
    EXPECT_NE(s, nullptr) << body;
    return s ? cmdscript_call(s, 1) : 0xDEADDEAD;
  }

  service_guard guard_;
  static constexpr int SLOT = 6;
};

TEST_F(Families, EveryNumberOfBothFamiliesIsBoundUnderItsName) {
  u32 want = 672;
  for (const family_command& c : kFamilyCommands) {
    if (want == 1016) want = 1096;
    EXPECT_EQ(c.n, want++) << c.name;
    EXPECT_STREQ(script_command_names[c.n - 1], c.format_name ? c.format_name : c.name) << c.n;
    EXPECT_TRUE(script_command_is_bound(c.n)) << c.n << " " << c.name;
  }
  EXPECT_EQ(want, 1533u);
  // _nis_init is the control family's, reached through its service.
  EXPECT_TRUE(script_command_is_bound(89));
  EXPECT_NE(cmd_mode_services.nis_init, nullptr);
}

TEST_F(Families, RowsReadByKindReadTheListedKindsAndKeepTheirNumbers) {
  int rows = 0;
  for (auto table : {arena_cmd_outside_toolkit_bindings(), finisher_cmd_bindings()}) {
    for (const script_binding& b : table) {
      const family_command* c = listed(b.n);
      ASSERT_TRUE(c) << b.name;
      // No other family bound the number after this one.
      EXPECT_EQ(script_callable_function_table[b.n - 1].raw,
                addr_to_word(reinterpret_cast<const void*>(b.fn)))
          << b.name;
      if (!b.kinds) continue;
      ++rows;
      EXPECT_STREQ(b.kinds, c->kinds) << b.name;
      const bool no_answer =
          std::find(std::begin(kNoAnswer), std::end(kNoAnswer), b.n) != std::end(kNoAnswer);
      EXPECT_EQ(b.result, no_answer ? 0 : c->result) << b.name;
    }
  }
  EXPECT_GT(rows, 250);
}

// Empty operations and commands without one: R0 stays, except 1139's 0; words are not read.
TEST_F(Families, CommandsWithoutAnOperationDoNothingAndOneStoresZero) {
  for (const family_command& c : kFamilyCommands) {
    if (c.operation == OPERATION || c.n == 1144) continue;  // the computer's style: its own test
    const std::string line = std::string(" ") + script_command_names[c.n - 1] + " 1, 2, 3";
    EXPECT_EQ(run(line), c.result == 'i' ? 0u : MARK) << c.name;
  }
}

TEST_F(Families, TextWordsAreNullThePoolOrALoadedTextAndNothingElse) {
  cmo* s = load_text(SLOT, "function f\n _rvh_bgnd_pfx_bind_to_sobj \"spark\", 2\nend\n");
  ASSERT_TRUE(s);
  // The words as the assembler wrote them: offsets into the pool.
  static cmdscript state;
  cmdscript_clear(&state);
  state.script = s;
  active_cmdscript = &state;
  const char* pool = s->string_pool;
  u32 words[3] = {2, 0, 1};
  current_args = words;
  const auto text = [&](u32 w) {
    words[1] = w;
    return script_text_arg(1);
  };
  EXPECT_EQ(text(0), nullptr);
  EXPECT_EQ(text(1), pool);
  EXPECT_EQ(text(addr_to_word(pool)), pool);  // an address inside the image
  static const char outside[] = "not a script's";
  EXPECT_EQ(text(addr_to_word(outside)), nullptr);
  // A text that runs to the end of the image without ending is no text.
  char* last = reinterpret_cast<char*>(s->buffer.get()) + s->buffer_size - 1;
  const char keep = *last;
  *last = 'x';
  EXPECT_EQ(text(addr_to_word(last)), nullptr);
  *last = keep;
  active_cmdscript = nullptr;

  // The operation itself: no background here, so it binds nothing and answers nothing.
  EXPECT_EQ(run(" _rvh_bgnd_pfx_bind_to_sobj \"spark\", 2"), MARK);
}

TEST_F(Families, ACommandWhoseOperationIsNotBuiltStopsNamingBoth) {
  finisher_cmd_services.weapon_bm_ignore = nullptr;
  EXPECT_DEATH(run(" _weapon_bm_ignore 1, 2"),
               "finisher_cmd_services.weapon_bm_ignore is not built yet \\(needed by "
               "_weapon_bm_ignore\\)");
}

TEST_F(Families, AZeroAddressIsRefusedAndTheOperationNotCalled) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(run(" _hide_obj 0"), MARK);
  const std::string out =
      testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("_hide_obj: argument 1 is 0 where an address is needed"), std::string::npos)
      << out;
}

// One script, one command of several groups: words reach the operations' parameters by kind
// (ints in order, floats in order), results reach R0, extra words are ignored.
TEST_F(Families, AnAssembledScriptReachesTheOperationsWithTheirWords) {
  STAND_IN(arena_cmd_services, wz_taunt_at_screen);
  STAND_IN(finisher_cmd_services, cloudspire_player_explode);
  STAND_IN(finisher_cmd_services, regrab_weapon);
  STAND_IN(finisher_cmd_services, clone_my_weapon);
  STAND_IN(finisher_cmd_services, weapon_reflection_show_hide);
  EXPECT_EQ(run(" _wz_taunt_at_screen 9, 9"), MARK);
  EXPECT_EQ(run(" _cloudspire_player_explode 1, 2.0, 3.0, 4.0"), MARK);
  EXPECT_EQ(run(" _regrab_weapon 1, 2, 3, 4, 5, 6, 7, 8"), u32(CANNED_INT));
  EXPECT_EQ(run(" _clone_my_weapon 10, 11"), u32(CANNED_INT));
  EXPECT_EQ(run(" _weapon_reflection_show_hide 12, 13, 14"), MARK);
  const std::vector<recorded_call> want = {
      {"wz_taunt_at_screen", {}},
      {"cloudspire_player_explode", {1, f2w(2.0f), f2w(3.0f), f2w(4.0f)}},
      {"regrab_weapon", {1, 2, 3, 4, 5, 6, 7}},
      {"clone_my_weapon", {10, 11}},
      {"weapon_reflection_show_hide", {12, 13, 14}},
  };
  EXPECT_EQ(recorded_calls, want);
  // Operations called directly: numbers of the kernel and the fight runtime.
  EXPECT_EQ(run(" _float_to_int -2.5"), u32(-2));
  EXPECT_EQ(run(" _script_fabs -1.5"), f2w(1.5f));
  EXPECT_EQ(run(" _get_inverse_game_speed"), f2w(inverse_game_speed));
  EXPECT_EQ(run(" _get_game_speed"), f2w(game_speed));
  EXPECT_EQ(run(" _rad_to_degrees 0.0"), f2w(0.0f));
}

}  // namespace
