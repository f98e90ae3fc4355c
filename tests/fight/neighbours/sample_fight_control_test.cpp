// sample_fight_control_test.cpp -- the sample fight as `--humans` starts it answers its
// controllers: two human players own the first two ports and a held walk moves the first fighter
// toward the second; an ordinary punch bleeds its victim as the blood level allows; two computer
// players walk, step and land blows on each other, and fight rounds the same way every run from
// one seed.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "ai/drone/drone.h"
#include "combat/states/states.h"
#include "combat/styles/styles.h"
#include "frontend/client/client.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/neighbours/neighbours.h"
#include "fight/neighbours/neighbours_local.h"
#include "finishers/blood/blood.h"
#include "kernel/math/mtrand2.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/sdl/ax.h"
#include "platform/sdl/pad.h"
#include "tests/game_started.h"
#include "tools/padtext.h"

namespace {

class SampleFightControl : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ai_host_set_device(AI_HOST_DEVICE_FILE, nullptr);
    started_ = start_game_on_sample_disc();
  }
  void SetUp() override { ASSERT_TRUE(started_); }
  void TearDown() override { pad_host_stop_replay(); }

  // The sample fight with `humans` human players, set up as the developer's switch starts it,
  // run until the round's fight is on and the controllers answer; the generator is then seeded
  // with `seed`. The loads take as many frames as the drive needs, and the arena's scenery draws
  // random numbers in each, so a seed given before them would not fix the fight's course.
  static bool start_fight(s32 humans, u32 seed) {
    humans_ = humans;
    gamelogic_jump(JUMP_SELECT, p_select_sample_fight);
    // The loads run on the drive's thread: frames until the round's fight, for 90 seconds at most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < deadline) {
      game_frame_logic();
      if ((g_game_info.flags[0] & GI0_FIGHTING) && !(g_game_info.flags[1] & GI1_CONTROLLERS_OFF)) {
        sgenrand(seed);
        return true;
      }
    }
    return false;
  }

  static RVVECTOR pos(s32 n) { return g_game_info.players[n].obj->pos; }
  static f32 apart() {
    const RVVECTOR a = pos(0), b = pos(1);
    return std::hypot(a.x - b.x, a.z - b.z);
  }

  // In the place of the select screen: the sample players bound to their ports, into the fight.
  static f32 p_select_sample_fight() {
    set_mode_of_play(humans_ == 2 ? MODE_OF_PLAY_VERSUS : MODE_OF_PLAY_ARCADE);
    sample_stage_configure(0, false);
    standin_set_up_players(humans_);
    g_game_info.bgnd.bgnd_row = 0;
    g_game_info.flags[4] &= u8(~GI4_ATTRACT_DEMO);
    gamelogic_jump(JUMP_FIGHT, p_gamelogic);
    return -1.0f;
  }

  static inline bool started_ = false;
  static inline s32 humans_ = 0;
};

// The controllers' reads from a text of the recorded-input form.
void replay_text(const std::string& text) {
  std::vector<PadTextRun> runs;
  std::string errors;
  ASSERT_TRUE(padtext_parse(text, "test", &runs, &errors)) << errors;
  const std::vector<u8> bytes = padtext_encode(runs);
  std::string error;
  ASSERT_TRUE(pad_host_replay_bytes(bytes.data(), bytes.size(), &error)) << error;
}

TEST_F(SampleFightControl, TwoHumansOwnTheirPortsAndAHeldWalkMovesTheFirstFighter) {
  ASSERT_TRUE(start_fight(2, 7)) << "the round's fight never started";
  for (s32 p : {0, 1}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(g_game_info.ports[p].owner.get(), &g_game_info.players[p]);
    EXPECT_EQ(g_game_info.players[p].port, p);
    EXPECT_EQ(g_game_info.players[p].pdata->switch_record, p);
  }
  EXPECT_EQ(g_game_info.ports[2].owner.get(), nullptr);
  EXPECT_EQ(g_game_info.human_players, 2);

  // Nothing held: both stand.
  const RVVECTOR first = pos(0), second = pos(1);
  const f32 start_apart = apart();
  replay_text("60 - | -\n");
  for (s32 i = 0; i < 60; ++i) game_frame_logic();
  EXPECT_NEAR(apart(), start_apart, 0.05f);

  // The first player holds the d-pad toward his opponent.
  replay_text("30 dpad_right | -\n");
  for (s32 i = 0; i < 30; ++i) game_frame_logic();
  EXPECT_LT(apart(), start_apart - 0.3f) << "the held walk did not bring him closer";
  EXPECT_GT(std::hypot(pos(0).x - first.x, pos(0).z - first.z), 0.3f);
  EXPECT_LT(std::hypot(pos(1).x - second.x, pos(1).z - second.z), 0.05f)
      << "the second fighter moved on the first port's presses";
}

