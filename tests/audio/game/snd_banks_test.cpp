// snd_banks_test.cpp -- the bank lists: what each list loads and where it places it, indirect
// entries, lists applied twice, banks kept across lists, the fight's early lists, single banks
// and the puzzle finisher's slot, cancelled and failed loads, and the waits for loads.

#include <algorithm>
#include <string>

#include "tests/audio/game/snd_fixture.h"

namespace {

using fake_hsl::g;

constexpr s32 kFrontEnd = 1;  // the front end's sounds

class BankTest : public SoundTest {
 protected:
  static s32 slot_bank(s32 slot) { return loaded_sbank_data[slot].bank_row; }
  static bool loaded(s32 b) { return sbank_data[b].bank.get() != nullptr; }
  // Whether the bank of that base name was unloaded, once.
  static bool unloaded(const std::string& name) {
    return std::count(g.unloads.begin(), g.unloads.end(), name + ".msb") == 1;
  }
  // Applies a list and finishes its loads.
  static void apply(s32 row) {
    setup_sound_banks(row);
    fake_hsl::complete_loads();
  }
};

TEST_F(BankTest, TheStartUpListLoadsItsBanksIntoTheirSlots) {
  setup_sound_banks(0);
  EXPECT_EQ(g.started,
            (std::vector<std::string>{"soundtrack.msb", "permanent.msb", "announcer.msb"}));
  EXPECT_EQ(slot_bank(28), SB_SOUNDTRACK);
  EXPECT_EQ(slot_bank(0), SB_PERMANENT);
  EXPECT_EQ(slot_bank(4), SB_ANNOUNCER);
  EXPECT_EQ(sbank_data[SB_ANNOUNCER].load_state, 1);
  fake_hsl::complete_loads();
  EXPECT_TRUE(loaded(SB_SOUNDTRACK) && loaded(SB_PERMANENT) && loaded(SB_ANNOUNCER));
  EXPECT_EQ(sbank_data[SB_ANNOUNCER].load_state, 0);
  EXPECT_EQ(sbank_data[SB_ANNOUNCER].response.status, HSL_ASYNC_DONE);
}

TEST_F(BankTest, AListAppliedTwiceStartsNoNewLoads) {
  setup_sound_banks(2);
  const size_t started = g.started.size();
  setup_sound_banks(2);  // while loading
  EXPECT_EQ(g.started.size(), started);
  fake_hsl::complete_loads();
  setup_sound_banks(2);  // once loaded
  EXPECT_EQ(g.started.size(), started);
  EXPECT_TRUE(g.unloads.empty());
  EXPECT_TRUE(g.cancels.empty());
}

TEST_F(BankTest, TheFightListResolvesFightersAndArena) {
  characters[1].voice = SB_FIRST_VOICES + 23;   // row 89 holds voice group 23
  arena_row.banks[3] = SB_FIRST_FOOTSTEPS + 2;  // dirt
  apply(2);
  const struct {
    s32 slot, bank, group;
  } expected[] = {{5, SB_FIGHT_FX, 0}, {6, 33, 0}, {9, 65, 0}, {7, 34, 1}, {10, 88, 24},
                  {1, 10, 0},          {2, 11, 1}, {3, 12, 2}, {8, 63, 2}, {13, 8, 0}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.slot);
    EXPECT_EQ(slot_bank(e.slot), e.bank);
    EXPECT_EQ(loaded_sbank_data[e.slot].group, e.group);
    EXPECT_TRUE(loaded(e.bank));
  }
}

