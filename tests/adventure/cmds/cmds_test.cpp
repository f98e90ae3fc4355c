// cmds_test.cpp -- the adventure core's commands as a compiled script calls them: arguments from
// word 1 on, calendar records by address, answers in register 0.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "adventure/cmds/cmds.h"
#include "tests/adventure/cmds/call_command.h"
#include "adventure/tarvel/tarvel.h"
#include "audio/game/game_sound.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "saves/card/memcard.h"

// The mini missions' sounds are not played here.
extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32) { return 0; }
// The beam's advance sound, recorded.
static s32 delayed_sound = -1, delayed_ticks = -1;
// The linker's wrap option sends calls of snd_req_delay(int, int) here, so the name must match the
// mangled symbol exactly.
extern "C" void __wrap__Z13snd_req_delayii(s32 id, s32 ticks) {
  delayed_sound = id;
  delayed_ticks = ticks;
}

namespace {

// The steps share one profile, record and register, so their order matters: later checks read what
// earlier commands stored.
TEST(TarvelCommands, ArgumentsInOrderAndAnswersInTheRegister) {
  tarvel_cmds_install();
  static cmdscript state;
  cmdscript_clear(&state);
  active_cmdscript = &state;
  // The wallet starts at zero, which the currency sums below rely on.
  std::memset(&p1_profile, 0, sizeof p1_profile);
  p1_profile_tarvel = &p1_profile.tarvel;
  static tarvel_pdata_t record;
  record = {};
  record.game_mode_top = -1;
  tarvel_pdata = &record;

  call_command(657, {TPV_MISSION_PASSES, 12, 7});
  call_command(658, {TPV_MISSION_PASSES, 12});
  EXPECT_EQ(state.reg[0], 7u);
  call_command(661, {TPV_CURRENCY_0 + 1, 40});
  // 40 - 50 would be -10, but the wallet stops at 0. The word has to be read as signed, since
  // u32(-50) is 4294967246.
  call_command(661, {TPV_CURRENCY_0 + 1, u32(-50)});
  EXPECT_EQ(p1_profile.wallet[1], 0u);
  call_command(659, {21});
  call_command(660, {});
  EXPECT_EQ(state.reg[0], 21u);
  call_command(461, {3});
  call_command(460, {});
  EXPECT_EQ(state.reg[0], 3u);

  static tarvel_time t;  // a record the script holds, below 4 GB
  t = {1, 0, 0, 3, 8, 0};
  call_command(477, {addr_to_word(&t), 2});
  EXPECT_EQ(t.month, 2);
  EXPECT_EQ(t.weekday, 0);
  call_command(476, {addr_to_word(&t), 1});
  EXPECT_EQ(t.year, 2);
  call_command(364, {addr_to_word(&t)});
  EXPECT_EQ(record.calendar.year, 2);
  EXPECT_EQ(record.calendar.hour, 8);
  // Cleared so that the year 2 below can come only from the calendar that command 364 set.
  t = {};
  call_command(365, {addr_to_word(&t)});
  EXPECT_EQ(t.year, 2);
  call_command(368, {});
  EXPECT_EQ(record.time_passing, 0);
  call_command(369, {});
  EXPECT_EQ(record.time_passing, 1);

  call_command(668, {9});
  call_command(667, {9});
  EXPECT_EQ(state.reg[0], 1u);
  call_command(669, {9});
  call_command(665, {9});
  EXPECT_EQ(state.reg[0], 1u);
  // The register still holds 1 from command 665, so a 0 shows that 666 wrote its own answer.
  call_command(666, {9});
  EXPECT_EQ(state.reg[0], 0u);

  p1_profile.tarvel.current_region = 1;
  call_command(468, {5});
  call_command(469, {});
  EXPECT_EQ(state.reg[0], 1u);
  call_command(671, {64, 0});
  EXPECT_EQ(state.reg[0], 0u);

  record.beam_shown = 1;
  call_command(429, {});
  EXPECT_EQ(record.beam_shown, 0);
  call_command(430, {});  // no arrow or beam: nothing shows
  EXPECT_EQ(record.beam_shown, 0);
  // Both recorded values start at -1, so a command that never reached the fake would fail here;
  // the 12 passes through from the script's word.
  call_command(431, {12});
  EXPECT_EQ(delayed_sound, 0x158E);
  EXPECT_EQ(delayed_ticks, 12);
  // These globals outlive the test and would otherwise keep pointing at its record and script.
  tarvel_pdata = nullptr;
  active_cmdscript = nullptr;
}

}  // namespace
