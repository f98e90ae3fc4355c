// card_flow_test.cpp -- the save and load flows on real card images, run as the game runs them: the
// flow in a process with a stack, the player's answers pressed on the pads as each question comes
// up, the frame's card pump and the process pass. Every message shown and every step of the
// creation progress is recorded with its frame.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>

#include "adventure/trig/trig.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "tests/saves/card/card_msg_fixture.h"

namespace {

constexpr s32 BLANK_FREE_BLOCKS = 251;
constexpr s32 FILE_BLOCKS = 58;
constexpr s32 ZERO_REGION_WORD = 255510;  // the integrity word of an empty region block

s32 mode;  // the mode of play the flows read

struct shown {
  s32 id, frame;
  bool operator==(const shown&) const = default;
};

class CardFlow : public CardMsg {
 protected:
  void SetUp() override {
    CardMsg::SetUp();
    dir_ = std::filesystem::temp_directory_path() /
           ("card_flow_test_" + std::to_string(getpid()) + "_" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir_);
    mode = MODE_OF_PLAY_MENUS;
    rv_services.mode_of_play = &mode;
    profile_install();
    gamelogic_services.p_main_menu = [] { return -1.0f; };
    // A 2,112-byte icon file: 64 bytes the comments replace, then one 32 x 32 RGB5A3 frame.
    memcard_services.read_icon_file = [](u8* buffer, u32 capacity) {
      const u32 length = 2112;
      if (capacity < length) return 0u;
      for (u32 i = 0; i < length; ++i) buffer[i] = u8(i * 7);
      return length;
    };
    card_host_init(nullptr, nullptr);
    memcard_changes = {};
    ASSERT_EQ(init_memcard(), 1);
    init_player_profiles();
    answers_.clear();
    messages_.clear();
    progress_.clear();
  }
  void TearDown() override {
    card_host_init(nullptr, nullptr);
    init_player_profiles();
    for (s32 d = 0; d < CARD_NUM_SLOTS; ++d) remove_mu(d);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    CardMsg::TearDown();
  }

  // A blank card image with `free` blocks left for the game (a filler file takes the rest).
  std::string Card(const std::string& name, s32 free = BLANK_FREE_BLOCKS, u64 serial = 0) {
    card_host_init(nullptr, nullptr);
    const std::string path = (dir_ / name).string();
    CardProperties props;
    props.serial = serial;
    std::string error;
    EXPECT_EQ(card_image_make(path.c_str(), props, true, &error), CARD_RESULT_READY) << error;
    if (free < BLANK_FREE_BLOCKS) {
      static u8 work[CARD_WORKAREA_SIZE];
      card_host_insert(CARD_SLOT_A, path.c_str());
      EXPECT_EQ(CARDMount(CARD_SLOT_A, work, nullptr), CARD_RESULT_READY);
      CARDFileInfo file;
      EXPECT_EQ(CARDCreate(CARD_SLOT_A, "filler", u32(BLANK_FREE_BLOCKS - free) * 8192, &file),
                CARD_RESULT_READY);
      CARDClose(&file);
      CARDUnmount(CARD_SLOT_A);
      card_host_remove(CARD_SLOT_A);
    }
    return path;
  }

  // A card holding the game's file whose profile slot 2 holds `name` (identity 77).
  std::string CardWithProfile(const std::string& file, const char* name, u64 serial = 0) {
    const std::string path = Card(file, BLANK_FREE_BLOCKS, serial);
    card_host_init(path.c_str(), nullptr);
    memcard_profile_block block;
    std::memset(&block, 0, sizeof block);
    for (player_profile& p : block.profiles) set_profile_to_default(&p);
    std::strcpy(block.profiles[2].name, name);
    block.profiles[2].slot_used = 1;
    block.profiles[2].identity = 77;
    static u8 image[MEMCARD_PROFILE_BLOCK_SIZE];
    memcard_profile_block_to_image(block, image);
    EXPECT_EQ(
        save_to_memcard2(0, 0, 1, MEMCARD_FILE_NAME, image, sizeof image, 0, nullptr, nullptr),
        MEMCARD_SUCCESS);
    card_host_init(nullptr, nullptr);
    return path;
  }

