// hits_test.cpp -- hit resolution between two fighters of the started program: player 1's fighter
// process lands blows on player 2, whose process is parked after each blow so that the test reads
// where the blow sent it (its entry and pending script function) before it runs.

#include <gtest/gtest.h>

#include <cmath>

#include "combat/hits/hits.h"
#include "combat/lifebars/lifebars.h"
#include "combat/stance/stance.h"
#include "kernel/proc/rv_pdata.h"
#include "scene/cmds/script_cmds.h"
#include "tests/combat/states/two_fighters.h"

namespace {

// The entry that stands for "nowhere". Because the victim is put here before each blow made
// through land(), an entry still equal to parked afterwards means the blow did not move him.
f32 parked() { return 1000.0f; }
// Stand for the handlers a test watches for.
template <int N>
f32 marker() {
  return 1000.0f;
}
// Each template argument makes a separate function with its own address, so the four markers
// compare as different entries although their bodies are the same.
rvproc_entry* const kAirHit = marker<1>;
rvproc_entry* const kBlockP0 = marker<2>;
rvproc_entry* const kBlockP3 = marker<3>;
rvproc_entry* const kBreaker = marker<4>;

// The defaults tell "not set" from a real answer: the blows here answer 0 or 1, so a result of -1
// means that the action in land() never ran.
struct outcome {
  s32 result = -1;
  rvproc_entry* entry = nullptr;  // where the victim's process continues
  s32 next_function = 0;
};

// Puts both fighters in the same neutral condition, so that life, counters and entries can be
// checked as plain numbers. land() does not reset the victim's state, life or counters between
// blows; a test that lands several must put back what the next one depends on.
class Hits : public TwoFighters {
 protected:
  void SetUp() override {
    with_stacks = true;
    TwoFighters::SetUp();
    // A fatal assertion in the base set-up ends only that function. Without this check the lines
    // below would go on to use records and processes that may not exist.
    if (HasFatalFailure()) return;
    set_mode_of_play(MODE_OF_PLAY_VERSUS);
    for (s32 n = 0; n < 2; ++n) {
      // The links cross: with n = 0 the record of player 1 names process 1, and with n = 1 the
      // other way round.
      item_set(&r[n]->his_proc, &proc[1 - n]->hdr);
      r[n]->damage_multiplier = 1.0f;
      // -1 stands for no override. Any reaction number left here could replace the one a test asks
      // for, as the arena override test shows with 31.
      r[n]->bgnd_reaction_override = -1;
      r[n]->own_attack_reaction = NO_REACTION;
      r[n]->collision_result = COLLISION_NONE;
      r[n]->character = 0;
      g_game_info.players[n].life = 1.0f;
    }
    f_endstrike_was_done = 0;
    xfer_proc(proc[1], parked);
    // Watched handlers are bound by name to the markers, so a blow that resolves to one of them is
    // recognised by its entry. Names that are not rebound keep whatever they had.
    reaction_handler_bind("r_hit_airborn1", kAirHit);
    reaction_handler_bind("r_block_hit_p0", kBlockP0);
    reaction_handler_bind("r_block_hit_p3", kBlockP3);
    reaction_handler_bind("r_combo_breaker", kBreaker);
  }
  // The bindings are kept outside the fixture, so they are cleared here; otherwise a later test
  // would still find the markers under these names.
  void TearDown() override {
    for (const char* name :
         {"r_hit_airborn1", "r_block_hit_p0", "r_block_hit_p3", "r_combo_breaker"})
      reaction_handler_bind(name, nullptr);
    TwoFighters::TearDown();
  }