TEST_F(SampleFightControl, TwoComputerFightersMoveAndLandBlows) {
  ASSERT_TRUE(start_fight(0, 11)) << "the round's fight never started";
  for (s32 p : {0, 1}) EXPECT_EQ(g_game_info.players[p].control_state, PLYR_CONTROL_COMPUTER);
  const RVVECTOR start[2] = {pos(0), pos(1)};
  f32 moved[2] = {0.0f, 0.0f};
  // Forty seconds of the round at most: both move off their start and a blow lands.
  for (s32 i = 0; i < 2400; ++i) {
    game_frame_logic();
    for (s32 p : {0, 1})
      moved[p] = std::max(moved[p], std::hypot(pos(p).x - start[p].x, pos(p).z - start[p].z));
    const bool hit = g_game_info.players[0].life < 1.0f || g_game_info.players[1].life < 1.0f;
    if (hit && moved[0] > 0.3f && moved[1] > 0.3f) break;
  }
  EXPECT_GT(moved[0], 0.3f);
  EXPECT_GT(moved[1], 0.3f);
  EXPECT_LT(std::min(g_game_info.players[0].life, g_game_info.players[1].life), 1.0f)
      << "no blow landed";
}

// Against a human who stands still within reach, a computer in the attack state starts an attack
// that lands: the decision, the move's start in the fighter process and the hit all run through the
// fight's own seams.
TEST_F(SampleFightControl, AComputerInReachOfAHumanAttacksAndHitsHim) {
  ASSERT_TRUE(start_fight(1, 3)) << "the round's fight never started";
  EXPECT_EQ(g_game_info.players[0].control_state, PLYR_CONTROL_HUMAN);
  EXPECT_EQ(g_game_info.players[1].control_state, PLYR_CONTROL_COMPUTER);
  // The human a step in front of the computer, facing him.
  RVVECTOR& human = g_game_info.players[0].obj->pos;
  const RVVECTOR computer = pos(1);
  human.x = computer.x + (human.x < computer.x ? -1.0f : 1.0f);
  human.z = computer.z;
  bool attacked = false;
  // Ten seconds at most; the computer stays in the attack state without deciding again.
  for (s32 frame = 0; frame < 600 && g_game_info.players[0].life == 1.0f; ++frame) {
    g_DroneAI2.ai_state = DRONE_ATTACK;
    g_DroneAI2.next_decision_tick = u32(rv_exec_tick()) + 600;
    game_frame_logic();
    attacked |= (g_game_info.players[1].pdata->state & 0x1000) != 0;
  }
  EXPECT_TRUE(attacked) << "the computer never attacked";
  EXPECT_LT(g_game_info.players[0].life, 1.0f) << "no blow of the computer landed";
  EXPECT_EQ(g_game_info.players[1].life, 1.0f);
}

