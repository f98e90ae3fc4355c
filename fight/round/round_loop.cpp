// round_loop.cpp -- a fight's rounds: the fight's and the round's set-up, the round loop that the
// fight process runs after loading, the end of a round with its counting, and the reset between
// rounds.

#include <cstring>

#include "audio/game/game_sound.h"
#include "combat/lifebars/lifebars.h"
#include "combat/stance/stance.h"
#include "combat/styles/styles.h"
#include "fight/camera/camera.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "fight/round/round.h"
#include "fight/round/round_local.h"
#include "frontend/client/client.h"
#include "frontend/menus/menus.h"
#include "kernel/math/mtrand2.h"
#include "particles/twod/pfx2d.h"
#include "saves/card/memcard.h"
#include "scene/anim/rv_anim.h"
#include "scene/art/art.h"
#include "scene/limbs/limbs.h"
#include "scene/twod/twod.h"

// Plays a fight as a chain of rounds. game_init clears the match once, then each pass of
// p_game_loop plays one round: round_init sets it up, the camera and messages introduce it, the
// clock runs it and round_over judges it. When the match goes on, round_over has already reset the
// fighters and p_game_loop returns for the next pass; otherwise end_of_match picks the next mode
// and never comes back. The steps talk through g_game_info's flags, round_winner for the round and
// winner for the match, so the order in which these are read and cleared matters.
SERVICE_TABLE_DEFINE(round_services, ROUND_SERVICES, fight_round);

// The match's winner as 1 or 2, and -1 until the match is decided. Player records are indexed from
// 0, hence the winner - 1 and p + 1 found throughout.
s32 winner = -1;
s32 game_loop_count = 0;
// Raised by round_over for an undecided round and dropped again by round_init, so a request lasts
// no longer than the gap between two rounds.
s32 go_into_major_pain_please = 0;
s32 go_into_twitch_death_please = 0;
s32 g_GameLossesInARow = 0;
item demo_text_item, demo_blinker_item;