TEST_F(BankTest, IndirectEntries) {
  characters[0] = {40, 70, 127, 128};
  characters[1] = {41, 71, 128, -1};
  arena_row.banks[0] = 500;  // not a bank row
  static const s32 region[2] = {95, 103};
  snd_services.region_banks = []() -> const s32* { return region; };
  const s32 expected[14] = {40, 70, 41, 71, -1, 11, 12, 61, 127, 128, 128, -1, 95, 103};
  for (u32 n = 0; n < 14; ++n) EXPECT_EQ(get_indirect_bank(SND_INDIRECT + n), expected[n]) << n;
  EXPECT_EQ(get_indirect_bank(SND_INDIRECT + 14), -1);
  EXPECT_EQ(get_indirect_bank(SND_INDIRECT - 1), -1);
  have_fighter[1] = false;
  have_arena_row = false;
  snd_services.region_banks = nullptr;
  for (u32 n : {2u, 3u, 4u, 7u, 10u, 12u}) EXPECT_EQ(get_indirect_bank(SND_INDIRECT + n), -1);
}

TEST_F(BankTest, ABankNamedByBothListsStaysLoaded) {
  apply(6);
  ASSERT_TRUE(loaded(91));
  apply(7);
  EXPECT_TRUE(loaded(91));
  EXPECT_EQ(slot_bank(16), 91);
  EXPECT_TRUE(unloaded("board") && unloaded("board_transitions"));
  EXPECT_FALSE(unloaded("board_music"));
  EXPECT_EQ(std::count(g.started.begin(), g.started.end(), "board_music.msb"), 1);
}

TEST_F(BankTest, TheFightsEarlyListsMakeRoomThenTheFightListRestores) {
  apply(1);  // the menus
  ASSERT_TRUE(loaded(kFrontEnd) && loaded(SB_PERMANENT));
  g.started.clear();

  setup_sound_banks(14);
  // The start-up list's banks are dropped for the time being, and so are the front end's,
  // whose slots the fight list does not use.
  for (const char* name : {"soundtrack", "permanent", "announcer", "frontend", "frontend_music"}) {
    EXPECT_TRUE(unloaded(name)) << name;
  }
  EXPECT_EQ(slot_bank(0), -1);
  EXPECT_EQ(slot_bank(11), -1);
  EXPECT_EQ(g.started, (std::vector<std::string>{"arena00.msb", "arena01.msb", "arena02.msb",
                                                 "foot_concrete.msb"}));
  have_fighter[0] = false;
  setup_sound_banks(12);  // no player-1 fighter: nothing placed for him
  EXPECT_EQ(slot_bank(6), -1);
  EXPECT_EQ(slot_bank(9), -1);
  have_fighter[0] = true;
  setup_sound_banks(12);
  setup_sound_banks(13);
  EXPECT_EQ(slot_bank(6), 33);
  EXPECT_EQ(slot_bank(10), 66);
  fake_hsl::complete_loads();

  apply(2);
  EXPECT_TRUE(loaded(SB_PERMANENT) && loaded(SB_SOUNDTRACK) && loaded(SB_ANNOUNCER));
  EXPECT_EQ(slot_bank(0), SB_PERMANENT);
  EXPECT_EQ(std::count(g.started.begin(), g.started.end(), "arena00.msb"), 1);
}

TEST_F(BankTest, DroppingALoadingBankCancelsIt) {
  apply(0);
  setup_sound_banks(1);  // frontend_music, then frontend: the first is in flight
  apply(0);
  EXPECT_EQ(g.cancels, (std::vector<std::string>{"frontend.msb", "frontend_music.msb"}));
  EXPECT_EQ(sbank_data[kFrontEnd].load_state, 0);  // the queued one reported at once
  EXPECT_FALSE(loaded(kFrontEnd));
  EXPECT_FALSE(loaded(2));
  EXPECT_EQ(sbank_data[2].load_state, 0);  // the one in flight reported when it ended
  EXPECT_EQ(sbank_data[2].response.status, 0);
}

TEST_F(BankTest, AFailedLoadLeavesTheBankAbsentAndIsToldOnce) {
  const std::string told =
      "sound bank a bank the fake library fails; the game goes on without its sounds\n";
  testing::internal::CaptureStderr();
  setup_sound_banks(0);
  fake_hsl::complete_loads(true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), told + told + told);  // one per bank
  for (s32 b : {SB_SOUNDTRACK, SB_PERMANENT, SB_ANNOUNCER}) {
    EXPECT_FALSE(loaded(b));
    EXPECT_EQ(sbank_data[b].load_state, 0);
    EXPECT_EQ(sbank_data[b].response.status, 0);
  }
  EXPECT_EQ(snd_req(0), 0u);
  lsba_callbank(nullptr);  // nothing to do
  testing::internal::CaptureStderr();
  setup_sound_banks(0);
  fake_hsl::complete_loads(true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "each bank is told of once";
}