  // Player 1 lands the blow on player 2.
  outcome land(s32 reaction, s32 requirement, f32 damage) {
    // The entry and the pending function are read inside the attacker's turn, straight after the
    // blow, and the victim is parked again before he can run. Reading them later would show where
    // the reaction had gone on to. If he has no script, next_function stays 0.
    outcome o;
    as_fighter(0, [&] {
      o.result = reaction_xfer_him(reaction, requirement, damage);
      o.entry = proc[1]->entry.get();
      if (cmdscript* s = get_cmdscript_for_proc(proc[1])) o.next_function = s->next_function;
      xfer_proc(proc[1], parked);
    });
    return o;
  }
  f32 life(s32 n) const { return g_game_info.players[n].life; }
};

// Each of the three conditions must refuse the blow by itself, so each is set, tried and taken
// back before the next. A refusal leaves no trace: life, hit count, entry and the attacker's
// collision result are all unchanged.
TEST_F(Hits, RefusedWhileTheFightIsNotOpenToBlows) {
  struct refusal {
    u8 flags;
    s32 endstrike;
  };
  for (refusal r0 :
       {refusal{GI0_ARENA_FINISHER, 0}, refusal{GI0_LEVEL_TRANSITION, 0}, refusal{0, 1}}) {
    g_game_info.flags[0] |= r0.flags;
    f_endstrike_was_done = r0.endstrike;
    const outcome o = land(30, BLOCK_STANDING, 0.2f);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.entry, parked);
    EXPECT_EQ(life(1), 1.0f);
    EXPECT_EQ(r[1]->hit_count, 0);
    EXPECT_EQ(r[0]->collision_result, COLLISION_NONE);
    g_game_info.flags[0] &= u8(~r0.flags);
    f_endstrike_was_done = 0;
  }
}

// The blow needs no block and would cost 0.2, so the id alone can explain the refusal. The values
// include a negative one, which must be turned away rather than used as a row number.
TEST_F(Hits, IdsWithoutReactionAreRefused) {
  for (s32 id : {168, 186, 225, 315, 400, -1}) {
    const outcome o = land(id, BLOCK_NONE, 0.2f);
    EXPECT_EQ(o.result, 0) << id;
    EXPECT_EQ(o.entry, parked) << id;
    EXPECT_EQ(life(1), 1.0f) << id;
    EXPECT_EQ(r[1]->state, 0) << id;
  }
}

TEST_F(Hits, AHitTakesScaledLifeAndCounts) {
  const outcome o = land(30, BLOCK_STANDING, 0.25f);  // shared function 1
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.entry, r_call_script_function);
  EXPECT_EQ(o.next_function, 1);
  // 0.25 is scaled by 0.8 to 0.2, leaving a life of 0.8. The combo is fed with the same scaled
  // 0.2, not with the 0.25 passed in.
  EXPECT_NEAR(life(1), 1.0f - 0.25f * 0.8f, 1e-6f);
  EXPECT_NEAR(r[1]->combo_damage, 0.2f, 1e-6f);
  EXPECT_EQ(r[0]->collision_result, 1);
  EXPECT_EQ(r[1]->hit_count, 1);
  EXPECT_EQ(r[1]->combo_count, 1);
  EXPECT_EQ(r[1]->unanswered_hits, 1);
  EXPECT_EQ(r[1]->block_requirement, BLOCK_STANDING);
  EXPECT_EQ(r[1]->state, STATE_HIT_GROUND);
  EXPECT_EQ(anim[1]->cur.speed, 1.0f);
}

// The number of earlier air hits makes no difference to where reaction 30 sends him, which is why
// 0 and 7 expect the same entry. Reaction 7 keeps its own script in the air.
TEST_F(Hits, AnAirborneVictimTakesTheAirHitUnlessTheRowAllowsAir) {
  for (s32 earlier_air_hits : {0, 7}) {
    r[1]->state = STATE_LAUNCHED;  // airborne
    r[1]->air_hit_count = earlier_air_hits;
    EXPECT_EQ(land(30, BLOCK_NONE, 0.1f).entry, kAirHit) << earlier_air_hits;
  }
  // Made airborne again, because the blows above may have moved him to another state.
  r[1]->state = STATE_LAUNCHED;
  const outcome kept = land(7, BLOCK_NONE, 0.1f);  // shared 30, flags 0x112
  EXPECT_EQ(kept.entry, r_call_script_function);
  EXPECT_EQ(kept.next_function, 30);
}

TEST_F(Hits, ABlockedBlowStillCostsAndFeedsTheCombo) {
  hold(1, {ROW_R2});
  const outcome o = land(30, BLOCK_ANY, 0.1f);  // power 0
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.entry, kBlockP0);
  EXPECT_EQ(r[0]->collision_result, 2);
  // The scaled damage is 0.1 * 0.8 = 0.08, and the block lets a tenth of it through: 0.008. The
  // answer is still 1, so a caller tells a block from a hit by the collision result, 2 instead of
  // 1.
  EXPECT_NEAR(life(1), 1.0f - 0.008f, 1e-6f);
  EXPECT_NEAR(r[1]->combo_damage, 0.008f, 1e-6f);
  EXPECT_EQ(r[1]->hit_count, 0);
}

