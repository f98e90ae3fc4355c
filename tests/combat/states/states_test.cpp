// states_test.cpp -- the state words, the airborne and blocking tests in their order, the duck
// and throw blocks, the screen side with mirroring, and the small predicates and switches.

#include <gtest/gtest.h>

#include <string>

#include "fight/pads/pads.h"
#include "tests/combat/states/two_fighters.h"

namespace {

// Drives the state verbs on two prepared fighters by writing record fields, pad bits and object
// motion directly and then reading the answers. The my/his verbs answer for the current fighter,
// so tests first borrow a context with become or run a body in a fighter's own process with
// as_fighter. Verbs that take a record or an index are checked beside them to show that both
// routes agree. Service entries are replaced with captureless lambdas, so whatever these must
// return or record is kept in static locals.
class States : public TwoFighters {};

// A change of state moves the old value into previous_state, and the secondary state survives it
// unless the new state is 0. Here 0x0A00 to 0x1200 keeps secondary 0x100, and 0x1200 to 0 leaves
// previous 0x1200 and secondary 0.
TEST_F(States, SettingAStateKeepsThePreviousAndStanceClearsTheSecondary) {
  become(0);
  r[0]->state = 0x0A00;
  set_my_secondary_state(0x100);
  set_my_state(0x1200);
  EXPECT_EQ(r[0]->previous_state, 0x0A00);
  EXPECT_EQ(r[0]->secondary_state, 0x100);
  set_my_state(0);
  EXPECT_EQ(r[0]->previous_state, 0x1200);
  EXPECT_EQ(r[0]->state, 0);
  EXPECT_EQ(r[0]->secondary_state, 0);
  // Player 1 is current, so the his-verbs must read these values from r[1]; r[0] holds 0 and
  // 0x1200 in the same fields.
  r[1]->secondary_state = 7;
  r[1]->previous_state = 0x0605;
  EXPECT_EQ(get_his_secondary_state(), 7);
  EXPECT_EQ(get_his_previous_state(), 0x0605);
}

// The rows follow the order of the decisions: a boss answers 0 even in 0x0605, certain states then
// settle the answer by themselves, and the object's motion counts for the remaining ones such as
// 0x1200.
TEST_F(States, TheAirborneTestGoesByBossThenStateThenTheObjectsFall) {
  struct {
    s32 state;
    bool boss, falling, gravity_only;
    s32 airborne;
  } cases[] = {
      {0x0605, true, true, false, 0},  // a boss never
      {0x0605, false, false, false, 1}, {0x3202, false, false, false, 1},
      {0xC602, false, false, false, 1}, {0x6001, false, false, false, 1},
      {0x060C, false, true, false, 0},  // never, however he falls
      {0x1200, false, true, false, 1},  {0x1200, false, false, true, 0},
      {0x1200, false, false, false, 0},
  };
  become(0);
  for (const auto& c : cases) {
    // The unary plus turns each lambda into a plain function pointer, which gives both arms of the
    // conditional one type.
    states_services.is_big_boss =
        c.boss ? +[](rvpdata_plyr*) { return 1; } : +[](rvpdata_plyr*) { return 0; };
    r[0]->state = c.state;
    // A fall needs gravity and a downward speed together. The gravity_only row sets -0.02 with a
    // speed of 0 and must answer 0.
    obj[0]->gravity = c.falling || c.gravity_only ? -0.02f : 0.0f;
    obj[0]->pos_vel.y = c.falling ? -0.1f : 0.0f;
    EXPECT_EQ(am_i_airborn(), c.airborne) << std::hex << c.state << " boss " << c.boss;
    EXPECT_EQ(is_pX_airborn(0), c.airborne);
    // Player 2 stays in his set-up state with his object at rest, so a 1 here would mean that the
    // index was ignored.
    EXPECT_EQ(is_pX_airborn(1), 0);
  }
  // With the entry empty no fighter counts as a boss, so 0x0605 answers 1 again below.
  states_services.is_big_boss = nullptr;
  r[0]->state = 0x0605;  // the state alone answers without an object
  EXPECT_EQ(is_plyr_airborn(nullptr, r[0]), 1);
  // 0x1200 leaves the decision to the object's fall, and with no object the answer is 0.
  r[0]->state = 0x1200;
  EXPECT_EQ(is_plyr_airborn(nullptr, r[0]), 0);
  r[0]->state = 0x0600;  // still on the ground, but fresh from a launch
  r[0]->previous_state = 0x0605;
  obj[0]->pos_vel.y = 0.0f;
  EXPECT_EQ(am_i_airborn(), 0);
  EXPECT_EQ(am_i_airborn_check_in_reaction(), 1);
  // Only the previous state differs from the check above, which shows that 0x0605 there is what
  // made the reaction variant answer 1.
  r[0]->previous_state = 0x0600;
  EXPECT_EQ(am_i_airborn_check_in_reaction(), 0);
}

// A human holding block once the fight has started blocks; each rule refuses on its own.
TEST_F(States, TheBlockingTestRefusesByEachOfItsRules) {
  // Static, because the callback below has to convert to a plain function pointer and so cannot
  // capture locals.
  static s32 asked_player, mission_allows;
  states_services.trial_block_callback = [](s32 player) {
    asked_player = player;
    return mission_allows;
  };
  struct rule {
    const char* name;
    std::function<void(TwoFighters&)> change;
    s32 blocking;
  };
  // Each row makes its change on top of fresh(). The tick is 1000, so a lockout of 1001 still
  // refuses while one of 1000 has ended. A stored -5 refuses nothing: these ticks are compared
  // signed, unlike those of the disabled moves.
  const std::vector<rule> rules = {
      {"as set up", [](TwoFighters&) {}, 1},
      {"launched state", [](TwoFighters& t) { t.r[1]->state = 0x0605; }, 0},
      {"watching a fall", [](TwoFighters& t) { t.r[1]->state = 0x3202; }, 0},
      {"no object", [](TwoFighters& t) { t.r[1]->obj = {}; }, 0},
      {"falling",
       [](TwoFighters& t) {
         t.obj[1]->pos_vel.y = -0.1f;
         t.obj[1]->gravity = -0.02f;
       },
       0},
      {"falling in 0x060C",
       [](TwoFighters& t) {
         // The same fall as in the row above, but 0x060C never counts as airborne, so the fall
         // does not refuse the block.
         t.obj[1]->pos_vel.y = -0.1f;
         t.obj[1]->gravity = -0.02f;
         t.r[1]->state = 0x060C;
       },
       1},
      {"block disabled", [](TwoFighters& t) { t.r[1]->block_disabled = 1; }, 0},
      {"launched flag", [](TwoFighters& t) { t.r[1]->launched = 1; }, 0},
      {"no block for a tick more", [](TwoFighters&) { his_pdata->no_block_until[0] = 1001; }, 0},
      {"launch lockout ahead", [](TwoFighters&) { his_pdata->no_block_until[1] = 1001; }, 0},
      {"lockout ends now", [](TwoFighters&) { his_pdata->no_block_until[1] = 1000; }, 1},
      {"lockout stored negative", [](TwoFighters&) { his_pdata->no_block_until[0] = -5; }, 1},
      {"mission forbids",
       [](TwoFighters&) {
         // The mission is consulted in this mode alone; the next row forbids as well, but in
         // versus mode, and the block stands.
         set_mode_of_play(MODE_OF_PLAY_ADVENTURE_FIGHT);
         mission_allows = 0;
       },
       0},
      {"mission forbids outside its fights", [](TwoFighters&) { mission_allows = 0; }, 1},
      {"before the fight", [](TwoFighters&) { g_game_info.flags[0] &= ~GI0_FIGHTING; }, 0},
      {"button released", [](TwoFighters& t) { t.hold(1, {}); }, 0},
      {"computer not in a block state",
       [](TwoFighters& t) {
         // The block button is still held from fresh(), yet a computer fighter is judged by his
         // state, and 0x0100 is no block state.
         t.r[1]->computer_controlled = 1;
         t.r[1]->state = 0x0100;
       },
       0},
      {"computer in 0x0A00 before the fight",
       [](TwoFighters& t) {
         // A block state answers for the computer before the object, the pad or the fighting flag
         // is looked at, so the row takes all three away.
         t.r[1]->computer_controlled = 1;
         t.r[1]->state = 0x0A00;
         t.r[1]->obj = {};
         t.hold(1, {});
         g_game_info.flags[0] &= ~GI0_FIGHTING;
       },
       1},
  };
  // Restores every field that a row can change, including the object link one of them empties. A
  // field added to a row must be restored here too, or its effect leaks into the rows after it.
  auto fresh = [&] {
    r[1]->state = 0x0A00;
    r[1]->computer_controlled = r[1]->block_disabled = r[1]->launched = 0;
    r[1]->no_block_until[0] = r[1]->no_block_until[1] = 0;
    item_set(&r[1]->obj, as_rvhdr(obj[1]));
    obj[1]->pos_vel.y = obj[1]->gravity = 0.0f;
    g_game_info.flags[0] |= GI0_FIGHTING;
    set_mode_of_play(MODE_OF_PLAY_VERSUS);
    mission_allows = 1;
    hold(1, {ROW_R2});
  };
  // Has to come before the loop: several rows write through his_pdata, which is r[1] while player
  // 1 is current.
  become(0);
  for (const rule& c : rules) {
    fresh();
    c.change(*this);
    EXPECT_EQ(is_he_blocking(), c.blocking) << c.name;
    EXPECT_EQ(is_plyr_blocking(r[1]), c.blocking) << c.name;
  }
  // The mission is asked with the side; the side is not the mission's drone, so its own pad holds
  // the guard.
  pads_services.current_player_is_drone = [] { return 0; };
  fresh();
  become(1);
  set_mode_of_play(MODE_OF_PLAY_ADVENTURE_FIGHT);
  r[1]->state = 0x0A02;
  EXPECT_EQ(am_i_blocking(), 1);
  EXPECT_EQ(asked_player, 1);
  // The fixture's TearDown does not restore the mode of play, so the test leaves versus mode
  // behind itself.
  set_mode_of_play(MODE_OF_PLAY_VERSUS);
}

// Guarding upright stops throws and guarding low does not, so adding down to the held block button
// swaps the two answers.
TEST_F(States, DuckAndThrowBlocksFollowTheStickAndTheState) {
  become(0);
  r[1]->state = 0x0A00;
  hold(1, {ROW_R2});
  EXPECT_EQ(is_he_duck_blocking(), 0);
  EXPECT_EQ(is_he_blocking_throw(), 1);
  hold(1, {ROW_R2, ROW_DOWN});
  EXPECT_EQ(is_he_duck_blocking(), 1);
  EXPECT_EQ(is_he_blocking_throw(), 0);
  hold(1, {ROW_R2});
  // The upright guard stays held in all four states, so the state alone takes the throw block
  // away.
  for (s32 state : {0x0101, 0x0302, 0x0900, 0x0901}) {
    r[1]->state = state;
    EXPECT_EQ(is_he_blocking_throw(), 0) << std::hex << state;
  }
  // A computer fighter: his state's bits alone.
  r[1]->computer_controlled = 1;
  // The pad is released so that a 1 below can come from nothing but the state.
  hold(1, {});
  r[1]->state = 0x0900;
  EXPECT_EQ(is_he_duck_blocking(), 1);
  r[1]->state = 0x0A00;
  EXPECT_EQ(is_he_duck_blocking(), 0);
  EXPECT_EQ(is_he_blocking_throw(), 1);
  become(1);
  r[1]->state = 0x0900;
  EXPECT_EQ(am_i_duck_blocking(), 1);
}

// Seen from the camera at (0, 1, -5) looking along +z, player 1 at x = -1 stands on the right of
// the screen: s = (1 - 0)(0 + 5) - (0 + 5)(-1 - 0) = 10; player 2's s is -10.
TEST_F(States, TheScreenSideComesFromTheCameraAndBothFighters) {
  become(0);
  EXPECT_EQ(screen_side(obj[0], obj[1]), 10.0f);
  EXPECT_EQ(am_i_on_the_left(), 0);
  // This variant takes the pair explicitly, and exchanging the two objects negates s: 10 becomes
  // -10, and a negative s means left.
  EXPECT_EQ(am_i_on_the_left2(obj[1], obj[0]), 1);
  become(1);
  EXPECT_EQ(am_i_on_the_left(), 1);
  obj[1]->pos = {-1.0f, 0.0f, 0.0f};  // both in one place: s is 0, neither is on the left
  EXPECT_EQ(am_i_on_the_left(), 0);
  become(0);
  EXPECT_EQ(am_i_on_the_left(), 0);
  // Without a camera the side is 0, the same value as for two fighters in one place, so neither
  // would count as on the left.
  states_services.camera_obj = [] { return static_cast<rvobj*>(nullptr); };
  EXPECT_EQ(screen_side(obj[0], obj[1]), 0.0f);
}

TEST_F(States, MirroringIsTheObjectsFlipXorTheAnimationsMirror) {
  struct {
    bool flipped, mirror;
    s32 mirrored;
  } cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 1}, {true, true, 0}};
  for (const auto& c : cases) {
    for (s32 n = 0; n < 2; ++n) {
      obj[n]->frame_flags = c.flipped ? RVOBJ_FLIPPED : 0;
      anim[n]->cur.flags = c.mirror ? ANIM_MIRROR : 0;
    }
    const std::string name =
        std::string("flipped ") + (c.flipped ? "1" : "0") + " mirror " + (c.mirror ? "1" : "0");
    // Player 1 (s = 10) is on the right, player 2 (s = -10) on the left.
    become(0);
    // The chest faces the screen when exactly one of "mirrored" and "on the left" holds, and
    // flipped-or-turned is its opposite. For player 1 on the right, unmirrored, that gives chest 0
    // and turned 1; player 2 on the left gets 1 and 0.
    EXPECT_EQ(am_i_flipped(), c.mirrored) << name;
    EXPECT_EQ(is_he_flipped(), c.mirrored) << name;
    EXPECT_EQ(is_my_chest_to_screen(), c.mirrored) << name;
    EXPECT_EQ(is_his_chest_to_screen(), 1 ^ c.mirrored) << name;
    EXPECT_EQ(am_i_flipped_or_turned(), 1 ^ c.mirrored) << name;
    become(1);
    EXPECT_EQ(is_my_chest_to_screen(), 1 ^ c.mirrored) << name;
    EXPECT_EQ(am_i_flipped_or_turned(), c.mirrored) << name;
  }
}