  // Player 1 plays the profile `name` (identity 77) from card `device`, profile slot `slot`.
  static void PlayerOneFrom(const char* name, s32 device, s32 slot) {
    set_profile_to_default(&p1_profile);
    std::strcpy(p1_profile.name, name);
    p1_profile.slot_used = 1;
    p1_profile.identity = 77;
    p1_profile_status = 1;
    p1_profile_device = device;
    p1_profile_slot = slot;
  }

  // The next question `id` gets `answer`, pressed on player 1's pad.
  void Answer(s32 id, s32 answer) { answers_.push_back({id, answer}); }

  // Runs the flow in a process, frame after frame, until its process is gone (it ended, or left
  // the mode), or `limit` frames pass; each question is answered from the list, each frame's
  // message and progress recorded.
  void Flow(std::function<void()> body, s32 limit = 6000) {
    Run(std::move(body));
    Record();
    for (s32 n = 0; n < limit && Running(); ++n) {
      u32 press = 0;
      if (ck_mcard_msg()) {
        if (answers_.empty() || answers_.front().first != mcard_msg_active) {
          ADD_FAILURE() << "question " << mcard_msg_active << " was not expected";
          return;
        }
        press = Button(answers_.front().first, answers_.front().second);
        answers_.pop_front();
        last_active_ = 0;  // the same question again is another message
      }
      Frame(press, 0);
      Record();
      if (on_frame_) on_frame_();
    }
    EXPECT_FALSE(Running()) << "the flow did not end";
    EXPECT_TRUE(answers_.empty()) << "answers left over";
  }

  // The message ids in the order they came up.
  std::vector<s32> Messages() const {
    std::vector<s32> ids;
    for (const shown& s : messages_) ids.push_back(s.id);
    return ids;
  }

  std::vector<s32> progress_;
  std::vector<shown> messages_;
  std::function<void()> on_frame_;

 private:
  static bool Running() { return find_rvproc_pid(0x7001) != nullptr; }
  static u32 Button(s32 id, s32 answer) {
    const bool inverted = id == 33 || id == 34;  // confirm answers 2 there
    switch (answer) {
      case 1: return inverted ? BACK : CONFIRM;
      case 2: return inverted ? CONFIRM : BACK;
      default: return THIRD;
    }
  }
  void Record() {
    if (mcard_msg_active && (messages_.empty() || messages_.back().id != mcard_msg_active ||
                             last_active_ != mcard_msg_active))
      messages_.push_back({mcard_msg_active, frame});
    last_active_ = mcard_msg_active;
    const s32 p = get_mu_access_progress();
    if (writing_seen_ && (progress_.empty() || progress_.back() != p)) progress_.push_back(p);
    writing_seen_ = writing_seen_ || f_writing_to_memcard;
  }