namespace {

constexpr s32 ATTRACT_LOGO_ID = 0x20A1, ATTRACT_LOGO_LAYER = 30, ATTRACT_LOGO_Y = 35;
constexpr s32 ATTRACT_LOGO_FROM_RIGHT = 160;
constexpr sec_slot_handle ATTRACT_LOGO_SLOT = 0x50014;
constexpr s32 DEMO_TEXT_ID = 0x2010, DEMO_TEXT_FONT = 29, DEMO_TEXT_Y = 80, DEMO_TEXT_STRING = 1;
constexpr s32 LANGUAGE_FRENCH = 3;
constexpr s32 SOUND_IDLE_GAME = 16;
constexpr s32 PROFILE_SAVE_EVERY = 5;  // matches
constexpr s32 PID_IMPALE = 0x501B, PID_LODGED_PROJECTILE = 0x2026;
constexpr f32 ARENA_TRANSITION_WAIT = 420.0f;
constexpr f32 LATER_ROUND_WAIT = 90.0f, PRACTICE_ROUND_WAIT = 100.0f;
constexpr s32 MAJOR_PAIN_CHANCE = 75;  // in 100
// The second flag byte of a fighter object at a round's start: grounded, on the ground, held on
// the fighting line, pushed apart.
constexpr u8 ROUND_OBJECT_BEHAVIOUR =
    RVOBJ_GROUNDED | RVOBJ_PULL_DOWN | RVOBJ_TIGHTROPE | RVOBJ_PUSH_APART;

void demo_and_logo() {
  if (!demo_mode()) return;
  // The attract mode's logo in the corner, in its French form for French.
  const char* logo = get_language() == LANGUAGE_FRENCH ? "ATTRACT_LOGO_FRE" : "ATTRACT_LOGO";
  load_named_2d_pfxobj_xy(ATTRACT_LOGO_SLOT, ATTRACT_LOGO_ID, logo, 0,
                          screen_width - ATTRACT_LOGO_FROM_RIGHT, ATTRACT_LOGO_Y,
                          ATTRACT_LOGO_LAYER);
}

// The handle goes through item_check first, so a fighter whose animation process is gone is
// skipped; a live one is sent back to the start of p_animate.
void restart_animation(s32 p) {
  rvpdata_plyr* record = record_of(p);
  if (!record) return;
  if (auto* proc = reinterpret_cast<rvproc*>(item_check(&record->anim_proc)))
    xfer_proc(proc, p_animate);
}

// Round 1's camera: the arena's intro path when it has one (never in practice), else the camera
// straight on; later rounds show both fighters after a pause, or fade in after an arena finisher.
void start_round_camera() {
  // Practice never raises round_number, so each of its rounds takes this branch.
  if (g_game_info.round_number == 1) {
    SERVICE(round_services, sidekick_intro_check)();
    play_fight_intro();
    if (!demonstration()) extend_powerbars();
    return;
  }
  turn_camera_on();
  for (s32 p : {0, 1})
    if (rvpdata_plyr* record = record_of(p)) show_player(record);
  // The flag is still up from the round before, because p_game_loop lowers it only after this
  // call. It means reset_fight left the screen black, so the picture must be faded in here instead
  // of pausing.
  if (get_level_endstrike_done_flag_state()) {
    fade_from_black(20, 0);
  } else {
    rvproc_sleep(LATER_ROUND_WAIT);
  }
}

// Only the first big boss found gets the taunt: the loop returns after him, so with two of them
// player 0's record wins. The wait holds the round loop, which keeps the round's message and the
// clock behind the intro.
void big_boss_intro() {
  if (g_game_info.round_number != 1) return;
  for (s32 p : {0, 1}) {
    rvpdata_plyr* record = record_of(p);
    if (!record || !is_big_boss(record)) continue;
    if (rvproc* proc = player(p).proc.get())
      xfer_proc(proc, SERVICE(round_services, big_boss_taunt_cam_cut));
    SERVICE(round_services, big_boss_wait_for_intro)();
    return;
  }
}

// The adventure decides for itself whether the standard messages show; practice and capture fights
// start without any.
bool announce_round(s32 mode) {
  if (mode == MODE_OF_PLAY_ADVENTURE_FIGHT)
    return SERVICE(round_services, trial_show_standard_fight_messages)() != 0;
  return mode != MODE_OF_PLAY_PRACTICE && mode != MODE_OF_PLAY_BOARD_GAME_FIGHT;
}

// Counts from the control states at the moment of the call, so the answer changes once
// drop_arcade_loser has handed the loser to the computer.
s32 humans() {
  s32 n = 0;
  for (s32 p : {0, 1}) n += player(p).control_state == PLYR_CONTROL_HUMAN;
  return n;
}

// The screen to black, with the profiles saved (which fades it the same way) once the matches
// since the last save reach `due`.
void fade_and_save_if_due(s32 due) {
  if (game_save_loop_count >= due) {
    ck_do_profile_save();
  } else {
    fade_to_black(12, 1);
  }
}

// The match is over: where the game goes from the fight.
[[noreturn]] void end_of_match(s32 mode) {
  ++game_loop_count;
  ++game_save_loop_count;
  force_bgnd_num = -1;
  // Outside the demonstration, an arcade match between two humans has already lost its loser in
  // round_over, so it counts one human here and its winner keeps his character.
  if (player(0).control_state == PLYR_CONTROL_HUMAN &&
      player(1).control_state == PLYR_CONTROL_HUMAN)
    player(0).character = player(1).character = NO_CHARACTER;
  turn_controllers_off();
  set_default_switch_maps();

  if (demonstration()) {
    clear_demo_blinker();
    // The board game's attract demo plays on after its capture fights: the board goes back to
    // the attract loop by itself once its turns are played.
    if (mode != MODE_OF_PLAY_BOARD_GAME_FIGHT) {
      fade_to_black(12, 1);
      leave_fight(JUMP_ATTRACT, SERVICE(round_services, p_atm_loop));
    }
  }
  if (mode == MODE_OF_PLAY_ADVENTURE_FIGHT) {
    SERVICE(round_services, tarvel_transition_from_fight)();
    rvproc_die();
  }
  if (mode == MODE_OF_PLAY_BOARD_GAME_FIGHT) {
    SERVICE(round_services, rv_chess_transition_from_fight)();
    rvproc_die();
  }
  if (humans() == 1) {
    // With one human left his index is compared with the 1-based winner: a human at index 1 has
    // won when winner is 2. A win leads to the ladder or the ending, anything else to the continue
    // countdown.
    const s32 human = player(0).control_state == PLYR_CONTROL_HUMAN ? 0 : 1;
    if (winner == human + 1) {
      g_GameLossesInARow = 0;
      fade_and_save_if_due(PROFILE_SAVE_EVERY);
      // The flag was settled in round_over just before, when the ladder position was advanced.
      if (g_game_info.flags[1] & GI1_LADDER_COMPLETE) jump_sleep(p_do_ending, 0.0f);
      leave_fight(JUMP_SELECT, SERVICE(round_services, p_ladder_select));
    }
    jump_sleep(do_continue, 0.0f);
  }
  // Both lives full again: nobody fought, the game goes back to the attract mode.
  if (player(0).life + player(1).life == 2.0f) {
    if (game_save_loop_count != 0) {
      ck_do_profile_save();
    } else {
      fade_to_black(8, 1);
    }
    leave_fight(JUMP_ATTRACT, SERVICE(main_loop_services, p_attract_mode));
  }
  if (game_save_loop_count >= PROFILE_SAVE_EVERY) ck_do_profile_save();
  leave_fight(JUMP_SELECT, SERVICE(menu_services, p_pselect));
}

// A round in which nobody was hit ends the game: the wagers back, the profiles saved, and the
// attract mode with both players on the computer.
[[noreturn]] void idle_game_to_attract() {
  SERVICE(round_services, ck_restore_purselet)();
  ck_do_profile_save();
  turn_controllers_off();
  snd_req(SOUND_IDLE_GAME);
  rvproc_sleep(45.0f);
  SERVICE(rv_services, atm_reset_current_page)(1);
  fade_to_black(10, 1);
  for (s32 p : {0, 1}) player(p).control_state = PLYR_CONTROL_COMPUTER;
  leave_fight(JUMP_ATTRACT, SERVICE(main_loop_services, p_attract_mode));
}

// Needs the control states as they were during the match, so it must run before drop_arcade_loser.
// An arcade match between two humans counts twice: if player 2 wins and both profiles have status
// 1, his gains an arcade and a versus win, and player 1's gains one loss of each kind.
void count_profile_results(s32 mode, bool decided) {
  if (!decided) return;
  player_profile* profiles[2] = {&p1_profile, &p2_profile};
  const s32 status[2] = {p1_profile_status, p2_profile_status};
  const bool versus_match =
      humans() == 2 && (mode == MODE_OF_PLAY_ARCADE || mode == MODE_OF_PLAY_VERSUS);
  for (s32 p : {0, 1}) {
    if (status[p] != 1 || player(p).control_state != PLYR_CONTROL_HUMAN) continue;
    const bool won = winner == p + 1;
    if (mode == MODE_OF_PLAY_ARCADE)
      ++(won ? profiles[p]->arcade_wins : profiles[p]->arcade_losses);
    if (versus_match) ++(won ? profiles[p]->versus_wins : profiles[p]->versus_losses);
  }
}

// A two-human arcade match keeps only its winner on the ladder.
void drop_arcade_loser() {
  // Turns the 1-based winner into the loser's index: winner 1 gives index 1, winner 2 gives index
  // 0.
  const s32 loser = winner == 1 ? 1 : 0;
  plyr_info_struct& info = player(loser);
  info.control_state = PLYR_CONTROL_COMPUTER;
  info.start_life = 1.0f;
  if (loser == 0) {
    unload_p1_player_profile();
  } else {
    unload_p2_player_profile();
  }
  // The ladder starts over only when it changes hands. With ladder_player 0, a win by player 1
  // keeps the progress (0 equals 1 - 1), while a win by player 2 sets up a new ladder.
  if (g_game_info.ladder_player != winner - 1) SERVICE(menu_services, one_player_ladder_init)();
  g_game_info.ladder_player = winner - 1;
  // Counted after the loser's control state has changed, so it comes to 1.
  g_game_info.human_players = humans();
}

}  // namespace

