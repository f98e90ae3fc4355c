// sample_blows_test.cpp -- the sample disc's punch between the two fighters of the sample stage:
// the style script as the disc's build assembled it, its punch played with the disc's animation by
// player 1's fighter process a frame a tick, against player 2 standing in front of him at a chosen
// distance. The reaction the blow sends player 2 into is read before it runs.

#include <gtest/gtest.h>

#include <string>

#include "combat/hits/hits.h"
#include "combat/states/states.h"
#include "fight/collision/collision.h"
#include "fight/neighbours/neighbours.h"
#include "fight/pads/pads.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "tests/combat/stance/stance_fixture.h"

namespace {

constexpr int SLOT = 7, CHARACTER_SLOT = 8;
constexpr s32 PUNCH = 1;  // the style script's function
constexpr s32 STYLE_SLOT_PUNCH = 11;
constexpr s32 SAMPLE_PUNCH_ANIM = 2;  // of the sample stage's fighter animations
constexpr s32 SHARED_ANI_HIT = 3;     // the shared animation the reactions script's hit plays
constexpr s32 SHARED_ANI_GUT = 37;    // and its blow to the gut

cmo* style_script = nullptr;
cmo* attack_script = nullptr;  // the script whose function the attack runs
s32 attack_function = 0;
s32 exits = 0;

f32 p_exit() {
  ++exits;
  return 1000.0f;
}
f32 p_parked() { return 1000.0f; }

// The fighter's process runs the style script's attack to its end.
f32 p_attack() {
  cmdscript_reset_stack();
  cmdscript_setup_execution(attack_script, attack_function);
  call_player_script_function(attack_script);
}

struct blow {
  s32 contact_frame = -1;  // the attacker's frame in the tick the blow landed; -1 none
  s32 result = COLLISION_NONE;
};

class SampleBlows : public StanceTest {
 protected:
  void SetUp() override {
    StanceTest::SetUp();
    if (HasFatalFailure()) return;
    style_script = load(SLOT, "style_basic.rvb");
    ASSERT_TRUE(style_script);
    saved_reactions_ = reactions_cmo;
    reactions_cmo = load(REACTIONS_SCRIPT_SLOT, "reactions.rvb");
    ASSERT_TRUE(reactions_cmo);
    // The shared hit the reactions play: a held animation the test knows.
    saved_hit_ = shared_ani[SHARED_ANI_HIT];
    shared_ani[SHARED_ANI_HIT] = move;
    anim_script* punch = sample_animation(SAMPLE_PUNCH_ANIM);
    ASSERT_TRUE(punch);
    style[0].anims[STYLE_SLOT_PUNCH] = punch;
    style[0].script = style_script;
    g_game_info.flags[0] |= GI0_FIGHTING;
    for (s32 n = 0; n < 2; ++n) {
      init_player_collision(&g_game_info.players[n]);
      record[n]->damage_multiplier = 1.0f;
      record[n]->bgnd_reaction_override = -1;
      record[n]->own_attack_reaction = NO_REACTION;
      g_game_info.players[n].life = 1.0f;
      item_set(&record[n]->his_proc, as_rvhdr(proc[n == 0 ? 1 : 0]));
      set_process_as_scriptable(proc[n]);
    }
    f_endstrike_was_done = 0;
    exits = 0;
    saved_exit_ = script_exit_table[SCRIPT_EXIT_J_EXIT];
    script_exit_table[SCRIPT_EXIT_J_EXIT] = p_exit;
  }
  void TearDown() override {
    script_exit_table[SCRIPT_EXIT_J_EXIT] = saved_exit_;
    shared_ani[SHARED_ANI_HIT] = saved_hit_;
    reactions_cmo = saved_reactions_;
    for (int slot : {SLOT, CHARACTER_SLOT, REACTIONS_SCRIPT_SLOT}) unload_script(slot);
    StanceTest::TearDown();
  }

  // The script the disc's build assembled, loaded from game memory into the slot.
  cmo* load(int slot, const char* name) { return load_built_script(slot, DF_SAMPLE_BUILD, name); }

  // Player 1 runs the attack with player 2 `distance` in front of him; the frames run until the
  // attack's script exits.
  blow attack(s32 function, f32 distance, cmo* script = nullptr) {
    attack_script = script ? script : style_script;
    obj[0]->pos.x = -0.5f * distance;
    obj[1]->pos.x = 0.5f * distance;
    attack_function = function;
    start(0, p_attack);
    start(1, p_parked);
    blow b;
    for (s32 t = 0; t < 80 && exits == 0; ++t) {
      for (rvobj* o : obj) {
        update_rvobj(o);
        update_bone_hierarchy(o);
      }
      update_players_collision_nodes();
      frame();
      if (b.contact_frame < 0 && record[0]->collision_result > COLLISION_MISSED) {
        b.contact_frame = s32(anim[0]->cur.frame);
      }
    }
    EXPECT_EQ(exits, 1) << "the attack did not end";
    b.result = record[0]->collision_result;
    return b;
  }
  f32 life(s32 n) const { return g_game_info.players[n].life; }
  // The function the victim's process took up last.
  std::string victim_function() const {
    const cmdscript* interpreter = get_cmdscript_for_proc(proc[1]);
    return interpreter && interpreter->function_name ? interpreter->function_name.get() : "";
  }

