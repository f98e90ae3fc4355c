// card_msg_test.cpp -- the card's message boxes run as the game runs them: a message shown from a
// process with a stack, the pads pressed, then the frame's pump and the process pass. The pop-up
// screens are the sample disc's, on the screen engine's test client; the sound requests are
// recorded in place of the game's (snd_req wrapped at link time).

#include "tests/saves/card/card_msg_fixture.h"

// Runs each message box through a showing process and checks the globals it leaves: the active id,
// the answer, the popup texts and the pause. Most tests hand Run a lambda that stops inside a
// message function until a press or enough ticks let it go on, then read the captured result and
// the frame numbers kept by mark(). That state is shared by the whole program, so the table tests
// call NextCase() between rows. Sounds are checked through this replacement of snd_req, whose name
// is the mangled symbol behind the linker's wrap prefix; extern "C" stops it from being mangled a
// second time.
extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  card_msg_fixture::sounds.push_back(id);
  return 0;
}

namespace {

TEST_F(CardMsg, AQuestionFreezesTheGameInState26AndAMenuActionResumesItWithTheAnswer) {
  // -1 means that the process is still held inside the message: the message functions return 0 or
  // more in these tests, so any other value shows that the call came back.
  s32 answer = -1;
  Run([&] {
    answer = mcard_msg_no_file(CARD_SLOT_A);
    mark();
    mcard_msg_end();
  });
  EXPECT_EQ(mcard_msg_active, 4);
  EXPECT_EQ(ck_mcard_msg(), 1);
  EXPECT_EQ(is_mcardmsg_active(), 1);
  EXPECT_TRUE(procs_paused());
  EXPECT_EQ(get_game_state(), GAME_STATE_HELD_BY_MESSAGE);
  EXPECT_TRUE(Shown("pause_generic_popup"));
  EXPECT_STREQ(popup_title_text, "RVQ DATA FILE NOT FOUND");
  EXPECT_EQ(popup_type, 12);
  // The counter belongs to a process that the pause must stop. An unchanged value after the 30
  // frames proves that the game really stands, beyond procs_paused() merely saying so.
  const s32 runs = counter_runs;
  Frames(30);  // nothing pressed: the question waits and the game stands
  EXPECT_EQ(answer, -1);
  EXPECT_EQ(counter_runs, runs);
  EXPECT_TRUE(sounds.empty());

  Frame(0, CONFIRM);  // player 2's pad answers too
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(marks, (std::vector<s32>{frame}));  // the process went on in the answer's frame
  EXPECT_EQ(sounds, (std::vector<s32>{6821}));
  EXPECT_EQ(ck_mcard_msg(), 0);
  EXPECT_FALSE(procs_paused());
  EXPECT_EQ(mcard_msg_active, 0);
  EXPECT_EQ(get_game_state(), GAME_STATE_MENUS);
  EXPECT_EQ(get_current_screen_name(), nullptr);
  // The resumed game is only required to have moved on after one more frame, since the answering
  // frame itself is spent on the answer and the message's end.
  Frame();
  EXPECT_GT(counter_runs, runs);
}

// Checks that the number returned belongs to the message and not to the button: confirm is 1 in
// message 5 but 2 in 44, 33 and 34. Callers must therefore compare with the meaning given by the
// message they showed.
TEST_F(CardMsg, AnswersByMenuAction) {
  struct Case {
    const char* what;
    std::function<s32()> show;
    u32 port0, port1;  // the presses of the answering frame
    s32 answer;        // -1: still open
  };
  // Message 34 has its yes (1) on back, so a hasty confirm resets nothing. In 44 both confirm and
  // back give 2, and only the third action gives 1 and formats. Message 31 gives 1 for confirm
  // alone, as the controllers test below shows, so its two rows with both presses prove that back
  // wins, whether they come from one pad or from two.
  const Case cases[] = {
      {"5 confirm", [] { return mcard_msg_crc_failure("saving", 0); }, CONFIRM, 0, 1},
      {"5 back", [] { return mcard_msg_crc_failure("saving", 0); }, BACK, 0, 2},
      {"5 third", [] { return mcard_msg_crc_failure("saving", 0); }, 0, THIRD, 3},
      {"4 third is no answer", [] { return mcard_msg_no_file(0); }, THIRD, 0, -1},
      {"44 confirm", [] { return mcard_msg_card_changed_at_format(0); }, CONFIRM, 0, 2},
      {"44 back", [] { return mcard_msg_card_changed_at_format(0); }, BACK, 0, 2},
      {"44 third formats", [] { return mcard_msg_card_changed_at_format(0); }, THIRD, 0, 1},
      {"33 confirm removes", [] { return mcard_msg_cant_enter_tarvel("A"); }, CONFIRM, 0, 2},
      {"33 back", [] { return mcard_msg_cant_enter_tarvel("A"); }, BACK, 0, 1},
      {"34 confirm is no", mcard_msg_profile_reset_confirmation, CONFIRM, 0, 2},
      {"34 back is yes", mcard_msg_profile_reset_confirmation, BACK, 0, 1},
      {"31 confirm and back at once", mcard_msg_quit_confirmation, CONFIRM | BACK, 0, 2},
      {"31 confirm and back on two pads", mcard_msg_quit_confirmation, CONFIRM, BACK, 2},
      {"22 start confirms", [] { return mcard_msg_format_failed(1); }, 1u << ROW_START, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s32 answer = -1;
    Run([&] {
      answer = c.show();
      mcard_msg_end();
    });
    Frame(c.port0, c.port1);
    EXPECT_EQ(answer, c.answer);
    // A press the message doesn't offer must leave the question open: for the row with -1 the flag
    // stays 1 and the process stays held, which NextCase() then has to clear before the next Run.
    EXPECT_EQ(ck_mcard_msg(), c.answer == -1 ? 1 : 0);
    NextCase();
  }
}

// Messages about one player's profile store that player in mcard_msg_player under the message id,
// and the pump then listens to that port alone. Other questions take an answer from either pad.
TEST_F(CardMsg, ANamedPlayersPadAloneAnswers) {
  struct Case {
    std::function<s32()> show;
    s32 id, player, other_port;
  };
  const Case cases[] = {
      {[] { return mcard_msg_card_gone(1, "KAI"); }, 2, 1, 0},
      {[] { return mcard_msg_save_no_card_tarv_region_hault(0, "KAI"); }, 32, 0, 1},
      {[] { return mcard_msg_load_no_card_tarv_region_hault(1, "KAI"); }, 36, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    s32 answer = -1;
    Run([&] {
      answer = c.show();
      mcard_msg_end();
    });
    EXPECT_EQ(mcard_msg_player[c.id], c.player);
    // The same button goes first to the wrong port and then to the right one, so only the port can
    // explain the difference. For message 2, player 1: Frame(BACK, 0) leaves the answer at -1,
    // then Frame(0, BACK) gives 2.
    Frame(c.other_port == 0 ? BACK : 0, c.other_port == 1 ? BACK : 0);
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(ck_mcard_msg(), 1);
    Frame(c.player == 0 ? BACK : 0, c.player == 1 ? BACK : 0);
    EXPECT_EQ(answer, 2);
    NextCase();
  }
}

// A progress message asks nothing, so its process is held by ticks instead of by a press. The four
// marks bracket three waits: 90 ticks in the message, 60 in the middle sleep and 120 in the end,
// 270 in all.
TEST_F(CardMsg, AProgressMessageRunsWhilePausedAndEnds120TicksAfterItsEnd) {
  Run([&] {
    mark();
    mcard_msg_save(CARD_SLOT_B);
    mark();
    mcard_msg_middle_sleep(2, 0);
    mark();
    mcard_msg_end();
    mark();
  });
  EXPECT_EQ(mcard_msg_active, MCARD_MSG_SAVE);
  // ck_mcard_msg() reports open questions only, while is_mcardmsg_active() is also set for a
  // progress message. Code that asks whether a box is on the screen needs the second.
  EXPECT_EQ(ck_mcard_msg(), 0);
  EXPECT_EQ(is_mcardmsg_active(), 1);
  EXPECT_STREQ(
      popup_message_text,
      "Saving to Memory Card in Slot B. Do not touch the Memory Card or the POWER Button.");
  EXPECT_STREQ(popup_options_text, "");
  pause_procs(1);  // the game paused meanwhile: the showing process goes on alone
  const s32 runs = counter_runs;
  // This stops one tick short of the end: 90 + 60 + 119 = 269 frames leave the process inside
  // mcard_msg_end() with three marks, and the single Frame() below brings the fourth. An end that
  // is one tick early or late fails here.
  Frames(90 + 60 + 119);
  EXPECT_EQ(counter_runs, runs);
  // This has to be an ASSERT, because the lines below index marks and would read past its end if
  // the process had stopped earlier.
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_EQ(marks[1] - marks[0], 90);  // the message's own wait
  EXPECT_EQ(marks[2] - marks[1], 60);  // the pause after a write
  EXPECT_TRUE(Shown("pause_generic_popup"));
  EXPECT_EQ(mcard_msg_active, MCARD_MSG_SAVE);
  Frame();
  ASSERT_EQ(marks.size(), 4u);
  EXPECT_EQ(marks[3] - marks[2], 120);
  EXPECT_EQ(mcard_msg_active, 0);
  EXPECT_FALSE(procs_paused());  // the end resumes the game
  Frame();                       // the screen's exit runs at the engine's next tick
  EXPECT_EQ(get_current_screen_name(), nullptr);
  EXPECT_TRUE(sounds.empty());
}

// The pause after a write depends on three things: the message shown, the kind and the caller.
// Kind 7 skips it with caller 0 but sleeps 60 ticks with caller 1, and the deleting message never
// gets it in this table, even with kind 1.
TEST_F(CardMsg, TheMiddleSleepOnlyForTheSaveMessagesAndNotForKinds7And8OfTheProfileSave) {
  struct Case {
    void (*show)(s32);
    s32 kind, caller, ticks;
  };
  const Case cases[] = {
      {mcard_msg_save, 1, 0, 60}, {mcard_msg_auto_save, 2, 2, 60},
      {mcard_msg_save, 7, 0, 0},  {mcard_msg_save, 8, 0, 0},
      {mcard_msg_save, 7, 1, 60}, {mcard_msg_deleting_file, 1, 0, 0},
  };
  for (const Case& c : cases) {
    // Packs both values into one number for the failure trace: kind 7 with caller 1 reads as 71.
    SCOPED_TRACE(c.kind * 10 + c.caller);
    Run([&] {
      c.show(0);
      mark();
      mcard_msg_middle_sleep(c.kind, c.caller);
      mark();
    });
    // 200 frames are more than the save message's own 90 ticks plus the longest sleep of 60, so
    // both marks are there by the time their distance is taken.
    Frames(200);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[1] - marks[0], c.ticks);
    NextCase();
  }
}

// These functions turn the button into a result of their own and call no end from the lambda, so a
// caller that added mcard_msg_end() would be ending a message already gone. In message 18 back
// means retry and returns 1, while confirm returns 0.
TEST_F(CardMsg, MessagesThatEndThemselves) {
  struct Case {
    const char* what;
    std::function<s32()> show;
    u32 press;
    s32 result;
  };
  // The name conflict message yields no result to compare, so its lambda returns 0 after the call;
  // result changing from -1 to 0 then shows that the process got past the message.
  const Case cases[] = {
      {"18 retry", [] { return gc_no_space_routine("saving", 0); }, BACK, 1},
      {"18 continue", [] { return gc_no_space_routine("saving", 0); }, CONFIRM, 0},
      {"25 retry", [] { return gc_boot_space_check(nullptr); }, BACK, 2},
      {"27 closes", [] { return mcard_msg_name_conflict(), 0; }, CONFIRM, 0},
      {"42 erase", mcard_msg_confirm_erase, CONFIRM, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s32 result = -1;
    Run([&] {
      result = c.show();
      mark();
    });
    EXPECT_EQ(get_game_state(), GAME_STATE_HELD_BY_MESSAGE);
    Frame(c.press, 0);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(mcard_msg_active, 0);  // ended without the caller's mcard_msg_end
    EXPECT_EQ(get_game_state(), GAME_STATE_MENUS);
    EXPECT_EQ(get_current_screen_name(), nullptr);
    NextCase();
  }
}

// These two boxes have a single way out. Confirm closes them and lets the process go on, but the
// stored answer stays 0, so a caller can't tell anything from it and still has to end the message.
TEST_F(CardMsg, ClosingQuestionsSetNoAnswer) {
  for (auto show : {mcard_msg_profile_damaged_in_tarvel, mcard_msg_card_inaccessable_in_tarv}) {
    Run([&] {
      show();
      mark();
    });
    const s32 id = mcard_msg_active;
    Frame(BACK, 0);  // back does not close them
    EXPECT_EQ(ck_mcard_msg(), 1);
    Frame(CONFIRM, 0);
    EXPECT_EQ(ck_mcard_msg(), 0);
    EXPECT_EQ(marks.size(), 1u);
    EXPECT_EQ(mcard_msg_answer[id], 0);
    EXPECT_EQ(mcard_msg_active, id);  // the flow ends it
    NextCase();
  }
}

TEST_F(CardMsg, TextsComposedFromTheCardTexts) {
  struct Case {
    const char* what;
    std::function<void()> show;
    const char* title;
    const char* body;
    const char* options;
    s32 type;
  };
  // The texts are compared exactly, odd spacing included. A name is cut at ten characters, so the
  // sixteen letters passed for message 2 come out as 'ABCDEFGHIJ', which also protects names
  // stored without a terminator. An empty name is shown as 'error', and a null caller's text
  // simply leaves its place blank. Slots and players are zero-based in the calls: 1 becomes Slot B
  // and player 2.
  const Case cases[] = {
      {"5", [] { mcard_msg_crc_failure("saving", 1); }, "CORRUPT DATA",
       "The Grimholt Tressil file on the Memory Card in Slot B is corrupt and must be deleted.",
       "Continue without saving {, Retry }, Delete File=.", 11},
      {"18", [] { gc_no_space_routine("saving", 0); }, "NOT ENOUGH SPACE TO SAVE",
       "There is not enough space on the Memory Card in Slot A . To save Grimholt Tressil, 1 file "
       "and 58 blocks are required.",
       "Continue without saving {,   Retry },\nManage Memory Card =.   ", 11},
      {"12 without a caller's text", [] { mcard_msg_mu_removed(nullptr, 0); },
       "NO MEMORY CARD INSERTED", "No Memory Card found in Slot A.",
       "Continue without   {, Retry }", 12},
      {"2, a name without its terminator", [] { mcard_msg_card_gone(1, "ABCDEFGHIJKLMNOP"); },
       "PROFILE NOT FOUND",
       "Unable to locate profile for player 2. Insert original Memory Card for profile: "
       "'ABCDEFGHIJ'. ",
       "Retry? yes{ or no}", 12},
      {"32, an empty name", [] { mcard_msg_save_no_card_tarv_region_hault(0, ""); },
       "PROFILE NOT FOUND",
       "Unable to locate profile for player 1.   Insert original Memory Card for profile: "
       "'error'. Retry: yes{ or no}",
       "{ to retry or } to quit without saving", 11},
      {"29", [] { mcard_msg_no_cards_at_settings(); }, "NO MEMORY CARDS ARE INSERTED",
       "There are no Memory Cards inserted. Insert a Memory Card with at least 1 file and 58 "
       "blocks of free space to save game settings.",
       "Continue without saving {, Retry }", 11},
      {"3", [] { mcard_msg_no_storage("game settings"); }, "RVQ DATA FILE NOT FOUND",
       "Could not save game settings.  Grimholt Tressil data file not found and could not be "
       "created.",
       "", 9},
      {"38", [] { mcard_msg_save_successful(); }, "SAVE SUCCESSFUL", "  ", "", 2},
      {"46", [] { mcard_msg_delete_failed_generic(); }, "DELETE FAILED", "", "", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Nothing is pressed before the checks: the title, body, options and layout are already set
    // while the process is still held in the message.
    Run(c.show);
    EXPECT_STREQ(popup_title_text, c.title);
    EXPECT_STREQ(popup_message_text, c.body);
    EXPECT_STREQ(popup_options_text, c.options);
    EXPECT_EQ(popup_type, c.type);
    NextCase();
  }
}

// The popup layout is chosen by message and language together, so adding a language means checking
// each message: the save error uses 5 in language 0 but 4 in language 2, and the quit question
// uses 5 in language 2.
TEST_F(CardMsg, LayoutsOfOneLanguage) {
  struct Case {
    s32 (*show)();
    s32 language, type;
  };
  const Case cases[] = {
      {mcard_msg_save_error_tarv_region, 0, 5}, {mcard_msg_save_error_tarv_region, 2, 4},
      {mcard_msg_confirm_erase, 0, 9},          {mcard_msg_confirm_erase, 1, 2},
      {mcard_msg_quit_confirmation, 2, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    language = c.language;
    Run([&] { c.show(); });
    EXPECT_EQ(popup_type, c.type);
    NextCase();
  }
  // No language is set for this call, so it runs in whatever NextCase() leaves behind; only
  // language 3, set below, is expected to change the layout from 11 to 10.
  Run([] { mcard_msg_card_inaccessable_in_tarv(); });
  EXPECT_EQ(popup_type, 11);
  NextCase();
  language = 3;
  Run([] { mcard_msg_card_inaccessable_in_tarv(); });
  EXPECT_EQ(popup_type, 10);
}

// A text that doesn't fit is replaced as a whole, never cut, so the player sees one fixed word and
// not half a sentence. The expected word is compared with exactly this spelling.
TEST_F(CardMsg, TextsTooLongForThePopupShowUninitalized) {
  const std::string long_caller(600, 'x');
  Run([&] { mcard_msg_no_storage(long_caller.c_str()); });
  EXPECT_STREQ(popup_message_text, "uninitalized");
  NextCase();
  // 16 + 1 + 110 + 1 + 2 + 1 + 22 characters: too long for an options line of 128.
  const std::string caller(110, 'y');
  // The 110 letters make a line of 153 characters, well over the 128 available, although the same
  // caller's text would still fit the larger body.
  Run([&] { mcard_msg_crc_failure(caller.c_str(), 0); });
  EXPECT_STREQ(popup_options_text, "uninitalized");
  // 511 characters is the longest body checked here as kept whole; with its terminator it takes
  // 512 bytes.
  set_memcard_popup_message_body_text(std::string(511, 'b').c_str());
  EXPECT_EQ(std::string(popup_message_text), std::string(511, 'b'));
  // Layouts up to 12 are used by the messages above. A number outside the range, too high or
  // negative, becomes layout 2 and is not stored as given.
  set_memcard_popup_message_type(13);
  EXPECT_EQ(popup_type, 2);
  set_memcard_popup_message_type(-1);
  EXPECT_EQ(popup_type, 2);
}

// The memory scheme decides both which popup screen is opened and which art slot it is loaded
// into, so a new scheme needs an entry for each. The ladder scheme uses the pause popup with slot
// 0.
TEST_F(CardMsg, ThePopupScreenAndItsSlotFollowTheMemoryScheme) {
  struct Case {
    s32 scheme;
    const char* screen;
    s32 slot;
  };
  const Case cases[] = {
      {SMM_MENU, "c_generic_popup", 0x90046},         {SMM_ATTRACT, "c_generic_popup", 0x90046},
      {SMM_OSSARY, "c_generic_popup", 0x150068},      {SMM_PSELECT, "c_generic_popup", 0x17006A},
      {SMM_FIGHTING, "pause_generic_popup", 0x50014}, {SMM_PUZZLE, "pause_generic_popup", 0x70039},
      {SMM_LADDER, "pause_generic_popup", 0},
  };
  // The section system works on the ARAM heap, so the heap is set up before it, and both come
  // before the first change of scheme.
  gc_aram_init();
  gc_aram_hvmem_heap_setup();
  init_section_system();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme);
    set_section_memory_scheme(c.scheme);
    Run([] { mcard_msg_save(0); });
    EXPECT_TRUE(Shown(c.screen));
    EXPECT_EQ(screen_engine_art_slot(), c.slot);
    NextCase();
  }
  set_section_memory_scheme(SMM_TARVEL);
  EXPECT_STREQ(memcard_popup_screen(), MCARD_POPUP_ADVENTURE);
  EXPECT_EQ(get_pause_menu_ssh(), 0x60026);
  // Leaves the fighting scheme selected, since the scheme is global and would otherwise carry over
  // into later tests.
  set_section_memory_scheme(SMM_FIGHTING);
}

// The state is set by hand, with no process and no screen, and the pump is called directly. For an
// id it has no routine for it must still drop the question flag and lift the pause, or the game
// would stand forever; it plays no sound.
TEST_F(CardMsg, ThePumpOnAnUnknownIdOnlyResumes) {
  pause_procs(1);
  mcard_hault_msg_active = 1;
  mcard_msg_active = 47;
  mcard_msg_handler();
  EXPECT_EQ(ck_mcard_msg(), 0);
  EXPECT_FALSE(procs_paused());
  EXPECT_TRUE(sounds.empty());
}

TEST_F(CardMsg, ThePumpKeepsTheControllersAsTheyWere) {
  s32 answer = -1;
  Run([&] { answer = mcard_msg_quit_confirmation(); });
  turn_controllers_off();
  // Taken after the controllers are turned off, so a pump that switched them on to read the press
  // and forgot to put them back would be caught.
  const s32 before = get_controller_disabled_state();
  Frame(CONFIRM, 0);  // answered with the controllers on for the routine
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(get_controller_disabled_state(), before);
}

// The question and the progress messages share one held game state. It has to last across the
// answer and the messages that follow, and only the final end returns to the menus, after 60 + 60
// + 120 ticks. The early return means that no mark is made unless the question was confirmed.
TEST_F(CardMsg, AFlowThatEndsOnAProgressMessageLeavesNoHeldState) {
  Run([&] {
    if (mcard_msg_format_confirmation(0) != 1) return;
    f_writing_to_memcard = 1;
    mcard_msg_formating(0);
    mcard_msg_format_successful(0);
    mcard_msg_end();
    mark();
  });
  Frame(CONFIRM, 0);
  EXPECT_EQ(get_game_state(), GAME_STATE_HELD_BY_MESSAGE);
  Frames(60 + 60 + 120);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(get_game_state(), GAME_STATE_MENUS);
  EXPECT_EQ(f_writing_to_memcard, 0);
  EXPECT_EQ(mcard_msg_active, 0);
}

// The function is called straight from the test and not through Run, so there is no process to put
// to sleep and it returns 0 at once. The question stays open, and the pump later files the answer
// under the message id, here 2 for back in entry 4. A 0 from such a call is no choice of the
// player's.
TEST_F(CardMsg, AQuestionWhereNothingCanWaitGetsNoAnswerAndStaysForThePump) {
  EXPECT_EQ(mcard_msg_no_file(0), 0);
  EXPECT_EQ(ck_mcard_msg(), 1);
  Frame(0, BACK);
  EXPECT_EQ(ck_mcard_msg(), 0);
  EXPECT_EQ(mcard_msg_answer[4], 2);
}

TEST_F(CardMsg, TheModeSwitchForgetsTheMessage) {
  Run([] { mcard_msg_save(0); });
  clear_mcard_msg_active();
  EXPECT_EQ(mcard_msg_active, 0);
  EXPECT_EQ(is_mcardmsg_active(), 0);
}

}  // namespace

using CardMsgDeathTest = CardMsg;

TEST_F(CardMsgDeathTest, ManagingAFullCardNamesItsImageAndRestarts) {
  // Without a command line to re-execute, a restart ends the program with status 0. The card
  // in slot A is made (blank) where the library is started.
  const std::string image =
      (std::filesystem::temp_directory_path() / "df_card_msg_manage_test.card").string();
  // The statement runs in a child process, so the restart's exit can't end the test program.
  // _Exit(3) is reached only if the restart did not happen and then fails the expected status 0.
  // The last argument is a pattern matched against the child's error output.
  EXPECT_EXIT(
      {
        card_host_init(image.c_str(), nullptr);
        Run([] { gc_no_space_routine("saving", CARD_SLOT_A); });
        Frame(THIRD, 0);
        std::_Exit(3);
      },
      testing::ExitedWithCode(0), "Slot A is the image '" + image + "'.*cardtool");
  // The child made the image, but the file outlives it, so the parent removes it.
  std::filesystem::remove(image);
}

// The device layer's format asks through these messages: on an unformatted card, confirm formats
// it (the formatting and success messages then run their ticks with the writing flag set), back
// leaves it as it was.
TEST_F(CardMsg, TheFormatAsksThroughTheMessageBoxes) {
  profile_install();  // the format's questions
  const std::string image =
      (std::filesystem::temp_directory_path() / "df_card_msg_format_test.card").string();
  static u8 work[CARD_WORKAREA_SIZE];
  // Unmounts straight after each mount, so the probe leaves the slot as it found it, and hands
  // back the mount's result as the proof of whether the card is formatted.
  auto mounts = [&] {
    const s32 result = CARDMount(CARD_SLOT_A, work, nullptr);
    CARDUnmount(CARD_SLOT_A);
    return result;
  };
  for (const u32 answer : {BACK, CONFIRM}) {
    SCOPED_TRACE(answer == BACK ? "back" : "confirm");
    CardProperties props;
    props.formatted = false;
    std::string error;
    // Both passes use the same path, so the image is made unformatted again each time; otherwise
    // the second pass would depend on what the first had left.
    ASSERT_EQ(card_image_make(image.c_str(), props, true, &error), CARD_RESULT_READY) << error;
    card_host_init(image.c_str(), nullptr);
    s32 formatted = -1, writing = 0;
    Run([&] {
      formatted = gc_format_procedure(CARD_SLOT_A);
      writing = f_writing_to_memcard;
      mark();
      mcard_msg_end();
    });
    EXPECT_EQ(mcard_msg_active, 19);
    Frame(answer, 0);
    if (answer == BACK) {
      EXPECT_EQ(formatted, 0);
    } else {
      EXPECT_EQ(mcard_msg_active, 20);
      EXPECT_EQ(f_writing_to_memcard, 1);
      // The formatting and success messages take 60 ticks each before gc_format_procedure()
      // returns. The 120 ticks below belong to the lambda's own mcard_msg_end(). After back there
      // is nothing to wait for, because ending a question takes no ticks.
      Frames(60 + 60);
      EXPECT_EQ(formatted, 1);
      EXPECT_EQ(writing, 0);  // cleared as the format ends
      EXPECT_STREQ(popup_title_text, "FORMAT SUCCESSFUL");
      Frames(120);
    }
    EXPECT_EQ(mcard_msg_active, 0);
    EXPECT_EQ(get_game_state(), GAME_STATE_MENUS);
    EXPECT_EQ(mounts(), answer == BACK ? CARD_RESULT_BROKEN : CARD_RESULT_READY);
    // Starts the host cards again without an image before the file is rewritten by the next pass
    // or removed at the end.
    card_host_init(nullptr, nullptr);
    NextCase();
  }
  std::filesystem::remove(image);
}