// An ordinary punch (the reactions script's hit, reaction 30) is a light blow to the face: at the
// default blood level the victim's face sprays (blood types 3 and 4, asked of his effect bank) and
// a small bleeding cycle starts on him, holding off the next for 45 ticks; at blood level 0 the
// same punch lands without any blood. (This program draws nothing, so the banks make no effects:
// what blood asks of them is watched, and the replays picture the rest.)
TEST_F(SampleFightControl, AnOrdinaryPunchBleedsItsVictimOnlyWhenTheBloodLevelAllows) {
  static std::vector<std::string> asked;
  const s32 saved_level = game_settings.blood_level;
  const blood_fx_layer saved_fx = blood_fx;
  blood_fx.find = [](const char* name, s32 owner_bits) {
    asked.push_back(name);
    return blood_fx_banks.find(name, owner_bits);
  };
  const auto sprayed = [] {
    return std::count(asked.begin(), asked.end(), "bdexsw") > 0 &&
           std::count(asked.begin(), asked.end(), "bdexfs") > 0;
  };
  for (const s32 level : {0, 3}) {
    SCOPED_TRACE(level);
    game_settings.blood_level = level;
    ASSERT_TRUE(start_fight(2, 7)) << "the round's fight never started";
    // Player 1 a step in front of player 2, who stands still.
    RVVECTOR& attacker = g_game_info.players[0].obj->pos;
    const RVVECTOR victim = pos(1);
    attacker.x = victim.x + (attacker.x < victim.x ? -1.0f : 1.0f);
    attacker.z = victim.z;
    asked.clear();
    const u32 struck_at = u32(rv_exec_tick());
    replay_text("4 b | -\n90 - | -\n");
    for (s32 frame = 0; frame < 90 && g_game_info.players[1].life == 1.0f; ++frame)
      game_frame_logic();
    ASSERT_LT(g_game_info.players[1].life, 1.0f) << "the punch never landed";
    for (s32 frame = 0; frame < 20; ++frame) game_frame_logic();
    const plyr_bld_data* block = plyr_bld_block(g_game_info.players[1].pdata.get());
    ASSERT_TRUE(block);
    const bool bled = block->next_bleed_tick > struck_at;
    if (level == 0) {
      EXPECT_TRUE(asked.empty()) << asked.front();
      EXPECT_FALSE(bled);
    } else {
      EXPECT_TRUE(sprayed()) << "no blood sprayed from his face";
      EXPECT_TRUE(bled) << "no bleeding cycle started";
    }
    pad_host_stop_replay();
  }
  blood_fx = saved_fx;
  game_settings.blood_level = saved_level;
}

// The fighter states the soak looks for: a throw under way, and the blocks.
constexpr s32 STATE_THROWING = 0x120C, STATE_BLOCK_FIRST = 0x0A00, STATE_BLOCK_LAST = 0x0A03;

// What the soak records of two computer fighters: a hash of every tick's actions, states and
// draws, what each fighter did, the longest action, and the rounds each won.
struct SoakLog {
  u64 hash = 1469598103934665603ull;
  std::array<bool, 2> attacked{}, blocked{}, threw{};
  std::array<s32, 2> longest_action{}, rounds_won{};
  s32 rounds_over = 0;
  void mix(u64 v) {
    hash ^= v;
    hash *= 1099511628211ull;
  }
};

