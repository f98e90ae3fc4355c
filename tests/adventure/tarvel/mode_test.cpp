// mode_test.cpp -- the adventure mode's loop and transitions on the started sample disc: the clock
// with its chimes, the camera stick by the game-mode stack, the hero's shadow strength, the
// fight's save record across the teardown, the return function, the HUD's visibility, and the
// mode's entry on a disc without adventure regions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adventure/tarvel/tarvel.h"
#include "audio/game/game_sound.h"
#include "fight/camera/camera.h"
#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/math/rv_math.h"
#include "saves/card/memcard.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"
#include "tests/adventure/mode_record.h"
#include "tests/game_started.h"

namespace {

// The ids of the sounds requested, in order, as the wrapped snd_reqi below notes them.
std::vector<s32> chimes;
// While recording: the names looked up in a script, of which "on_return" is function 7 of any.
bool recording = false;
std::vector<std::string> looked_up;
constexpr s32 ON_RETURN = 7;

}  // namespace

// The linker's --wrap option sends calls of snd_reqi here by its mangled name, which extern "C"
// keeps as written. The request is noted and no sound is started.
extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  chimes.push_back(id);
  return 0;
}

extern "C" s32 __real__Z27get_script_function_by_namePK3cmoPKc(const cmo* script, const char* name);
extern "C" s32 __wrap__Z27get_script_function_by_namePK3cmoPKc(const cmo* script,
                                                               const char* name) {
  // Outside a recording the real lookup must answer, since the scripts of the started game need
  // it.
  if (!recording) return __real__Z27get_script_function_by_namePK3cmoPKc(script, name);
  looked_up.emplace_back(name);
  return looked_up.back() == "on_return" ? ON_RETURN : 0;
}

