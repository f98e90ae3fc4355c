// gameutil_test.cpp -- the movie table and the choice of a movie's paths, the screen engine's
// movie numbers, the currency awards and their display, the arena finishing move's flag, the
// profile glue over stand-in card services, and the 2D routines: objects hidden by id, the
// blinking cursor and the counting number, run by the scheduler.

#include "fight/gameutil/gameutil.h"

#include <cstring>
#include <string>
#include <vector>

#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "fight/util/util.h"
#include "saves/card/memcard.h"
#include "tests/scene/twod/scene_fixture.h"

namespace {

// ---- Movies ----------------------------------------------------------------------------------

TEST(Movies, TheTableHoldsTheModeOpeningVaultAndTitleMovies) {
  // The first four rows are the movies played on a texture, and all of them share the width 256.
  for (s32 i = 0; i < 4; i++) {
    EXPECT_EQ(movie_info[i].kind, MOVIE_ON_TEXTURE) << i;
    EXPECT_EQ(movie_info[i].value, 1) << i;
    EXPECT_EQ(movie_info[i].width, 256) << i;
  }
  EXPECT_STREQ(movie_info[3].name, "TARVEL.SFD");
  EXPECT_STREQ(movie_info[4].wide_name, "OPENINGW.SFD");
  EXPECT_EQ(movie_info[4].wide_width, 736);
  for (s32 i = 5; i <= 40; i++) {
    const std::string name = movie_info[i].name;
    // rfind with position 0 can match only at the very start, so this is a test for the prefix V_
    // or VP_.
    EXPECT_TRUE(name.rfind("V_", 0) == 0 || name.rfind("VP_", 0) == 0) << i << " " << name;
    // The vault rows change height partway: rows 5 to 30 are 480 high and rows 31 to 40 are 400.
    EXPECT_EQ(movie_info[i].height, i <= 30 ? 480 : 400) << i;
    EXPECT_EQ(movie_info[i].kind, MOVIE_FULL_SCREEN) << i;
  }
  EXPECT_STREQ(movie_info[42].name, "LOGON.SFD");
  EXPECT_STREQ(movie_info[44].wide_name, "TITLEFW.SFD");
  EXPECT_EQ(movie_info[44].wide_width, 704);
}

TEST(Movies, AnIndexOutsideTheTablePlaysTheFirstRowAndVaultMoviesHaveTheirOwnFolder) {
  movie_request r;
  // 45 lies just past the last row and -1 just before the first. Both have to give the same
  // request as index 0, down to the same row pointer.
  for (s32 index : {45, -1, 0}) {
    ASSERT_TRUE(movie_request_for(index, &r)) << index;
    EXPECT_EQ(r.row, &movie_info[0]) << index;
    EXPECT_STREQ(r.name, "ARCADE.SFD");
  }
  ASSERT_TRUE(movie_request_for(41, &r));
  EXPECT_STREQ(r.path, "/movies/TITLEN.SFD");
  EXPECT_STREQ(r.name, "TITLEN.SFD");
  // This row is not part of the table, so the vault folder can only have been chosen from the row
  // itself, not from an index. The path gets the folder in front and the name gets OSSARY and a
  // backslash.
  const movie_info_row vault = {"VP_ONE.SFD", 640, 480, nullptr, 0, 0, MOVIE_FULL_SCREEN, 0};
  ASSERT_TRUE(movie_request_for_row(&vault, &r));
  EXPECT_STREQ(r.path, "/ossarymovies/VP_ONE.SFD");
  EXPECT_STREQ(r.name, "OSSARY\\VP_ONE.SFD");
}

TEST(Movies, ANameThatLeavesItsFolderOrDoesNotFitPlaysNothing) {
  const std::string long_name(250, 'A');
  // One name for each way out: empty, a climb by two dots, the same climb behind a vault prefix,
  // an absolute path, a drive letter, bare dots, a backslash, and 250 characters that do not fit
  // the request.
  const char* bad[] = {"",   "../SECRET.SFD", "V_/../../X.SFD", "/etc/passwd", "C:MOVIE.SFD",
                       "..", "SUB\\X.SFD",    long_name.c_str()};
  for (const char* name : bad) {
    const movie_info_row row = {name, 640, 480, nullptr, 0, 0, MOVIE_FULL_SCREEN, 0};
    movie_request r;
    EXPECT_FALSE(movie_request_for_row(&row, &r)) << name;
  }
  const movie_info_row none = {nullptr, 640, 480, nullptr, 0, 0, MOVIE_FULL_SCREEN, 0};
  movie_request r;
  EXPECT_FALSE(movie_request_for_row(&none, &r));
  // -7 falls back to row 0, which is a movie on a texture, so this goes through the fallback as
  // well.
  EXPECT_EQ(play_movie(-7, nullptr), 0);  // a texture movie answers 0 (no slot is set up)
}

TEST(Movies, ScreenEngineNumbersAreReducedBy200AndOnlySixPlay) {
  // 205 becomes 5 and so row 41, just as 5 does by itself. 199 is below 200, so it is not reduced
  // and matches nothing; 1000 becomes 800, which is no movie either. -1 as a row means that
  // nothing plays.
  const struct {
    s32 movie, row;
  } cases[] = {{0, 0},  {3, 3},    {4, 42},  {5, 41},   {200, 0},  {205, 41},
               {6, -1}, {206, -1}, {-1, -1}, {199, -1}, {1000, -1}};
  for (const auto& c : cases) EXPECT_EQ(screen_engine_movie_row(c.movie), c.row) << c.movie;
  screen_engine_play_movie(206);  // nothing to play, and nothing read out of the table
}

// ---- Currency --------------------------------------------------------------------------------

TEST(Currency, AnAwardGoesToTheWalletAndTheTotalEarned) {
  // The profiles are global and awards add to them, so both are emptied first to make the sums
  // below exact.
  p1_profile = {};
  p2_profile = {};
  // The record's own award amount is 350, unlike any amount passed in. last_award reads 350
  // afterwards, so it is copied from the record and not from the argument.
  g_game_info.award_amount = 350;
  g_game_info.last_award = 0;
  award_zells_to_player(0, 100, 2);
  award_zells_to_player(1, 40, 5);
  award_zells_to_player(7, 1, 5);  // any number but 0 is player 2
  EXPECT_EQ(p1_profile.wallet[2], 100u);
  EXPECT_EQ(p1_profile.earned[2], 100u);
  // Two awards reached player 2, 40 and then 1, so the wallet and the total earned both hold 41.
  EXPECT_EQ(p2_profile.wallet[5], 41u);
  EXPECT_EQ(p2_profile.earned[5], 41u);
  EXPECT_EQ(g_game_info.last_award, 350);

  // Kind 6 (no pending award), another kind outside 0..5 and a negative amount do nothing.
  g_game_info.last_award = 0;
  // Each call would change wallet 2 or last_award if it were let through, so both are checked as
  // unchanged afterwards.
  award_zells_to_player(0, 100, AWARD_NONE);
  award_zells_to_player(0, 100, -1);
  award_zells_to_player(0, -5, 2);
  EXPECT_EQ(p1_profile.wallet[2], 100u);
  EXPECT_EQ(g_game_info.last_award, 0);

  // A full wallet stays full.
  p1_profile.wallet[0] = 0xFFFFFFF0u;
  // In 32 bits the sum would wrap round to 0x7FFFFFEF and cost the player half the wallet; it has
  // to stop at the largest value.
  award_zells_to_player(0, 0x7FFFFFFF, 0);
  EXPECT_EQ(p1_profile.wallet[0], 0xFFFFFFFFu);
  p1_profile = {};
  p2_profile = {};
}

TEST(Currency, AThousandOrMoreIsDrawnNinePixelsFurtherRight) {
  // For the first player the amount starts 115 pixels right of the picture below 1000 and 124 from
  // 1000 on: 50 + 115 = 165 and 50 + 124 = 174. The second player's picture is placed from the
  // right edge, 150 pixels in.
  EXPECT_EQ(zell_award_position(0, 999).x, 50);
  EXPECT_EQ(zell_award_position(0, 999).amount_x, 165);
  EXPECT_EQ(zell_award_position(0, 1000).amount_x, 174);
  EXPECT_EQ(zell_award_position(1, 5).x, screen_width - 150);
  EXPECT_EQ(zell_award_position(1, 123456).amount_x, screen_width - 150 + 124);
}

TEST(ArenaFinisher, TheFlagTakesTheLowestBit) {
  g_game_info.flags[0] = 0;
  // 3 is binary 11, so its lowest bit sets the flag; 2 is binary 10, so it clears the flag though
  // it is not zero. Comparing the whole byte shows that the second bit of 3 does not leak into
  // another flag.
  set_level_endstrike_done_flag_state(3);
  EXPECT_EQ(get_level_endstrike_done_flag_state(), 1);
  EXPECT_EQ(g_game_info.flags[0], GI0_ARENA_FINISHER_DONE);
  set_level_endstrike_done_flag_state(2);
  EXPECT_EQ(get_level_endstrike_done_flag_state(), 0);
  EXPECT_EQ(g_game_info.flags[0], 0);
}

// ---- Fixture: the 2D layer and the scheduler -----------------------------------------------

class GameUtil : public SceneTwod {
 protected:
  static inline std::vector<std::string>* log = nullptr;
  static inline s32 result = -1;