TEST_F(Hits, BlockReactionByPower) {
  hold(1, {ROW_R2});
  EXPECT_EQ(land(40, BLOCK_ANY, 0.1f).entry, kBlockP3);  // power 3
  // With the block button still held, power 1 leads to the handler bound as r_hit_airborn1, the
  // same one an airborne victim gets.
  EXPECT_EQ(land(222, BLOCK_ANY, 0.1f).entry, kAirHit);  // power 1
}

// Tries each requirement from 0 to 9 against both blocks. For example, 4 is stopped standing but
// not ducking, 5 by either, and 6 by neither. Reaction 40 has power 3, so a stopped blow always
// shows as kBlockP3.
TEST_F(Hits, RequirementClassesAgainstStandingAndDuckingBlocks) {
  struct row {
    s32 requirement;
    bool standing_stops, ducking_stops;
  };
  const row rows[] = {{0, true, false}, {1, false, true}, {2, false, false}, {3, false, false},
                      {4, true, false}, {5, true, true},  {6, false, false}, {7, true, false},
                      {8, false, true}, {9, true, true}};
  for (const row& c : rows) {
    for (bool ducking : {false, true}) {
      // The type is spelled out on both sides because a bare braced list cannot be an operand of
      // the conditional operator.
      hold(1, ducking ? std::initializer_list<s32>{ROW_R2, ROW_DOWN}
                      : std::initializer_list<s32>{ROW_R2});
      const outcome o = land(40, c.requirement, 0.1f);
      const bool stopped = ducking ? c.ducking_stops : c.standing_stops;
      EXPECT_EQ(o.entry, stopped ? kBlockP3 : r_call_script_function)
          << "requirement " << c.requirement << (ducking ? " ducking" : " standing");
      EXPECT_EQ(r[0]->collision_result, stopped ? 2 : 1);
      // Back to the neutral state, so the next combination is not judged from the reaction this
      // one started.
      r[1]->state = 0;
    }
  }
}

TEST_F(Hits, TheComputerVictimsOwnBlockAnswersZero) {
  r[1]->computer_controlled = 1;
  hits_services.drone_ai_check_block_at_reactions = [] { return s32(1); };
  const outcome o = land(30, BLOCK_COMPUTER_ONLY, 0.1f);
  // The answer is 0 although he was sent into the block reaction, so here 0 does not mean that
  // nothing happened.
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.entry, kBlockP0);
  EXPECT_EQ(r[1]->ai_words[AI_WORD_BLOCKING_IN_REACTION], 1);
  // Requirement 6 cancels the decision; a faked-out computer cannot block either.
  r[1]->state = 0;
  EXPECT_EQ(land(30, BLOCK_BOSS_ONLY, 0.1f).result, 1);
  r[1]->state = 0;
  // The flag serves for one blow: it lets this one through and is found cleared afterwards.
  g_drone_faked_out = 1;
  EXPECT_EQ(land(30, BLOCK_COMPUTER_ONLY, 0.1f).result, 1);
  EXPECT_EQ(g_drone_faked_out, 0);
}

// For the three rows the life lost is 0.0138, 0.046 and 0.0828. While he is held, the 0.1 blow
// therefore costs less than the 0.05 one, since only damage above the threshold is cut to 15
// percent.
TEST_F(Hits, TheBossTakesFifteenPercentWhileHeldAboveTheThreshold) {
  character_record boss = {};
  boss.flags = CHAR_BIG_BOSS;
  r[1]->char_record = &boss;
  struct row {
    bool held;
    f32 damage, life_lost;
  };
  const row rows[] = {
      {true, 0.1f, 0.1f * 0.15f * 0.8f * 1.15f},
      {true, 0.05f, 0.05f * 0.8f * 1.15f},        // at or below 0.06: the whole
      {false, 0.1f, 0.1f * 0.9f * 0.8f * 1.15f},  // a human boss otherwise
  };
  for (const row& c : rows) {
    // Life is refilled for each row because the loss is measured from 1.0.
    g_game_info.players[1].life = 1.0f;
    r[0]->secondary_state = c.held ? 0x100 : 0;
    const outcome o = land(30, BLOCK_NONE, c.damage);
    EXPECT_NEAR(1.0f - life(1), c.life_lost, 1e-6f) << c.damage << " held " << c.held;
    // Reaction 30 becomes the boss's own function 33.
    EXPECT_EQ(o.entry, r_call_player_char_script_function);
    EXPECT_EQ(o.next_function, 33);
  }
}