// Two soaks of the same seed play the same fight, tick for tick.
TEST_F(SampleFightControl, TwoComputerFightersSoakTheSameEveryRun) {
  constexpr s32 ROUNDS = 3, MAX_FRAMES = 4 * 60 * 60, LONGEST_ACTION = 300;
  const auto soak = [&](SoakLog* log) {
    g_game_number = 0;
    ASSERT_TRUE(start_fight(0, 7)) << "the round's fight never started";
    std::array<s32, 2> busy_for{};
    bool was_over = false;
    for (s32 frame = 0; frame < MAX_FRAMES && log->rounds_over < ROUNDS; ++frame) {
      game_frame_logic();
      // The draws of the frame: where the generator stands after them.
      s32 next_draw = 0;
      rnd_state(&next_draw);
      log->mix(u32(next_draw));
      for (s32 p : {0, 1}) {
        const rvpdata_plyr* f = g_game_info.players[p].pdata.get();
        const DroneAI& ai = p == 0 ? g_DroneAI1 : g_DroneAI2;
        if (!f) continue;
        log->mix(u64(u32(f->state)) << 32 | u32(f->secondary_state));
        log->mix(u64(u32(ai.ai_state)) << 32 | u32(ai.busy));
        log->mix(u64(u32(ai.counter_request)) << 32 | u32(ai.combo_request));
        log->mix(u64(u32(ai.skill)) << 32 | u32(ai.evading));
        if (f->state & 0x1000) log->attacked[p] = true;
        if (f->state >= STATE_BLOCK_FIRST && f->state <= STATE_BLOCK_LAST) log->blocked[p] = true;
        if (f->state == STATE_THROWING) log->threw[p] = true;
        // A knocked-out fighter's computer stays busy until the next round: no action of its own.
        busy_for[p] = ai.busy && f->state != STATE_KNOCKED_OUT ? busy_for[p] + 1 : 0;
        log->longest_action[p] = std::max(log->longest_action[p], busy_for[p]);
      }
      const bool over = (g_game_info.flags[0] & GI0_ROUND_OVER) != 0;
      if (over && !was_over) ++log->rounds_over;
      was_over = over;
      // Once the match is decided the demonstration leaves the fight for the attract sequence,
      // whose pages follow the start-up's timing: the soak ends there.
      for (s32 p : {0, 1}) log->rounds_won[p] = g_game_info.players[p].rounds_won;
      if (g_game_info.flags[1] & GI1_MATCH_DECIDED) break;
    }
  };
  SoakLog first, second;
  soak(&first);
  soak(&second);
  EXPECT_GE(first.rounds_over, 1) << "no round ended";
  EXPECT_EQ(first.hash, second.hash) << "the two runs differ";
  EXPECT_EQ(first.rounds_over, second.rounds_over);
  for (s32 p : {0, 1}) {
    SCOPED_TRACE(p);
    EXPECT_TRUE(first.attacked[p]) << "never attacked";
    EXPECT_TRUE(first.blocked[p]) << "never blocked";
    EXPECT_TRUE(first.threw[p]) << "never threw";
    EXPECT_GE(first.rounds_won[p], 1) << "won no round";
    // Every action returns to the stance loop: the longest the computer starts is a walk of at
    // most 200 ticks with its stops.
    EXPECT_LE(first.longest_action[p], LONGEST_ACTION) << "an action never came back";
  }
}

// The stomp, a special move of the character's own script that the computer draws from his
// character's mid-range row, announces the class code 0x103 while the ground shakes; the other
// computer answers it and rewrites the stomper's code: 0x10A when it backs off, 0x10B when it
// strikes low. Seasoned computers (the ladder's top rung) at the middle difficulty attack with
// special moves often enough to show it within a round or two; at the hardest they answer a
// crouching guard low so often that a mid-range move seldom comes.
TEST_F(SampleFightControl, AComputerAnswersTheOtherComputersStomp) {
  constexpr s32 STOMP = 0x103, BACKED_OFF = 0x10A, STRUCK_LOW = 0x10B;
  const auto rung = ai_services.get_ladder_position;
  const s32 difficulty = get_game_option(GAME_OPTION_FIGHT_DIFFICULTY);
  ai_services.get_ladder_position = [] { return 7; };
  set_game_option(GAME_OPTION_FIGHT_DIFFICULTY, 2);
  ASSERT_TRUE(start_fight(0, 2)) << "the round's fight never started";
  bool stomped = false, answered = false;
  for (s32 frame = 0; frame < 2 * 60 * 60 && !answered; ++frame) {
    game_frame_logic();
    for (s32 p : {0, 1}) {
      const rvpdata_plyr* f = g_game_info.players[p].pdata.get();
      if (!f) continue;
      stomped |= f->secondary_state == STOMP;
      // An answer rewrites a stomp's code: a code left over from before the stomp is none.
      answered |= stomped && (f->secondary_state == BACKED_OFF || f->secondary_state == STRUCK_LOW);
    }
  }
  ai_services.get_ladder_position = rung;
  set_game_option(GAME_OPTION_FIGHT_DIFFICULTY, difficulty);
  EXPECT_TRUE(stomped) << "no computer stomped";
  EXPECT_TRUE(answered) << "no computer answered a stomp";
}

// What a press of player 1 ran in his fighter process: the script and function his interpreter
// took up, and the state he reached.
struct PressRun {
  const cmo* script = nullptr;
  std::string function;
  bool dashed_back = false;
};