  std::filesystem::path dir_;
  std::deque<std::pair<s32, s32>> answers_;
  bool writing_seen_ = false;
  s32 last_active_ = 0;
};

// The integrity word the card holds for a record, and the read's result.
s32 read_word(s32 device, u32 offset, u32 length, u32* word) {
  std::vector<u8> image(length);
  const s32 result = load_from_memcard2(device, offset, MEMCARD_FILE_NAME, image.data(), length,
                                        nullptr, nullptr, nullptr);
  *word = memcard_stored_integrity(image.data(), length);
  return result;
}

TEST_F(CardFlow, CreatingTheFileOnACardWithRoomForItShowsItsProgress) {
  card_host_init(Card("a.card", FILE_BLOCKS).c_str(), nullptr);
  s32 created = -1;
  Flow([&] {
    update_storage_status(0);
    created = create_new_rvz_profile_file(CARD_SLOT_A);
  });
  EXPECT_EQ(created, 1);
  EXPECT_EQ(progress_, (std::vector<s32>{0, 9, 18, 27, 34, 41, 48, 55, 62, 69, 100}));
  EXPECT_EQ(Messages(), (std::vector<s32>{10, 40}));
  EXPECT_EQ(storage_status[0].state, MEMCARD_SUCCESS);
  EXPECT_EQ(storage_status[0].free_blocks, 0u);
  EXPECT_EQ(find_device_display_status(0), 0);
  EXPECT_EQ(f_writing_to_memcard, 0);
  u32 word = 0;
  EXPECT_EQ(read_word(0, 0, MEMCARD_PROFILE_BLOCK_SIZE, &word), MEMCARD_SUCCESS);
  EXPECT_EQ(read_word(0, memcard_region_offset(6, 8), MEMCARD_REGION_BLOCK_SIZE, &word),
            MEMCARD_SUCCESS);
  EXPECT_EQ(word, u32(ZERO_REGION_WORD));
}

TEST_F(CardFlow, ARegionWriteFailingForSlot3EndsTheCreationWithoutTheProfileBlocksWord) {
  card_host_init(Card("a.card").c_str(), nullptr);
  on_frame_ = [this] {
    if (!progress_.empty() && progress_.back() == 48) {
      card_host_script(CARD_SLOT_A, CardCall::Write, CARD_RESULT_IOERROR, 2);  // both tries
      on_frame_ = nullptr;
    }
  };
  s32 created = -1;
  Answer(15, 1);  // the card error: go on without
  Flow([&] {
    update_storage_status(0);
    created = create_new_rvz_profile_file(CARD_SLOT_A);
  });
  EXPECT_EQ(created, 0);
  EXPECT_EQ(progress_, (std::vector<s32>{0, 9, 18, 27, 34, 41, 48, 100}));
  EXPECT_EQ(Messages(), (std::vector<s32>{10, 41, 15}));
  u32 word = 1;
  EXPECT_EQ(read_word(0, 0, MEMCARD_PROFILE_BLOCK_SIZE, &word), MEMCARD_DATA_DAMAGED);
  EXPECT_EQ(word, 0u);  // as the creation wrote it
  EXPECT_EQ(f_writing_to_memcard, 0);
}

TEST_F(CardFlow, AnAutomaticSaveShowsItsMessagesForTheirTicks) {
  card_host_init(CardWithProfile("a.card", "ASH").c_str(), nullptr);
  s32 saved = -1, start = 0;
  Flow([&] {
    update_storage_status(0);
    start = frame;
    storage_status[0].card_image.profiles[2].arcade_wins = 9;
    saved = save_to_memcard_w_error(0, SAVE_KIND_AUTO, "profile", &storage_status[0].card_image, 0);
  });
  EXPECT_EQ(saved, 1);
  // Auto-saving for 1 tick, the write after 3, 60 to be read, then saved for 90 and 120 more.
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0], (shown{37, start}));
  EXPECT_EQ(messages_[1], (shown{38, start + 1 + 3 + 60}));
  EXPECT_EQ(frame, messages_[1].frame + 90 + 120);
  EXPECT_EQ(f_writing_to_memcard, 0);
  memcard_profile_block block;
  std::vector<u8> image(MEMCARD_PROFILE_BLOCK_SIZE);
  ASSERT_EQ(load_from_memcard2(0, 0, MEMCARD_FILE_NAME, image.data(), u32(image.size()), nullptr,
                               nullptr, nullptr),
            MEMCARD_SUCCESS);
  memcard_profile_block_from_image(image.data(), &block);
  EXPECT_EQ(block.profiles[2].arcade_wins, 9u);
}

TEST_F(CardFlow, ASaveWithNoCardAsksAndRetriesOnceTheCardIsIn) {
  const std::string card = CardWithProfile("a.card", "ASH");
  PlayerOneFrom("ASH", 0, 2);
  storage_status[0].card_image.profiles[2] = p1_profile;
  storage_status[0].state = MEMCARD_SUCCESS;
  on_frame_ = [&] {
    if (mcard_msg_active == 12) {
      card_host_insert(CARD_SLOT_A, card.c_str());
      on_frame_ = nullptr;
    }
  };
  Answer(12, 2);  // retry
  s32 saved = -1;
  Flow([&] {
    saved = save_to_memcard_w_error(0, SAVE_KIND_MENU, "profile", &storage_status[0].card_image, 0);
  });
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(Messages(), (std::vector<s32>{9, 39, 12, 9, 38}));
  EXPECT_EQ(storage_status[0].state, MEMCARD_SUCCESS);
}