// Varies one condition at a time: the row's flags, the running round and the breakers left. Only a
// breaker that happens takes one off the count, from 2 to 1; the refused ones leave it at 1.
TEST_F(Hits, TheBreakerNeedsALiveRoundAndABreakableRow) {
  r[1]->combo_breakers_left = 2;
  // The stick toward the attacker: whichever side makes joypad_state_5 read toward.
  hold(1, {ROW_R2, ROW_LEFT});
  // Which direction counts as toward depends on where the fighters stand, so left is tried first
  // and right taken if that fails. The assertion below stops the test if neither works.
  if (joypad_state_5(r[1]) != STICK_TOWARD) hold(1, {ROW_R2, ROW_RIGHT});
  ASSERT_EQ(joypad_state_5(r[1]), STICK_TOWARD);

  const outcome broken = land(32, BLOCK_ANY, 0.1f);  // blocked, flags 0x201
  EXPECT_EQ(broken.entry, kBreaker);
  EXPECT_EQ(r[1]->combo_breakers_left, 1);
  EXPECT_EQ(r[0]->collision_result, 2);

  r[1]->state = 0;
  EXPECT_EQ(land(30, BLOCK_ANY, 0.1f).entry, kBlockP0);  // flags 0x001: no breaker
  EXPECT_EQ(r[1]->combo_breakers_left, 1);

  r[1]->state = 0;
  g_game_info.flags[0] &= u8(~GI0_FIGHTING);
  const outcome dead_round = land(32, BLOCK_ANY, 0.1f);
  // Outside a running round the block itself fails too, although the button is still held: the
  // victim goes into the reaction's own script.
  EXPECT_EQ(dead_round.entry, r_call_script_function);
  EXPECT_EQ(r[1]->combo_breakers_left, 1);

  g_game_info.flags[0] |= GI0_FIGHTING;
  r[1]->combo_breakers_left = 0;
  r[1]->state = 0;
  r[1]->launched = 0;  // the unblocked launcher above
  // With no breakers left, the blow that was broken at first is now an ordinary block.
  EXPECT_EQ(land(32, BLOCK_ANY, 0.1f).entry, kBlockP0);
}

// The same function number can belong to different scripts, so the entry is checked as well: both
// rows for 313 expect 57, but one runs it from the attacker's script and the other from the
// victim's own. A function of 0 marks a row with no script number to check.
TEST_F(Hits, DispatchByKind) {
  struct row {
    s32 reaction, character;
    rvproc_entry* entry;
    s32 function;
  };
  const row rows[] = {
      {31, 0, r_call_script_function, 9},                      // shared 9
      {276, 0, r_call_player_char_script_function, 32},        // own 32
      {282, 0, r_call_other_player_char_script_function, 19},  // attacker 19
      {313, 0, r_call_other_player_char_script_function, 57},
      {313, CHAR_PARTNERS, r_call_player_char_script_function, 57},
      {160, 0, j_exit_react, 0},  // a C handler that nothing binds here
      {28, 0, r_ZZZZZZZ, 0},      // a placeholder
  };
  // The current binding is remembered and put back at the end, because row 160 is tested with
  // nothing bound and other tests share the binding.
  rvproc_entry* const ice = reaction_handler_entry(tbl_xfer_addresses[160].target);
  reaction_handler_bind("r_frimmel_iceball", nullptr);
  for (const row& c : rows) {
    r[1]->character = c.character;
    r[1]->state = 0;
    // Cleared so that a number left by the previous row cannot pass for this row's result.
    if (cmdscript* s = get_cmdscript_for_proc(proc[1])) s->next_function = 0;
    const outcome o = land(c.reaction, BLOCK_NONE, 0.0f);
    EXPECT_EQ(o.entry, c.entry) << c.reaction;
    if (c.function) {
      EXPECT_EQ(o.next_function, c.function) << c.reaction;
    }
  }
  reaction_handler_bind("r_frimmel_iceball", ice);
}