void leave_fight(s32 jump, rvproc_entry* entry) {
  gamelogic_jump(jump, entry);
  rvproc_die();  // never reached from the fight's turn: the jump ends it
}

bool demonstration() { return (g_game_info.flags[4] & GI4_ATTRACT_DEMO) != 0; }

bool demo_mode() {
  const s32 mode = get_mode_of_play();
  return demonstration() && (mode == MODE_OF_PLAY_ARCADE || mode == MODE_OF_PLAY_BOARD_GAME_FIGHT);
}

// Run once per fight, before the first round. Setting round_number to 1 is what makes round_init
// place the fighters and start_round_camera play the intro.
void game_init() {
  g_game_info.flags[0] &= u8(~GI0_ROUND_SET_UP);
  for (s32 p : {0, 1}) player(p).rounds_won = 0;
  winner = -1;
  g_game_info.round_number = 1;
  f_endstrike_available = 0;
  set_level_endstrike_done_flag_state(0);
  const s32 mode = get_mode_of_play();
  if (mode == MODE_OF_PLAY_ADVENTURE_FIGHT) {
    SERVICE(round_services, trial_game_init)();
  } else if (mode == MODE_OF_PLAY_PRACTICE) {
    init_pwr_bars();
    reset_game_timer();
    // Practice alone turns the switch log on.
    turn_switch_log_on();
  } else if (demo_mode()) {
    // demo_mode fights get the clock but no power bars; a demonstration in another mode falls to
    // the last branch and gets both.
    reset_game_timer();
  } else {
    reset_game_timer();
    init_pwr_bars();
  }
  // active_style indexes the record's styles, so a value outside 0 to 2 is skipped and that
  // player's style is not shown.
  auto* show_style = SERVICE(styles_services, show_fighting_style);
  for (s32 p : {0, 1})
    if (rvpdata_plyr* record = record_of(p);
        record && record->active_style >= 0 && record->active_style < 3)
      show_style(record->styles[record->active_style], p);
  SERVICE(round_services, bleed_startup)();
  SERVICE(round_services, create_wall_monitor)();
  destroy_clock_text();
  SERVICE(round_services, reset_camera_paths)();
  clear_demo_blinker();
}