TEST_F(CardFlow, AFullCardOffersToGoOnWithoutSaving) {
  card_host_init(Card("full.card", FILE_BLOCKS - 1).c_str(), nullptr);
  Answer(18, 1);  // reading it: no file and no room for one
  Answer(18, 1);  // saving to it
  s32 saved = -1, shown_state = -1;
  Flow([&] {
    update_storage_status(0);
    shown_state = find_device_display_status(0);
    saved = save_to_memcard_w_error(0, SAVE_KIND_MENU, "profile", &storage_status[0].card_image, 0);
  });
  EXPECT_EQ(shown_state, 2);  // full
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(Messages(), (std::vector<s32>{18, 9, 39, 18}));
  EXPECT_EQ(storage_status[0].state, MEMCARD_NO_SPACE);
  EXPECT_EQ(f_writing_to_memcard, 0);
}

TEST_F(CardFlow, AQuietSaveHoldsTheWritingFlagOnlyWhileItWrites) {
  for (const bool card_in : {true, false}) {
    SCOPED_TRACE(card_in ? "written" : "no card");
    card_host_init(card_in ? CardWithProfile("a.card", "ASH").c_str() : nullptr, nullptr);
    if (!card_in) Answer(12, 1);  // go on without
    s32 saved = -1, writing = -1;
    Flow([&] {
      update_storage_status(0);
      on_frame_ = [&] { writing = std::max(writing, s32(f_writing_to_memcard)); };
      saved =
          save_to_memcard_w_error(0, SAVE_KIND_QUIET, nullptr, &storage_status[0].card_image, 0);
    });
    on_frame_ = nullptr;
    EXPECT_EQ(saved, card_in ? 1 : 0);
    EXPECT_EQ(writing, 1);
    EXPECT_EQ(f_writing_to_memcard, 0);
    NextCase();
  }
}

TEST_F(CardFlow, ADamagedProfileBlockCanBeDeletedAndTheCardThenHasNoFile) {
  const std::string card = CardWithProfile("a.card", "ASH");
  // The profile block rewritten with a word of 0, which does not match it.
  card_host_init(card.c_str(), nullptr);
  std::vector<u8> image(MEMCARD_PROFILE_BLOCK_SIZE);
  ASSERT_EQ(load_from_memcard2(0, 0, MEMCARD_FILE_NAME, image.data(), u32(image.size()), nullptr,
                               nullptr, nullptr),
            MEMCARD_SUCCESS);
  ASSERT_EQ(save_to_memcard2(0, 0, 0, MEMCARD_FILE_NAME, image.data(), u32(image.size()), 1,
                             nullptr, nullptr),
            MEMCARD_SUCCESS);
  card_host_init(card.c_str(), nullptr);
  memcard_changes = {};

  Answer(5, 2);  // retry: still damaged
  Answer(5, 3);  // delete the file
  Flow([&] { update_storage_status(0); });
  EXPECT_EQ(Messages(), (std::vector<s32>{5, 5, 6, 7}));
  EXPECT_EQ(storage_status[0].state, MEMCARD_NO_FILE);
  EXPECT_EQ(find_device_display_status(0), 3);
  EXPECT_EQ(storage_status[0].profile_count, 0);
}

TEST_F(CardFlow, ACardInsertedInTheAdventureIsReadWithoutAMessage) {
  const std::string card = CardWithProfile("a.card", "ASH");
  mode = MODE_OF_PLAY_ADVENTURE;
  card_host_init(card.c_str(), nullptr);
  Flow([&] { update_storage_status(0); });
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(storage_status[0].state, MEMCARD_SUCCESS);
  EXPECT_EQ(storage_status[0].profile_count, 1);
  EXPECT_STREQ(storage_status[0].card_image.profiles[2].name, "ASH");
  EXPECT_STREQ(storage_status[0].card_image.profiles[0].name, "EMPTY");
}