TEST_F(Hits, LoadableSlotsAndTheArenaOverrideChooseTheScript) {
  // Static, because the lambda below captures nothing and can still reach static variables.
  static s32 arena_function;
  static rvobj* arena_fighter;
  arena_function = -1;
  hits_services.xfer_player_proc_to_script = [](rvobj* fighter, s32 function) {
    arena_fighter = fighter;
    arena_function = function;
  };
  // Slot 2 is given function 17, so the reaction two past the first loadable one must ask the
  // service for 17 on the victim's object. Loading 0 afterwards takes the 17 out of the slot
  // again.
  load_script_as_reaction(2, 17);
  land(LOADABLE_REACTION_FIRST + 2, BLOCK_NONE, 0.0f);
  EXPECT_EQ(arena_function, 17);
  EXPECT_EQ(arena_fighter, obj[1]);
  load_script_as_reaction(2, 0);

  // The arena's override, as a danger zone registers it; the zone's clearing, which a blow that
  // does not keep it would do first, is the arenas' to test.
  fighter_services.bgnd_clear_danger_zone_callback = nullptr;
  r[1]->state = 0;
  r[1]->bgnd_reaction_override = 31;
  const outcome o = land(30, BLOCK_NONE, 0.0f);
  EXPECT_EQ(o.entry, r_call_script_function);
  // Override 31 takes the place of the reaction 30 passed in: the pending function is 9, that of
  // row 31, where reaction 30 would have given 1.
  EXPECT_EQ(o.next_function, 9);
}

// A process of pid `pid` whose data is `data` lands reaction 30 on its victim.
s32 blow_result;
// A process entry takes no arguments and its return value is not the blow's answer, so the answer
// is left in blow_result for the test to read.
f32 land_from_process() {
  blow_result = reaction_xfer_him(30, BLOCK_NONE, 0.1f);
  return 1000.0f;
}

TEST_F(Hits, OnlyProcessesWithTheAttackerHeaderLandBlows) {
  constexpr s32 PROJECTILE_PID = 0x2026;
  rvhdr* plain = get_rvpdata_generic(64);
  ASSERT_TRUE(plain);
  zero_pdata_payload(64, plain);
  // Neither answer a blow gives, so the 0 expected below proves that the process really ran and
  // was refused.
  blow_result = -1;
  ASSERT_TRUE(
      create_rvproc(31, get_rvproc_bigstack(nullptr), PROJECTILE_PID, land_from_process, plain));
  rvproc_dispatch();
  EXPECT_EQ(blow_result, 0);
  EXPECT_EQ(life(1), 1.0f);
  // Removed before the second half, so that the next dispatch cannot run this process again and
  // overwrite the result.
  destroy_rvprocs_pid(PROJECTILE_PID);

  rvhdr* carrying = get_rvpdata_attacker(64);
  ASSERT_TRUE(carrying);
  attacker_header victim = {};
  // plain is reused for a second, small block that no process is given, which is why the test
  // frees it itself on the next line.
  ASSERT_FALSE(blow_victim(plain = get_rvpdata_generic(16), &victim));
  destroy_rvpdata_generic(plain);
  ASSERT_TRUE(blow_victim(carrying, &victim));
  EXPECT_EQ(victim.his_pdata, nullptr);  // cleared at creation
  attacker_header* header = pdata_attacker_header(carrying);
  ASSERT_TRUE(header);
  // The process, record and object all have to name the same victim; together they take the place
  // of the fighter context that this process lacks.
  item_set(&header->his_proc, &proc[1]->hdr);
  header->his_pdata = r[1];
  header->his_obj = obj[1];
  ASSERT_TRUE(
      create_rvproc(31, get_rvproc_bigstack(nullptr), PROJECTILE_PID, land_from_process, carrying));
  rvproc_dispatch();
  EXPECT_EQ(blow_result, 1);
  EXPECT_NEAR(life(1), 1.0f - 0.08f, 1e-6f);
  EXPECT_EQ(plyr_pdata, nullptr);  // the borrowed context was given back
  destroy_rvprocs_pid(PROJECTILE_PID);
}

// The first call finds him not launched and does nothing. The second takes one hit off and the
// blow adds it back, 3 - 1 + 1 = 3, so the new state is what shows that it landed.
TEST_F(Hits, NoHitOnlyWhileHeIsLaunched) {
  r[1]->hit_count = 3;
  as_fighter(0, [&] {
    reaction_xfer_him_nohit(30);
    xfer_proc(proc[1], parked);
  });
  EXPECT_EQ(r[1]->hit_count, 3);
  EXPECT_EQ(r[1]->state, 0);  // nothing happened
  r[1]->launched = 1;
  as_fighter(0, [&] {
    reaction_xfer_him_nohit(30);
    xfer_proc(proc[1], parked);
  });
  EXPECT_EQ(r[1]->hit_count, 3);  // one taken off, the blow's one added
  EXPECT_EQ(r[1]->state, STATE_HIT_GROUND);
  EXPECT_EQ(life(1), 1.0f);
}

