// settings.cpp -- the settings record: its defaults, the option and volume accessors the screens
// use, the resets, and its load from and save to the memory card.

#include <algorithm>
#include <cstring>

#include "frontend/client/client.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"

// Keeps one live settings record that starts as a copy of these defaults. Screens read and change
// it through option ids and volume percentages, with ranges checked on the way in. The resets copy
// parts of the defaults back over it. Loading replaces the whole record from a card's image and
// then pushes the video settings, while saving goes through the client services, either directly
// or in a process of its own that reports with an event.
const gsettings default_game_settings = {
    {0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 1.0f},
    2,   // fight difficulty
    2,   // board-game difficulty
    2,   // puzzle difficulty
    2,   // rounds to win
    2,   // puzzle rounds to win
    60,  // round time
    5,
    3,  // blood level
    1,  // death traps
    {0, 0, 0, 0},
    0,
    0,
    50,  // red
    50,  // blue
    50,  // green
    50,  // brightness
    50,  // gamma
    85,  // contrast
};

gsettings game_settings = default_game_settings;

void init_gsettings() { game_settings = default_game_settings; }

void set_gsettings_to_default(gsettings* record) { *record = default_game_settings; }

void memory_move_game_setting(gsettings* destination, const gsettings* source) {
  std::memmove(destination, source, sizeof(gsettings));
}

namespace {

// One option: the member of the record that holds it and the lowest and highest value allowed,
// both included.
struct option_row {
  s32 gsettings::*field;
  s32 low, high;
};

// Options 13100 to 13107 in id order.
constexpr option_row kOptions[] = {
    {&gsettings::fight_difficulty, 0, 4},     {&gsettings::boardgame_difficulty, 0, 4},
    {&gsettings::puzzle_difficulty, 0, 4},    {&gsettings::rounds_to_win, 1, 3},
    {&gsettings::puzzle_rounds_to_win, 1, 2}, {&gsettings::round_time, 20, ROUND_TIME_NO_LIMIT},
    {&gsettings::death_traps, 0, 1},          {&gsettings::blood_level, 0, 3},
};

// The id is turned straight into an index, so the table must stay in id order without gaps: 13103
// is row 3, the rounds to win. Ids outside the table give null.
const option_row* find_option(s32 id) {
  const s32 index = id - GAME_OPTION_FIGHT_DIFFICULTY;
  return index >= 0 && index < s32(std::size(kOptions)) ? &kOptions[index] : nullptr;
}

}  // namespace

// An unknown id gives 0, which is also a valid value for several options.
s32 get_game_option(s32 id) {
  const option_row* row = find_option(id);
  return row ? game_settings.*row->field : 0;
}

// Values outside the option's range are dropped, not clamped, and the old setting stays.
void set_game_option(s32 id, s32 value) {
  const option_row* row = find_option(id);
  if (!row || value < row->low || value > row->high) return;
  s32& field = game_settings.*row->field;
  // For the round time the value only gives a direction. From 60, a value of 59 steps to 55, while
  // 61 or 90 steps to 65, and so does 60 itself. A step past either end stops there: from 22
  // downwards gives 20.
  if (id == GAME_OPTION_ROUND_TIME)
    field = value < field ? std::max(field - 5, row->low) : std::min(field + 5, row->high);
  else
    field = value;
}

s32 get_volume(s32 index) {
  if (index < 0 || index >= VOLUME_COUNT) return 0;
  return s32(game_settings.volume[index] * 100.0f);
}

// The percent is clamped to 0 to 100. 29 is stored as about 0.295 and reads back as 29; 100 is
// stored as about 1.005, so code that reads the record directly can meet a value slightly above 1.
void set_volume(s32 index, s32 percent) {
  if (index < 0 || index >= VOLUME_COUNT) return;
  // The half percent makes get_volume's truncation give back the percent that was set.
  game_settings.volume[index] = f32(std::clamp(percent, 0, 100)) / 100.0f + 0.005f;
}

s32 get_fraxa_difficulty() { return game_settings.fight_difficulty; }
s32 get_blood_level() { return game_settings.blood_level; }
s32 get_puzzle_rounds_to_win() { return game_settings.puzzle_rounds_to_win; }
// Blood level 0 turns the traps off as well, without touching their own setting, which counts
// again once blood is back on.
s32 are_death_traps_on() {
  return game_settings.blood_level != 0 && game_settings.death_traps != 0;
}

// The pointer leads into the live record, so what the caller writes is saved with the settings,
// and a load replaces it.
s32* loading_picture_counter(s32 mode_of_play) {
  switch (mode_of_play) {
    case MODE_OF_PLAY_PUZZLE: return &game_settings.loading_picture[LOADING_PICTURE_PUZZLE];
    case MODE_OF_PLAY_ADVENTURE:
    case MODE_OF_PLAY_ADVENTURE_FIGHT:
      return &game_settings.loading_picture[LOADING_PICTURE_ADVENTURE];
    case MODE_OF_PLAY_BOARD_GAME: return &game_settings.loading_picture[LOADING_PICTURE_BOARD_GAME];
    default: return &game_settings.loading_picture[LOADING_PICTURE_GENERAL];
  }
}