void clear_demo_blinker() {
  item_clear(&demo_text_item);
  item_clear(&demo_blinker_item);
}

void round_init() {
  const s32 mode = get_mode_of_play();
  for (s32 p : {0, 1}) {
    plyr_info_struct& info = player(p);
    // A start life of zero counts as unset and becomes a full 1.0; otherwise the fighter would
    // begin the round with no life.
    if (info.start_life == 0.0f) info.start_life = 1.0f;
    // Adventure and capture fights keep the life the fighter came with; the other modes refill it
    // each round.
    if (mode != MODE_OF_PLAY_ADVENTURE_FIGHT && mode != MODE_OF_PLAY_BOARD_GAME_FIGHT)
      info.life = info.start_life;
  }
  g_game_info.flags[0] &= u8(~(GI0_ROUND_OVER | GI0_FIGHTING));
  g_game_info.flags[0] |= GI0_ROUND_SET_UP;
  // Safe to clear only now: reset_fight has already used the last round's result to choose who
  // gets up.
  round_winner = ROUND_WINNER_NONE;
  f_endstrike_finished = 0;
  f_p1_warning_given = f_p2_warning_given = 0;
  go_into_major_pain_please = go_into_twitch_death_please = 0;
  g_game_info.endstrike_kind = -1;

  if (demonstration()) start_demo_blinker();
  // Later rounds are not placed here. reset_fight has either left the fighters near where they
  // stood or, after an arena finisher, moved them itself.
  if (g_game_info.round_number == 1) move_plyrs_to_round_start();
  rvobj* objs[2] = {player(0).obj.get(), player(1).obj.get()};
  if (objs[0] && objs[1]) {
    for (rvobj* obj : objs) {
      // Brings back the fighting-line bit that round_over takes away at the end of a round.
      obj->behaviour |= ROUND_OBJECT_BEHAVIOUR;
      obj->extra &= u8(~RVOBJ_OFF_LINE);
    }
  }
  // The process may have survived the last round, so it is looked up first to avoid running two.
  if (!find_rvproc_pid(PID_FIGHTING_LINE)) start_constrain_proc();
  if (mode != MODE_OF_PLAY_ADVENTURE_FIGHT) reset_game_timer();
  if (mode != MODE_OF_PLAY_PUZZLE) start_tunes();
}

