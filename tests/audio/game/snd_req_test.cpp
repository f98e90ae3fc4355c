// snd_req_test.cpp -- sound requests: ids outside the table, unloaded banks, the volume rule
// and the puzzle mode's remap, clamps, random groups, call tables, fighter voices, footsteps,
// delayed requests and the boss's voice call; and where the table puts the ids the game names.

#include <set>

#include "tests/audio/game/snd_fixture.h"

namespace {

using fake_hsl::g;

class RequestTest : public SoundTest {};

// ---- The table -------------------------------------------------------------------------------

TEST_F(RequestTest, NamedIdsLieInTheirBanks) {
  auto bank_row = [](s32 id) { return static_cast<s32>(rv_sound_table[id].bank_row); };
  for (const snd_call_row& row : hit_call_table) {
    for (s32 i = 0; i < row.count; ++i) EXPECT_EQ(bank_row(row.list[i]), SB_FIGHT_FX);
  }
  for (const snd_call_row& row : pf_hit_call_table) {
    for (s32 i = 0; i < row.count; ++i) EXPECT_EQ(bank_row(row.list[i]), SB_PUZZLE_FIGHT_FX);
  }
  for (s32 kind = 0; kind < SND_FOOT_KINDS; ++kind) {
    for (s32 surface = 0; surface < SND_FOOT_SURFACES; ++surface) {
      const rv_sound_entry& e = rv_sound_table[rv_foot_sound_table[kind * 4 + surface]];
      EXPECT_EQ(e.bank_row, static_cast<u32>(SB_FIRST_FOOTSTEPS + surface));
      EXPECT_EQ(e.sound_index, static_cast<u32>(kind));
    }
  }
  // A voice set is 92 consecutive sounds of one voice bank; the boss's calls share one bank.
  for (s32 base : rv_plyr_sound_table) {
    EXPECT_EQ(bank_row(base), bank_row(base + 91));
    EXPECT_EQ(rv_sound_table[base + 91].sound_index, rv_sound_table[base].sound_index + 91);
  }
  EXPECT_EQ(rv_sound_table[3036 + 183].sound_index, 183u);
  EXPECT_EQ(bank_row(436), bank_row(453));
  for (const random_sound_group& group : random_sound_request) {
    ASSERT_GE(group.count, 1);
    for (s32 i = 0; i < group.count; ++i) EXPECT_LT(group.list[i], SND_TABLE_ROWS);
  }
}

// ---- Requests and the volume rule ------------------------------------------------------------

TEST_F(RequestTest, IdsOutsideTheTableStartNothing) {
  for (s32 b = 0; b < SND_BANKS; ++b) load_bank(b);
  for (s32 id : {-1, SND_TABLE_ROWS, 100000}) {
    EXPECT_EQ(snd_req(id), 0u);
    EXPECT_EQ(snd_req_vol(id, 1.0f), 0u);
    EXPECT_EQ(pan_vol_pitch_snd_req(id, 0.0f, 1.0f, 1.0f), 0u);
    snd_req_delay(id, 1);
  }
  EXPECT_TRUE(g.plays.empty());
  EXPECT_EQ(find_rvproc_pid(SND_DELAY_PID), nullptr);
}

TEST_F(RequestTest, AnUnloadedBankPlaysNothingUntilItLoads) {
  EXPECT_EQ(snd_req(3404), 0u);
  EXPECT_TRUE(g.plays.empty());

  check_and_load_sound_bank_async(SB_FIGHT_FX, 5);
  EXPECT_EQ(snd_req(3404), 0u);  // still loading
  fake_hsl::complete_loads();
  const hsl_sound_handle h = snd_req(3405);
  ASSERT_NE(h, 0u);
  const fake_hsl::play& p = last_play();
  EXPECT_EQ(p.handle, h);
  EXPECT_EQ(p.bank, bank_of(SB_FIGHT_FX));
  EXPECT_EQ(p.index, 1);  // the fight effects' second sound
  EXPECT_EQ(p.track, -1);
  EXPECT_EQ(p.priority, 1);
  EXPECT_EQ(p.flags, 1u);
  EXPECT_FALSE(p.pan_pitch);
}

TEST_F(RequestTest, VolumeIsRowTimesSubgroupTimesCategory) {
  load_bank(SB_FIGHT_FX);
  load_bank(SB_ANNOUNCER);
  volumes[3] = 0.5f;        // effects
  volumes[2] = 0.4f;        // announcer
  snd_req_vol(3404, 0.8f);  // effects subgroup: scale 1.0
  EXPECT_FLOAT_EQ(last_play().volume, 0.8f * 0.5f);
  snd_req(0);  // announcer subgroup: scale 0.9
  EXPECT_FLOAT_EQ(last_play().volume, 0.9f * 0.4f);

  snd_volume_request r = {3404, 1, 2.0f, nullptr};
  ASSERT_EQ(snd_calculate_volume(&r), 1);
  EXPECT_FLOAT_EQ(r.volume, 0.5f);
  EXPECT_EQ(r.bank, bank_of(SB_FIGHT_FX));
}

TEST_F(RequestTest, PuzzleModeRemapsFightEffectsAndAttenuatesNewSounds) {
  for (s32 b = 0; b < SND_BANKS; ++b) {
    if (b != SB_FIGHT_FX) load_bank(b);
  }
  mode = 6;
  // Every row here has volume 1; the announcer's subgroup scales by 0.9, bank 103's by 0.6.
  struct Case {
    s32 id;
    s32 bank;    // the bank it plays from
    f32 full;    // its volume outside the puzzle mode
    f32 factor;  // the puzzle attenuation it gets
  } cases[] = {
      {3404, SB_PUZZLE_FIGHT_FX, 1.0f, 0.55f},  // a fight-effects row plays from the puzzle's
      {0, SB_ANNOUNCER, 0.9f, 0.55f},
      {6798, SB_PUZZLE, 1.0f, 1.0f},           // the puzzle bank keeps its volume
      {6860, SB_PUZZLE_FIGHT_FX, 1.0f, 1.0f},  // so do banks 95 and up
      {5456, 103, 0.6f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const hsl_sound_handle h = snd_req(c.id);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(last_play().bank, bank_of(c.bank));
    EXPECT_FLOAT_EQ(last_play().volume, c.full * c.factor);
    // A playing sound's volume is never attenuated.
    set_snd_vol(h, c.id, 1.0f);
    EXPECT_FLOAT_EQ(g.volumes.back().second, c.full);
  }
  mode = 13;
  EXPECT_EQ(snd_req(3404), 0u);  // outside the puzzle mode the fight bank is needed
}

TEST_F(RequestTest, VolumePanAndPitchAreClamped) {
  load_bank(SB_FIGHT_FX);
  snd_req_vol(3404, 1.5f);
  EXPECT_FLOAT_EQ(last_play().volume, 1.0f);
  snd_req_vol(3404, -0.5f);
  EXPECT_FLOAT_EQ(last_play().volume, 0.0f);
  pan_vol_pitch_snd_req(3404, 5.0f, 1.0f, 0.2f);
  EXPECT_FLOAT_EQ(last_play().pan, 2.0f);
  EXPECT_FLOAT_EQ(last_play().pitch, 0.5f);
  EXPECT_TRUE(last_play().pan_pitch);
  pan_vol_snd_req(3404, -5.0f, 0.5f);
  EXPECT_FLOAT_EQ(last_play().pan, -2.0f);
  EXPECT_FLOAT_EQ(last_play().pitch, 1.0f);
  pan_vol_pitch_random_snd_req(136, 0.5f, 1.0f, 3.0f);
  EXPECT_FLOAT_EQ(last_play().pitch, 1.5f);
}

TEST_F(RequestTest, HandlesAreCheckedBeforeUse) {
  load_bank(SB_FIGHT_FX);
  const hsl_sound_handle h = snd_req(3404);
  set_snd_vol(0, 3404, 1.0f);
  snd_stop(0);
  fake_hsl::end_sound(h);
  set_snd_vol(h, 3404, 1.0f);
  snd_stop(h);
  EXPECT_TRUE(g.volumes.empty());
  EXPECT_TRUE(g.stopped.empty());
}

// ---- Random groups ---------------------------------------------------------------------------

TEST_F(RequestTest, TwoEntryGroupsAlternateFromTheSecond) {
  // Group 136 is ids 3470 and 3471, sounds 66 and 67 of the fight effects.
  const s32 group = 136;
  ASSERT_EQ(random_sound_request[group].count, 2);
  EXPECT_EQ(random_snd_req(group), 0u);  // not requested: the choice is not kept
  load_bank(SB_FIGHT_FX);
  for (s32 i = 0; i < 4; ++i) {
    random_snd_req(group);
    EXPECT_EQ(last_play().index, i % 2 == 0 ? 67 : 66);
  }
}

TEST_F(RequestTest, LargerGroupsNeverRepeatAnEntry) {
  for (s32 b = 0; b < SND_BANKS; ++b) load_bank(b);
  // Each group's entries are consecutive sounds of one bank: the first sound and the count.
  const struct {
    s32 group, first, count;
  } groups[] = {{0, 0, 3}, {28, 3, 4}, {165, 0, 12}, {168, 0, 35}};
  for (const auto& c : groups) {
    SCOPED_TRACE(c.group);
    ASSERT_EQ(random_sound_request[c.group].count, c.count);
    std::set<s32> seen;
    s32 previous = -1;
    for (s32 i = 0; i < 300; ++i) {
      ASSERT_NE(random_snd_req(c.group), 0u);
      const s32 index = last_play().index;
      EXPECT_TRUE(index >= c.first && index < c.first + c.count) << index;
      EXPECT_NE(index, previous);
      previous = index;
      seen.insert(index);
    }
    EXPECT_EQ(static_cast<s32>(seen.size()), c.count);
  }
  random_sound_request[154].last = 7;  // a one-entry group plays its entry: id 105, sound 5
  random_snd_req(154);
  EXPECT_EQ(last_play().index, 5);
  EXPECT_EQ(random_snd_req(-1), 0u);
  EXPECT_EQ(random_snd_req(SND_RANDOM_GROUPS), 0u);
}

// ---- Call tables -----------------------------------------------------------------------------

TEST_F(RequestTest, HitsComeFromTheModesTable) {
  load_bank(SB_FIGHT_FX);
  load_bank(SB_PUZZLE_FIGHT_FX);
  for (s32 i = 0; i < 20; ++i) {
    ASSERT_NE(random_hit(7), 0u);
    const s32 index = last_play().index;
    EXPECT_TRUE(index >= 3435 - 3404 && index <= 3438 - 3404) << index;
  }
  mode = 6;
  EXPECT_EQ(random_hit(0), 0u);  // the puzzle's row is empty
  ASSERT_NE(pan_vol_pitch_random_hit(1, 0.5f, 1.0f, 1.0f), 0u);
  EXPECT_EQ(last_play().bank, bank_of(SB_PUZZLE_FIGHT_FX));
  EXPECT_FLOAT_EQ(last_play().pan, 0.5f);
  EXPECT_EQ(random_hit(-1), 0u);
  EXPECT_EQ(random_hit(SND_HIT_CALLS), 0u);
}

// ---- Fighter sounds --------------------------------------------------------------------------

TEST_F(RequestTest, FighterSoundsNeedAPlayersFighter) {
  load_bank(65);
  EXPECT_EQ(plyr_snd_req(5), 0u);  // no current fighter
  current = &fighters[0];
  EXPECT_NE(plyr_snd_req(5), 0u);  // slot 9 empty: voice group 0
  EXPECT_EQ(plyr_snd_req(92), 0u);
  EXPECT_EQ(plyr_snd_req(-1), 0u);
  rvhdr stranger{};
  EXPECT_EQ(plyr_snd_req_no_plyr_proc(&stranger, 5), 0u);
}

TEST_F(RequestTest, TheTwoVoiceBankSpeaksBySelector) {
  const s32 row = SB_FIRST_VOICES + SND_TWO_VOICE_GROUP;
  check_and_load_sound_bank_async(row, SLOT_P1_VOICE);
  check_and_load_sound_bank_async(row, SLOT_P2_VOICE);
  fake_hsl::complete_loads();
  // Sound 5 of the second voice is 92 sounds after the first voice's (the bank's sound 97).
  struct Case {
    s32 player, selector, index;
  } cases[] = {{0, 0, 97}, {0, 1, 5}, {1, 0, 97}, {1, 2, 5}};
  for (const Case& c : cases) {
    select_fighter_voice_in_bank(c.player, c.selector);
    ASSERT_NE(plyr_snd_req_no_plyr_proc(&fighters[c.player], 5), 0u);
    EXPECT_EQ(last_play().bank, bank_of(row));
    EXPECT_EQ(last_play().index, c.index);
  }
  EXPECT_EQ(p1_char_fvoice, 1);
  EXPECT_EQ(p2_char_fvoice, 2);
}

TEST_F(RequestTest, VoiceCallsPlayTheRowsFighterSounds) {
  check_and_load_sound_bank_async(SB_FIRST_VOICES + 4, SLOT_P2_VOICE);  // group 4
  fake_hsl::complete_loads();
  current = &fighters[1];
  for (s32 i = 0; i < 10; ++i) {
    ASSERT_NE(snd_death_voice(), 0u);
    const s32 n = last_play().index;
    EXPECT_TRUE(n == 71 || n == 72) << n;
  }
  ASSERT_NE(snd_major_hit_voice(), 0u);
  EXPECT_GE(last_play().index, 18);
  EXPECT_LE(last_play().index, 21);
  EXPECT_EQ(random_voice(23), 0u);
}

TEST_F(RequestTest, FootstepsFollowTheArenasSurface) {
  check_and_load_sound_bank_async(SB_FIRST_FOOTSTEPS + 1, SLOT_FOOTSTEPS);  // marble
  fake_hsl::complete_loads();
  ASSERT_NE(foot_snd_req(2), 0u);
  EXPECT_EQ(last_play().bank, bank_of(SB_FIRST_FOOTSTEPS + 1));
  EXPECT_EQ(last_play().index, 2);
  ASSERT_NE(random_foot(2), 0u);  // landing: kind 6
  EXPECT_EQ(last_play().index, 6);
  EXPECT_EQ(foot_snd_req(7), 0u);
  mode = 6;
  EXPECT_EQ(foot_snd_req(2), 0u);
}

// ---- Delayed requests ------------------------------------------------------------------------

TEST_F(RequestTest, DelayedRequestsPlayOnceAfterTheirTicks) {
  load_bank(SB_FIGHT_FX);
  snd_req_delay(3404, 3);
  random_snd_req_delay(136, 3);
  run_frames(2);
  EXPECT_TRUE(g.plays.empty());
  run_frames(1);
  ASSERT_EQ(g.plays.size(), 2u);
  EXPECT_EQ(g.plays[0].index, 0);
  EXPECT_TRUE(g.plays[1].pan_pitch);
  run_frames(5);
  EXPECT_EQ(g.plays.size(), 2u);
  EXPECT_EQ(find_rvproc_pid(SND_DELAY_PID), nullptr);
  EXPECT_EQ(find_rvproc_pid(SND_RANDOM_DELAY_PID), nullptr);
}

TEST_F(RequestTest, AKilledDelayedRequestPlaysNothing) {
  load_bank(SB_FIGHT_FX);
  snd_req_delay(3404, 2);
  rvproc* p = find_rvproc_pid(SND_DELAY_PID);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->priority, SND_DELAY_PRIORITY);
  destroy_rvprocs_pid(SND_DELAY_PID);
  run_frames(4);
  EXPECT_TRUE(g.plays.empty());
}

// ---- The boss ------------------------------------------------------------------------------

TEST_F(RequestTest, TheBossCallsOnlyWhenAllowed) {
  for (s32 b = 0; b < SND_BANKS; ++b) load_bank(b);
  EXPECT_EQ(wz_voice_call(0, 1), 0u);
  static s32 asked_for = -1;
  snd_services.can_big_boss_make_special_vo_call = [](s32 player) {
    asked_for = player;
    return 1;
  };
  // The calls' ids 436, 437, 447, 448, 452 and 453 are sounds 0, 1, 11, 12, 16 and 17 of one bank.
  const std::set<s32> calls[3] = {{16, 17}, {0, 1}, {11, 12}};
  for (s32 kind = 0; kind < 3; ++kind) {
    for (s32 i = 0; i < 10; ++i) {
      ASSERT_NE(wz_voice_call(kind, 1), 0u);
      EXPECT_EQ(asked_for, 1);
      EXPECT_TRUE(calls[kind].count(last_play().index)) << last_play().index;
    }
  }
  EXPECT_EQ(wz_voice_call(3, 1), 0u);
}

}  // namespace