TEST_F(CardFlow, APlayersProfileIsFoundWhereItIsNow) {
  // The card moved from slot A to slot B between two saves.
  const std::string card = CardWithProfile("a.card", "ASH");
  card_host_init(card.c_str(), nullptr);
  PlayerOneFrom("ASH", 0, 2);
  s32 found = -1;
  Flow([&] {
    update_storage_status(0);
    card_host_init(nullptr, card.c_str());
    found = validate_save_location(0);
  });
  EXPECT_EQ(found, 1);
  EXPECT_EQ(p1_profile_device, 1);
  EXPECT_EQ(p1_profile_slot, 2);
  EXPECT_TRUE(messages_.empty());

  // Two cards with the same profile: the first from the player's own slot onward.
  struct Case {
    s32 device, slot;  // where he played from
    s32 copies[2][2];  // where the copies lie
    s32 found_device, found_slot;
  };
  const Case cases[] = {{0, 5, {{0, 1}, {1, 3}}, 1, 3},
                        {1, 4, {{0, 1}, {1, 3}}, 0, 1},
                        {0, 1, {{0, 1}, {1, 3}}, 0, 1}};
  card_host_init(nullptr, nullptr);
  memcard_changes = {};  // no card comes or goes while the cases run
  for (const Case& c : cases) {
    for (s32 d = 0; d < CARD_NUM_SLOTS; ++d) {
      reset_storage_device_status_structure(d);
      storage_status[d].state = MEMCARD_NO_CARD;
    }
    for (const auto& at : c.copies) {
      player_profile& p = storage_status[at[0]].card_image.profiles[at[1]];
      std::strcpy(p.name, "ASH");
      p.identity = 77;
      p.slot_used = 1;
    }
    PlayerOneFrom("ASH", c.device, c.slot);
    EXPECT_EQ(validate_save_location(0), 1);
    EXPECT_EQ(p1_profile_device, c.found_device) << c.device << " " << c.slot;
    EXPECT_EQ(p1_profile_slot, c.found_slot) << c.device << " " << c.slot;
  }
}

TEST_F(CardFlow, AMissingProfileIsAskedForOnTheNamedPlayersPad) {
  PlayerOneFrom("ASH", 0, 2);
  p2_profile = p1_profile;
  p2_profile_status = 1;
  p2_profile_device = 0;
  p2_profile_slot = 2;
  s32 found = -1;
  Run([&] { found = validate_save_location(1); });
  EXPECT_EQ(mcard_msg_active, 2);
  Frame(BACK, 0);  // player 1's pad does not answer for player 2
  EXPECT_EQ(found, -1);
  Frame(0, BACK);
  EXPECT_EQ(found, 0);
  p2_profile_status = 0;
}

TEST_F(CardFlow, SettingsAndRegionsRoundTripAndAnErasedProfileLeavesNothing) {
  card_host_init(CardWithProfile("a.card", "ASH").c_str(), nullptr);
  std::vector<u8> region(MEMCARD_REGION_BLOCK_SIZE), back(MEMCARD_REGION_BLOCK_SIZE);
  for (u32 i = 0; i + 4 < region.size(); ++i) region[i] = u8(i * 13 + 1);
  s32 settings = -1, saved = -1, loaded = -1, bad = -1;
  game_settings.volume[0] = 0.33f;
  Flow([&] {
    update_storage_status(0);
    settings = SERVICE(client_services, save_settings_to_memcard_w_error)(0, 0, "settings");
    saved = save_tarvel_region_to_memcard_w_error(0, 2, SAVE_KIND_ADVENTURE, 3, region.data());
    loaded = load_tarvel_region_from_memcard_w_error(0, SAVE_KIND_ADVENTURE, 2, 3, back.data());
    bad = save_tarvel_region_to_memcard_w_error(0, 2, SAVE_KIND_ADVENTURE, 9, region.data());
  });
  EXPECT_EQ(settings, 1);
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(region, back);
  EXPECT_EQ(Messages(), (std::vector<s32>{9, 38}));  // the settings save is quiet

  memcard_profile_block block;
  std::vector<u8> image(MEMCARD_PROFILE_BLOCK_SIZE);
  ASSERT_EQ(load_from_memcard2(0, 0, MEMCARD_FILE_NAME, image.data(), u32(image.size()), nullptr,
                               nullptr, nullptr),
            MEMCARD_SUCCESS);
  memcard_profile_block_from_image(image.data(), &block);
  EXPECT_FLOAT_EQ(block.settings.volume[0], 0.33f);

  messages_.clear();
  Flow([&] { erase_player_profile(0, 2); }, 20000);
  EXPECT_EQ(Messages().front(), 11);
  EXPECT_EQ(Messages().back(), 45);
  EXPECT_EQ(storage_status[0].profile_count, 0);
  u32 word = 0;
  EXPECT_EQ(read_word(0, memcard_region_offset(2, 3), MEMCARD_REGION_BLOCK_SIZE, &word),
            MEMCARD_SUCCESS);
  EXPECT_EQ(word, u32(ZERO_REGION_WORD));
  ASSERT_EQ(load_from_memcard2(0, 0, MEMCARD_FILE_NAME, image.data(), u32(image.size()), nullptr,
                               nullptr, nullptr),
            MEMCARD_SUCCESS);
  memcard_profile_block_from_image(image.data(), &block);
  EXPECT_EQ(block.profiles[2].slot_used, 0u);
}