TEST_F(States, LifeAndTheAttackCounterAreReadByTheRunningFightersPid) {
  g_game_info.players[0].life = 0.0f;
  // A fraction below 1 must still count as life left, so the value may not be cut to an integer
  // first.
  g_game_info.players[1].life = 0.4f;
  r[0]->attack_info[ATTACK_INFO_COUNTER] = 3;
  r[1]->attack_info[ATTACK_INFO_COUNTER] = 8;
  // Starting at -1, which none of the verbs is expected to return, exposes a body that did not
  // run.
  s32 mine = -1, his = -1, counter = -1;
  auto read = [&] {
    mine = do_i_have_life_left();
    his = does_he_have_life_left();
    counter = get_his_attack_counter();
  };
  // A borrowed context is not enough here: the player is found by the pid of the running process,
  // so the reads happen in the fighter's own turn.
  as_fighter(0, read);
  EXPECT_EQ(mine, 0);
  EXPECT_EQ(his, 1);
  EXPECT_EQ(counter, 8);
  as_fighter(1, read);
  EXPECT_EQ(mine, 1);
  EXPECT_EQ(his, 0);
  EXPECT_EQ(counter, 3);
}

TEST_F(States, SmallPredicatesOfTheCurrentFighter) {
  become(0);
  // The test is "at least x": with no hits taken 0 and -1 are already reached and 1 is not.
  EXPECT_EQ(was_i_hit_x_times(0), 1);
  EXPECT_EQ(was_i_hit_x_times(-1), 1);
  EXPECT_EQ(was_i_hit_x_times(1), 0);
  r[0]->hit_count = 1;
  EXPECT_EQ(was_i_hit_x_times(1), 1);

  for (s32 character : {0, 33, 1, 32}) {
    r[0]->character = character;
    EXPECT_EQ(am_i_a_big_character(), character == 0 || character == 33 ? 1 : 0) << character;
  }

  for (s32 previous : {0xC602, 0xC600, 0x4206, 0x0605}) {
    r[0]->previous_state = previous;
    EXPECT_EQ(disable_impale_check(), previous == 0x0605 ? 0 : 1) << std::hex << previous;
  }
  // The loop ended on previous state 0x0605, which gave 0, so the launched flag alone makes the
  // difference here.
  r[0]->launched = 1;
  EXPECT_EQ(disable_impale_check(), 1);

  EXPECT_EQ(should_i_weapon_block(), 0);
  static moveset* asked = nullptr;
  states_services.is_weapon_style = [](moveset* style) {
    asked = style;
    return 1;
  };
  EXPECT_EQ(should_i_weapon_block(), 1);
  EXPECT_EQ(asked, r[0]->active_moveset);
  // The weapon style now says no, which leaves being a big boss as the sole reason for the 1.
  states_services.is_weapon_style = [](moveset*) { return 0; };
  states_services.is_big_boss = [](rvpdata_plyr*) { return 1; };
  EXPECT_EQ(should_weapon_block(r[1]), 1);

  r[1]->f_constrained = 1;
  EXPECT_EQ(plyr_get_f_constrained(r[1]), 1);
}