void move_plyrs_to_round_start() {
  // In the adventure's first round the fighters are placed but not shown here.
  const bool hide_first =
      get_mode_of_play() == MODE_OF_PLAY_ADVENTURE_FIGHT && g_game_info.round_number == 1;
  auto* start_row = SERVICE(round_services, bgnd_start_row);
  for (s32 p : {0, 1}) {
    rvobj* obj = player(p).obj.get();
    round_start_row* row = start_row(p);
    if (!obj || !row) continue;
    // Keeps the heading the fighter had before the move, so it has to be read before move_player.
    row->heading = obj->ang.y;
    move_player(obj, &row->pos, &row->angles);
  }
  if (!hide_first)
    for (s32 p : {0, 1})
      if (rvpdata_plyr* record = record_of(p)) show_player(record);
  SERVICE(round_services, bgnd_swap_level)(0);
  force_midpoint_calculation_update = 1;
}

// One call plays one round. The return at the end is reached only when another round follows,
// since end_of_match does not return.
f32 p_game_loop() {
  const s32 mode = get_mode_of_play();
  set_game_switch_maps();
  if (get_game_state() == GAME_STATE_FIGHT && mode != MODE_OF_PLAY_ADVENTURE_FIGHT)
    show_wins_in_a_row();
  round_init();
  for (s32 p : {0, 1}) restart_animation(p);
  demo_and_logo();
  rvproc_sleep(4.0f);

  if (mode == MODE_OF_PLAY_ADVENTURE_FIGHT) {
    SERVICE(round_services, trial_start_new_round)();
    SERVICE(round_services, trial_round_init)();
  } else {
    start_round_camera();
  }
  if (mode == MODE_OF_PLAY_BOARD_GAME_FIGHT) SERVICE(round_services, rv_chess_advantage_hud)();
  if (demonstration()) {
    xfer_camera(SERVICE(round_services, p_attract_camera), 1);
  } else {
    // If the intro is still running at this point it is cut short before the fight camera takes
    // over.
    if (!intro_done()) skip_camera_intro();
    xfer_camera(p_camera_proc, 1);
  }
  big_boss_intro();
  if (announce_round(mode)) do_fight_effect();

  // Control is given only after the camera, boss intro and message are through, right before the
  // fight is flagged as running.
  turn_controllers_on();
  g_game_info.flags[0] |= GI0_FIGHTING;
  // Lowered after start_round_camera has read it and before the fighting, so that a set flag in
  // round_over means an arena finisher in this very round.
  set_level_endstrike_done_flag_state(0);
  while (update_game_timer()) rvproc_sleep(1.0f);
  // Lets an arena finisher or level transition that is under way when the clock loop ends play
  // out, but for no more than 420 one-tick sleeps, so a flag that stays up cannot hold the round
  // here.
  for (f32 waited = 0.0f; (g_game_info.flags[0] & (GI0_ARENA_FINISHER | GI0_LEVEL_TRANSITION)) &&
                          waited < ARENA_TRANSITION_WAIT;
       waited += 1.0f)
    rvproc_sleep(1.0f);
  g_game_info.flags[0] &= u8(~GI0_FIGHTING);
  for (s32 p : {0, 1})
    if (rvpdata_plyr* record = record_of(p)) SERVICE(round_services, run_reaction_cleanup)(record);

  if (!round_over()) {
    SERVICE(round_services, player_postround_chores)();
    return 1.0f;
  }
  end_of_match(mode);
}