// Copies one run of bytes, from fight_difficulty up to but not including loading_picture. A field
// added between the two is reset along with them; the picture counters and the fields after them
// are kept.
void reset_default_gameplay_settings() {
  // Offsets 24 to 56: the difficulties, rounds, round time, the reserved word, blood and traps.
  constexpr std::size_t first = offsetof(gsettings, fight_difficulty);
  constexpr std::size_t end = offsetof(gsettings, loading_picture);
  std::memcpy(reinterpret_cast<u8*>(&game_settings) + first,
              reinterpret_cast<const u8*>(&default_game_settings) + first, end - first);
}

// Restores the volumes only.
void reset_default_audio_settings() {
  std::copy(std::begin(default_game_settings.volume), std::end(default_game_settings.volume),
            game_settings.volume);
}

// ---- The card -----------------------------------------------------------------------------------

namespace {
constexpr s32 STORAGE_READY = 0;
constexpr s32 STORAGE_NO_CARD = 1;
constexpr s32 SAVE_KIND_AUTO = 2;
constexpr s32 ANSWER_RETRY = 2;
constexpr s32 GENERAL_TEXT_GAME_SETTINGS = 63;
constexpr s32 GENERAL_TEXT_GAME_SETTINGS_CAPITAL = 64;
constexpr s32 LANGUAGE_GERMAN = 2;
constexpr s32 SAVE_SETTINGS_PRIORITY = 31;
}  // namespace

// Returns 1 if the record was replaced. Each path that returns 0 leaves the current settings as
// they were.
s32 load_game_settings() {
  // The storage state is read just below, so it is brought up to date here when no scanner is
  // running.
  if (!SERVICE(client_services, is_memcard_scanner_running)())
    SERVICE(client_services, update_storage_status)();
  s32 slot = 0;
  while (slot < 2 && SERVICE(client_services, storage_state)(slot) != STORAGE_READY) ++slot;
  // A slot of 2 means neither card was ready. Only the first ready slot is tried: if its device or
  // image is missing, the other one is not looked at.
  if (slot == 2 || !SERVICE(client_services, is_device_present)(slot)) return 0;
  const gsettings* image = SERVICE(client_services, card_image_settings)(slot);
  if (!image) return 0;
  game_settings = *image;
  // Copying the record is not enough for the picture settings; they are pushed separately.
  SERVICE(client_services, push_video_settings)();
  return 1;
}

// Tries to save until it succeeds or the player gives up, and returns 1 only after a successful
// save. It shows messages and waits for an answer, so it may take long to return.
s32 save_game_settings() {
  auto save = SERVICE(client_services, save_settings_to_memcard_w_error);
  for (;;) {
    const char* what = hux_find_text(GENERAL_TEXT_GAME_SETTINGS, HUX_TEXT_GENERAL);
    // Slot 1 is tried only if slot 0 fails, so at most one card is written.
    if (save(0, SAVE_KIND_AUTO, what) || save(1, SAVE_KIND_AUTO, what)) return 1;
    // The retry question appears only if both slots report no card. Any other failure goes
    // straight to the no-storage message.
    if (SERVICE(client_services, storage_state)(0) != STORAGE_NO_CARD ||
        SERVICE(client_services, storage_state)(1) != STORAGE_NO_CARD)
      break;
    const s32 answer = SERVICE(client_services, mcard_msg_no_cards_at_settings)();
    SERVICE(client_services, mcard_msg_end)();
    if (answer != ANSWER_RETRY) break;
  }
  // German capitalises nouns, also in the middle of the sentence.
  const s32 row = rv_language() == LANGUAGE_GERMAN ? GENERAL_TEXT_GAME_SETTINGS_CAPITAL
                                                   : GENERAL_TEXT_GAME_SETTINGS;
  SERVICE(client_services, mcard_msg_no_storage)(hux_find_text(row, HUX_TEXT_GENERAL));
  SERVICE(client_services, mcard_msg_end)();
  return 0;
}

namespace {
// Body of the save process. The result of the save is not passed on: the event is fired after a
// failure too, so it means finished and not saved.
f32 p_save_game_settings() {
  save_game_settings();
  rvproc_sleep(1.0f);
  SERVICE(client_services, fire_screen_forge_event)(SAVE_SETTINGS_DONE_EVENT, 0);
  return -1.0f;
}
}  // namespace

void save_game_settings_in_action_handler() {
  // The process id serves as the lock: a second request while a save is still running is ignored.
  if (find_rvproc_pid(SAVE_SETTINGS_PID)) return;
  _create_rvproc_generic_bigstack(SAVE_SETTINGS_PID, SAVE_SETTINGS_PRIORITY, p_save_game_settings,
                                  0, nullptr);
}

// Copies the live record into the card's image in memory and starts no write of its own. Returns 0
// for a device other than 0 or 1, a card that is not ready or a missing image.
s32 save_gsettings(s32 device) {
  if (device != 0 && device != 1) return 0;
  if (SERVICE(client_services, storage_state)(device) != STORAGE_READY) return 0;
  gsettings* image = SERVICE(client_services, card_image_settings)(device);
  if (!image) return 0;
  *image = game_settings;
  return 1;
}