TEST_F(States, TheBlockingSwitches) {
  become(0);
  disable_blocking();
  EXPECT_EQ(r[0]->block_disabled, 1);
  r[1]->launched = 1;
  enable_his_blocking();
  EXPECT_EQ(r[1]->launched, 0);
  r[0]->launched = 1;
  // 2000 lies ahead of the fixture's tick 1000, so both lockouts are running when the call has to
  // clear them.
  r[0]->no_block_until[0] = r[0]->no_block_until[1] = 2000;
  enable_all_my_blocking();
  EXPECT_EQ(r[0]->block_disabled, 0);
  EXPECT_EQ(r[0]->launched, 0);
  EXPECT_EQ(r[0]->no_block_until[0], 0);
  EXPECT_EQ(r[0]->no_block_until[1], 0);
}

// Outside a fighter's context the verbs answer 0 and touch nothing.
TEST_F(States, OutsideAFightersContextNothingIsRead) {
  // Holds as long as become has not been called. It is an ASSERT because with a context the
  // setters below would really write to a fighter.
  ASSERT_EQ(plyr_pdata, nullptr);
  set_my_state(0x1200);
  disable_blocking();
  enable_all_my_blocking();
  EXPECT_EQ(r[0]->state, 0);
  EXPECT_EQ(am_i_airborn(), 0);
  EXPECT_EQ(am_i_blocking(), 0);
  EXPECT_EQ(is_he_blocking_throw(), 0);
  EXPECT_EQ(am_i_flipped_or_turned(), 0);
  EXPECT_EQ(is_his_chest_to_screen(), 0);
  // For a fighter with no hits this same call answers 1, so the 0 shows that the context is
  // checked before the count.
  EXPECT_EQ(was_i_hit_x_times(0), 0);
}

}  // namespace
