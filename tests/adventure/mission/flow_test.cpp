// flow_test.cpp -- the mission fight's flow on the fake fight: the parts of a mission and the
// fresh start, the pass counter, a lost mission with and without a retry, the hand-over from the
// region, the round's life refill, the award and the music table.
#include <array>

#include "adventure/tarvel/tarvel.h"
#include "audio/game/game_sound.h"
#include "fight/round/round.h"
#include "scene/obj/rv_obj.h"
#include "tests/adventure/mission/mission_fixture.h"

namespace {

class MissionFlow : public MissionFixture {
 protected:
  // One round: the round start, the decision, the end of the round with the given winner.
  s32 play_round(s32 expected_decision) {
    trial_start_new_round();
    trial_round_init_rules();
    EXPECT_EQ(trial_check_state(), expected_decision);
    round_winner = expected_decision;
    return trial_end_round();
  }
};

constexpr s32 SUCCESS_FN = 5, FAILURE_FN = 6;

TEST_F(MissionFlow, ATwoPartMissionRunsTheNextPartAndPassesOnTheSecondWin) {
  script_function = [](s32 fn) {
    if (fn == 1) {
      trial_set_type(TRIAL_CONDITIONS);
      trial_set_num_rounds(2);
      trial_set_round_timer(60);
      trial_set_ending_functions(SUCCESS_FN, FAILURE_FN);
      trial_set_next_setup_function(2);
    }
  };
  m->mission_number = 12;
  EXPECT_EQ(play_round(1), 1);  // another round follows
  EXPECT_EQ(ran, (std::vector<s32>{1, SUCCESS_FN}));
  EXPECT_EQ(m->setup_function, 2);
  EXPECT_EQ(tarvel_save_data.last_mission_passed, 1);
  EXPECT_EQ(g_game_info.round_number, 2);
  EXPECT_EQ(resets, std::vector<s32>{0});
  EXPECT_EQ(play_round(1), 0);  // the fight is over
  EXPECT_EQ(ran, (std::vector<s32>{1, SUCCESS_FN, 2, SUCCESS_FN}));
  EXPECT_EQ(get_tarv_profile_value(TPV_MISSION_PASSES, 12), 1);
  EXPECT_EQ(g_game_info.players[0].rounds_won, 2);
}

TEST_F(MissionFlow, APartWithoutANextOneStartsTheMissionAfresh) {
  script_function = [](s32 fn) {
    if (fn == 1) {
      trial_set_type(TRIAL_CONDITIONS);
      trial_set_num_rounds(2);
      trial_set_round_timer(60);
      trial_set_ending_functions(SUCCESS_FN, FAILURE_FN);
    }
  };
  EXPECT_EQ(play_round(1), 1);
  EXPECT_EQ(m->setup_function, 0);
  trial_start_new_round();
  trial_round_init_rules();
  EXPECT_EQ(g_game_info.round_number, 1);
  EXPECT_EQ(g_game_info.players[0].rounds_won, 0);
  EXPECT_EQ(g_game_info.players[1].rounds_won, 0);
  EXPECT_EQ(ran, (std::vector<s32>{1, SUCCESS_FN, 1}));
}

TEST_F(MissionFlow, ThePassCounterCountsUpAndAFullOneStays) {
  p1_profile.tarvel.mission_pass_counters[3] = 255;
  mission_count_pass(3);
  EXPECT_EQ(p1_profile.tarvel.mission_pass_counters[3], 255);
  mission_count_pass(4);
  EXPECT_EQ(get_tarv_profile_value(TPV_MISSION_PASSES, 4), 1);
  m->mission_number = 4;
  EXPECT_EQ(trial_never_passed_this_mission(), 0);
  m->mission_number = 5;
  EXPECT_EQ(trial_never_passed_this_mission(), 1);
}

TEST_F(MissionFlow, ALostMissionWithoutARetryEndsTheFightWithPassedZero) {
  script_function = [](s32 fn) {
    if (fn == 1) {
      trial_set_type(TRIAL_CONDITIONS);
      trial_add_success_condition(0, WATCH_AT_ONCE, 1);
      trial_set_num_rounds(1);
      trial_set_round_timer(60);
      trial_set_ending_functions(SUCCESS_FN, FAILURE_FN);
    }
  };
  tarvel_save_data.last_mission_passed = 1;
  trial_start_new_round();
  trial_round_init_rules();
  g_game_info.players[0].life = 0.0f;
  EXPECT_EQ(trial_check_state(), 2);
  round_winner = 2;
  EXPECT_EQ(trial_end_round(), 0);
  EXPECT_EQ(tarvel_save_data.last_mission_passed, 0);
  EXPECT_EQ(m->result_state, 2);
  EXPECT_EQ(ran, (std::vector<s32>{1, FAILURE_FN}));
  EXPECT_TRUE(g_game_info.flags[1] & GI1_MATCH_DECIDED);
}

TEST_F(MissionFlow, ATryAgainAnswerRetriesTheMission) {
  script_function = [](s32 fn) {
    if (fn == 1) {
      trial_set_type(TRIAL_CONDITIONS);
      trial_add_success_condition(0, WATCH_AT_ONCE, 1);
      trial_set_num_rounds(1);
      trial_set_round_timer(60);
      trial_set_ending_functions(SUCCESS_FN, FAILURE_FN);
    }
    if (fn == FAILURE_FN) text_window_state = 1;  // the player confirmed "try again"
  };
  trial_start_new_round();
  trial_round_init_rules();
  round_winner = 2;
  EXPECT_EQ(trial_end_round(), 1);
  EXPECT_EQ(g_game_info.players[1].rounds_won, 0);
  EXPECT_FALSE(g_game_info.flags[1] & GI1_MATCH_DECIDED);
  EXPECT_TRUE(m->flags & MF_RESET_PENDING);
  EXPECT_EQ(m->result_state, 0);
  trial_round_init_rules();
  EXPECT_EQ(ran, (std::vector<s32>{1, FAILURE_FN, 1}));
}

// A standard fight shows its result the fight's own way: the medals and the win effect at each
// round's end, the medals again when a lost mission is retried from round 1.
TEST_F(MissionFlow, AStandardFightRedrawsTheMedalsAndTheRetryClearsThem) {
  script_function = [](s32 fn) {
    if (fn == 1) {
      trial_set_num_rounds(2);
      trial_set_ending_functions(SUCCESS_FN, FAILURE_FN);
    }
    if (fn == FAILURE_FN) text_window_state = 1;
  };
  m->flags |= MF_STANDARD_FIGHT;
  m->trial_type = TRIAL_DEFEAT;
  trial_start_new_round();
  trial_round_init_rules();
  round_winner = 2;
  EXPECT_EQ(trial_end_round(), 1);  // the drone's first win of two
  EXPECT_EQ(results_shown, "mw");
  EXPECT_EQ(g_game_info.players[1].rounds_won, 1);
  results_shown.clear();
  trial_round_init_rules();
  round_winner = 2;
  EXPECT_EQ(trial_end_round(), 1);  // lost, and retried
  EXPECT_EQ(results_shown, "mwm");
  EXPECT_EQ(g_game_info.players[1].rounds_won, 0);
  EXPECT_EQ(g_game_info.round_number, 1);
  EXPECT_TRUE(g_game_info.flags[0] & GI0_ARENA_FINISHER_DONE);
  EXPECT_EQ(resets.back(), 1);  // the full reset
  // Without the standard flag the fighters' own wrap-ups show the result.
  results_shown.clear();
  m->flags &= ~MF_STANDARD_FIGHT;
  trial_round_init_rules();
  round_winner = 1;
  trial_end_round();
  EXPECT_EQ(results_shown, "");
}

// The move message is drawn mirrored from the round's start when the hero stands on the right.
TEST_F(MissionFlow, TheMoveMessageKnowsTheHerosSideBeforeItsFirstDraw) {
  static s32 mirrored_at_draw;
  mirrored_at_draw = -1;
  const mission_hud_calls hud = mission_hud;
  mission_hud.draw_move_message = [] {
    mirrored_at_draw = current_mission()->move_message_mirrored;
  };
  script_function = [](s32 fn) {
    if (fn == 1) trial_setup_onscreen_display_items(1, 0, nullptr);
  };
  right_[0] = 1;
  trial_round_init_rules();
  EXPECT_EQ(mirrored_at_draw, 1);
  mirrored_at_draw = -1;
  EXPECT_EQ(p_flip_move_description(), 1.0f);
  EXPECT_EQ(mirrored_at_draw, -1);  // no change of side: no redraw
  right_[0] = 0;
  p_flip_move_description();
  EXPECT_EQ(mirrored_at_draw, 0);
  mission_hud = hud;
}

TEST_F(MissionFlow, TheHandOverFromTheRegionAndTheFightersItSetsUp) {
  const std::string longer(80, 'f');
  tarvel_map_setup_fight(7, 3, 1, 12, 0, MF_STANDARD_FIGHT, DRONE_LEVEL_AUTOMATIC, -2,
                         longer.c_str());
  EXPECT_EQ(std::strlen(tarvel_save_data.return_function), 63u);
  EXPECT_EQ(tarvel_save_data.mission_number, 7);
  EXPECT_EQ(tarvel_save_data.first_fighter, (1 << 16) | 3);
  EXPECT_EQ(trial_get_background_root(), -2);
  g_game_info.players[0].control_state = PLYR_CONTROL_COMPUTER;
  g_game_info.players[1].control_state = PLYR_CONTROL_HUMAN;
  trial_setup_fight();
  EXPECT_EQ(g_game_info.players[1].character, 3);
  EXPECT_EQ(g_game_info.players[1].flags[0], PLYR_ALT_COSTUME);  // costume word 1
  EXPECT_EQ(g_game_info.players[0].character, 12);
  EXPECT_EQ(g_game_info.players[0].flags[0], 0);  // costume word 0
  EXPECT_EQ(force_bgnd_num, tarvel_save_data.fight_place & 0xFFFF);
  TearDown();
  m = trial_game_init_record();
  EXPECT_EQ(m->human.get(), &g_game_info.players[1]);
  EXPECT_EQ(m->trial_type, TRIAL_DEFEAT);
  EXPECT_EQ(m->flags, MF_STANDARD_FIGHT | MF_RESET_PENDING);
  EXPECT_EQ(trial_show_standard_fight_messages(), 1);
}

TEST_F(MissionFlow, TheRoundStartRestoresTheHerosLifeAndRefillsTheDrone) {
  g_game_info.players[0].life = 0.5f;
  g_game_info.players[1].life = 0.1f;
  trial_set_round_health_restoration(0.25f);
  trial_start_new_round();
  EXPECT_FLOAT_EQ(g_game_info.players[0].life, 0.75f);
  EXPECT_FLOAT_EQ(g_game_info.players[1].life, 1.0f);
  trial_start_new_round();
  trial_start_new_round();
  EXPECT_FLOAT_EQ(g_game_info.players[0].life, 1.0f);  // not above 1.0
  trial_set_round_health_restoration(-3.0f);           // out of range: 1.0
  EXPECT_FLOAT_EQ(m->round_health_restoration, 1.0f);
  trial_set_round_health_restoration(0.0f);
  g_game_info.players[0].life = 0.2f;
  trial_start_new_round();
  EXPECT_FLOAT_EQ(g_game_info.players[0].life, 1.0f);  // refilled to the maximum
}

TEST_F(MissionFlow, AnAwardAddsItsAmountAndShowsAtMost99999) {
  static s32 shown, shown_type;
  shown = shown_type = -1;
  mission_hud.award_panel = [](s32 amount, s32 type) {
    shown = amount;
    shown_type = type;
  };
  const mission_hud_calls hud = mission_hud;
  give_zell_award(150000, 1);
  EXPECT_EQ(get_tarv_profile_value(TPV_CURRENCY_0 + 1, 0), 150000);
  EXPECT_EQ(shown, 99999);
  recorded_sounds.clear();
  give_zell_award(40, 9);  // no such currency: nothing counted, the panel still shows
  EXPECT_EQ(get_tarv_profile_value(TPV_CURRENCY_0 + 1, 0), 150000);
  EXPECT_EQ(get_tarv_profile_value(TPV_MISSION_PASSES, 0), 0);
  EXPECT_EQ(shown, 40);
  EXPECT_EQ(shown_type, 9);
  mission_hud = hud;
}

TEST_F(MissionFlow, ANegativeMusicEntryKeepsTheCurrentTrack) {
  static const s32 music[10] = {-1, -1, -1, 0x300, -1, 0x302, 0x303, -1, 0x305, 0x309};
  m->music_table = music;
  m->music_rows = 10;
  recorded_sounds.clear();
  m->flags = 0;
  trial_start_tunes();  // entries 0 to 2: all negative
  EXPECT_TRUE(recorded_sounds.empty());
  play_background_music(-4);
  EXPECT_TRUE(recorded_sounds.empty());
  m->flags = MF_STANDARD_FIGHT;
  m->music_set = 0;
  g_game_info.round_number = 2;
  trial_start_tunes();  // entry 4: negative
  EXPECT_TRUE(recorded_sounds.empty());
  trial_end_tunes();  // entry 5
  EXPECT_EQ(recorded_sounds, std::vector<s32>{0x302});
}

TEST_F(MissionFlow, TheRoundsEndStillsBothFightersObjects) {
  m->flags = MF_RESET_PENDING;  // not a standard fight, whatever an earlier hand-over left
  m->trial_type = TRIAL_CONDITIONS;
  static rvobj objects[2];
  for (s32 p = 0; p < 2; ++p) {
    objects[p] = {};
    objects[p].behaviour = RVOBJ_TIGHTROPE | RVOBJ_FACE_OPPONENT | RVOBJ_GROUNDED;
    objects[p].pos_vel = {0.1f, 0.2f, 0.3f};
    g_game_info.players[p].obj = &objects[p];
  }
  script_function = [](s32 fn) {
    if (fn == 1) trial_set_num_rounds(2);
  };
  play_round(1);
  for (s32 p = 0; p < 2; ++p) {
    EXPECT_EQ(objects[p].behaviour, RVOBJ_GROUNDED) << p;
    EXPECT_EQ(objects[p].pos_vel.x, 0.0f);
    EXPECT_EQ(objects[p].pos_vel.z, 0.0f);
    g_game_info.players[p].obj = nullptr;
  }
}

// Each fighter's wrap-up, as the end-of-round check in his own process asks for it.
TEST_F(MissionFlow, TheWrapUpsBeginOnceAndEndOnTheSecondAsk) {
  struct Case {
    s32 fighter, won;
    rvproc_entry* entry;
  } cases[] = {
      {0, 1, successful_trial_player_wrapup},
      {0, 0, successful_trial_player_wrapup},  // the hero's is the same, won or lost
      {1, 1, failed_trial_drone_wrapup},       // the drone won: the mission failed
      {1, 0, successful_trial_drone_wrapup},
  };
  m->flags = MF_RESET_PENDING;
  for (const Case& c : cases) {
    m->hero_wrapup_state = m->drone_wrapup_state = 0;
    plyr_pdata = fighter[c.fighter];
    s32& state = c.fighter == 0 ? m->hero_wrapup_state : m->drone_wrapup_state;
    EXPECT_EQ(trial_wrapup_entry(c.won), c.entry);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(trial_wrapup_entry(c.won), nullptr);  // asked again: done
    EXPECT_EQ(state, 2);
    EXPECT_EQ((c.fighter == 0 ? m->drone_wrapup_state : m->hero_wrapup_state), 0);
  }
  // A knocked-out fighter skips his own; the standard fight marks both done at once.
  m->hero_wrapup_state = m->drone_wrapup_state = 0;
  plyr_pdata = fighter[1];
  skip_end_of_trial_wrapup();
  EXPECT_EQ(m->drone_wrapup_state, 2);
  EXPECT_EQ(m->hero_wrapup_state, 0);
  m->flags |= MF_STANDARD_FIGHT;
  EXPECT_EQ(trial_wrapup_entry(1), nullptr);
  EXPECT_EQ(m->hero_wrapup_state, 2);
  // A fighter of neither side changes nothing.
  m->flags &= ~MF_STANDARD_FIGHT;
  m->hero_wrapup_state = m->drone_wrapup_state = 0;
  rvpdata_plyr stranger = {};
  plyr_pdata = &stranger;
  EXPECT_EQ(trial_wrapup_entry(1), nullptr);
  skip_end_of_trial_wrapup();
  EXPECT_EQ(m->hero_wrapup_state + m->drone_wrapup_state, 0);
  plyr_pdata = nullptr;
}

TEST_F(MissionFlow, TheWrapUpLineIsARememberedRowOfItsTable) {
  for (s32 i = 0; i < 20; ++i) {
    const bool success = i % 2 == 0;
    const mission_wrapup_row* row = pick_wrapup_row(success);
    const mission_wrapup_data& d = generic_char_wrapup_data;
    const s32 chosen = success ? d.success_row : d.failure_row;
    ASSERT_GE(chosen, 0);
    ASSERT_LT(chosen, WRAPUP_ROWS);
    EXPECT_EQ(row, &(success ? generic_char_success_table : generic_char_failure_table)[chosen]);
  }
  EXPECT_EQ(generic_char_success_table[3].sound, 60);
  EXPECT_EQ(generic_char_success_table[3].anim, 12);
  EXPECT_EQ(generic_char_failure_table[4].delay, 0.0f);
  EXPECT_EQ(generic_char_failure_table[4].anim, 18);
}

}  // namespace