  void SetUp() override {
    SceneTwod::SetUp();
    log = &log_;
    result = -1;
  }
  void TearDown() override {
    log = nullptr;
    // The mode is global and several tests change it, so it goes back to the menus after each.
    mode_of_play = MODE_OF_PLAY_MENUS;
    SceneTwod::TearDown();
  }
  std::vector<std::string> log_;
};

// ---- Currency display ------------------------------------------------------------------------

TEST_F(GameUtil, TheAwardShowsThePictureAndTheBarButNothingForAnUnknownKind) {
  named_["ZELL_GOLD"] = solid(8, 8, 255, 200, 0);
  named_["LAD_ZELLBAR"] = solid(8, 8, 40, 40, 40);
  // Kind 1 leads to the gold picture registered above, so the award below finds a texture under
  // the name it asks for.
  gameutil_services.ladder_zell_type_to_string = [](s32 kind) {
    return kind == 1 ? "ZELL_GOLD" : "ZELL_OTHER";
  };
  show_zell_award(0, 500, AWARD_NONE, 100);
  // The list has to be quite empty: without a kind, not even the bar may appear.
  EXPECT_EQ(first_rvhdr(&screen_obj_list), nullptr);

  show_zell_award(0, 500, 1, 100);
  std::vector<rvpdata_screen_obj*> pictures;
  // The screen list can hold objects of more than one type, so the vtable is compared before the
  // cast; a text read as a picture would give meaningless fields.
  for (rvptr* n = first_rvptr(&screen_obj_list); n; n = next_rvptr(n))
    if (n->target.get()->vtbl == &vtbl_rvpdata_screen_obj)
      pictures.push_back(reinterpret_cast<rvpdata_screen_obj*>(n->target.get()));
  // An assertion, not an expectation, because the lines below index both entries.
  ASSERT_EQ(pictures.size(), 2u);
  // The list is ordered by layer, the bar (49) before the picture (48).
  EXPECT_EQ(pictures[0]->x, 49);
  EXPECT_EQ(pictures[0]->layer, 49);
  EXPECT_EQ(pictures[1]->x, 50);
  EXPECT_EQ(pictures[1]->y, 100);
  EXPECT_EQ(pictures[1]->layer, 48);
  for (rvpdata_screen_obj* p : pictures) EXPECT_EQ(p->id, ZELL_AWARD_ID);
}

// ---- Profiles --------------------------------------------------------------------------------

struct card_calls {
  // Counts the calls to the card services and keeps the arguments of the last write. A card or
  // type of -1 means that nothing was written.
  s32 validated = 0, tarv_validated = 0, cancelled = 0, written = 0;
  s32 card = -1, type = -1;
  std::string message;
};
card_calls calls;

// Clears the counters and installs card services whose location check answers the given card for
// both save rules. Call it before each scenario, as the counts start again from zero here.
void card_services(s32 card_for_save) {
  calls = {};
  static s32 card;
  // Assigned apart from its declaration: a static's initialiser runs once only, so a later call
  // with another card would otherwise keep the first one.
  card = card_for_save;
  gameutil_services.validate_save_location = [](s32, s32) { return calls.validated++, card; };
  gameutil_services.validate_tarv_save_location = [](s32, s32) {
    return calls.tarv_validated++, card;
  };
  gameutil_services.cancel_pending_save = [] { calls.cancelled++; };
  gameutil_services.save_to_memcard_w_error = [](s32 c, s32 type, const char* message) {
    calls.written++;
    calls.card = c;
    calls.type = type;
    // A std::string must not be built from a null pointer, so a save without a message is recorded
    // as an empty text.
    calls.message = message ? message : "";
    return 1;  // written
  };
}

TEST_F(GameUtil, ASaveInAnAdventureFightOrOfAProfileNotFromACardLeavesTheCardAlone) {
  card_services(1);
  // The profile counts as loaded from a card, so only the mode can refuse the first save. The
  // second save has a mode that allows it and a status of 0, so only the status can refuse that
  // one.
  p1_profile_status = 1;
  p1_profile_slot = 2;
  mode_of_play = MODE_OF_PLAY_ADVENTURE_FIGHT;
  EXPECT_EQ(save_profile(0, 1), 0);
  mode_of_play = MODE_OF_PLAY_ARCADE;
  p1_profile_status = 0;
  EXPECT_EQ(save_profile(0, 1), 0);
  // Neither location check was reached: the refusal has to come before the card is touched at all,
  // not just before the write.
  EXPECT_EQ(calls.validated + calls.tarv_validated + calls.written, 0);
}

TEST_F(GameUtil, ASaveGoesIntoTheCardImageAtTheProfilesSlotAndIsWritten) {
  card_services(1);
  mode_of_play = MODE_OF_PLAY_VERSUS;
  p2_profile_status = 1;
  p2_profile_slot = 4;
  std::strcpy(p2_profile.name, "MARROW");
  // The slot in the card image is emptied first, so the name found there later must have been put
  // there by this save.
  storage_status[1].card_image.profiles[4] = {};
  calls.written = 0;
  EXPECT_EQ(save_profile(1, 3), 1);
  EXPECT_EQ(calls.written, 1);
  EXPECT_EQ(calls.card, 1);
  EXPECT_EQ(calls.type, 3);
  EXPECT_STREQ(storage_status[1].card_image.profiles[4].name, "MARROW");

  // In the adventure, its own saves are checked by the adventure's rule.
  mode_of_play = MODE_OF_PLAY_ADVENTURE;
  // The two saves share one set of counters. One validation of each kind at the end means each
  // save was checked by its own rule and not by both.
  EXPECT_EQ(save_profile(1, 8), 1);
  EXPECT_EQ(calls.tarv_validated, 1);
  EXPECT_EQ(calls.validated, 1);
  p2_profile = {};
  p2_profile_status = 0;
  p2_profile_slot = -1;
}

TEST_F(GameUtil, ARefusedLocationCancelsThePendingSave) {
  // The cards are numbered 0 and 1, so these are the answers just outside on both sides. Each has
  // to cancel once and write nothing.
  for (s32 card : {-1, 2}) {
    card_services(card);
    p1_profile_status = 1;
    p1_profile_slot = 0;
    mode_of_play = MODE_OF_PLAY_ARCADE;
    EXPECT_EQ(save_profile(0, 1), 0) << card;
    EXPECT_EQ(calls.cancelled, 1) << card;
    EXPECT_EQ(calls.written, 0) << card;
  }
  // The location is accepted this time, so only the slot number can stop the save; without that
  // check the copy would run past the profiles of the card image.
  card_services(0);
  p1_profile_slot = 7;  // a slot the card does not have
  EXPECT_EQ(save_profile(0, 1), 0);
  EXPECT_EQ(calls.written, 0);
  p1_profile_status = 0;
  p1_profile_slot = -1;
}

// The caller of load_profile: a process with a stack, as the select screens are.
s32 load_result = -1;
s32 load_player = 0;
// load_profile waits for its answer while other processes run, so it has to be called from a
// process. load_result keeps its -1 until the call returns, which is how the tests tell waiting
// from finished.
f32 p_loader_caller() {
  static const u8 code[PROFILE_CODE_SYMBOLS] = {1, 2, 3, 4, 5, 6};
  load_result = load_profile(load_player, code, "ASH");
  return -1.0f;
}

// The card search's answer, and what it was asked.
s32 scan_answer, scan_card, scan_slot;
std::string scanned_name;
u8 scanned_code[PROFILE_CODE_SYMBOLS];

class Profiles : public GameUtil {
 protected:
  void SetUp() override {
    GameUtil::SetUp();
    load_result = -1;
    scanned_name.clear();
    // The card scanner runs: the card states are not read again.
    ASSERT_NE(proc_create(p_idle, PID_STORAGE_SCANNER), nullptr);
    // Copies the code and the name at once instead of keeping the pointers, then answers with the
    // card, slot and status that the test has set.
    gameutil_services.scan_storage_for_code = [](s32, const u8* code, const char* name, s32* card,
                                                 s32* slot) {
      std::memcpy(scanned_code, code, sizeof scanned_code);
      scanned_name = name;
      *card = scan_card;
      *slot = scan_slot;
      return scan_answer;
    };
    // Starts every test with both players unloaded, since the profiles and their status are
    // global.
    unload_player_profiles();
  }
  void TearDown() override {
    unload_player_profiles();
    // Loading a profile overwrites the player's rumble setting, so both go back to on.
    p1_rumble_on = p2_rumble_on = 1;
    GameUtil::TearDown();
  }
  // Starts the calling process and runs frames until it has a result or the frames run out; a
  // return of -1 means that it is still waiting.
  s32 load(s32 player, s32 frames = 5) {
    load_player = player;
    EXPECT_NE(proc_create(p_loader_caller, 0x7001), nullptr);
    for (s32 i = 0; i < frames && load_result < 0; i++) frame();
    return load_result;
  }
};

TEST_F(Profiles, AFoundProfileIsCopiedInWithItsCardSlotAndRumble) {
  storage_status[1].card_image.profiles[3] = {};
  std::strcpy(storage_status[1].card_image.profiles[3].name, "ASH");
  storage_status[1].card_image.profiles[3].rumble = 0;
  // The rumble is on here and off in the stored profile, so the 0 expected below can only have
  // come from the card.
  p2_rumble_on = 1;
  scan_answer = 0;
  scan_card = 1;
  scan_slot = 3;
  EXPECT_EQ(load(1), PROFILE_LOAD_DONE);
  EXPECT_EQ(scanned_name, "ASH");
  EXPECT_EQ(scanned_code[5], 6);
  EXPECT_EQ(p2_profile_status, 1);
  EXPECT_EQ(p2_profile_device, 1);
  EXPECT_EQ(p2_profile_slot, 3);
  EXPECT_STREQ(p2_profile.name, "ASH");
  EXPECT_EQ(p2_rumble_on, 0);
  EXPECT_EQ(profile_load_state[1], PROFILE_LOAD_DONE);
}

TEST_F(Profiles, NotFoundNothingToSearchAndErrorsAreTheirOwnStatuses) {
  // An answer of 0 is not enough: with card -1 or a slot out of range the profile still counts as
  // not found. Answer 1 means the same to the caller, and only answer 4 becomes an error.
  const struct {
    s32 answer, card, slot, status;
  } cases[] = {{0, -1, -1, PROFILE_LOAD_NOT_FOUND},
               {1, 0, 0, PROFILE_LOAD_NOT_FOUND},
               {4, 0, 0, PROFILE_LOAD_ERROR},
               {0, 1, 9, PROFILE_LOAD_NOT_FOUND}};  // a slot the card does not have
  for (const auto& c : cases) {
    scan_answer = c.answer;
    scan_card = c.card;
    scan_slot = c.slot;
    // load() runs frames only while the result is negative, so it has to be put back before each
    // case.
    load_result = -1;
    EXPECT_EQ(load(0), c.status) << c.answer << " " << c.slot;
    // A failed load leaves the player as if nothing had been loaded, with status 0 and no device.
    EXPECT_EQ(p1_profile_status, 0);
    EXPECT_EQ(p1_profile_device, -1);
  }
}

TEST_F(Profiles, ALoaderThatDiesOrHangsWithoutAnAnswerIsAnError) {
  // A card search that never comes back.
  gameutil_services.scan_storage_for_code = [](s32, const u8*, const char*, s32*, s32*) {
    // Sleeps for a million ticks, far beyond the frames run here, so the search holds the loader
    // without an answer.
    rvproc_sleep(1.0e6f);
    return 0;
  };
  load_player = 0;
  ASSERT_NE(proc_create(p_loader_caller, 0x7001), nullptr);
  frame();
  frame();
  // The loader has to be alive and the caller still waiting at this point, or killing it would
  // prove nothing.
  ASSERT_NE(find_rvproc_pid(PID_LOAD_PROFILE), nullptr);
  EXPECT_EQ(load_result, -1);
  // Nobody is left to write an answer now. The caller has to notice that the loader is gone and
  // report an error on the next frame, not wait on.
  destroy_rvprocs_pid(PID_LOAD_PROFILE);
  frame();
  EXPECT_EQ(load_result, PROFILE_LOAD_ERROR);
  EXPECT_EQ(profile_load_state[0], PROFILE_LOAD_ERROR);

  // Left alone, it is given up after the time-out, and the loader goes with it.
  EXPECT_EQ(load(1, PROFILE_LOAD_TIMEOUT_TICKS + 5), PROFILE_LOAD_ERROR);
  EXPECT_EQ(find_rvproc_pid(PID_LOAD_PROFILE), nullptr);
}

// ---- 2D objects, the cursor and the counting number --------------------------------------------

TEST_F(GameUtil, PicturesAndTextsOfOneIdAreHiddenAndShownTogether) {
  // The text below needs a loaded font; the pictures do not.
  load_sample_font(0);
  rvpdata_screen_obj* a = load_2d_pfxobj_with_texture(5, solid(4, 4, 1, 2, 3), 0, 10);
  rvpdata_screen_obj* other = load_2d_pfxobj_with_texture(6, solid(4, 4, 1, 2, 3), 0, 10);
  rvpdata_string_obj* text = string_left_xy(5, 0, "HIDE", 10, 10, 3);
  ASSERT_TRUE(a && other && text);
  // The first argument is 1 to hide and 0 to show. The picture with id 6 is there to catch a call
  // that ignores the id.
  hide_or_show_2d_obj_by_id(1, 5);
  EXPECT_TRUE(a->flags & SCREEN_OBJ_HIDDEN);
  EXPECT_TRUE(text->flags & STRING_OBJ_HIDDEN);
  EXPECT_FALSE(other->flags & SCREEN_OBJ_HIDDEN);
  hide_or_show_2d_obj_by_id(0, 5);
  EXPECT_FALSE(a->flags & SCREEN_OBJ_HIDDEN);
  EXPECT_FALSE(text->flags & STRING_OBJ_HIDDEN);
}

TEST_F(GameUtil, TheCursorBlinksWhileItsPictureLives) {
  rvpdata_screen_obj* cursor = load_2d_pfxobj_with_texture(9, solid(4, 4, 9, 9, 9), 0, 10);
  ASSERT_NE(cursor, nullptr);
  ASSERT_NE(blink_cursor(0x7002, cursor, 2, 3), nullptr);
  std::string seen;
  for (s32 i = 0; i < 10; i++) {
    frame();
    seen += (cursor->flags & SCREEN_OBJ_HIDDEN) ? 'h' : 's';
  }
  // Shown for 2 frames and hidden for 3, so ten frames hold exactly two rounds of five.
  EXPECT_EQ(seen, "sshhhsshhh");
  // The cursor's process holds a pointer to this picture, so it has to end by itself once the
  // picture is gone instead of writing its flags.
  destroy_screen_obj(cursor);
  frame();
  frame();
  EXPECT_EQ(find_rvproc_pid(0x7002), nullptr);
}

// The counting number's caller, and the texts it showed frame by frame.
rvpdata_string_obj* counted;
// A process function takes no arguments, so the count's settings are handed to it through these
// globals and must be set before it is created.
s32 count_start, count_delta, count_ticks, count_doubling;
bool count_returned;
// The display call returns only when the count is over, so count_returned tells the tests that it
// has ended, whether at the target or early.
f32 p_counter() {
  display_numerical_change(counted, 0, count_start, count_delta, count_ticks, count_doubling);
  count_returned = true;
  return -1.0f;
}

class Counting : public GameUtil {
 protected:
  // Runs one count to its end, or for the given number of frames, and returns the texts it showed.
  std::vector<std::string> run(s32 start, s32 delta, s32 ticks, s32 doubling, s32 frames = 40) {
    counted = string_left_xy(0x7100, 0, "", 0, 0, 1);
    EXPECT_NE(counted, nullptr);
    count_start = start;
    count_delta = delta;
    count_ticks = ticks;
    count_doubling = doubling;
    count_returned = false;
    EXPECT_NE(proc_create(p_counter, 0x7003), nullptr);
    std::vector<std::string> shown;
    for (s32 i = 0; i < frames && !count_returned; i++) {
      frame();
      // A text is added only when it differs from the last one, so the result lists the values in
      // order however many frames each stayed up.
      if (shown.empty() || shown.back() != counted->text.get())
        shown.push_back(counted->text.get());
    }
    return shown;
  }
  void SetUp() override {
    GameUtil::SetUp();
    load_sample_font(0);
  }
};

TEST_F(Counting, TheStepDoublesAndTheValueStopsExactlyOnTheTarget) {
  using v = std::vector<std::string>;
  // The step doubles after every 2 steps: 1, 1, 2, 2, then 4. From 6 a step of 4 would reach 10,
  // so it is cut to land on 9.
  EXPECT_EQ(run(0, 9, 1, 2), (v{"", "1", "2", "4", "6", "9"}));
  EXPECT_TRUE(count_returned);
  // The same steps downward: 5 - 1 - 1 - 2 = 1, and the next step of 2 would pass below 0, so the
  // count stops on 0.
  EXPECT_EQ(run(5, -5, 1, 2), (v{"", "4", "3", "1", "0"}));
  EXPECT_TRUE(count_returned);
  // A doubling of 0 keeps the step at 1 throughout. The values also cross 1000, where the comma
  // has to appear.
  EXPECT_EQ(run(998, 3, 1, 0), (v{"", "999", "1,000", "1,001"}));
}

TEST_F(Counting, EveryTicksPerStepTicksOneStep) {
  counted = string_left_xy(0x7100, 0, "", 0, 0, 1);
  count_start = 0;
  count_delta = 2;
  count_ticks = 3;
  count_doubling = 0;
  count_returned = false;
  ASSERT_NE(proc_create(p_counter, 0x7003), nullptr);
  std::string seen;
  for (s32 i = 0; i < 8; i++) {
    frame();
    // An empty text is recorded as a dash, so the frames before the first step stay visible in the
    // string.
    seen += counted->text.get()[0] ? counted->text.get() : "-";
  }
  // With 3 ticks a step, the text is empty for three frames, shows 1 for three and then 2 for the
  // last two of the eight.
  EXPECT_EQ(seen,
            "---1112"
            "2");
}

TEST_F(Counting, ATextThatDiesEndsTheCount) {
  counted = string_left_xy(0x7100, 0, "", 0, 0, 1);
  count_start = 0;
  // A count of 1000 single steps is far from finished after these few frames, so if it returns,
  // the death of the text must have ended it.
  count_delta = 1000;
  count_ticks = 1;
  count_doubling = 0;
  count_returned = false;
  ASSERT_NE(proc_create(p_counter, 0x7003), nullptr);
  frame();
  frame();
  // The counting process still holds this pointer and would write its next value there, so it has
  // to see that the text is gone before its next step.
  destroy_string_obj(counted);
  frame();
  frame();
  EXPECT_TRUE(count_returned);
}

}  // namespace