// Returns 1 when the match is over and 0 when another round follows. On 0 outside the adventure,
// the fighters have already been reset. trial_end_round answers the other way round, so its zero
// is turned into 1.
s32 round_over() {
  const s32 mode = get_mode_of_play();
  // A demonstration ends after a single round, with nothing counted or awarded.
  if (demonstration()) {
    destroy_rvprocs_pid(PID_FIGHTING_LINE);
    turn_controllers_off();
    return 1;
  }
  if (mode == MODE_OF_PLAY_ADVENTURE_FIGHT)
    return SERVICE(round_services, trial_end_round)() == 0 ? 1 : 0;

  g_game_info.flags[0] &= u8(~GI0_ROUND_SET_UP);
  g_game_info.flags[0] |= GI0_ROUND_OVER;
  for (s32 p : {0, 1})
    if (rvobj* obj = player(p).obj.get()) obj->behaviour &= u8(~RVOBJ_TIGHTROPE);

  const bool practice = mode == MODE_OF_PLAY_PRACTICE;
  const bool capture = mode == MODE_OF_PLAY_BOARD_GAME_FIGHT;
  // Equal sums mean the two lost no life in total: 1.0 + 1.0 against start lives of 1.0 + 1.0.
  // Practice and capture fights are exempt. The call does not return, so nothing below is counted
  // for such a round.
  if (!practice && !capture &&
      player(0).life + player(1).life == player(0).start_life + player(1).start_life)
    idle_game_to_attract();

  bool decided = false;
  // A draw matches neither value, so no round is credited and the match goes on.
  if (round_winner == ROUND_WINNER_P1 || round_winner == ROUND_WINNER_P2) {
    plyr_info_struct& w = player(round_winner - 1);
    if (practice) {
      w.wins_in_a_row = 0;
    } else if (++w.rounds_won >= game_settings.rounds_to_win || capture) {
      decided = true;
      winner = round_winner;
      g_game_info.flags[1] |= GI1_MATCH_DECIDED;
      ++w.wins_in_a_row;
    }
  }
  update_plyr_medals();

  // Taken before drop_arcade_loser can change the count, so beating a human opponent does not
  // advance the ladder below.
  const bool one_human_arcade = humans() == 1 && mode == MODE_OF_PLAY_ARCADE;
  // Read once here and handed to reset_fight later, so both uses in this round agree.
  const bool finisher_done = get_level_endstrike_done_flag_state() != 0;
  if (decided) {
    const s32 w = winner - 1;
    if (one_human_arcade && player(w).control_state == PLYR_CONTROL_HUMAN) {
      award_zells_to_player(w, g_game_info.award_amount, g_game_info.award_kind);
    } else if (g_game_info.bet_placed) {
      SERVICE(round_services, award_bet)();
    }
    ck_do_endstrike();
  } else {
    // Three undecided rounds in four raise the request, and none that ended in an arena finisher.
    if (!finisher_done && randu0(100) < MAJOR_PAIN_CHANCE) go_into_major_pain_please = 1;
    end_music();
  }

  turn_controllers_off();
  if (capture) {
    SERVICE(round_services, rv_chess_game_just_ended)();
  } else if (!practice) {
    do_win_effect();
    while (g_game_info.flags[0] & GI0_ARENA_FINISHER) rvproc_sleep(1.0f);
  }

  if (one_human_arcade && decided && player(winner - 1).control_state == PLYR_CONTROL_HUMAN) {
    const s32 complete = SERVICE(round_services, advance_ladder_position)();
    // The bit is written both ways, so a completed ladder from an earlier match cannot send
    // end_of_match to the ending.
    g_game_info.flags[1] = complete ? u8(g_game_info.flags[1] | GI1_LADDER_COMPLETE)
                                    : u8(g_game_info.flags[1] & ~GI1_LADDER_COMPLETE);
  }
  count_profile_results(mode, decided);
  // Must come after the profile counts and before end_of_match, which then sees one human who has
  // won and sends him on along the ladder.
  if (decided && humans() == 2 && mode == MODE_OF_PLAY_ARCADE) drop_arcade_loser();

  if (decided) {
    // Any wager was paid out above by award_bet, so the record can be emptied for the next match.
    init_bet_info_struct();
    return 1;
  }
  if (practice) {
    end_music();
    // round_number is left alone here, so the next practice round counts as a first round again
    // and round_init puts the fighters back at their start positions.
    reset_fight(finisher_done);
    rvproc_sleep(PRACTICE_ROUND_WAIT);
  } else {
    reset_fight(finisher_done);
    ++g_game_info.round_number;
  }
  return 0;
}

