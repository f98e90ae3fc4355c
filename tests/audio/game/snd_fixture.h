// snd_fixture.h -- the game-sound tests' set-up: a kernel for processes, the recording sound
// library, the module's state back at its start values, and neighbours the tests steer: the
// mode of play, the settings volumes, two fighters with their character banks and an arena.
#pragma once

#include "audio/game/game_sound.h"
#include "kernel/math/mtrand2.h"
#include "tests/audio/game/fake_hsl.h"
#include "tests/kernel/proc/rv_proc_fixture.h"

class SoundTest : public KernelTest {
 protected:
  static inline s32 mode = 13;
  static inline f32 volumes[SND_VOLUME_CATEGORIES];
  static inline rvhdr fighters[2];
  static inline rvhdr* current = nullptr;
  static inline bool have_fighter[2];
  static inline char_sound_banks characters[2];
  static inline s32 arena = 0;
  static inline s32 round = 1;
  static inline bgnd_sound_row arena_row;
  static inline bool have_arena_row = true;

  void SetUp() override {
    KernelTest::SetUp();
    sgenrand(0x5eed);  // start-up seeds the generator; the random groups draw from it
    fake_hsl::reset();
    static const auto banks_at_start = sbank_data;
    static const auto slots_at_start = loaded_sbank_data;
    static const auto groups_at_start = random_sound_request;
    sbank_data = banks_at_start;
    sbank_failure_told = {};
    loaded_sbank_data = slots_at_start;
    random_sound_request = groups_at_start;
    p1_char_fvoice = p2_char_fvoice = 0;
    bgnd_music_ptr1 = bgnd_music_ptr2 = 0;
    sounds_muted = 0;
    game_volume = 1.0f;

    mode = 13;
    for (f32& v : volumes) v = 1.0f;
    current = nullptr;
    have_fighter[0] = have_fighter[1] = true;
    characters[0] = {33, 65, -1, -1};
    characters[1] = {34, 66, -1, -1};
    arena = 0;
    round = 1;
    arena_row = {{10, 11, 12, SB_FIRST_FOOTSTEPS}, 6988, 6989, 6990, 6991, 6992, nullptr, nullptr};
    have_arena_row = true;

    rv_services.mode_of_play = &mode;
    snd_services.volume_category = [](s32 category) { return volumes[category]; };
    snd_services.plyr_pdata = &current;
    snd_services.arena_index = &arena;
    snd_services.round_number = &round;
    snd_services.player_fighter = [](s32 p) -> rvhdr* {
      return have_fighter[p] ? &fighters[p] : nullptr;
    };
    snd_services.character_banks = [](s32 p) -> const char_sound_banks* {
      return have_fighter[p] ? &characters[p] : nullptr;
    };
    snd_services.arena_row = []() -> const bgnd_sound_row* {
      return have_arena_row ? &arena_row : nullptr;
    };
    ASSERT_EQ(init_sounds(), 1);
  }

  void TearDown() override {
    msi = nullptr;
    KernelTest::TearDown();
  }

  // The bank a load of row b hands out; marking row b loaded, as a finished load would.
  static _hslBank* bank_of(s32 b) {
    return fake_hsl::bank_named(std::string(sbank_data[b].name.get()) + ".msb");
  }
  static void load_bank(s32 b) { sbank_data[b].bank = bank_of(b); }
  static const fake_hsl::play& last_play() { return fake_hsl::g.plays.back(); }
};
