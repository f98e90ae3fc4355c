// facing_test.cpp -- facing at once, the nudge and the step a tick toward the opponent or a
// point, the turn-around animations, the half turn authored in an animation, and the move
// initialisers.

#include <cmath>
#include <numbers>

#include "fight/game/game_info.h"
#include "scene/cmds/script_cmds.h"
#include "tests/combat/anim/anim_fixture.h"

namespace {

// These tests put two fighters at known points and headings, run one verb inside player 1's
// process through run(), and check the headings, flags, states and ticks it leaves. Facing puts
// the opponent along +z, so the wanted heading is 0 and player 1's error is simply his heading
// negated. TurnAround adds the animations needed once the error is too large for plain steps.
// run() gives the ticks slept, so 0 means the verb finished in the frame it began. Replaced
// services are lambdas without captures, which is why they write to static variables that the
// tests reset first.
constexpr f32 kPi = std::numbers::pi_v<f32>;

// Headings compare modulo a turn: the object's update keeps its angles within one turn, in steps
// of 2^-20 of a turn.
::testing::AssertionResult same_heading(f32 actual, f32 expected) {
  // The remainder lies between -pi and pi, so 0 and 2 pi count as equal. One step of the stored
  // angle is about 6e-6 radians, just inside the 1e-5 allowed.
  const double d = std::remainder(double(actual) - double(expected), 2.0 * std::numbers::pi);
  if (std::fabs(d) < 1e-5) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "heading " << actual << ", expected " << expected;
}

class Facing : public MoveVerbs {
 protected:
  void SetUp() override {
    // First, because place() writes through the object pointers that the base fixture fills in.
    MoveVerbs::SetUp();
    place(0, 0.0f, 0.0f, 0.0f);
    place(1, 0.0f, 2.0f, 0.0f);  // straight ahead along +z: heading 0 toward him
  }
  // Height is kept, so the fighters stay at the level the stage gave them and only the floor
  // position and heading change.
  void place(s32 n, f32 x, f32 z, f32 heading) {
    obj[n]->pos = {x, obj[n]->pos.y, z};
    obj[n]->ang.y = heading;
  }
  rvproc* anim_proc(s32 n) { return reinterpret_cast<rvproc*>(item_check(&anim[n]->process)); }
};

// The headings are along the axes, where the table arctangent is exact.
TEST_F(Facing, TheImmediateVerbsSetTheHeadingTowardWhatTheyFace) {
  // Headings are measured from +z toward +x, so an opponent along +x is at pi/2.
  place(1, 2.0f, 0.0f, 0.3f);  // along +x
  run(face_opponent_now);
  EXPECT_TRUE(same_heading(obj[0]->ang.y, kPi / 2));
  // Now 0.2 past the target. The error is the target minus the heading, hence -0.2.
  obj[0]->ang.y += 0.2f;
  static f32 error;
  run([] { error = get_my_angle_y_error(); });
  EXPECT_NEAR(error, -0.2f, 1e-5f);
  // Player 1 is at the origin, so the point lies straight along -z, at heading pi. Its height of 5
  // plays no part.
  run([] { face_point(0.0f, 5.0f, -1.0f); });
  EXPECT_TRUE(same_heading(obj[0]->ang.y, kPi));
  static RVVECTOR angles;
  run([this] {
    const RVVECTOR from = {3.0f, 0.0f, 0.0f};
    // From x = 3 to his x = 2 the direction is -x, so the heading is -pi/2.
    face_ang_from_pos_to_him(obj[1], &from, &angles);  // him seen from beyond him along +x
  });
  EXPECT_EQ(angles.x, 0.0f);
  EXPECT_EQ(angles.y, -kPi / 2);
  EXPECT_EQ(angles.z, 0.0f);
  // This verb copies the opponent's own heading, 0.3, instead of working one out from the
  // positions.
  run(face_opponent_180);
  EXPECT_EQ(obj[0]->ang.y, obj[1]->ang.y);
  EXPECT_TRUE(same_heading(obj[0]->ang.y, 0.3f));
  run(turn_me_pi);
  EXPECT_TRUE(same_heading(obj[0]->ang.y, 0.3f + kPi));
  // Reset first, so the half-turn bit found afterwards was set by the verb.
  anim[0]->cur.flags = MOVE_ANIM_FLAGS;
  run(plyr_rotate_obj_y180);
  // The second half turn completes a full one: 0.3 + 2 pi is the same heading as 0.3.
  EXPECT_TRUE(same_heading(obj[0]->ang.y, 0.3f));
  EXPECT_TRUE(anim[0]->cur.flags & ANIM_HALF_TURN_OUT);

  // Without his object the opponent is nowhere: heading 0, no error.
  g_game_info.players[1].obj = nullptr;
  run(face_opponent_now);
  EXPECT_EQ(obj[0]->ang.y, 0.0f);
  // A heading of 1 would be an error of its own, so the 0 below comes from the missing opponent
  // and not from already facing him.
  obj[0]->ang.y = 1.0f;
  run([] { error = get_my_angle_y_error(); });
  EXPECT_EQ(error, 0.0f);
}

TEST_F(Facing, TheFlagVerbsSetAndClearTheirBits) {
  const auto faces = [this](s32 n) { return (obj[n]->behaviour & RVOBJ_FACE_OPPONENT) != 0; };
  run(set_both_face_opponent_flags);
  EXPECT_TRUE(faces(0) && faces(1));
  run(clear_my_face_opponent_flag);
  EXPECT_TRUE(!faces(0) && faces(1));
  run(clear_both_face_opponent_flags);
  EXPECT_TRUE(!faces(0) && !faces(1));
  record[0]->collision_result = 0;  // a miss: neither turns to face
  run([] {
    if_collision_autoface_him();
    if_collision_autoface_me();
  });
  EXPECT_TRUE(!faces(0) && !faces(1));
  // With a result other than a miss each verb sets just its own fighter's bit; the check between
  // the two calls shows that the first leaves player 1 alone.
  record[0]->collision_result = 2;
  run(if_collision_autoface_him);
  EXPECT_TRUE(!faces(0) && faces(1));
  run(if_collision_autoface_me);
  EXPECT_TRUE(faces(0));
  run(tightrope_restrictions_on);
  EXPECT_TRUE(obj[0]->behaviour & RVOBJ_TIGHTROPE);
  run(tightrope_restrictions_off);
  EXPECT_FALSE(obj[0]->behaviour & RVOBJ_TIGHTROPE);
}

TEST_F(Facing, ANudgeSnapsWithinItsStepAndOtherwiseTakesOneStep) {
  obj[0]->ang.y = -0.05f;  // error 0.05
  // The 0.05 left is less than the step of 0.1, so the heading lands exactly on 0. A nudge never
  // sleeps, hence 0 ticks.
  EXPECT_EQ(run([] { nudge_towards_him(0.1f); }), 0);
  EXPECT_EQ(obj[0]->ang.y, 0.0f);
  obj[0]->ang.y = 0.5f;  // error -0.5
  // Too far for one step, so it moves 0.1 toward the target and stops there; closing the rest
  // would take further calls.
  run([] { nudge_towards_him(0.1f); });
  EXPECT_TRUE(same_heading(obj[0]->ang.y, 0.4f));
}

TEST_F(Facing, ARotationStepsATickAndEndsExactlyOnTheTarget) {
  // Error 1.0 at 0.3 a tick: 0.7, 0.4, 0.1 left after three ticks, then the target itself.
  obj[0]->ang.y = -1.0f;
  EXPECT_EQ(run([] { rotate_towards_him(0.3f); }), 3);
  EXPECT_EQ(obj[0]->ang.y, 0.0f);
  // The error is measured the short way round.
  obj[0]->ang.y = 2 * kPi - 0.5f;
  // The short way is 0.5 forward, not almost a full turn back: one step of 0.3 leaves 0.2, which
  // the next turn closes exactly.
  EXPECT_EQ(run([] { rotate_towards_him(0.3f); }), 1);
  EXPECT_EQ(obj[0]->ang.y, 0.0f);
  // The no-rotate bit holds him.
  obj[0]->ang.y = -1.0f;
  obj[0]->extra |= RVOBJ_NO_ROTATE;
  // The verb returns at once with the heading unchanged; it does not sleep until the bit is
  // cleared.
  EXPECT_EQ(run([] { rotate_towards_him(0.3f); }), 0);
  EXPECT_TRUE(same_heading(obj[0]->ang.y, -1.0f));
}

TEST_F(Facing, ARotationTowardAPointStepsTheSameWay) {
  const RVVECTOR point = {2.0f, 0.0f, 0.0f};  // along +x: heading pi/2
  obj[0]->ang.y = kPi / 2 - 0.5f;
  EXPECT_EQ(run([&point] { rotate_towards_position(&point, 0.2f); }), 2);  // 0.3, 0.1 left
  EXPECT_TRUE(same_heading(obj[0]->ang.y, kPi / 2));
}

TEST_F(Facing, EveryTurnWaitsForBothFightersObjects) {
  g_game_info.players[1].obj = nullptr;
  // Turning toward a point does not need the opponent's position, yet it too must do nothing while
  // his object is missing.
  const RVVECTOR point = {2.0f, 0.0f, 0.0f};
  const std::function<void()> turns[] = {
      [] { nudge_towards_him(0.1f); },
      [] { rotate_towards_him(0.1f); },
      [&point] { rotate_towards_position(&point, 0.1f); },
  };
  // Toward the opponent these are errors of 1.0 and 2.9, a small one and one large enough for the
  // turn-around animation, so neither way of turning may start.
  for (f32 heading : {-1.0f, -2.9f}) {
    for (const auto& turn : turns) {
      obj[0]->ang.y = heading;
      EXPECT_EQ(run(turn), 0);
      EXPECT_TRUE(same_heading(obj[0]->ang.y, heading));
      EXPECT_EQ(record[0]->state, 0);
    }
  }
}

// The turn-around's animations: shared animation 4 and the active style's stance.
class TurnAround : public Facing {
 protected:
  void SetUp() override {
    // The stage must be entered first, since the animations are loaded into game memory.
    Facing::SetUp();
    turn = animation(10);
    stance = animation(20);
    ASSERT_TRUE(turn && stance);
    stance_table[0] = stance;
    // Only table 0 holds anything, the stance; a request for another table gets an empty one.
    cmd_fighter_services.active_moveset_anims = [](rvpdata_plyr*, s32 which) {
      return which == 0 ? anim_table{stance_table, 1} : anim_table{nullptr, 0};
    };
  }
  anim_script* turn = nullptr;
  anim_script* stance = nullptr;
  // Static because the service's lambda captures nothing and so cannot reach the fixture's
  // members.
  static inline addr32<anim_script> stance_table[1];
};

TEST_F(TurnAround, ALargeErrorTurnsRoundWithAnAnimationAndTurnsTheMirroringOver) {
  shared_ani[SHARED_ANI_TURN_AROUND] = turn;
  // Both states start nonzero, so the zeros at the end show that the turn cleared them.
  record[0]->state = 0x1200;
  record[0]->secondary_state = 0x400;
  obj[0]->ang.y = -2.8f;
  // Mirroring starts off, so turning it over must leave the bit set.
  obj[0]->frame_flags &= u8(~RVOBJ_FLIPPED);
  const s32 ticks = run([] { rotate_towards_him(0.3f); });
  // One tick for the turn, eight at 0.6 a tick to 4.8, one for the stance and eight to frame 8.
  EXPECT_GE(ticks, 18);
  // The extra tick allows for rounding: eight steps of 0.6 add up to about 4.8 and may fall just
  // short of it, which costs one more step.
  EXPECT_LE(ticks, 19);
  EXPECT_EQ(obj[0]->ang.y, 0.0f) << "the target computed before the turn";
  EXPECT_TRUE(obj[0]->frame_flags & RVOBJ_FLIPPED);
  EXPECT_EQ(anim[0]->cur.anim.get(), stance);
  // Eight frames by hand, then one by the animation process, running again in the same tick.
  EXPECT_EQ(anim[0]->cur.frame, 9.0f);
  EXPECT_EQ(record[0]->state, 0);
  // The turn passes through its own state before returning to 0, and that state is left behind as
  // the previous one.
  EXPECT_EQ(record[0]->previous_state, STATE_TURNING_AROUND);
  EXPECT_EQ(record[0]->secondary_state, 0);
  // The fixture had left this process idle. The verb hands the stance back to it, otherwise
  // nothing would go on advancing the animation.
  EXPECT_EQ(anim_proc(0)->entry.get(), p_animate);
}

TEST_F(TurnAround, AMissingTurnAnimationStillEnds) {
  shared_ani[SHARED_ANI_TURN_AROUND] = nullptr;
  // Three frames end at frame 2, so the wait for 4.8 can never be met by the frame number and the
  // turn has to end another way.
  set_anim_script_frame(anim[0], animation(3), MOVE_ANIM_FLAGS, 0.0f);  // held below 4.8
  obj[0]->ang.y = -2.8f;
  // More than 0 also rules out the -1 of a verb still waiting at the frame limit.
  EXPECT_GT(run([] { rotate_towards_him(0.3f); }), 0);
  EXPECT_EQ(obj[0]->ang.y, 0.0f);
  EXPECT_EQ(anim[0]->cur.anim.get(), stance);
}

TEST_F(TurnAround, ATurnTowardAPointPlaysTheHalfTurnAndReturnsToStance) {
  shared_ani[SHARED_ANI_TURN_TO_POSITION] = animation(20);
  static std::vector<f32> stance_blends;
  static s32 head_tracking = 0;
  stance_blends.clear();
  head_tracking = 0;
  // The replacement records the blend and also makes the change for real. That moves the half turn
  // into the previous animation, where its last frame can be checked below.
  combat_anim_services.blend_to_stance = [](f32 blend) {
    stance_blends.push_back(blend);
    transition_to_anim_script(plyr_anim_pdata, stance_table[0], ANIM_MODE_LOOP, blend);
    xfer_proc(plyr_anim_proc, p_animate);
  };
  combat_anim_services.head_tracking_on = [] { ++head_tracking; };
  const RVVECTOR point = {2.0f, 0.0f, 0.0f};
  // 2.9 short of the point's heading, too much for plain steps of 0.1.
  obj[0]->ang.y = kPi / 2 - 2.9f;
  const RVVECTOR start = obj[0]->pos;
  EXPECT_GT(run([&point] { rotate_towards_position(&point, 0.1f); }), 0);
  EXPECT_TRUE(same_heading(obj[0]->ang.y, kPi / 2)) << "the target computed before the turn";
  EXPECT_EQ(stance_blends, std::vector<f32>{0.1f});
  EXPECT_EQ(head_tracking, 1);
  // The animation runs from frame 0 to 19, so the half turn was played nearly to its end before
  // the stance took over.
  EXPECT_GE(anim[0]->prev.frame, 17.0f);
  EXPECT_EQ(record[0]->state, 0);
  EXPECT_EQ(record[0]->previous_state, STATE_TURNING_AROUND);
  // The turn may change the heading but must leave the fighter on the same spot of the floor.
  EXPECT_EQ(obj[0]->pos.x, start.x);
  EXPECT_EQ(obj[0]->pos.z, start.z);
  EXPECT_TRUE(obj[0]->behaviour & RVOBJ_PULL_DOWN) << "on the ground again";
}

TEST_F(Facing, AHalfTurnAnimationTurnsByItsOwnConstantAndPosesPastTheFrame) {
  anim_script* half = animation(20);
  ASSERT_TRUE(half);
  obj[0]->ang.y = 0.5f;
  // Set beforehand so that the check at the end shows the verb clearing it.
  obj[0]->behaviour |= RVOBJ_HEAD_TRACK;
  // A tick for the change, eight to frame 8, one after the final pose.
  EXPECT_EQ(run([half] { ani_with_new_angle_y(half, MOVE_ANIM_FLAGS, 9.0f, 1.0f, 0.1f); }), 10);
  EXPECT_TRUE(same_heading(obj[0]->ang.y, 0.5f + 3.1428f));
  // 3.1428 is about 0.0012 more than pi, far beyond the 1e-5 tolerance, so replacing the constant
  // with pi would fail here.
  EXPECT_FALSE(same_heading(obj[0]->ang.y, 0.5f + kPi)) << "not pi";
  EXPECT_EQ(anim[0]->cur.frame, 10.0f);
  EXPECT_FALSE(obj[0]->behaviour & RVOBJ_HEAD_TRACK);
}

// ---- Move initialisers ------------------------------------------------------------------------

struct init_case {
  const char* what;
  void (*verb)();
  f32 speed;      // the speed after it, from 0.5
  bool killed;    // the movement process ended
  bool stopped;   // velocity and gravity zeroed
  u8 motion_set;  // the gravity bit afterwards
  // Bits that must all be on afterwards, and bits that must all be off; a bit in neither group is
  // not checked.
  u8 behaviour_set, behaviour_clear;
  bool still;
  bool anim_idle;  // the animation process idle
};

// Ground and 3D moves restore full speed, end the movement process and stop the fighter. Air moves
// keep speed and velocity and switch gravity on. Each "by hand" row differs from its plain one
// only in the last column, the animation process left idle for the move to step itself.
const init_case kInits[] = {
    {"ground", init_ground_move, 1.0f, true, true, 0, RVOBJ_PULL_DOWN | RVOBJ_GROUNDED, 0, false,
     false},
    {"ground, by hand", init_ground_move_no_aniproc, 1.0f, true, true, 0,
     RVOBJ_PULL_DOWN | RVOBJ_GROUNDED, 0, false, true},
    {"still", init_still_move, 1.0f, true, true, 0, RVOBJ_PULL_DOWN | RVOBJ_GROUNDED, 0, true,
     false},
    {"3d", init_3d_move, 1.0f, true, true, 0, RVOBJ_GROUNDED | RVOBJ_FACE_OPPONENT, RVOBJ_TIGHTROPE,
     false, false},
    {"3d, no face", init_3d_move_no_face, 1.0f, true, true, 0, RVOBJ_GROUNDED,
     RVOBJ_TIGHTROPE | RVOBJ_FACE_OPPONENT, false, false},
    {"3d, by hand", init_3d_move_no_aniproc, 1.0f, true, true, 0,
     RVOBJ_GROUNDED | RVOBJ_FACE_OPPONENT, RVOBJ_TIGHTROPE, false, true},
    {"air", init_air_move, 0.5f, false, false, RVOBJ_GRAVITY, RVOBJ_GROUNDED, RVOBJ_PULL_DOWN,
     false, false},
    {"air, by hand", init_air_move_no_aniproc, 0.5f, false, false, RVOBJ_GRAVITY, RVOBJ_GROUNDED,
     RVOBJ_PULL_DOWN, false, true},
};

TEST_F(Facing, EachInitialiserPreparesTheObjectForItsKindOfMove) {
  static std::vector<rvpdata_plyr*> killed;
  combat_anim_services.kill_movement_proc = [](rvpdata_plyr* r) { killed.push_back(r); };
  // The mode is a global that outlives this test, so it is put back after the loops.
  const s32 mode = mode_of_play;
  for (s32 puzzle : {0, 1}) {
    mode_of_play = puzzle ? MODE_OF_PLAY_PUZZLE : MODE_OF_PLAY_VERSUS;
    for (const init_case& c : kInits) {
      killed.clear();
      // Running before every case, so an idle process afterwards is the initialiser's doing.
      xfer_proc(anim_proc(0), p_animate);
      // 0.5 matches none of the values an initialiser writes (0, 0.25 or 1), so a field it skips
      // shows up. Only the air moves are meant to leave the speed at 0.5.
      anim[0]->cur.speed = 0.5f;
      anim[0]->cur.root_weight = 0.5f;
      anim[0]->cur.move_weight = 0.5f;
      record[0]->collision_result = 1;
      record[0]->collision_disable = 1;
      obj[0]->pos_vel = {0.1f, 0.2f, 0.3f};
      obj[0]->gravity = -0.01f;
      // Every bit starts the other way round from where the initialiser leaves it.
      obj[0]->motion =
          c.motion_set ? u8(obj[0]->motion & ~RVOBJ_GRAVITY) : u8(obj[0]->motion | RVOBJ_GRAVITY);
      // The wanted bits are switched off and the unwanted ones on, so an initialiser that does
      // nothing would fail.
      obj[0]->behaviour = u8((obj[0]->behaviour & ~c.behaviour_set) | c.behaviour_clear);
      obj[0]->frame_flags |= RVOBJ_STILL;
      EXPECT_EQ(run(c.verb), 0) << c.what;

      EXPECT_EQ(anim[0]->cur.speed, c.speed) << c.what;
      EXPECT_EQ(anim[0]->cur.root_weight, 0.0f) << c.what;
      // The one result that depends on the mode of play: puzzle play takes a quarter of the move
      // weight.
      EXPECT_EQ(anim[0]->cur.move_weight, puzzle ? 0.25f : 1.0f) << c.what;
      EXPECT_EQ(record[0]->collision_result, COLLISION_NONE) << c.what;
      EXPECT_EQ(record[0]->collision_disable, 0) << c.what;
      EXPECT_EQ(killed.size(), c.killed ? 1u : 0u) << c.what;
      if (c.stopped) {
        EXPECT_EQ(obj[0]->pos_vel.x, 0.0f) << c.what;
        EXPECT_EQ(obj[0]->pos_vel.y, 0.0f) << c.what;
        EXPECT_EQ(obj[0]->pos_vel.z, 0.0f) << c.what;
        EXPECT_EQ(obj[0]->gravity, 0.0f) << c.what;
      } else {
        EXPECT_EQ(obj[0]->pos_vel.x, 0.1f) << c.what;
      }
      EXPECT_EQ(obj[0]->motion & RVOBJ_GRAVITY, c.motion_set) << c.what;
      // Compared with the whole mask, since a plain truth test would pass with only one of the two
      // bits set.
      EXPECT_EQ(obj[0]->behaviour & c.behaviour_set, c.behaviour_set) << c.what;
      EXPECT_EQ(obj[0]->behaviour & c.behaviour_clear, 0) << c.what;
      EXPECT_EQ((obj[0]->frame_flags & RVOBJ_STILL) != 0, c.still) << c.what;
      EXPECT_EQ(anim_proc(0)->entry.get() == p_anim_idle, c.anim_idle) << c.what;
    }
  }
  mode_of_play = mode;
}

TEST_F(Facing, TheEndOfAnAirMoveGroundsTheFighter) {
  static s32 kills = 0;
  kills = 0;
  combat_anim_services.kill_movement_proc = [](rvpdata_plyr*) { ++kills; };
  obj[0]->pos_vel = {0.1f, -0.2f, 0.3f};
  obj[0]->gravity = -0.01f;
  obj[0]->motion |= RVOBJ_GRAVITY;
  // Lifted off the ground by hand, so that the verb has to set the bit again.
  obj[0]->behaviour &= u8(~RVOBJ_GROUNDED);
  // init_ground_move would raise this to 1; ending an air move has to leave it alone.
  anim[0]->cur.speed = 0.5f;
  EXPECT_EQ(run(end_air_move), 0);
  EXPECT_EQ(kills, 1);
  EXPECT_EQ(obj[0]->pos_vel.x, 0.0f);
  EXPECT_EQ(obj[0]->pos_vel.y, 0.0f);
  EXPECT_EQ(obj[0]->gravity, 0.0f);
  EXPECT_FALSE(obj[0]->motion & RVOBJ_GRAVITY);
  EXPECT_TRUE(obj[0]->behaviour & RVOBJ_GROUNDED);
  EXPECT_EQ(anim[0]->cur.speed, 0.5f) << "the animation is not touched";
}

}  // namespace