 private:
  cmo* saved_reactions_ = nullptr;
  addr32<anim_script> saved_hit_;
  codeaddr32<process_entry_fn> saved_exit_;
};

// Player 2 stands where the punch reaches him near full stretch (the disc's punch is cocked at
// frame 5 and lands at frame 9, its step having carried the body 0.45 forward).
constexpr f32 REACH = 1.0f;
// Beyond the stretched arm plus the step.
constexpr f32 OUT_OF_REACH = REACH + 0.65f;

TEST_F(SampleBlows, ThePunchLandsAtFullStretchAndTheVictimReacts) {
  const blow b = attack(PUNCH, REACH);
  EXPECT_EQ(b.result, COLLISION_HIT);
  EXPECT_GE(b.contact_frame, 8);  // the fist near or at full stretch
  EXPECT_LE(b.contact_frame, 9);
  EXPECT_NEAR(life(1), 1.0f - 0.08f * 0.8f, 1e-6f);  // the punch's 0.08, standard scaling
  EXPECT_EQ(record[1]->hit_count, 1);
  // Reaction 30 ran the reactions script's hit in his process: he plays the shared hit.
  EXPECT_EQ(anim[1]->cur.anim.get(), move);
  EXPECT_EQ(record[1]->state, STATE_HIT_GROUND);
}

TEST_F(SampleBlows, ABlockedPunchCostsATenth) {
  hold(1, {ROW_R2});
  const blow b = attack(PUNCH, REACH);
  EXPECT_EQ(b.result, COLLISION_BLOCKED);
  EXPECT_NEAR(life(1), 1.0f - 0.08f * 0.1f * 0.8f, 1e-6f);
  EXPECT_EQ(record[1]->hit_count, 0);
}

TEST_F(SampleBlows, APunchOutOfReachMisses) {
  const blow b = attack(PUNCH, OUT_OF_REACH);
  EXPECT_EQ(b.result, COLLISION_MISSED);
  EXPECT_EQ(b.contact_frame, -1);
  EXPECT_EQ(life(1), 1.0f);
  EXPECT_EQ(record[0]->attack_phase, ATTACK_PHASE_OVER);
}

TEST_F(SampleBlows, ThePunchPassesOverACrouchingOpponent) {
  record[1]->state = STATE_CROUCHED;
  const blow b = attack(PUNCH, REACH - 0.3f);
  EXPECT_EQ(b.result, COLLISION_MISSED);
  EXPECT_EQ(life(1), 1.0f);
}

// The character's own blows give the reactions script's other hits: the spinning back fist
// (function 10) reaction 1, the blow to the face (its function 22), the rising uppercut (function
// 9) reaction 2, the blow to the gut (its function 24).
TEST_F(SampleBlows, TheCharactersBlowsToTheFaceAndTheGutRunTheirReactions) {
  cmo* character = load(CHARACTER_SLOT, "fighter_0.rvb");
  ASSERT_TRUE(character);
  addr32<anim_script> saved_gut = shared_ani[SHARED_ANI_GUT];
  shared_ani[SHARED_ANI_GUT] = move;
  const struct {
    const char* name;
    s32 function;
    const char* reaction;
    f32 damage;
  } kBlows[] = {{"spin_fist", 10, "hit_face", 0.1f}, {"rising_uppercut", 9, "hit_gut", 0.16f}};
  for (const auto& c : kBlows) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(get_script_function_by_name(character, c.name), c.function);
    g_game_info.players[1].life = 1.0f;
    record[0]->state = record[1]->state = 0;
    exits = 0;
    const blow b = attack(c.function, REACH, character);
    EXPECT_EQ(b.result, COLLISION_HIT);
    EXPECT_EQ(victim_function(), c.reaction);
    EXPECT_NEAR(life(1), 1.0f - c.damage * 0.8f, 1e-6f);
  }
  shared_ani[SHARED_ANI_GUT] = saved_gut;
}

// The reaction rows name the shared script's functions by number: the script keeps each where its
// rows, the throw without a function of its own and the style change look for it.
TEST_F(SampleBlows, TheReactionsScriptKeepsItsFunctionsAtTheirNumbers) {
  const struct {
    const char* name;
    s32 number;
  } kFunctions[] = {{"hit", 1},     {"hit_face", 22},      {"hit_gut", 24},
                    {"thrown", 43}, {"style_change", 123}, {"shared_throw", 143}};
  for (const auto& f : kFunctions)
    EXPECT_EQ(get_script_function_by_name(reactions_cmo, f.name), f.number) << f.name;
}

}  // namespace
