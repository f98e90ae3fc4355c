// screens_test.cpp -- the card and profile screens on real card images: the boot screen's panes,
// cursors, requests and time-out; the name keyboard, default name, sigil and card choice of the
// profile creation; the walk, view cursor and carousel; the delete screen's refusal after a card
// change; and the lookup of a profile by its sigil. Flows run in a process, frame after frame,
// their questions answered on player 1's pad.

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <deque>

#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/round/round.h"
#include "saves/screens/screens.h"
#include "tests/saves/card/card_msg_fixture.h"

// The name is what the GNU linker's --wrap option calls in place of the mangled snd_req(int), so a
// sound request lands in the fixture's list, where tests compare the ids. extern "C" keeps the
// name from being mangled a second time.
extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  card_msg_fixture::sounds.push_back(id);
  return 0;
}

namespace {

// Free blocks on a freshly made card. Card() sizes its filler file from this number, at 8192 bytes
// a block.
constexpr s32 BLANK_FREE_BLOCKS = 251;

// At file scope because rv_services keeps a pointer to it, not a copy.
s32 mode;
// The sigil a player is entering, served through screens_services.entered_sigil. While
// entering[player] is false the service returns null, which the lookup takes as no entry running.
u8 entered[2][SIGIL_SYMBOLS];
bool entering[2];

// Fixture for the card and profile screens. Card and CardWith build card images, Insert puts them
// in the slots and has them read, and Flow runs a body as a process while answering its questions.
// The two builders empty both slots, so a test makes its cards before inserting them.
class Screens : public CardMsg {
 protected:
  void SetUp() override {
    CardMsg::SetUp();
    // The process id and a clock reading make the directory name differ between test processes and
    // between tests, so no two share card images.
    dir_ = std::filesystem::temp_directory_path() /
           ("screens_test_" + std::to_string(getpid()) + "_" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir_);
    mode = MODE_OF_PLAY_MENUS;
    rv_services.mode_of_play = &mode;
    profile_install();
    screens_install();
    gamelogic_services.p_main_menu = [] { return -1.0f; };
    screens_services.entered_sigil = [](s32 player) -> const u8* {
      return entering[player] ? entered[player] : nullptr;
    };
    entering[0] = entering[1] = false;
    // Serves a made-up icon file of 2112 bytes, so no real file is read. Byte i is i * 7 cut to
    // eight bits: byte 37 is 259, stored as 3. A buffer that is too small gets 0 bytes, not a part
    // of the file.
    memcard_services.read_icon_file = [](u8* buffer, u32 capacity) {
      const u32 length = 2112;
      if (capacity < length) return 0u;
      for (u32 i = 0; i < length; ++i) buffer[i] = u8(i * 7);
      return length;
    };
    // Both slots are empty and the change record is cleared before the card code starts, so a card
    // from an earlier test is not seen here.
    card_host_init(nullptr, nullptr);
    memcard_changes = {};
    ASSERT_EQ(init_memcard(), 1);
    init_player_profiles();
    // These are globals that outlive a test, so the pane cursor, the pending requests and the
    // end-of-input flag are put back by hand.
    wls_device_cursor = 0;
    reset_format_or_recreate_flags();
    ppwls_input_done = 0;
    answers_.clear();
    asked_.clear();
  }
  void TearDown() override {
    // The slots are emptied before the directory is removed, because the inserted images are files
    // in it.
    card_host_init(nullptr, nullptr);
    init_player_profiles();
    for (s32 d = 0; d < CARD_NUM_SLOTS; ++d) remove_mu(d);
    // The overload taking an error code does not throw on a failed removal, so the base class
    // still gets its TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    CardMsg::TearDown();
  }

  // A blank card, with `free` blocks left (a filler file takes the rest).
  std::string Card(const std::string& name, s32 free = BLANK_FREE_BLOCKS) {
    // Leaves both slots empty, since slot A is needed to write the filler.
    card_host_init(nullptr, nullptr);
    const std::string path = (dir_ / name).string();
    CardProperties props;
    std::string error;
    EXPECT_EQ(card_image_make(path.c_str(), props, true, &error), CARD_RESULT_READY) << error;
    // With free = 40 the filler takes 251 - 40 = 211 blocks, 1,728,512 bytes. With the default of
    // 251 the card is not mounted at all.
    if (free < BLANK_FREE_BLOCKS) {
      // The card library uses this area for as long as the card is mounted; static storage also
      // keeps the large buffer off the stack.
      static u8 work[CARD_WORKAREA_SIZE];
      card_host_insert(CARD_SLOT_A, path.c_str());
      EXPECT_EQ(CARDMount(CARD_SLOT_A, work, nullptr), CARD_RESULT_READY);
      CARDFileInfo file;
      EXPECT_EQ(CARDCreate(CARD_SLOT_A, "filler", u32(BLANK_FREE_BLOCKS - free) * 8192, &file),
                CARD_RESULT_READY);
      // Closed and unmounted before the card is taken out, so that the library is finished with
      // the image.
      CARDClose(&file);
      CARDUnmount(CARD_SLOT_A);
      card_host_remove(CARD_SLOT_A);
    }
    return path;
  }

