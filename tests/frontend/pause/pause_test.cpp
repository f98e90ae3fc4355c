// pause_test.cpp -- the pause menu and the move list on the started sample disc: who may open the
// pause menu, the schemes without a pause slot, its exits (the profiles saved after fights on a
// quit, not on a resume, the controllers and the pause bit put back), and the move list's pages
// built from an assembled character script: rows out of range, unavailable special moves, the
// buttons written for the player's map and facing, the styles' sign pictures, paging over empty
// pages and the counter.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "combat/looks/looks.h"
#include "fight/fighter/fighter.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loop/main_loop.h"
#include "fight/util/util.h"
#include "frontend/client/client.h"
#include "frontend/menus/menus.h"
#include "frontend/pause/pause.h"
#include "kernel/proc/rv_services.h"
#include "kernel/section/section.h"
#include "renderkit/rwcore.h"
#include "scene/display/display.h"
#include "tests/game_started.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"

// The profile saves the pause menu asks for, recorded in place of the card (linked with --wrap).
s32 profile_saves = 0;
extern "C" void __wrap__Z18ck_do_profile_savev() {
  ++profile_saves;
  game_save_loop_count = 0;
}

namespace {

constexpr s32 kEventB = 1015;  // the screen event of a press of B

f32 fake_select() { return 1000.0f; }

rvproc_entry* top_level_entry() {
  const rvproc* top = find_rvproc_pid(PID_TOP_LEVEL);
  return top ? top->entry.get() : nullptr;
}

class PauseMenu : public GameOnSampleDisc {
 protected:
  void SetUp() override {
    ASSERT_TRUE(started_);
    gamelogic_jump(JUMP_FIGHT, p_idle);
    set_mode_of_play(MODE_OF_PLAY_VERSUS);
    set_section_memory_scheme(SMM_FIGHTING);
    push_game_state(GAME_STATE_FIGHT);
    for (s32 p = 0; p < 2; ++p) {
      plyr_info_struct& info = g_game_info.players[p];
      info.control_state = PLYR_CONTROL_HUMAN;
      info.plyr_num = p;
      info.port = p;
      g_game_info.ports[p].owner = &info;
      g_game_info.ports[p].flags |= PORT_CONNECTED;
    }
    menu_services.p_pselect = fake_select;
    profile_saves = 0;
    game_save_loop_count = 0;
    display_off = 0;
  }
  void TearDown() override {
    display_off = 0;
    pause_procs(0);
  }
  service_guard services_;
};

// START opens the pause menu only for a human with a chosen fighter, with no screen and no pause
// menu up and, in the puzzle mode, with the board shown and no load meter.
TEST_F(PauseMenu, StartOpensItOnlyWhenEveryConditionHolds) {
  plyr_info_struct& p1 = g_game_info.players[0];
  EXPECT_TRUE(pause_menu_may_open(&p1));
  EXPECT_FALSE(pause_menu_may_open(nullptr));
  p1.control_state = PLYR_CONTROL_JOINED;
  EXPECT_FALSE(pause_menu_may_open(&p1));
  p1.control_state = PLYR_CONTROL_HUMAN;

  set_mode_of_play(MODE_OF_PLAY_PUZZLE);
  EXPECT_TRUE(pause_menu_may_open(&p1));
  display_off = 1;  // the puzzle's board is not shown
  EXPECT_FALSE(pause_menu_may_open(&p1));
  display_off = 0;
  g_game_info.flags[0] |= GI0_LOADING;
  EXPECT_FALSE(pause_menu_may_open(&p1));
  set_mode_of_play(MODE_OF_PLAY_VERSUS);  // the load meter matters only in the puzzle mode
  EXPECT_TRUE(pause_menu_may_open(&p1));
  g_game_info.flags[0] &= u8(~GI0_LOADING);

  ASSERT_TRUE(proc_create(p_idle, PID_PAUSE_MENU));
  EXPECT_FALSE(pause_menu_may_open(&p1));
  destroy_rvprocs_pid(PID_PAUSE_MENU);
  ASSERT_TRUE(proc_create(p_idle, SCREEN_TICK_PID));
  EXPECT_FALSE(pause_menu_may_open(&p1));
  destroy_rvprocs_pid(SCREEN_TICK_PID);
}

// A memory scheme without a pause slot would put the screen's art over slot 0: the pause menu
// does not open there, and the game is not paused.
TEST_F(PauseMenu, SchemesWithoutAPauseSlotRefuseIt) {
  for (s32 scheme : {6, 11}) {
    SCOPED_TRACE(scheme);
    set_section_memory_scheme(scheme);
    EXPECT_EQ(open_pause_menu(0), 0);
    EXPECT_EQ(find_rvproc_pid(PID_PAUSE_MENU), nullptr);
    EXPECT_FALSE(g_game_info.flags[1] & GI1_PAUSED);
  }
  set_section_memory_scheme(SMM_FIGHTING);
  pause_procs(0);
  turn_controllers_off();
  ASSERT_EQ(open_pause_menu(1), 1);
  rvproc* menu = find_rvproc_pid(PID_PAUSE_MENU);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->flags & RVPROC_RUN_PAUSED);
  EXPECT_TRUE(g_game_info.flags[1] & GI1_PAUSED);
  EXPECT_FALSE(g_game_info.flags[1] & GI1_CONTROLLERS_OFF);  // on while the menu is up
  const auto* d = reinterpret_cast<pause_menu_pdata*>(pdata_of_proc(menu));
  EXPECT_EQ(d->port, 1);
  EXPECT_EQ(d->controllers_off, 1);
}