TEST_F(BankTest, PlacingOneBankReplacesTheSlotsBank) {
  check_and_load_sound_bank_async(40, 6);
  check_and_load_sound_bank_async(40, 7);
  fake_hsl::complete_loads();
  check_and_load_sound_bank_async(41, 6);  // 40 is still in slot 7
  EXPECT_TRUE(g.unloads.empty());
  check_and_load_sound_bank_async(42, 7);
  EXPECT_TRUE(unloaded("char07"));
  EXPECT_EQ(slot_bank(7), 42);
  check_and_load_sound_bank_async(SND_BANKS, 7);
  check_and_load_sound_bank_async(40, SND_SLOTS);
  EXPECT_EQ(slot_bank(7), 42);

  unload_pz_fighter_endstrike_banks();  // an empty slot stays empty
  EXPECT_EQ(slot_bank(SLOT_PZ_FINISHER), -1);
  check_and_load_sound_bank_async(SB_FIRST_PUZZLE_FINISHER, SLOT_PZ_FINISHER);
  fake_hsl::complete_loads();
  unload_pz_fighter_endstrike_banks();
  EXPECT_TRUE(unloaded("pz_finisher0"));
  EXPECT_EQ(slot_bank(SLOT_PZ_FINISHER), -1);
}

// ---- Waits -----------------------------------------------------------------------------------

class WaitTest : public BankTest {
 protected:
  static inline void (*body)() = nullptr;
  static inline bool done = false;

  // Runs fn in a process with a stack and counts the frames until it has returned; before the
  // frame numbered `finish_at` the pending loads complete.
  s32 frames_to_run(void (*fn)(), s32 finish_at = -1) {
    body = fn;
    done = false;
    create_rvproc(
        10, get_rvproc_bigstack(nullptr), 0x7777,
        [] {
          body();
          done = true;
          return -1.0f;
        },
        nullptr);
    s32 frames = 0;
    while (!done && frames < 2 * SND_WAIT_TICKS) {
      if (frames == finish_at) fake_hsl::complete_loads();
      frame();
      ++frames;
    }
    return frames;
  }
};

TEST_F(WaitTest, WaitsEndWhenTheLoadsDo) {
  setup_sound_banks(0);
  EXPECT_EQ(frames_to_run(wait_for_sound_banks_to_load, 3), 4);
  check_and_load_sound_bank_async(SB_FIGHT_FX, 5);
  EXPECT_EQ(frames_to_run([] { wait_for_a_sound_bank_to_load(SB_FIGHT_FX); }, 2), 3);
  EXPECT_EQ(frames_to_run([] { load_pz_fighter_endstrike_bank(130); }, 5), 6);
  EXPECT_EQ(slot_bank(SLOT_PZ_FINISHER), 130);
  EXPECT_TRUE(loaded(130));
}

TEST_F(WaitTest, AWaitGivesUpAfterItsTicks) {
  setup_sound_banks(0);
  EXPECT_EQ(frames_to_run(wait_for_sound_banks_to_load), SND_WAIT_TICKS + 1);
}

TEST_F(WaitTest, AWaitForNoBankEndsAtOnce) {
  setup_sound_banks(0);  // other banks are loading meanwhile
  for (void (*wait)() : {+[] { wait_for_a_sound_bank_to_load(-1); },
                         +[] { wait_for_a_sound_bank_to_load(SND_BANKS); },
                         +[] { wait_for_a_sound_bank_to_load(1000); },
                         +[] { wait_for_a_sound_bank_to_load(SB_FIGHT_FX); }}) {
    EXPECT_EQ(frames_to_run(wait), 1);
  }
}

}  // namespace