// A button press on the first port with the stick held with it, through the button's handler,
// the fighter entry and the style entry (or special move) it picks, to the move's script: the
// frames run until the move is over and the fighter stands again.
PressRun press_and_watch(const std::string& words) {
  plyr_info_struct& p = g_game_info.players[0];
  cmdscript* interpreter = get_cmdscript_for_proc(p.proc.get());
  PressRun run;
  if (!interpreter) {
    ADD_FAILURE() << "player 1's fighter process has no interpreter";
    return run;
  }
  interpreter->function_name = nullptr;
  replay_text(words + "30 - | -\n");
  bool moved = false;
  for (s32 frame = 0; frame < 240; ++frame) {
    game_frame_logic();
    if (run.function.empty() && interpreter->function_name) {
      run.script = interpreter->script.get();
      run.function = interpreter->function_name.get();
    }
    run.dashed_back |= p.pdata->state == STATE_DASH_BACK;
    moved |= (p.pdata->state & STATE_IN_MOVE) != 0;
    if (moved && !(p.pdata->state & STATE_IN_MOVE) && frame >= 40) break;
  }
  // The stance again, and the dash back's lock over, before the next press.
  for (s32 frame = 0; frame < 45; ++frame) game_frame_logic();
  return run;
}

// Player 1 (on the screen's left: the stick left is away from his opponent) presses the attack
// buttons (B attack 1, Y attack 2, A attack 3, X attack 4, Z the throw) in both sample styles: each
// entry kind of the style tables runs its move, a special move of his character's table comes
// before the style's entry, and the throw runs his character's throw function, or the reactions
// script's function 143 for a character without one.
TEST_F(SampleFightControl, AButtonPressRunsTheMoveItsStyleEntryNames) {
  ASSERT_TRUE(start_fight(2, 7)) << "the round's fight never started";
  rvpdata_plyr* f = g_game_info.players[0].pdata.get();
  ASSERT_TRUE(f && f->styles[0] && f->styles[1] && f->script);
  enum Source { STYLE, OWN, REACTIONS, MOVE };
  const struct {
    const char* what;
    s32 style;
    const char* words;
    Source source;
    const char* function;
  } cases[] = {
      {"attack 1 (kind 0: the style's punch)", 0, "4 b | -\n", STYLE, "punch"},
      {"attack 3 down (kind 0: the style's low kick)", 0, "2 dpad_down | -\n4 dpad_down a | -\n",
       STYLE, "low_kick"},
      {"attack 1 away (kind 2: his own script's elbow)", 0, "2 dpad_left | -\n4 dpad_left b | -\n",
       OWN, "elbow"},
      {"the spear (away, toward, attack 1)", 0,
       "3 dpad_left | -\n2 - | -\n3 dpad_right | -\n4 b | -\n", OWN, "spear"},
      {"the throw (his own throw function)", 0, "4 z | -\n", OWN, "throw"},
      {"the throw of a character without one (the reactions' 143)", 0, "4 z | -\n", REACTIONS,
       "shared_throw"},
      {"low style attack 1 (kind 0: the style's jab)", 1, "4 b | -\n", STYLE, "jab"},
      {"low style attack 2 away (kind 4: the reactions' hit)", 1,
       "2 dpad_left | -\n4 dpad_left y | -\n", REACTIONS, "hit"},
      {"low style attack 4 away (kind 1: the dash back)", 1, "2 dpad_left | -\n4 dpad_left x | -\n",
       MOVE, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (f->active_style != c.style) advance_active_moveset(f);
    ASSERT_EQ(f->active_style, c.style);
    const cmo* want = c.source == STYLE       ? f->active_moveset->script
                      : c.source == OWN       ? f->script
                      : c.source == REACTIONS ? reactions_cmo
                                              : nullptr;
    // The record of a character without a throw function of his own, for the shared throw.
    const u32 throw_function = f->char_record->button5;
    if (std::string(c.function ? c.function : "") == "shared_throw") f->char_record->button5 = 0;
    const PressRun run = press_and_watch(c.words);
    f->char_record->button5 = throw_function;
    if (c.source == MOVE) {
      EXPECT_TRUE(run.dashed_back);
      EXPECT_EQ(run.function, "") << "a move of the program ran a script";
      continue;
    }
    EXPECT_EQ(run.script, want);
    EXPECT_EQ(run.function, c.function);
    EXPECT_FALSE(run.dashed_back);
  }
}

}  // namespace