// The exits: a resume puts the controllers and the switch maps back and saves nothing; a quit
// after fights saves both profiles, then jumps; the adventure's resume never saves.
TEST_F(PauseMenu, QuittingAfterFightsSavesBothProfilesResumingDoesNot) {
  const struct {
    s32 target, fights, saves;
    rvproc_entry* entry;
  } cases[] = {
      {TARGET_GAME_MODE_NONE, 2, 0, p_idle},  // resume
      {6, 2, 1, fake_select},                 // back to the player select after two fights
      {7, 0, 0, fake_select},                 // no fights since the last save
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    SetUp();
    game_save_loop_count = c.fights;
    pause_procs(0);
    turn_controllers_off();
    ASSERT_EQ(open_pause_menu(1), 1);
    // The sample disc's pause screen comes up over a few frames (its set is read), held open by
    // the screen engine; the exit is chosen, and B closes the screen as a player closes it.
    ASSERT_TRUE(run_game_frames_until([] {
      const char* name = get_current_screen_name();
      return find_rvproc_pid(SCREEN_TICK_PID) && name && std::strcmp(name, "pause_menu") == 0;
    }));
    run_game_frames(2);
    EXPECT_NE(find_rvproc_pid(PID_PAUSE_MENU), nullptr);
    EXPECT_TRUE(g_game_info.flags[1] & GI1_PAUSED);
    EXPECT_TRUE(g_game_info.flags[2] & GI2_PAUSE_MENU);
    target_game_mode = c.target;
    fire_screen_forge_event(kEventB, 1);
    run_game_frames_until([] { return !find_rvproc_pid(PID_PAUSE_MENU); });
    run_game_frames(1);
    EXPECT_EQ(find_rvproc_pid(PID_PAUSE_MENU), nullptr);
    EXPECT_EQ(profile_saves, c.saves);
    EXPECT_EQ(top_level_entry(), c.entry);
    if (c.target == TARGET_GAME_MODE_NONE) {
      EXPECT_EQ(pause_player, 1);
      EXPECT_FALSE(g_game_info.flags[1] & GI1_PAUSED);
      EXPECT_FALSE(g_game_info.flags[2] & GI2_PAUSE_MENU);
      EXPECT_TRUE(g_game_info.flags[1] & GI1_CONTROLLERS_OFF);  // off again, as when paused
      EXPECT_EQ(game_save_loop_count, c.fights);
    }
  }
}