TEST_F(CardFlow, SettingsSavedToACardWithoutTheFileAreInTheFileItMakes) {
  card_host_init(Card("blank.card").c_str(), nullptr);
  game_settings.volume[0] = 0.33f;
  Answer(4, 1);  // make the file
  s32 settings = -1;
  Flow([&] {
    update_storage_status(0);
    settings = SERVICE(client_services, save_settings_to_memcard_w_error)(0, 0, "settings");
  });
  EXPECT_EQ(settings, 1);
  EXPECT_EQ(Messages().front(), 4);
  EXPECT_EQ(storage_status[0].state, MEMCARD_SUCCESS);
  memcard_profile_block block;
  std::vector<u8> image(MEMCARD_PROFILE_BLOCK_SIZE);
  ASSERT_EQ(load_from_memcard2(0, 0, MEMCARD_FILE_NAME, image.data(), u32(image.size()), nullptr,
                               nullptr, nullptr),
            MEMCARD_SUCCESS);
  memcard_profile_block_from_image(image.data(), &block);
  EXPECT_FLOAT_EQ(block.settings.volume[0], 0.33f);
}

// A region block that the adventure does not recognise lets the player erase his profile, after
// two answers. A card swapped for another never gets there: a card without the file is a missing
// card, and a region never saved on it is damaged.
TEST_F(CardFlow, OnlyARegionThatFailsItsCheckOffersToEraseTheProfile) {
  const std::string a = CardWithProfile("a.card", "ASH", 1);
  struct Case {
    std::string other;
    s32 message;
  };
  const Case swaps[] = {{Card("blank.card", BLANK_FREE_BLOCKS, 2), 36},
                        {CardWithProfile("b.card", "OAK", 3), 35}};
  std::vector<u8> region(MEMCARD_REGION_BLOCK_SIZE);
  for (const Case& c : swaps) {
    SCOPED_TRACE(c.message);
    card_host_init(a.c_str(), nullptr);
    memcard_changes = {};
    PlayerOneFrom("ASH", 0, 2);
    mode = MODE_OF_PLAY_ADVENTURE;
    messages_.clear();
    Answer(c.message, c.message == 36 ? 2 : 1);  // leave the adventure; close
    Flow([&] {
      update_storage_status(0);
      card_host_insert(CARD_SLOT_A, c.other.c_str());
      load_tarvel_region_from_memcard_w_error(0, SAVE_KIND_ADVENTURE, 2, 1, region.data());
    });
    EXPECT_EQ(Messages(), (std::vector<s32>{c.message}));
    EXPECT_EQ(p1_profile_status, 0);  // both profiles unloaded on the way to the menus
    NextCase();
  }

  // The region block read well, but the adventure refuses it.
  card_host_init(a.c_str(), nullptr);
  ASSERT_EQ(save_to_memcard2(0, memcard_region_offset(2, 1), 0, MEMCARD_FILE_NAME, region.data(),
                             u32(region.size()), 0, nullptr, nullptr),
            MEMCARD_SUCCESS);
  memcard_changes = {};
  PlayerOneFrom("ASH", 0, 2);
  mode = MODE_OF_PLAY_ADVENTURE;
  messages_.clear();
  memcard_services.validate_region_buffer = [](const u8*) { return 0; };
  Answer(33, 2);  // remove the profile
  Answer(34, 1);  // yes
  Flow(
      [&] {
        update_storage_status(0);
        load_tarvel_region_from_memcard_w_error(0, SAVE_KIND_ADVENTURE, 2, 1, region.data());
      },
      20000);
  ASSERT_GE(Messages().size(), 3u);
  EXPECT_EQ(Messages()[0], 33);
  EXPECT_EQ(Messages()[1], 34);
  EXPECT_EQ(Messages().back(), 45);
  EXPECT_EQ(storage_status[0].card_image.profiles[2].slot_used, 0u);
  EXPECT_EQ(p1_profile_status, 0);
}