// With no attack of his own, a fighter reads as flags 0 and power 2. The argument 1 selects player
// 2's record; the last call passes 7 and gets the power of reaction 66, which is player 1's.
TEST_F(Hits, TheCurrentAttacksFlagsAndPower) {
  EXPECT_EQ(reaction_fetch_current_flags(1), 0u);
  EXPECT_EQ(reaction_fetch_current_power_level(1), 2);
  r[1]->own_attack_reaction = 2;  // shared 24; power 3; flags 0x301
  r[0]->own_attack_reaction = 66;
  EXPECT_EQ(reaction_fetch_current_flags(1), 0x301u);
  EXPECT_EQ(reaction_fetch_current_power_level(1), 3);
  EXPECT_EQ(reaction_fetch_current_flags(0), 0x002u);
  EXPECT_EQ(reaction_fetch_current_power_level(7), 5);  // any other value: player 1's
}

TEST_F(Hits, DamageOperationsScaleAndFeedTheCombo) {
  damage_p1(0.5f);
  // 0.5 * 0.8 = 0.4 is lost. The boosted blow below costs 0.1 * 2.0 * 0.8 = 0.16.
  EXPECT_NEAR(life(0), 0.6f, 1e-6f);
  EXPECT_NEAR(r[0]->combo_damage, 0.4f, 1e-6f);
  r[0]->boost_until = game_tick_ctr + 10;  // the attacker's boost while it lasts
  r[0]->boost_multiplier = 2.0f;
  damage_p2(0.1f);
  EXPECT_NEAR(life(1), 1.0f - 0.16f, 1e-6f);
  // The boost has ended once the clock reaches boost_until, so with the two equal this blow costs
  // the plain 0.08 and the total becomes 0.24.
  r[0]->boost_until = game_tick_ctr;
  damage_p2(0.1f);
  EXPECT_NEAR(life(1), 1.0f - 0.24f, 1e-6f);
  as_fighter(0, [] {
    damage_me(0.1f);
    damage_him(0.25f);
  });
  // damage_me takes 0.08 from player 1, 0.6 to 0.52, and damage_him takes 0.2 from player 2,
  // bringing his total loss to 0.44.
  EXPECT_NEAR(life(0), 0.52f, 1e-6f);
  EXPECT_NEAR(life(1), 1.0f - 0.44f, 1e-6f);
  damage_me(0.5f);  // no fighter context: nothing
  EXPECT_NEAR(life(0), 0.52f, 1e-6f);
}

// Code elsewhere can reach these functions through the service tables. Comparing the addresses
// also catches the two damage entries being exchanged.
TEST_F(Hits, TheFightersDamageAndPendingFunctionEntriesAreFilled) {
  EXPECT_EQ(fighter_services.damage_p1, damage_p1);
  EXPECT_EQ(fighter_services.damage_p2, damage_p2);
  EXPECT_EQ(fighter_services.jump_to_pending_script_function, jump_to_pending_script_function);
  EXPECT_EQ(cmd_combat_services.reaction_xfer_him_nohit, reaction_xfer_him_nohit);
}

}  // namespace

namespace {

// A row whose handler nothing binds (its module left out of the program) does not hold the victim:
// he leaves the reaction for his stance at once.
TEST_F(Hits, AReactionWhoseHandlerNothingBindsLeavesAtOnce) {
  // The blow is landed directly instead of through land(), which would park the victim again; here
  // he has to run on and leave the reaction himself.
  rvproc_entry* const ice = reaction_handler_entry(tbl_xfer_addresses[160].target);
  reaction_handler_bind("r_frimmel_iceball", nullptr);
  as_fighter(0, [] { reaction_xfer_him(160, BLOCK_NONE, 0.0f); });
  // Declared outside the loop so that the failure message can give the count. The limit of 30 ends
  // the test if he never leaves, and the clock is advanced by hand before each dispatch.
  s32 frames = 0;
  for (; frames < 30 && proc[1]->entry.get() != p_joy_entry; ++frames) {
    ++game_tick_ctr;
    rvproc_dispatch();
  }
  EXPECT_EQ(proc[1]->entry.get(), p_joy_entry) << "still in the reaction after " << frames;
  reaction_handler_bind("r_frimmel_iceball", ice);
}

}  // namespace