TEST_F(PauseMenu, ExitsGoWhereTheMainMenuSendsTheSameChoice) {
  EXPECT_EQ(pause_menu_exit_of(5).entry, p_main_menu);
  EXPECT_EQ(pause_menu_exit_of(5).jump_mode, JUMP_MENUS);
  EXPECT_EQ(pause_menu_exit_of(2).jump_mode, JUMP_ADVENTURE);
  for (s32 target : {6, 7, 8, 9, 11}) {
    EXPECT_EQ(pause_menu_exit_of(target).entry, main_menu_choice_of(target).entry) << target;
    EXPECT_EQ(pause_menu_exit_of(target).jump_mode, main_menu_choice_of(target).jump_mode);
  }
  for (s32 target : {0, 1, 3, 4, 10, 24}) EXPECT_EQ(pause_menu_exit_of(target).entry, nullptr);
  set_mode_of_play(MODE_OF_PLAY_ADVENTURE);
  EXPECT_STREQ(get_pause_menu_name(), ADVENTURE_PAUSE_SCREEN);
  set_mode_of_play(MODE_OF_PLAY_VERSUS);
  EXPECT_STREQ(get_pause_menu_name(), PAUSE_MENU_SCREEN);
}

// ---- The move list ------------------------------------------------------------------------------

constexpr s32 kScriptSlot = SCRIPT_SLOT_COUNT - 1;

// A character script whose move-list table has the rows given ({page, name, extra, buttons,
// move}), after a first table that stands for the character record.
cmo* load_movelist_script(const std::vector<std::string>& rows, const char* types = nullptr) {
  std::string text = "table character int\n  row 0\nend\n";
  text += std::string("table movelist ") + (types ? types : "int string string string int") + "\n";
  for (const std::string& row : rows) text += "  row " + row + "\n";
  text += "end\n";
  return load_image(kScriptSlot, assemble_or_fail(text, "movelist.rvs"), "movelist.rvb");
}

class MoveList : public PauseMenu {
 protected:
  void SetUp() override {
    PauseMenu::SetUp();
    std::memset(&fighter_, 0, sizeof fighter_);
    list_ = reinterpret_cast<movelist_pdata*>(get_rvhdr(&vtbl_movelist, sizeof(movelist_pdata)));
    ASSERT_NE(list_, nullptr);
    std::memset(reinterpret_cast<u8*>(list_) + sizeof(rvhdr), 0, sizeof *list_ - sizeof(rvhdr));
    list_->map = default_switch_map;
    screen_share_pdata(&list_->hdr);
  }
  void TearDown() override {
    if (rv_read_instance(&list_->hdr)) rvhdr_destroy(&list_->hdr);
    unload_script(kScriptSlot);
    PauseMenu::TearDown();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    char** rows = nullptr;
    s32 columns = 0;
    const s32 n = get_movelist_strings(&rows, columns);
    EXPECT_EQ(columns, 3);
    for (s32 i = 0; i < n; ++i) names.emplace_back(rows[i * columns]);
    return names;
  }
  rvpdata_plyr fighter_;
  movelist_pdata* list_ = nullptr;
};

// Rows go to their pages in order; a page outside 0 to 3 is left out; an empty extra text shows
// as a space; paging skips the empty page 1 both ways and wraps.
TEST_F(MoveList, PagesHoldTheirRowsAndPagingSkipsEmptyPages) {
  fighter_.script = load_movelist_script({
      "0, \"JAB\", \"\", \"A\", 0",
      "2, \"SWEEP\", \"LOW\", \"B\", 0",
      "7, \"BAD\", \"\", \"A\", 0",  // no such page
      "-1, \"WORSE\", \"\", \"A\", 0",
      "0, \"CROSS\", \"HIGH\", \"X\", 0",
  });
  ASSERT_NE(fighter_.script, nullptr);
  fighter_.active_style = 1;  // an empty page: the list opens on the next with rows
  init_movelist(list_, &fighter_);
  EXPECT_EQ(list_->page_count, 3);
  EXPECT_EQ(list_->page, 2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"SWEEP"}));
  EXPECT_STREQ(movelist_get_counter(), "1 / 1");
  movelist_change_style(1);
  EXPECT_EQ(list_->page, 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"JAB", "CROSS"}));
  char** rows = nullptr;
  s32 columns = 0;
  ASSERT_EQ(get_movelist_strings(&rows, columns), 2);
  EXPECT_STREQ(rows[2], " ");
  EXPECT_STREQ(rows[5], "HIGH");
  movelist_change_style(-1);
  EXPECT_EQ(list_->page, 2);
  movelist_change_style(-1);
  EXPECT_EQ(list_->page, 0);
}