// Clears what the round left on the fighters, then takes one of two ways: without an arena
// finisher they recover where they are, with one they are moved back to the start and set up
// afresh.
void reset_fight(s32 arena_finisher_done) {
  // The impaling process goes first, so that it is no longer running when the victims are
  // released.
  destroy_rvprocs_pid(PID_IMPALE);
  for (s32 p : {0, 1})
    if (rvpdata_plyr* record = record_of(p)) {
      SERVICE(round_services, unimpale_victim)(record);
      SERVICE(round_services, reload_fan)(record);
    }
  // The processes are ended before the counts on the records are zeroed.
  destroy_rvprocs_pid(PID_LODGED_PROJECTILE);
  for (s32 p : {0, 1})
    if (rvpdata_plyr* record = record_of(p)) record->lodged_projectiles = 0;
  if (g_game_info.flags[1] & GI1_MATCH_DECIDED) return;

  if (!arena_finisher_done) {
    // The loser gets up and the winner steps back; on a draw both get up. Big bosses stay.
    for (s32 p : {0, 1}) {
      rvpdata_plyr* record = record_of(p);
      if (!record || is_big_boss(record)) continue;
      // round_winner is 1-based, and on a draw it matches neither player, so both take the branch
      // for getting up.
      if (round_winner == p + 1) {
        SERVICE(round_services, give_some_distance)(record);
      } else {
        SERVICE(round_services, getup_from_ground)(record);
      }
    }
    return;
  }
  // After an arena finishing move the round starts afresh at the start positions.
  const bool mission = get_mode_of_play() == MODE_OF_PLAY_ADVENTURE_FIGHT;
  if (mission) {
    SERVICE(round_services, start_fade_snapshot)();
  } else {
    // The screen stays black past the end of this function; start_round_camera fades it in at the
    // start of the next round.
    fade_to_black(20, 0);
  }
  SERVICE(round_services, bgnd_swap_level)(0);
  move_plyrs_to_round_start();
  rvproc_sleep(1.0f);
  SERVICE(round_services, bleed_restart)();
  for (s32 p : {0, 1}) {
    rvpdata_plyr* record = record_of(p);
    if (!record) continue;
    limb_sever_reset_limbs(&player(p));
    record->active_style = 0;
    // Player 0 loses the flipped bit and player 1 gains it, which undoes any change of sides
    // during the round.
    if (rvobj* obj = player(p).obj.get())
      obj->frame_flags =
          p == 0 ? u8(obj->frame_flags & ~RVOBJ_FLIPPED) : u8(obj->frame_flags | RVOBJ_FLIPPED);
    // The fighters' own processes are restarted in their stance, since whatever they were doing
    // belongs to the old positions.
    if (rvproc* proc = player(p).proc.get())
      xfer_proc(proc, mission ? glitch_to_stance_j_exit : blend_to_stance_j_exit);
  }
  if (!find_rvproc_pid(PID_FIGHTING_LINE)) start_constrain_proc();
  pos_cam_for_current_level();
  rvproc_sleep(1.0f);
}

// Wired as the main loop's cleanup_fight service; it empties the whole moveset table so no entry
// of the finished fight is left in it.
void cleanup_fight() { std::memset(global_movesets, 0, sizeof global_movesets); }

// Puts a single fighter back at his start row and blends him into his stance. A null record
// becomes -1 and is turned away with any other number but 0 and 1. Unlike
// move_plyrs_to_round_start it leaves the row's heading untouched.
void blend_to_round_start(rvpdata_plyr* record) {
  const s32 p = record ? record->plyr_num : -1;
  if (p != 0 && p != 1) return;
  rvobj* obj = player(p).obj.get();
  if (const round_start_row* row = SERVICE(round_services, bgnd_start_row)(p); obj && row)
    move_player(obj, &row->pos, &row->angles);
  if (rvproc* proc = player(p).proc.get()) xfer_proc(proc, blend_to_stance_j_exit);
}