  // One profile to write on a made card, with the slot it goes into.
  struct stored {
    s32 slot;
    const char* name;
    std::array<u8, 6> sigil;
    u8 icon;
  };
  // A card holding the game's file with these profiles.
  std::string CardWith(const std::string& file, std::initializer_list<stored> profiles) {
    const std::string path = Card(file);
    // The card sits in slot A just long enough to have the game's file written, and is out again
    // on return. Two CardWith calls in one argument list therefore work in either order.
    card_host_init(path.c_str(), nullptr);
    memcard_profile_block block;
    std::memset(&block, 0, sizeof block);
    for (player_profile& p : block.profiles) set_profile_to_default(&p);
    for (const stored& s : profiles) {
      player_profile& p = block.profiles[s.slot];
      // Cleared first, so a name shorter than the default one leaves none of its characters
      // behind.
      std::memset(p.name, 0, sizeof p.name);
      // A name as long as the field is stored without a terminating zero. The pane test uses this
      // with the eleven letters of ELEVENCHARS.
      std::memcpy(p.name, s.name, std::min<size_t>(std::strlen(s.name), sizeof p.name));
      std::memcpy(p.sigil, s.sigil.data(), 6);
      p.icon = s.icon;
      p.slot_used = 1;
      // Differs between the slots of one card, such as 104 for slot 4, but the same slot on two
      // cards gets the same number.
      p.identity = u32(100 + s.slot);
    }
    static u8 image[MEMCARD_PROFILE_BLOCK_SIZE];
    memcard_profile_block_to_image(block, image);
    EXPECT_EQ(
        save_to_memcard2(0, 0, 1, MEMCARD_FILE_NAME, image, sizeof image, 0, nullptr, nullptr),
        MEMCARD_SUCCESS);
    card_host_init(nullptr, nullptr);
    return path;
  }

  // Queues the reply to question `id`: 1 presses CONFIRM, any other value BACK. Replies are used
  // in the order queued, so they must be given before the Flow that needs them.
  void Answer(s32 id, s32 answer) { answers_.push_back({id, answer}); }

  // Runs the body in a process until it ends or `limit` frames pass; questions are answered from
  // the list and recorded.
  void Flow(std::function<void()> body, s32 limit = 6000) {
    Run(std::move(body));
    for (s32 n = 0; n < limit && Running(); ++n) {
      u32 press = 0;
      // The question on screen must be the one at the front of the list. Any other, or one with an
      // empty list, fails the test and leaves at once with the process still running.
      if (ck_mcard_msg()) {
        if (answers_.empty() || answers_.front().first != mcard_msg_active) {
          ADD_FAILURE() << "question " << mcard_msg_active << " was not expected";
          return;
        }
        asked_.push_back(mcard_msg_active);
        press = answers_.front().second == 1 ? CONFIRM : BACK;
        answers_.pop_front();
      }
      // The press goes in with the frame after the question was seen. The hook runs after that
      // frame, so a card it changes is first noticed in the next one, and asked_ already counts
      // the question just answered.
      Frame(press, 0);
      if (on_frame_) on_frame_();
    }
    EXPECT_FALSE(Running()) << "the flow did not end";
    // An answer left over means that an expected question never came up.
    EXPECT_TRUE(answers_.empty()) << "answers left over";
  }
  // Both slots read.
  void Insert(const std::string& a, const std::string& b = "") {
    // An empty path leaves the slot empty. Insert("", "") before inserting a card again makes the
    // next read come from the card instead of what is still in memory.
    card_host_init(a.empty() ? nullptr : a.c_str(), b.empty() ? nullptr : b.c_str());
    Flow([] { update_storage_status(0); });
  }