namespace {

// Set as the map data's chime, so finding this id in the list shows that the clock asked for the
// map's own sound.
constexpr s32 CHIME = 4321;

// The stick byte of an axis value from -1 to 1.
u32 stick_word(f32 cx, f32 cy) {
  // The camera stick fills the upper two bytes; the lower two stay at rest, 127 and 126. An axis
  // of 1 gives 227 or 226 and one of -1 gives 27 or 26, so the range fits a byte.
  const u8 x = u8(127 + s32(cx * 100.0f)), y = u8(126 + s32(cy * 100.0f));
  return 127u | 126u << 8 | u32(x) << 16 | u32(y) << 24;
}

class TarvelMode : public OnModeRecord<GameOnSampleDisc> {
 protected:
  void SetUp() override {
    OnModeRecord::SetUp();
    // A failed ASSERT in the base's SetUp returns only from that function, so this one has to stop
    // by itself before it uses the record.
    if (HasFatalFailure()) return;
    tarvel_push_game_mode(TGM_FREE_ROAM);
    map_ = {};
    map_.chime_sound = CHIME;
    record_.map_data = &map_;
    record_.time_passing = 1;
    record_.port = 0;
    set_tarvel_time_units(1.0f);
    chimes.clear();
    reset_game_state();
    push_game_state(GAME_STATE_ADVENTURE);
    g_game_info.flags[1] &= u8(~GI1_CONTROLLERS_OFF);
    g_game_info.ports[0].sticks = stick_word(0.0f, 0.0f);
    tarvel_save_data = {};
  }
  // The pad's sticks, the game states and the save record are globals, so they are put back for
  // the tests that follow.
  void TearDown() override {
    OnModeRecord::TearDown();
    g_game_info.ports[0].sticks = stick_word(0.0f, 0.0f);
    reset_game_state();
    tarvel_save_data = {};
  }
  tarvel_map_data map_;
};

TEST_F(TarvelMode, MidnightChimesAndAdvancesTheDayOnce) {
  // Year, month, day, weekday, hour and minute, counted from 0: day 29 of month 11 on weekday 6 is
  // the last of its month, year and week, so one midnight carries through them all.
  record_.calendar = {2, 11, 29, 6, 23, 59};
  // Half a tick before midnight, so that the very next step crosses it.
  record_.hour_of_day = 24.0f - 0.5f * game_hours_per_tick;
  tarvel_loop_step();
  EXPECT_EQ(chimes, std::vector<s32>{CHIME});
  EXPECT_FLOAT_EQ(record_.hour_of_day, 0.0f);
  EXPECT_EQ(record_.calendar.year, 3);
  EXPECT_EQ(record_.calendar.month, 0);
  EXPECT_EQ(record_.calendar.day, 0);
  EXPECT_EQ(record_.calendar.weekday, 0);
  EXPECT_EQ(record_.calendar.hour, 0);
  EXPECT_STREQ(record_.clock.hour, "12:");
  EXPECT_STREQ(record_.clock.am_pm, "AM");
  EXPECT_EQ(record_.clock_new_day, 1);
  // The steps after midnight must neither chime again nor advance the day a second time.
  for (int i = 0; i < 10; ++i) tarvel_loop_step();
  EXPECT_EQ(chimes.size(), 1u);
  EXPECT_EQ(record_.calendar.day, 0);
}

TEST_F(TarvelMode, NoonChimesOnceWithoutANewDay) {
  record_.calendar = {2, 4, 10, 3, 11, 59};
  record_.hour_of_day = 12.0f - 0.5f * game_hours_per_tick;
  // The first of the five steps crosses noon and the other four show that the chime does not
  // repeat. The day stays at 10, as it advances at midnight alone.
  for (int i = 0; i < 5; ++i) tarvel_loop_step();
  EXPECT_EQ(chimes, std::vector<s32>{CHIME});
  EXPECT_EQ(record_.calendar.day, 10);
  EXPECT_EQ(record_.calendar.hour, 12);
  EXPECT_EQ(record_.clock_new_day, 0);
  EXPECT_STREQ(record_.clock.am_pm, "PM");
}

TEST_F(TarvelMode, StoppedClockStandsStill) {
  record_.hour_of_day = 9.5f;
  record_.calendar.hour = 9;
  // Hour and minute match the 9.5 hours set above, so the text must still read 30 after a hundred
  // steps.
  record_.calendar.minute = 30;
  stop_time_passing();
  for (int i = 0; i < 100; ++i) tarvel_loop_step();
  EXPECT_FLOAT_EQ(record_.hour_of_day, 9.5f);
  EXPECT_STREQ(record_.clock.minute, "30");
}

TEST_F(TarvelMode, CameraStickFollowsTheStackTop) {
  rvpdata_camera* cam = get_pdata_of_camera();
  ASSERT_NE(cam, nullptr);
  cam->target_angles = {0.17f, 1.0f, 0.0f};
  g_game_info.ports[0].sticks = stick_word(1.0f, 0.0f);
  f32 x = 0, y = 0;
  // Makes sure that the stick really reads as pushed; otherwise the unmoved camera below would
  // prove nothing. The values read also serve for the expected angles.
  ASSERT_TRUE(get_stick_pos(0, 1, &x, &y));
  ASSERT_GT(x, 0.5f);

  tarvel_push_game_mode(TGM_NPC);  // talking: the stick does nothing
  tarvel_loop_step();
  EXPECT_FLOAT_EQ(cam->target_angles.y, 1.0f);
  EXPECT_EQ(record_.camera_turned, 0);

  // Free roam is on top again, and the same stick now turns the camera.
  tarvel_pop_game_mode();
  tarvel_loop_step();
  // The yaw is turned by up to 0.035 a tick, from 1.0 to 0.965 with x at 1. The pitch does not add
  // up: it is set from the stick's place, 0.3 y around 0.17.
  EXPECT_NEAR(cam->target_angles.y, 1.0f - 0.035f * x, 1e-5);
  EXPECT_NEAR(cam->target_angles.x, norm_angle(0.3f * y + 0.17f), 1e-5);
  EXPECT_EQ(record_.camera_turned, 1);

  push_game_state(GAME_STATE_ADVENTURE_TEXT);  // a text on screen: no camera either
  const f32 yaw = cam->target_angles.y;
  tarvel_loop_step();
  EXPECT_FLOAT_EQ(cam->target_angles.y, yaw);
}

TEST_F(TarvelMode, HeroShadowStrengthRampsAndNoHeroMeansNoArea) {
  tarvel_loop_step();
  EXPECT_EQ(record_.hero_nav_area, -1);
  rvobj* hero = get_rvobj_frame(0x8000, nullptr);
  ASSERT_NE(hero, nullptr);
  hero->pos = {500.0f, 0.0f, 500.0f};
  item_set(&record_.hero, as_rvhdr(hero));
  // The strength climbs by 0.1 a tick and is held at 1: 0.75, 0.85, 0.95, 1.
  record_.hero_shadow_strength = 0.75f;
  tarvel_loop_step();
  EXPECT_NEAR(record_.hero_shadow_strength, 0.85f, 1e-6);
  for (int i = 0; i < 5; ++i) tarvel_loop_step();
  EXPECT_FLOAT_EQ(record_.hero_shadow_strength, 1.0f);
  destroy_rvobj(hero);
  // Any area other than -1 will do here, so that the reset by the next step can be seen.
  record_.hero_nav_area = 3;
  tarvel_loop_step();  // the stale item counts as no hero
  EXPECT_EQ(record_.hero_nav_area, -1);
}

TEST_F(TarvelMode, TheSaveRecordSurvivesOnlyTheAdventuresModes) {
  tarvel_save_data.returning = 1;
  tarvel_save_data.mission_number = 12;
  // The mode of play decides what the clean-up keeps: going to the adventure's fight, the record
  // must last for the way back; going to the menus, it is cleared.
  set_mode_of_play(MODE_OF_PLAY_ADVENTURE_FIGHT);
  cleanup_tarvel();
  EXPECT_EQ(tarvel_save_data.returning, 1);
  EXPECT_EQ(tarvel_pdata, nullptr);
  set_mode_of_play(MODE_OF_PLAY_MENUS);
  // The first clean-up has left tarvel_pdata null, so this one also has to work without a mode
  // record.
  cleanup_tarvel();
  EXPECT_EQ(tarvel_save_data.returning, 0);
  EXPECT_EQ(tarvel_save_data.mission_number, 0);
}

TEST_F(TarvelMode, ReturnFunctionZeroRunsNothing) {
  // The mode process with its interpreter and a region script: a name is looked up there and its
  // function left pending for the set-up; none, "0" or a name the script lacks leave none.
  static cmo region_script;
  rvproc* mode = _create_rvproc_generic_bigstack(TARVEL_MODE_PID, 0, p_idle, 0, nullptr);
  ASSERT_NE(mode, nullptr);
  set_process_as_scriptable(mode);
  cmdscript* state = get_cmdscript_for_proc(mode);
  ASSERT_NE(state, nullptr);
  // The restore finds the interpreter through the mode process and the script through the record,
  // so both must be in place before it is called.
  record_.mode_process = mode;
  record_.region_script = &region_script;
  // From here the lookup is answered by the wrapper, so the empty region script is not searched.
  recording = true;
  const struct {
    const char* name;
    s32 pending;
    bool looked_up;
  } cases[] = {
      {"on_return", ON_RETURN, true}, {"0", 0, false}, {"", 0, false}, {"missing", 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case; a function left pending by the case before would hide a restore that
    // sets none.
    state->next_function = 0;
    looked_up.clear();
    tarvel_save_data.returning = 1;
    tarvel_save_data.last_mission_passed = 1;
    std::strcpy(tarvel_save_data.return_function, c.name);
    tarvel_restore_saved_state();
    EXPECT_EQ(state->next_function, c.pending);
    EXPECT_EQ(looked_up,
              c.looked_up ? std::vector<std::string>{c.name} : std::vector<std::string>{});
    // The restore uses up the return flag and the name but keeps the mission's result.
    EXPECT_EQ(tarvel_save_data.returning, 0);
    EXPECT_EQ(tarvel_save_data.return_function[0], '\0');
    EXPECT_EQ(tarvel_save_data.last_mission_passed, 1);
  }
  // A name that fills its whole field is read to its last byte, never past it.
  looked_up.clear();
  // Fills the field without a terminating zero. The name looked up must then be one character
  // shorter than the field.
  std::memset(tarvel_save_data.return_function, 'a', sizeof tarvel_save_data.return_function);
  tarvel_restore_saved_state();
  EXPECT_EQ(looked_up, std::vector<std::string>{
                           std::string(sizeof tarvel_save_data.return_function - 1, 'a')});
  EXPECT_EQ(tarvel_save_data.return_function[0], '\0');
  // The flag is a global: left on, later tests would get the made-up lookup.
  recording = false;
  rvhdr_destroy(&mode->hdr);
}

TEST_F(TarvelMode, JumpIntoAFightFillsThePlayersAndTheRecord) {
  g_game_info.players[0].port = 1;
  // The record's port is 0, so the hero is player 2, at index 1. He gets the first fighter and
  // human control, and player 1 gets the second fighter under scripted control.
  g_game_info.players[1].port = 0;  // player 2 holds the hero's port
  record_.region_number = 4;
  // The low half is the character, 2; the bit above it asks for the alternative costume.
  tarvel_save_data.first_fighter = (1 << 16) | 2;
  tarvel_save_data.second_fighter = 7;
  tarvel_save_data.drone_level = 8;
  g_game_info.player_assignment = 0;
  tarvel_transition_to_fight(1);
  EXPECT_EQ(g_game_info.player_assignment, 1);
  EXPECT_EQ(tarvel_save_data.returning, 1);
  EXPECT_EQ(tarvel_save_data.region, 4);
  EXPECT_EQ(g_game_info.players[1].character, 2);
  EXPECT_EQ(g_game_info.players[1].control_state, PLYR_CONTROL_HUMAN);
  EXPECT_NE(g_game_info.players[1].flags[0] & PLYR_ALT_COSTUME, 0);
  EXPECT_EQ(g_game_info.players[0].character, 7);
  EXPECT_EQ(g_game_info.players[0].control_state, PLYR_CONTROL_SCRIPTED);
  EXPECT_NE(find_rvproc_pid(0x9013), nullptr);
  // The process the transition started is removed before it gets a tick, so the test does not go
  // on into the fight.
  destroy_rvprocs_pid(0x9013);
  g_game_info.player_assignment = 0;
  g_game_info.players[0].port = 0;
  g_game_info.players[1].port = 1;
}

TEST_F(TarvelMode, HudShowsTheArrowOnlyWithTheBeam) {
  ASSERT_NE(load_font(0), nullptr);  // the system art's font
  rvpdata_string_obj* hour = string_left_xy(0x8302, 0, "12:", 10, 10, 0);
  // A picture record without a sprite: the HUD's visibility only flips its flags.
  auto* arrow =
      reinterpret_cast<rvpdata_screen_obj*>(get_rvpdata_generic(sizeof(rvpdata_screen_obj)));
  // Clears the payload so that no flag is set by chance before the HUD is hidden.
  if (arrow) zero_pdata_payload(sizeof(rvpdata_screen_obj), as_rvhdr(arrow));
  ASSERT_NE(hour, nullptr);
  ASSERT_NE(arrow, nullptr);
  item_set(&record_.hud_strings[HUD_HOUR], as_rvhdr(hour));
  item_set(&record_.hud_pictures[HUD_ARROW], as_rvhdr(arrow));
  tarvel_hide_hud();
  EXPECT_EQ(record_.hud_shown, 0);
  EXPECT_NE(hour->flags & STRING_OBJ_HIDDEN, 0u);
  EXPECT_NE(arrow->flags & SCREEN_OBJ_HIDDEN, 0u);
  tarvel_show_hud();
  EXPECT_EQ(record_.hud_shown, 1);
  EXPECT_EQ(hour->flags & STRING_OBJ_HIDDEN, 0u);
  // Showing the HUD brings back the strings, but the arrow stays hidden while beam_shown is 0.
  EXPECT_NE(arrow->flags & SCREEN_OBJ_HIDDEN, 0u);
  record_.beam_shown = 1;
  tarvel_show_hud();
  EXPECT_EQ(arrow->flags & SCREEN_OBJ_HIDDEN, 0u);
  destroy_rvpdata_generic(as_rvhdr(arrow));
  tarvel_hide_hud();  // a destroyed element is skipped
  rvhdr_destroy(as_rvhdr(hour));
}

TEST_F(TarvelMode, RegionBookkeeping) {
  p1_profile.tarvel.current_region = 2;
  p1_profile.tarvel.objective_index = 5;
  set_tarvel_region_number(3);
  EXPECT_EQ(p1_profile.tarvel.current_region, 3);
  EXPECT_EQ(get_previous_tarvel_region_number(), 2);
  EXPECT_EQ(p1_profile.tarvel.objective_index, 0);
  // Set again so that a reset of the objective would show when the same region is given twice.
  p1_profile.tarvel.objective_index = 5;
  set_tarvel_region_number(3);  // the same region: nothing changes
  EXPECT_EQ(p1_profile.tarvel.objective_index, 5);
  EXPECT_EQ(get_previous_tarvel_region_number(), 2);
}

TEST_F(TarvelMode, ObjectiveIndexSearchesFromTheLastRow) {
  std::memset(&p1_profile.tarvel, 0, sizeof p1_profile.tarvel);
  p1_profile_tarvel = &p1_profile.tarvel;
  // Rows are plain words here: word 6 holds the kind of the value that completes the row and word
  // 7 its index.
  s32 rows[3][8] = {};
  for (auto& r : rows) r[6] = TPV_STORY_FLAG;
  rows[0][7] = 10;
  rows[1][7] = 11;
  rows[2][7] = 12;
  EXPECT_EQ(tarvel_objective_index(rows, 3), 0);
  // Row 1 is found although the flag of row 0 is not set: the search runs from the last row down
  // and stops at the first one met. With none met the index is 0.
  set_tarv_profile_value(TPV_STORY_FLAG, 11, 1);
  EXPECT_EQ(tarvel_objective_index(rows, 3), 1);
  set_tarv_profile_value(TPV_STORY_FLAG, 12, 1);
  EXPECT_EQ(tarvel_objective_index(rows, 3), 2);
  rows[2][6] = -1;  // a row without a completion value is current
  // Flag 12 is cleared so that row 2 can be chosen only for its -1.
  set_tarv_profile_value(TPV_STORY_FLAG, 12, 0);
  EXPECT_EQ(tarvel_objective_index(rows, 3), 2);
  EXPECT_EQ(tarvel_objective_index(nullptr, 3), 0);
}

}  // namespace