// The counter: the row's number and the row count, the first never above the count; an empty
// list counts 0 / 0. Without a registered list nothing answers.
TEST_F(MoveList, TheCounterClamps) {
  fighter_.script = load_movelist_script(
      {"0, \"A1\", \"\", \"A\", 0", "0, \"A2\", \"\", \"A\", 0", "0, \"A3\", \"\", \"A\", 0"});
  init_movelist(list_, &fighter_);
  const struct {
    s32 index;
    const char* counter;
  } cases[] = {{0, "1 / 3"}, {1, "2 / 3"},  {2, "3 / 3"},
               {3, "3 / 3"}, {99, "3 / 3"}, {-5, "1 / 3"}};
  for (const auto& c : cases) {
    movelist_change_move(c.index);
    EXPECT_STREQ(movelist_get_counter(), c.counter) << c.index;
  }
  rvhdr_destroy(&list_->hdr);
  EXPECT_EQ(movelist_get_counter(), nullptr);
  EXPECT_EQ(movelist_get_character_name(), nullptr);
}

TEST_F(MoveList, AnEmptyOrMisshapenTableGivesAnEmptyList) {
  fighter_.script =
      load_movelist_script({"0, 5, \"\", \"A\", 0"}, "int int string string int");  // misshapen
  init_movelist(list_, &fighter_);
  EXPECT_EQ(list_->page_count, 0);
  EXPECT_STREQ(movelist_get_counter(), "0 / 0");
  EXPECT_TRUE(Names().empty());
  movelist_change_style(1);  // no page with rows: no endless search
  movelist_change_move(3);
  EXPECT_STREQ(movelist_get_counter(), "0 / 0");
}

// Special moves (page 3) the fighter may not use are left out; with none left there is no
// special page and no picture for it. The hero's special move 4611 is open by his profile's mark.
s32 hero_specials_unlocked = 0;

TEST_F(MoveList, NoSpecialPageWithoutAvailableMoves) {
  fighter_services.is_mark_as_unlocked = [](s32, s32, s32) { return hero_specials_unlocked; };
  for (const s32 unlocked : {0, 1}) {
    hero_specials_unlocked = unlocked;
    if (unlocked) SetUp();  // a fresh list for the second case
    fighter_.character = CHAR_HERO;
    fighter_.script =
        load_movelist_script({"0, \"JAB\", \"\", \"A\", 0", "3, \"FLIGHT\", \"\", \"AB\", 4611"});
    ASSERT_EQ(is_special_move_available(&fighter_, 4611), unlocked);
    init_movelist(list_, &fighter_);
    EXPECT_EQ(list_->page_count, unlocked ? 4 : 1) << unlocked;
    EXPECT_EQ(list_->pages[3].count, unlocked) << unlocked;
    if (!unlocked) {
      EXPECT_EQ(item_check(&list_->pages[3].picture), nullptr);
      s32 pictures = 0;
      for (rvptr* n = first_rvptr(&screen_obj_list); n; n = next_rvptr(n))
        if (n->target->vtbl.get() == &vtbl_rvpdata_screen_obj &&
            reinterpret_cast<rvpdata_screen_obj*>(n->target.get())->id == MOVELIST_PICTURE_ID)
          ++pictures;
      EXPECT_EQ(pictures, 0);
    }
    rvhdr_destroy(&list_->hdr);
  }
}