// An adventure save killed after it wrote the profile and before the region block was in place
// leaves the block a generation behind the profile: the next entry refuses it with message 33, and
// the profile is erased only when both questions ask for it.
TEST_F(CardFlow, AnAdventureSaveKilledBeforeItsRegionBlockIsRefusedAtTheNextEntry) {
  card_host_init(CardWithProfile("a.card", "ASH").c_str(), nullptr);
  memcard_services.validate_region_buffer = validate_region_block;
  // Player 1's profile into the card's profile block, written with its messages, as the game's
  // profile save does once it found the profile on the card.
  struct keep_save {
    s32 (*save)(s32, s32) = region_memory_save_profile;
    ~keep_save() { region_memory_save_profile = save; }
  } keep;
  region_memory_save_profile = [](s32 player, s32 kind) {
    memory_save_profile(player, &storage_status[0].card_image.profiles[p1_profile_slot]);
    return save_to_memcard_w_error(0, kind, "saving", &storage_status[0].card_image, 0);
  };
  PlayerOneFrom("ASH", 0, 2);
  p1_profile_tarvel->current_region = 1;
  mode = MODE_OF_PLAY_ADVENTURE;
  s32 saved = -1;
  Flow([&] {
    update_storage_status(0);
    saved = full_tarvel_save_to_memcard(1, 1, SAVE_KIND_ADVENTURE);
  });
  ASSERT_EQ(saved, 1);

  // The second save dies in the block's commit, once the profile is on the card.
  const pid_t child = fork();
  if (child == 0) {
    static bool profile_written = false;
    static s32 (*const write_profile)(s32, s32) = region_memory_save_profile;
    region_memory_save_profile = [](s32 player, s32 kind) {
      const s32 result = write_profile(player, kind);
      profile_written = true;
      return result;
    };
    card_host_set_commit_hook(
        [](CardCommitStep step, const char*, void*) {
          if (profile_written && step == CardCommitStep::BeforeRename) raise(SIGKILL);
          return 0;
        },
        nullptr);
    Flow([&] { full_tarvel_save_to_memcard(1, 1, SAVE_KIND_ADVENTURE); });
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

  // The next entry: player 1's profile as the card holds it now, the buffer empty.
  const auto enter = [&](s32 erase, s32 sure) {
    std::vector<u8> image(MEMCARD_PROFILE_BLOCK_SIZE);
    ASSERT_EQ(load_from_memcard2(0, 0, MEMCARD_FILE_NAME, image.data(), u32(image.size()), nullptr,
                                 nullptr, nullptr),
              MEMCARD_SUCCESS);
    memcard_profile_block block;
    memcard_profile_block_from_image(image.data(), &block);
    PlayerOneFrom("ASH", 0, 2);
    p1_profile = block.profiles[2];
    clear_region_buffer();
    mode = MODE_OF_PLAY_ADVENTURE;
    memcard_changes = {};
    messages_.clear();
    Answer(33, erase);
    if (erase == 2) Answer(34, sure);
    Flow([&] { EXPECT_EQ(load_tvd_buffer_from_memcard(0), 0); }, 20000);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages()[0], 33);
  };
  enter(1, 0);  // keep it
  EXPECT_EQ(storage_status[0].card_image.profiles[2].slot_used, 1u);
  enter(2, 2);  // erase it? no
  EXPECT_EQ(storage_status[0].card_image.profiles[2].slot_used, 1u);
  enter(2, 1);  // erase it? yes
  EXPECT_EQ(storage_status[0].card_image.profiles[2].slot_used, 0u);
}

}  // namespace
