// settings_test.cpp -- the settings record: its layout and defaults, the options' ranges and the
// round time's steps, the volumes, the resets, and the load, save and save process against a card
// flow the tests script.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/client/client.h"
#include "kernel/proc/rv_services.h"
#include "tests/kernel/proc/rv_proc_fixture.h"

namespace {

class SettingsTest : public testing::Test {
 protected:
  service_guard services_;
  void SetUp() override { init_gsettings(); }
};

u32 word(const gsettings& record, int index) {
  u32 w;
  std::memcpy(&w, reinterpret_cast<const u8*>(&record) + 4 * index, 4);
  return w;
}

TEST_F(SettingsTest, TheDefaultsWordByWord) {
  // 0.75 is 0x3F400000 and 1.0 0x3F800000 as floats.
  const u32 expected[27] = {
      0x3F400000, 0x3F400000, 0x3F400000, 0x3F400000, 0x3F400000, 0x3F800000, 2,  2,  2,
      2,          2,          60,         5,          3,          1,          0,  0,  0,
      0,          0,          0,          50,         50,         50,         50, 50, 85};
  for (int i = 0; i < 27; ++i) EXPECT_EQ(word(game_settings, i), expected[i]) << "word " << i;
}

TEST_F(SettingsTest, OptionsKeepTheirRangesAndTheRoundTimeSteps) {
  struct Case {
    s32 id, before, value, after;
  } cases[] = {
      {13105, 60, 60, 65},                                            // its own value steps up
      {13105, 60, 20, 55},                                            // a lower value steps down
      {13105, 95, 95, 95},                                            // no limit stays
      {13105, 20, 20, 25}, {13105, 25, 20, 20}, {13105, 20, 10, 20},  // out of range: ignored
      {13103, 2, 0, 2},    {13103, 2, 4, 2},    {13103, 2, 3, 3},
      {13104, 2, 3, 2},    {13107, 3, 4, 3},    {13107, 3, 0, 0},
      {13106, 1, 2, 1},    {13100, 2, 4, 4},    {13100, 2, -1, 2},
  };
  for (const Case& c : cases) {
    init_gsettings();
    if (c.id == 13105) game_settings.round_time = c.before;
    EXPECT_EQ(get_game_option(c.id), c.before);
    set_game_option(c.id, c.value);
    EXPECT_EQ(get_game_option(c.id), c.after) << c.id << " set to " << c.value;
  }
  EXPECT_EQ(get_game_option(13099), 0);
  EXPECT_EQ(get_game_option(13108), 0);
  const gsettings before = game_settings;
  set_game_option(13108, 1);
  EXPECT_EQ(std::memcmp(&before, &game_settings, sizeof before), 0);
}

TEST_F(SettingsTest, VolumesClampAndReadBackThePercentSet) {
  set_volume(2, 150);
  EXPECT_FLOAT_EQ(game_settings.volume[2], 1.005f);
  EXPECT_EQ(get_volume(2), 100);
  set_volume(2, -3);
  EXPECT_FLOAT_EQ(game_settings.volume[2], 0.005f);
  EXPECT_EQ(get_volume(2), 0);
  for (s32 percent : {1, 29, 57, 75, 99}) {
    set_volume(0, percent);
    EXPECT_EQ(get_volume(0), percent);
  }
  EXPECT_EQ(get_volume(1), 75);  // a default reads 75
  // Indices outside 0..5 are ignored and read 0.
  const gsettings before = game_settings;
  set_volume(6, 50);
  set_volume(-1, 50);
  EXPECT_EQ(std::memcmp(&before, &game_settings, sizeof before), 0);
  EXPECT_EQ(get_volume(6), 0);
  EXPECT_EQ(get_volume(-1), 0);
}

TEST_F(SettingsTest, EachResetTouchesOnlyItsFields) {
  std::memset(&game_settings, 0x11, sizeof game_settings);
  reset_default_gameplay_settings();
  for (int i = 0; i < 27; ++i) {
    const bool gameplay = i >= 6 && i <= 14;
    EXPECT_EQ(word(game_settings, i), gameplay ? word(default_game_settings, i) : 0x11111111u)
        << "word " << i;
  }
  std::memset(&game_settings, 0x11, sizeof game_settings);
  reset_default_audio_settings();
  for (int i = 0; i < 27; ++i)
    EXPECT_EQ(word(game_settings, i), i < 6 ? word(default_game_settings, i) : 0x11111111u);
  EXPECT_EQ(game_settings.volume[5], 1.0f);
}

TEST_F(SettingsTest, DeathTrapsNeedBloodAndTheLoadingCounterFollowsTheMode) {
  EXPECT_EQ(are_death_traps_on(), 1);
  set_game_option(GAME_OPTION_BLOOD_LEVEL, 0);
  EXPECT_EQ(are_death_traps_on(), 0);
  set_game_option(GAME_OPTION_BLOOD_LEVEL, 2);
  set_game_option(GAME_OPTION_DEATH_TRAPS, 0);
  EXPECT_EQ(are_death_traps_on(), 0);

  const struct {
    s32 mode;
    int offset;
  } modes[] = {{MODE_OF_PLAY_PUZZLE, 72},           {MODE_OF_PLAY_ADVENTURE, 64},
               {MODE_OF_PLAY_ADVENTURE_FIGHT, 64},  {MODE_OF_PLAY_BOARD_GAME, 68},
               {MODE_OF_PLAY_BOARD_GAME_FIGHT, 60}, {MODE_OF_PLAY_ARCADE, 60}};
  for (const auto& m : modes)
    EXPECT_EQ(reinterpret_cast<u8*>(loading_picture_counter(m.mode)) -
                  reinterpret_cast<u8*>(&game_settings),
              m.offset)
        << "mode " << m.mode;
}

// ---- The card ---------------------------------------------------------------------------------

// A card flow the tests script: each slot's storage state and image, what a save gives.
struct Card {
  s32 state[2] = {1, 1};
  bool present[2] = {true, true};
  gsettings image[2] = {};
  bool save_works[2] = {false, false};
  bool scanner = false;
  int polls = 0, pushes = 0, no_cards_shown = 0, ends = 0;
  std::vector<s32> answers;  // to the no-cards message, in order (then 1)
  std::vector<std::string> no_storage;
  std::vector<s32> saves;
};
Card card;

void install_card() {
  card = Card{};
  client_services.is_memcard_scanner_running = [] { return s32(card.scanner); };
  client_services.update_storage_status = [] { ++card.polls; };
  client_services.storage_state = [](s32 slot) { return card.state[slot]; };
  client_services.is_device_present = [](s32 slot) { return s32(card.present[slot]); };
  client_services.card_image_settings = [](s32 slot) { return &card.image[slot]; };
  client_services.push_video_settings = [] { ++card.pushes; };
  client_services.save_settings_to_memcard_w_error = [](s32 slot, s32 kind, const char* text) {
    EXPECT_EQ(kind, 2);
    EXPECT_STREQ(text, hux_find_text(63, 1));  // in the language of the moment
    card.saves.push_back(slot);
    return s32(card.save_works[slot]);
  };
  client_services.mcard_msg_no_cards_at_settings = [] {
    const std::size_t shown = std::size_t(card.no_cards_shown++);
    return shown < card.answers.size() ? card.answers[shown] : 1;
  };
  client_services.mcard_msg_no_storage = [](const char* text) { card.no_storage.push_back(text); };
  client_services.mcard_msg_end = [] { ++card.ends; };
}

TEST_F(SettingsTest, LoadingTakesTheFirstReadyCard) {
  install_card();
  card.state[0] = 2;  // slot 0 not ready
  card.state[1] = 0;
  card.image[1] = default_game_settings;
  card.image[1].round_time = 85;
  EXPECT_EQ(load_game_settings(), 1);
  EXPECT_EQ(game_settings.round_time, 85);
  EXPECT_EQ(card.polls, 1);
  EXPECT_EQ(card.pushes, 1);

  // No ready card: nothing changes, no message.
  init_gsettings();
  card.state[1] = 1;
  card.scanner = true;  // the scanner polls; the load does not
  EXPECT_EQ(load_game_settings(), 0);
  EXPECT_EQ(card.polls, 1);
  EXPECT_EQ(game_settings.round_time, 60);

  // A ready slot whose device is gone gives 0.
  card.state[0] = 0;
  card.present[0] = false;
  EXPECT_EQ(load_game_settings(), 0);
  EXPECT_EQ(game_settings.round_time, 60);
}

TEST_F(SettingsTest, UntilTheCardFlowExistsLoadingFindsNoCardAndSavingFails) {
  EXPECT_EQ(load_game_settings(), 0);
  EXPECT_EQ(save_game_settings(), 0);
  EXPECT_EQ(save_gsettings(0), 0);
}

TEST_F(SettingsTest, SavingTriesSlotZeroThenOne) {
  install_card();
  card.save_works[1] = true;
  EXPECT_EQ(save_game_settings(), 1);
  EXPECT_EQ(card.saves, (std::vector<s32>{0, 1}));
  EXPECT_TRUE(card.no_storage.empty());
}

TEST_F(SettingsTest, WithNoCardThePlayerMayRetryThenTheNoStorageMessageFollows) {
  install_card();
  card.answers = {2, 1};  // retry once, then go on
  EXPECT_EQ(save_game_settings(), 0);
  EXPECT_EQ(card.saves, (std::vector<s32>{0, 1, 0, 1}));
  EXPECT_EQ(card.no_cards_shown, 2);
  EXPECT_EQ(card.no_storage, (std::vector<std::string>{"game settings"}));
  EXPECT_EQ(card.ends, 3);

  // A card that is there but fails: no retry offered. German names the settings capitalised.
  install_card();
  card.state[0] = 0;
  rv_services.get_language = [] { return s32(2); };
  EXPECT_EQ(save_game_settings(), 0);
  EXPECT_EQ(card.no_cards_shown, 0);
  EXPECT_EQ(card.no_storage, (std::vector<std::string>{"Spieleinstellungen"}));
}

TEST_F(SettingsTest, TheSettingsGoIntoAReadySlotsImageOnly) {
  install_card();
  card.state[1] = 0;
  set_game_option(GAME_OPTION_ROUNDS_TO_WIN, 3);
  EXPECT_EQ(save_gsettings(0), 0);
  EXPECT_EQ(save_gsettings(2), 0);
  EXPECT_EQ(save_gsettings(1), 1);
  EXPECT_EQ(card.image[1].rounds_to_win, 3);
  EXPECT_EQ(card.image[0].rounds_to_win, 0);
}

// ---- The save process ---------------------------------------------------------------------------

class SaveProcessTest : public KernelTest {};

std::vector<std::pair<s32, s32>> fired;

TEST_F(SaveProcessTest, OneSaveRunsAtATimeAndItsEndIsAnnounced) {
  init_gsettings();
  install_card();
  fired.clear();
  client_services.fire_screen_forge_event = [](s32 event, s32 param) {
    fired.emplace_back(event, param);
  };
  save_game_settings_in_action_handler();
  save_game_settings_in_action_handler();  // a second request while the first runs: nothing
  frame();
  EXPECT_EQ(card.saves.size(), 2u);  // slots 0 and 1, once
  EXPECT_TRUE(fired.empty());        // it sleeps a tick first
  EXPECT_NE(find_rvproc_pid(SAVE_SETTINGS_PID), nullptr);
  run_frames(2);
  EXPECT_EQ(fired, (std::vector<std::pair<s32, s32>>{{8171, 0}}));
  EXPECT_EQ(find_rvproc_pid(SAVE_SETTINGS_PID), nullptr);
  save_game_settings_in_action_handler();  // a new one once the first has ended
  frame();
  EXPECT_EQ(card.saves.size(), 4u);
}

}  // namespace