// Each style with a sign shows the sign's texture on its page, centred, its top 392 pixels above
// the bottom, only the current page's picture shown; a style without a sign has no picture.
TEST_F(MoveList, StylePagesShowTheirSignsPicture) {
  fighter_.script =
      load_movelist_script({"0, \"JAB\", \"\", \"A\", 0", "1, \"KICK\", \"\", \"B\", 0",
                            "2, \"SWEEP\", \"\", \"B\", 0"});
  const s32 widths[2] = {100, 60};
  RwTexture* textures[2] = {};
  moveset styles[3] = {};
  for (s32 i = 0; i < 2; ++i) {
    RwRaster* raster = RwRasterCreate(widths[i], 16, 32, rwRASTERTYPETEXTURE | rwRASTERFORMAT8888);
    textures[i] = raster ? RwTextureCreate(raster) : nullptr;
    ASSERT_NE(textures[i], nullptr);
    rvpdata_screen_obj* sign = load_2d_pfxobj_with_texture(FSTYLE_SIGN_ID, textures[i], 0, 42);
    ASSERT_NE(sign, nullptr);
    pull_screen_obj(sign);
    item_set(&styles[i].style_sign, &sign->hdr);
  }
  for (s32 i = 0; i < 3; ++i) fighter_.styles[i] = &styles[i];  // style 2 has no sign
  init_movelist(list_, &fighter_);
  auto picture = [&](s32 page) {
    return reinterpret_cast<rvpdata_screen_obj*>(item_check(&list_->pages[page].picture));
  };
  for (s32 i = 0; i < 2; ++i) {
    rvpdata_screen_obj* shown = picture(i);
    ASSERT_NE(shown, nullptr) << i;
    ASSERT_TRUE(shown->sprite);
    EXPECT_EQ(shown->sprite->texture.get(), textures[i]);
    EXPECT_EQ(shown->id, MOVELIST_PICTURE_ID);
    EXPECT_EQ(shown->x, screen_width / 2 - widths[i] / 2);
    EXPECT_EQ(shown->y, screen_height - 392);
  }
  EXPECT_EQ(picture(2), nullptr);
  EXPECT_FALSE(picture(0)->flags & SCREEN_OBJ_HIDDEN);
  EXPECT_TRUE(picture(1)->flags & SCREEN_OBJ_HIDDEN);
  movelist_change_style(1);
  EXPECT_TRUE(picture(0)->flags & SCREEN_OBJ_HIDDEN);
  EXPECT_FALSE(picture(1)->flags & SCREEN_OBJ_HIDDEN);

  rvhdr_destroy(&list_->hdr);
  for (s32 i = 0; i < 2; ++i) {
    item_destroy(&styles[i].style_sign);
    RwTextureDestroy(textures[i]);
  }
}

// Button letters are written for the player's buttons: a remapped button shows in place of the
// default, and a player facing left sees the two horizontal directions exchanged.
TEST_F(MoveList, ButtonsFollowTheMapAndTheFacing) {
  fighter_.script = load_movelist_script({"0, \"M\", \"\", \"/A:\", 0"});
  init_movelist(list_, &fighter_);
  ASSERT_EQ(list_->pages[0].count, 1);
  const std::string right = list_->pages[0].buttons[0];
  EXPECT_EQ(right, "/A:");  // the default map writes the letters as they stand

  rvhdr_destroy(&list_->hdr);
  SetUp();
  fighter_.script = load_movelist_script({"0, \"M\", \"\", \"/A:\", 0"});
  list_->facing_left = 1;
  init_movelist(list_, &fighter_);
  EXPECT_EQ(std::string(list_->pages[0].buttons[0]), ":A/");

  rvhdr_destroy(&list_->hdr);
  SetUp();
  fighter_.script = load_movelist_script({"0, \"M\", \"\", \"/A:\", 0"});
  // The letters name rows of the map by their place in the character map: A is row 6, B row 5.
  std::swap(list_->map.rows[6].switch_bit, list_->map.rows[5].switch_bit);
  init_movelist(list_, &fighter_);
  EXPECT_EQ(std::string(list_->pages[0].buttons[0]), "/B:");
}

}  // namespace