  // Flow takes the body as ended once no process has this id.
  static bool Running() { return find_rvproc_pid(0x7001) != nullptr; }

  std::filesystem::path dir_;
  std::deque<std::pair<s32, s32>> answers_;
  std::vector<s32> asked_;
  // Called after each frame of a Flow, to change cards while a question is up. It stays set for
  // later flows of the test until cleared.
  std::function<void()> on_frame_;
};

// ---- The boot screen's panes ------------------------------------------------------------------

TEST_F(Screens, TheSpaceTextShowsTheMissingBlocksWithTheSingularForOne) {
  struct row {
    u32 free;
    const char* text;
  };
  // The file needs 58 blocks: 58 - 40 leaves 18 missing, 58 - 57 leaves one and the singular, and
  // 251 free gives 0, not a negative number. The row with no free blocks must stay last, because
  // the check after the loop expects its text to be still there.
  for (const row& r : {row{40, "18  BLOCKS AND"}, row{57, "1  BLOCK AND"}, row{58, "0  BLOCKS AND"},
                       row{251, "0  BLOCKS AND"}, row{0, "58  BLOCKS AND"}}) {
    storage_status[1].free_blocks = r.free;
    EXPECT_STREQ(get_storage_device_space_needed(1), r.text) << r.free;
  }
  // A pane whose device lies outside the slots keeps its text.
  wls_device_cursor = 1;
  EXPECT_STREQ(get_storage_device_space_needed(1), "58  BLOCKS AND");
  EXPECT_STREQ(get_storage_device_name(1), "");
  char** rows = nullptr;
  EXPECT_EQ(get_mcard_text_matrix(1, &rows), 0);
}

TEST_F(Screens, TheCursorsKeepTheirRanges) {
  struct step {
    void (*op)(s32);
    s32 from, value, to;
  };
  // Values out of range are not all treated alike: from 1, adding 5 leaves the cursor at 1, while
  // set_wls_left_cursor(7) sends it back to 0.
  for (const step& s :
       {step{set_memcard_cursor_for, 0, 1, 1}, step{set_memcard_cursor_for, 1, 1, 1},
        step{set_memcard_cursor_for, 0, -1, 0}, step{set_memcard_cursor_for, 0, 2, 0},
        step{add_to_wls_left_cursor, 0, 1, 0}, step{add_to_wls_left_cursor, 1, -1, 0},
        step{add_to_wls_left_cursor, 1, 5, 1}, step{set_wls_left_cursor, 0, 1, 1},
        step{set_wls_left_cursor, 1, 7, 0}}) {
    wls_device_cursor = s.from;
    s.op(s.value);
    EXPECT_EQ(wls_device_cursor, s.to) << s.from << " " << s.value;
  }
  set_sal_cursor(2);
  EXPECT_EQ(sal_cursor, 2);
  // One past the last position resets the cursor to 0; it neither stays at 2 nor is clamped.
  set_sal_cursor(3);
  EXPECT_EQ(sal_cursor, 0);
}

TEST_F(Screens, ThePanesListTheCardsProfilesAndAFullNameIsCut) {
  Insert(CardWith("a.card",
                  {{1, "ANNA", {1, 2, 3, 4, 5, 6}, 3}, {4, "ELEVENCHARS", {1, 1, 1, 1, 1, 1}, 4}}));
  char** rows = nullptr;
  // Rows follow the slot numbers, so unused slots show as EMPTY in their places and the used ones
  // are not moved up.
  ASSERT_EQ(get_mcard_text_matrix(0, &rows), MEMCARD_PROFILE_SLOTS);
  EXPECT_STREQ(rows[0], "EMPTY");
  EXPECT_STREQ(rows[1], "ANNA");
  EXPECT_STREQ(rows[4], "ELEVENCHAR");  // the card's name filled all 11 bytes
  EXPECT_EQ(get_left_storage_device_status(), 0);
  EXPECT_EQ(get_right_storage_device_display_status(), 1);  // no card
  EXPECT_STREQ(get_storage_device_name(0), get_device_reference_name(0));
}

TEST_F(Screens, AFormatRequestOnAHealthyCardStaysPendingAndAMissingFileIsCreated) {
  // Card A holds the game's file with no profiles, card B is formatted but has no file. One check
  // call then meets both requests.
  Insert(CardWith("a.card", {}), Card("b.card"));
  ASSERT_EQ(storage_status[0].state, MEMCARD_SUCCESS);
  ASSERT_EQ(storage_status[1].state, MEMCARD_NO_FILE);
  format_or_recreate_left_device();
  format_or_recreate_right_device();
  Flow([] { check_format_or_recreate(); });
  EXPECT_EQ(format_or_recreate[0], 1);  // healthy: waits
  EXPECT_EQ(format_or_recreate[1], 0);  // served
  EXPECT_EQ(storage_status[1].state, MEMCARD_SUCCESS);
  // Creating the missing file asks nothing.
  EXPECT_EQ(asked_, std::vector<s32>{});
}

TEST_F(Screens, TheTimeOutCountsSixHundredTicksAndACardChangeRestartsIt) {
  Insert(CardWith("a.card", {}));
  reset_ppwls_timeout();
  // A frame counts as one tick: after 599 the flag is still clear, and two more pass the limit of
  // 600.
  Frames(599);
  EXPECT_EQ(ppwls_input_done, 0);
  Frames(2);
  EXPECT_EQ(ppwls_input_done, 1);

  reset_ppwls_timeout();
  // The 300 frames before the removal and the 590 after it add up to more than 600, so a flag
  // still clear shows that the count restarted. The ten frames short of the limit leave room for
  // those the flow itself takes.
  Frames(300);
  card_host_remove(CARD_SLOT_A);
  Flow([] { update_storage_status(0); });  // the removal restarts it
  Frames(590);
  EXPECT_EQ(ppwls_input_done, 0);
  Frames(20);
  EXPECT_EQ(ppwls_input_done, 1);
}

TEST_F(Screens, WithNoCardsTheBootScreenAsksFirstAndRetryPollsAgain) {
  boot_space_check_done = 0;
  const std::string a = CardWith("a.card", {});
  on_frame_ = [&] {
    // The player puts a card in while the second question waits.
    if (mcard_msg_active == 25 && asked_.size() == 1) card_host_init(a.c_str(), nullptr);
  };
  // The second value, 2, presses BACK, which is the retry here.
  Answer(25, 2);  // retry with no card
  Answer(25, 2);  // retry: the card is in now
  Flow([] {
    update_storage_status(0);
    boot_space_check();
  });
  EXPECT_EQ(asked_, (std::vector<s32>{25, 25}));
  EXPECT_EQ(storage_status[0].state, MEMCARD_SUCCESS);
  // Once per power-on.
  Insert("", "");
  // Both slots are empty again, so the check would ask if it still ran. No answer is queued, and a
  // question would fail the flow.
  Flow([] { boot_space_check(); });
  EXPECT_EQ(asked_.size(), 2u);
}

// ---- Profile creation
// ----------------------------------------------------------------------------

TEST_F(Screens, TheNameKeyboard) {
  struct row {
    std::vector<const char*> keys;
    const char* name;
    s32 position;
    s32 done;
  };
  // One key more than a name holds, so the K must be dropped.
  const std::vector<const char*> eleven = {
      "CHARACTER_A", "CHARACTER_B", "CHARACTER_C", "CHARACTER_D", "CHARACTER_E", "CHARACTER_F",
      "CHARACTER_G", "CHARACTER_H", "CHARACTER_I", "CHARACTER_J", "CHARACTER_K"};
  std::vector<const char*> eleven_then_delete = eleven;
  eleven_then_delete.push_back("CHARACTER_DEL");
  // The delete after eleven keys takes away the J, giving nine letters, which shows that K was not
  // kept anywhere. END is refused while the name is empty, and an unknown key leaves even the
  // default name in place.
  for (const row& r :
       {row{{"CHARACTER_Z"}, "Z_________", 1, 0},    // replaces the default
        row{{"CHARACTER_DEL"}, "__________", 0, 0},  // a first delete empties
        row{{"CHARACTER_DEL", "CHARACTER_END"}, "__________", 0, 0},
        row{{"NUM_07", "CHARACTER_SPC", "CHARACTER_END"}, "7 ________", 2, 1},
        row{{"NOT_A_KEY"}, "PLAYER 1__", 8, 0}, row{{"CHARACTER_END"}, "PLAYER 1__", 8, 1},
        row{eleven, "ABCDEFGHIJ", 10, 0}, row{eleven_then_delete, "ABCDEFGHI_", 9, 0}}) {
    pne_set_players_name_to_default(player_name, &pne_char_position);
    // Makes the next key replace the default name. Z then gives "Z_________" at position 1, where
    // otherwise it would follow "PLAYER 1".
    first_button_press = 1;
    name_entry_done = 0;
    for (const char* key : r.keys) pp_name_entry_proces_char_entry(key);
    EXPECT_STREQ(player_name, r.name) << r.keys.front();
    EXPECT_EQ(pne_char_position, r.position) << r.keys.front();
    EXPECT_EQ(name_entry_done, r.done) << r.keys.front();
  }
}

TEST_F(Screens, TheDefaultNameSkipsNamesOfFreeCardProfiles) {
  char name[NAME_CHARS + 1];
  s32 position = -1;
  pne_set_players_name_to_default(name, &position);
  EXPECT_STREQ(name, "PLAYER 1__");
  // The position is the length of the name without its padding: "PLAYER 1" has eight characters.
  EXPECT_EQ(position, 8);

  Insert(CardWith(
      "a.card", {{0, "PLAYER 1", {1, 1, 1, 1, 1, 1}, 1}, {3, "PLAYER 2", {2, 2, 2, 2, 2, 2}, 1}}));
  pne_set_players_name_to_default(name, &position);
  EXPECT_STREQ(name, "PLAYER 3__");
  EXPECT_EQ(does_name_already_exist("PLAYER 2__"), 1);
  EXPECT_EQ(does_name_already_exist("PLAYER_2"), 0);  // the name ends at the first "_"
  // A profile a player has loaded does not block its name.
  mark_profile_as_in_use(0, 0);
  pne_set_players_name_to_default(name, &position);
  EXPECT_STREQ(name, "PLAYER 1__");

  // A language whose word fills the name is cut at ten characters.
  language = 4;
  pne_set_players_name_to_default(name, &position);
  // Nine letters and the space already make ten, so there is no room for the number and the
  // position stands at the end.
  EXPECT_STREQ(name, "GIOCATORE ");
  EXPECT_EQ(position, 10);
}

TEST_F(Screens, TheCardChoiceWritesTheFirstFreeSlotOrRefusesAFullCard) {
  const std::string a = CardWith("a.card", {{0, "ANNA", {1, 1, 1, 1, 1, 1}, 1}});
  Insert(a, CardWith("b.card", {{0, "A", {1, 1, 1, 1, 1, 1}, 1},
                                {1, "B", {1, 1, 1, 1, 1, 1}, 1},
                                {2, "C", {1, 1, 1, 1, 1, 1}, 1},
                                {3, "D", {1, 1, 1, 1, 1, 1}, 1},
                                {4, "E", {1, 1, 1, 1, 1, 1}, 1},
                                {5, "F", {1, 1, 1, 1, 1, 1}, 1},
                                {6, "G", {1, 1, 1, 1, 1, 1}, 1}}));
  std::strcpy(player_name, "BOB");
  const u8 sigil[6] = {3, 1, 4, 1, 5, 9};
  std::memcpy(player_sigil, sigil, 6);
  player_icon = 7;
  // None of the results checked below, so a body that did not run would show.
  s32 made = -9;
  // create_profile_on_device gives 1 when the profile was written, 0 when the card has no free
  // slot, as with these seven, and -1 when the name is already taken.
  Flow([&] { made = create_profile_on_device(1); });
  EXPECT_EQ(made, 0);
  EXPECT_EQ(sounds, std::vector<s32>{SOUND_REFUSED});

  sounds.clear();
  Flow([&] { made = create_profile_on_device(0); });
  EXPECT_EQ(made, 1);
  EXPECT_EQ(sounds, std::vector<s32>{SOUND_ACCEPTED});
  // Read back from the card.
  Insert("", "");
  // The slots were emptied first, so what follows is checked against the file on the card. BOB is
  // in slot 1 because ANNA holds slot 0.
  Insert(a);
  const player_profile& p = storage_status[0].card_image.profiles[1];
  EXPECT_EQ(p.slot_used, 1u);
  EXPECT_STREQ(p.name, "BOB");
  EXPECT_EQ(p.icon, 7);
  EXPECT_EQ(std::memcmp(p.sigil, sigil, 6), 0);
  EXPECT_EQ(storage_status[0].profile_count, 2);

  // The same name again: the conflict message, and the name back to the default.
  Answer(27, 1);
  Flow([&] { made = create_profile_on_device(0); });
  EXPECT_EQ(made, -1);
  EXPECT_STREQ(player_name, "PLAYER 1__");
}

// Runs frames until the creation screen shows `stage`; false after 2,000 frames.
bool until_stage_impl(std::function<void()> frame, s32 stage) {
  // The stage is tested before a frame is run, so a stage already reached uses up none. The test
  // after the loop covers the last frame.
  for (s32 n = 0; n < 2000; ++n) {
    if (pprofile_stage_var == stage) return true;
    frame();
  }
  return pprofile_stage_var == stage;
}

TEST_F(Screens, ThreeWrongSigilConfirmationsReturnToANewSigil) {
  Insert(CardWith("a.card", {}));
  pprofile_player = 0;
  pprofile_pad = 0;
  first_button_press = 1;
  pne_set_players_name_to_default(player_name, &pne_char_position);
  pprofile_stage_var = -1;
  // Run only starts the process; it advances with the frames below. The stage was set to -1
  // beforehand so that a value left from earlier cannot pass for stage 0.
  Run([] { run_create_profile_stages(); });
  ASSERT_TRUE(until_stage_impl([this] { Frame(); }, 0));
  pp_name_entry_proces_char_entry("CHARACTER_END");
  ASSERT_TRUE(until_stage_impl([this] { Frame(); }, 1));
  // Sets the screen's answer directly instead of pressing a button.
  button_answer = 1;
  ASSERT_TRUE(until_stage_impl([this] { Frame(); }, 2));
  // Leaving the name stage drops the padding: "PLAYER 1__" becomes "PLAYER 1".
  EXPECT_STREQ(player_name, "PLAYER 1");
  button_answer = 1;
  ASSERT_TRUE(until_stage_impl([this] { Frame(); }, 3));
  ppc_transition_pause(0);  // the screen hands the pad back
  // Enters symbols by pad row. The empty frame after each press releases the button, so the same
  // row twice in a line counts as two presses.
  auto enter = [this](std::initializer_list<s32> rows) {
    for (s32 row : rows) {
      Frame(1u << row, 0);
      Frame();
    }
  };
  enter({ROW_UP, ROW_LEFT, ROW_DOWN, ROW_RIGHT, ROW_L1, ROW_L2});  // symbols 1 to 6
  ASSERT_TRUE(until_stage_impl([this] { Frame(); }, 4));
  EXPECT_EQ(std::vector<u8>(player_sigil, player_sigil + 6), (std::vector<u8>{1, 2, 3, 4, 5, 6}));
  // Six ups are symbol 1 six times, which does not match 1 to 6. The check at the top of the loop
  // shows that the first two failures stay at stage 4; the third goes back to stage 3.
  for (s32 attempt = 0; attempt < 3; ++attempt) {
    EXPECT_EQ(pprofile_stage_var, 4) << attempt;
    enter({ROW_UP, ROW_UP, ROW_UP, ROW_UP, ROW_UP, ROW_UP});
  }
  ASSERT_TRUE(until_stage_impl([this] { Frame(); }, 3));
  // START clears a half-entered sigil; then the right one twice reaches the card stage.
  enter({ROW_R1, ROW_R1, ROW_START, ROW_UP, ROW_LEFT, ROW_DOWN, ROW_RIGHT, ROW_L1, ROW_L2});
  ASSERT_TRUE(until_stage_impl([this] { Frame(); }, 4));
  EXPECT_EQ(std::vector<u8>(player_sigil, player_sigil + 6), (std::vector<u8>{1, 2, 3, 4, 5, 6}));
  enter({ROW_UP, ROW_LEFT, ROW_DOWN, ROW_RIGHT, ROW_L1, ROW_L2});
  ASSERT_TRUE(until_stage_impl([this] { Frame(); }, 5));
  // The card: written into the first free slot, then done.
  Frames(2);
  button_answer = 1;
  ASSERT_TRUE(until_stage_impl([this] { Frame(); }, 6));
  EXPECT_EQ(storage_status[0].card_image.profiles[0].slot_used, 1u);
  EXPECT_STREQ(storage_status[0].card_image.profiles[0].name, "PLAYER 1");
  // The answer on the last stage ends the process.
  button_answer = 1;
  Frames(3);
  EXPECT_FALSE(Running());
}

// ---- View, delete and lookup
// ---------------------------------------------------------------------

TEST_F(Screens, TheWalkWrapsBetweenTheCards) {
  s32 d = 0, s = 0;
  // Back from the first slot of card A lands on the last slot of card B, and forward from there
  // returns to the start.
  profile_walk_backward(&d, &s);
  EXPECT_EQ(std::make_pair(d, s), std::make_pair(1, 6));
  profile_walk_forward(&d, &s);
  EXPECT_EQ(std::make_pair(d, s), std::make_pair(0, 0));
  d = 0, s = 6;
  profile_walk_forward(&d, &s);
  EXPECT_EQ(std::make_pair(d, s), std::make_pair(1, 0));
}

TEST_F(Screens, FiveProfilesOpenOnTheThirdWithTwoIconsEitherSide) {
  Insert(CardWith("a.card", {{1, "A", {1, 1, 1, 1, 1, 1}, 1}, {5, "B", {1, 1, 1, 1, 1, 1}, 2}}),
         CardWith("b.card", {{0, "C", {1, 1, 1, 1, 1, 1}, 3},
                             {2, "D", {1, 1, 1, 1, 1, 1}, 4},
                             {6, "E", {1, 1, 1, 1, 1, 1}, 5}}));
  pv_recalculate_profiles_and_position(&pv_cursor.pos_device, &pv_cursor.pos_slot, &pv_cursor.count,
                                       &pv_cursor.index);
  EXPECT_EQ(pv_cursor.count, 5);
  // The view opens on count / 2. In walk order, card A before card B and slots ascending, the five
  // are A, B, C, D, E, so index 2 is C.
  EXPECT_EQ(pv_cursor.index, 2);
  EXPECT_STREQ(ppv_get_current_profile_name(), "C");
  // Seven places with the current profile in the middle one, number 3. A place with no profile
  // gets -1 for both device and slot.
  s32 devices[7], slots[7];
  ppv_carousel_places(devices, slots);
  EXPECT_EQ(std::vector<s32>(devices, devices + 7), (std::vector<s32>{-1, 0, 0, 1, 1, 1, -1}));
  EXPECT_EQ(std::vector<s32>(slots, slots + 7), (std::vector<s32>{-1, 1, 5, 0, 2, 6, -1}));

  // The cursor moves one profile per call and never past the ends.
  ppv_update_profile_cursor(5);
  // The 5 is ignored, and the 2 below moves the cursor by one, not by two.
  EXPECT_EQ(pv_cursor.index, 2);
  ppv_update_profile_cursor(2);
  EXPECT_EQ(pv_cursor.index, 3);
  EXPECT_STREQ(ppv_get_current_profile_name(), "D");
  ppv_update_profile_cursor(1);
  ppv_update_profile_cursor(1);
  // The first of the two calls reached index 4, the last profile; the second had nowhere to go.
  EXPECT_EQ(pv_cursor.index, 4);
  EXPECT_STREQ(ppv_get_current_profile_name(), "E");
  // With E in the middle, B, C and D fill the places to its left and those to its right are empty.
  ppv_carousel_places(devices, slots);
  EXPECT_EQ(std::vector<s32>(devices, devices + 7), (std::vector<s32>{0, 1, 1, 1, -1, -1, -1}));
}

TEST_F(Screens, NoProfilesShowTheNoProfilesText) {
  pv_recalculate_profiles_and_position(&pv_cursor.pos_device, &pv_cursor.pos_slot, &pv_cursor.count,
                                       &pv_cursor.index);
  EXPECT_STREQ(ppv_get_current_profile_name(), "NO PROFILES");
  EXPECT_STREQ(ppv_get_current_profile_zells(0), "0");
  EXPECT_STREQ(ppv_get_current_profile_zells(9), "0");
}

TEST_F(Screens, DeletingIsRefusedWhenACardChangedBeforeTheAnswer) {
  const std::string b = CardWith("b.card", {{2, "KEEP", {1, 1, 1, 1, 1, 1}, 1}});
  // GONE on card A comes first in the walk and KEEP on card B second. The card pulled below is
  // therefore not the one holding the profile, and the deletion is refused all the same.
  Insert(CardWith("a.card", {{3, "GONE", {1, 1, 1, 1, 1, 1}, 1}}), b);
  pv_recalculate_profiles_and_position(&pv_cursor.pos_device, &pv_cursor.pos_slot, &pv_cursor.count,
                                       &pv_cursor.index);
  ASSERT_STREQ(ppv_get_current_profile_name(), "KEEP");  // index 1 of 2
  // The answer comes after card A was pulled: nothing is erased.
  on_frame_ = [&] {
    // The image path is empty once the card is out, so it is pulled just once.
    if (mcard_msg_active == 42 && card_host_image(CARD_SLOT_A)[0]) card_host_remove(CARD_SLOT_A);
  };
  Answer(42, 1);
  s32 erased = -1;
  Flow([&] {
    rvproc_sleep(1);  // the question comes up in the second frame
    erased = delete_profile_at_cursor();
  });
  EXPECT_EQ(erased, 0);
  on_frame_ = nullptr;
  EXPECT_EQ(storage_status[1].card_image.profiles[2].slot_used, 1u);
  // Without a change the answer erases it, on the card too.
  Answer(42, 1);
  Flow([&] { erased = delete_profile_at_cursor(); });
  EXPECT_EQ(erased, 1);
  Insert("", "");
  // Card B is read anew, so the empty slot is the one stored on the card.
  Insert("", b);
  EXPECT_EQ(storage_status[1].card_image.profiles[2].slot_used, 0u);
  EXPECT_EQ(storage_status[1].profile_count, 0);
}

TEST_F(Screens, TheSigilLookupSkipsLoadedProfilesAndListsDeviceZeroFirst) {
  const std::array<u8, 6> code = {2, 7, 1, 8, 2, 8};
  Insert(CardWith("a.card", {{4, "ZED", code, 1}, {5, "YOU", code, 2}}),
         CardWith("b.card", {{0, "AMY", code, 3}, {1, "OTHER", {1, 1, 1, 1, 1, 1}, 3}}));
  mark_profile_as_in_use(0, 5);  // the other player plays YOU
  // Three profiles carry the code, but YOU is in use, which leaves ZED and AMY.
  EXPECT_EQ(count_profiles_with_sigil(code.data()), 2);
  EXPECT_EQ(ppl_get_multi_profile_count(0), 0);  // no entry process runs
  entering[0] = true;
  std::memcpy(entered[0], code.data(), 6);
  EXPECT_EQ(ppl_get_multi_profile_count(0), 2);
  char** names = nullptr;
  // Returns the fixed length of the list, not the number of matches; unused entries are empty
  // strings.
  ASSERT_EQ(ppl_get_multi_profile_names(0, &names), MULTI_PROFILE_NAMES);
  EXPECT_STREQ(names[0], "ZED");
  EXPECT_STREQ(names[1], "AMY");
  EXPECT_STREQ(names[2], "");
  s32 d = 9, s = 9;
  // Matches are counted from 1: the second is AMY, on card B in slot 0. Asking for a third gives 0
  // and a device of -1.
  EXPECT_EQ(move_to_profile(2, code.data(), &d, &s), 1);
  EXPECT_EQ(std::make_pair(d, s), std::make_pair(1, 0));
  EXPECT_EQ(move_to_profile(3, code.data(), &d, &s), 0);
  EXPECT_EQ(d, -1);
}

TEST_F(Screens, TheScanFindsNoneOneOrAsksForAChoice) {
  const std::array<u8, 6> one = {1, 2, 3, 4, 5, 6}, two = {6, 5, 4, 3, 2, 1},
                          none = {9, 9, 9, 9, 9, 9};
  Insert(CardWith("a.card", {{2, "SOLO", one, 1}, {3, "TWIN A", two, 1}}),
         CardWith("b.card", {{5, "TWIN B", two, 1}}));
  s32 status = 0, d = 0, s = 0;
  player_profile* found = nullptr;
  Flow([&] { found = scan_storage_for_code(&status, 0, none.data(), &d, &s); });
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(status, SCAN_NONE);
  EXPECT_EQ(profile_code_state[0], 8);

  Flow([&] { found = scan_storage_for_code(&status, 0, one.data(), &d, &s); });
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->name, "SOLO");
  EXPECT_EQ(status, SCAN_FOUND);
  // Finding a single match also marks the profile as in use.
  EXPECT_EQ(storage_status[0].in_use[2], 1);

  // Two: the player picks the second of the list with A.
  multi_profile_cursor_p1 = 1;
  // Started with Run, not Flow, because this choice is made with a press the test sends itself.
  // The cursor set to 1 counts from 0, so it stands on TWIN B, after TWIN A from card A.
  Run([&] { found = scan_storage_for_code(&status, 0, two.data(), &d, &s); });
  Frames(5);
  EXPECT_EQ(profile_code_state[0], 10);
  Frame(CONFIRM, 0);  // A
  Frames(2);
  // `found` still held SOLO from the scan before, so it is the name and the place that prove the
  // choice.
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->name, "TWIN B");
  EXPECT_EQ(std::make_pair(d, s), std::make_pair(1, 5));
}

}  // namespace
