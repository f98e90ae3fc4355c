// screen_anim_test.cpp -- screen animation: the ease curve and the Hermite basis against values
// worked out by hand, channel values (linear, step, Hermite, eased, held and cycled ends),
// channels that are skipped, and scenes stepping with speed, direction, stop-at and their
// finishing, driven directly and through the animation actions.

#include "tests/frontend/screen/screen_fixture.h"

namespace {

using Lines = std::vector<std::string>;

TEST(ScreenAnimEaseTest, EaseAgainstHandWorkedValues) {
  const struct {
    f32 t, a, b, want;
  } cases[] = {
      {0.5f, 0.5f, 0.5f, 0.5f},
      {0.3f, 0.0f, 0.0f, 0.3f},  // a + b = 0: the identity
      {0.7f, 0.25f, -0.25f, 0.7f},
      {0.0f, 0.2f, 0.3f, 0.0f},
      {1.0f, 0.2f, 0.3f, 1.0f},
      // m = 1 / (2 - 0.5) = 2/3: t < a gives t² m / a; then m (2t - a); then 1 - (1-t)² m / b.
      {0.1f, 0.2f, 0.3f, 0.01f * (2.0f / 3.0f) / 0.2f},
      {0.5f, 0.2f, 0.3f, (2.0f / 3.0f) * (1.0f - 0.2f)},
      {0.9f, 0.2f, 0.3f, 1.0f - 0.01f * (2.0f / 3.0f) / 0.3f},
      // a + b > 1: both divided by their sum (0.5 each), m = 1.
      {0.25f, 0.8f, 0.8f, 0.0625f / 0.5f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(ScreenAnimControl::Ease(c.t, c.a, c.b), c.want, 1e-6)
        << c.t << " " << c.a << " " << c.b;
}

TEST(ScreenAnimEaseTest, HermiteBasis) {
  f32 h[4];
  ScreenAnimControl::ComputeHermiteBasis(0.5f, h);
  EXPECT_FLOAT_EQ(h[0], 0.5f);
  EXPECT_FLOAT_EQ(h[1], 0.5f);
  EXPECT_FLOAT_EQ(h[2], 0.125f);
  EXPECT_FLOAT_EQ(h[3], -0.125f);
  ScreenAnimControl::ComputeHermiteBasis(0.25f, h);
  EXPECT_FLOAT_EQ(h[1], -2 * 0.015625f + 3 * 0.0625f);
}

// A key: time, flags, values, eases and tangents.
ScreenKeyDesc key(s32 time, u32 flags, std::vector<f32> values, f32 ease_in = 0, f32 ease_out = 0,
                  std::vector<f32> in = {}, std::vector<f32> out = {}) {
  ScreenKeyDesc k;
  k.time = time;
  k.flags = flags;
  k.values = values;
  k.ease_in = ease_in;
  k.ease_out = ease_out;
  k.in = in;
  k.out = out;
  return k;
}

constexpr u32 LIN = SE_KEY_LINEAR, STEP = SE_KEY_STEP, HERM = 0;

class AnimTest : public ScreenTest {
 protected:
  // One screen whose scene "a" drives the object "target" with the given channels, one track
  // starting at `start`.
  Screen* Load(std::vector<ScreenChannelDesc> channels, s32 start = 0) {
    ScreenSetDesc desc;
    ScreenDesc screen;
    screen.name = "s";
    screen.root.name = "root";
    ScreenNodeDesc target;
    target.name = "target";
    target.has_transform = true;
    screen.root.children.push_back(target);
    ScreenSceneDesc scene;
    scene.name = "a";
    scene.tracks.push_back({start, {{"target", channels}}});
    screen.scenes.push_back(scene);
    ScreenSceneDesc empty;
    empty.name = "empty";
    empty.tracks.push_back({0, {}});
    screen.scenes.push_back(empty);
    desc.screens.push_back(screen);
    if (!AddSet("set", desc)) return nullptr;
    Screen* s = Open("set/s");
    Tick();
    return s;
  }
  ScreenAnimControl* Channel(Screen* s, u32 index) {
    ScreenAnimScene* scene = Scene(s, "a");
    auto* effect = static_cast<ScreenAnimEffect*>(scene->data->tracks()[0].effects->at(0));
    return effect->GetChannel(index);
  }
  std::vector<f32> Value(ScreenAnimControl* c, int ms) {
    f32 v[4] = {};
    if (!c->GetValue(v, ms)) return {};
    return std::vector<f32>(v, v + c->GetComponentCount());
  }
};

ScreenChannelDesc channel(std::vector<ScreenKeyDesc> keys, u32 before = 0, u32 after = 0) {
  ScreenChannelDesc c;
  c.keys = keys;
  c.before = before;
  c.after = after;
  return c;
}

TEST_F(AnimTest, ChannelValuesBetweenAndBeyondTheirKeys) {
  Screen* s = Load({
      channel({key(0, LIN, {0, 10}), key(100, LIN, {100, 20})}),          // 0 linear
      channel({key(0, STEP, {5}), key(100, LIN, {9})}),                   // 1 step
      channel({key(0, HERM, {0}, 0, 0, {}, {10}), key(100, HERM, {1})}),  // 2 Hermite
      channel({key(0, LIN, {0}), key(100, HERM, {1})}),                   // 3 linear to Hermite
      channel({key(0, LIN, {0}, 0, 0.5f), key(100, LIN, {8}, 0.5f)}),     // 4 eased
      channel({key(0, LIN, {0}), key(100, LIN, {100})}, 2, 3),            // 5 cycling
      channel({key(0, LIN, {5}), key(0, LIN, {7})}, 2, 2),                // 6 keys at one time
      channel({key(50, LIN, {3, 4, 5, 6})}),                              // 7 one key
      channel({key(0, LIN, {0}), key(100, STEP, {10}), key(200, LIN, {20})}),  // 8 linear to step
  });
  ASSERT_NE(s, nullptr);
  const struct {
    u32 channel;
    int ms;
    std::vector<f32> want;
  } cases[] = {
      {0, 25, {25, 12.5f}},
      {0, -50, {0, 10}},  // before the first key: held
      {0, 500, {100, 20}},
      {1, 99, {5}},  // a step key holds until the next key's time
      {1, 100, {9}},
      // h01 B + h10 (A's out-tangent) at s = 0.5: 0.5 + 0.125 x 10; tangents are not scaled.
      {2, 50, {0.5f + 1.25f}},
      // A linear key before a Hermite key interpolates along the Hermite curve: h01 at 0.25.
      {3, 25, {-2 * 0.015625f + 3 * 0.0625f}},
      // Ease(0.25; 0.5, 0.5) = 0.125 of the way.
      {4, 25, {1.0f}},
      // Cycling: after the last key from the first key on, before the first from the last back.
      {5, 150, {50}},
      {5, 250, {50}},
      {5, -30, {70}},
      {6, 10, {7}},  // nothing to cycle: the last value holds
      {6, -10, {5}},
      {7, 0, {3, 4, 5, 6}},
      {7, 999, {3, 4, 5, 6}},
      {8, 50, {5}},  // linear, then a step key: still linear on the way to it
  };
  for (const auto& c : cases) {
    const std::vector<f32> got = Value(Channel(s, c.channel), c.ms);
    ASSERT_EQ(got.size(), c.want.size()) << c.channel << " at " << c.ms;
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_NEAR(got[i], c.want[i], 1e-4) << c.channel << " at " << c.ms << " [" << i << "]";
  }
  EXPECT_EQ(Channel(s, 0)->GetMinTime(), 0);
  EXPECT_EQ(Channel(s, 0)->GetMaxTime(), 100);
  EXPECT_EQ(Channel(s, 7)->GetMinTime(), 50);
}

TEST_F(AnimTest, ChannelsWhoseKeysDoNotFitAreSkipped) {
  ScreenKeyDesc five = key(0, LIN, {1, 2, 3, 4, 5});
  Screen* s = Load({
      channel({five, key(100, LIN, {1, 2, 3, 4, 5})}),     // five components
      channel({key(0, LIN, {1}), key(100, LIN, {1, 2})}),  // keys of two sizes
      channel({}),                                         // no keys
      channel({key(0, LIN, {1, 2, 3}), key(100, LIN, {4, 5, 6})}),
  });
  ASSERT_NE(s, nullptr);
  f32 v[4];
  EXPECT_FALSE(Channel(s, 0)->GetValue(v, 50));
  EXPECT_EQ(Channel(s, 0)->GetComponentCount(), 0u);
  EXPECT_FALSE(Channel(s, 1)->GetValue(v, 50));
  EXPECT_FALSE(Channel(s, 2)->GetValue(v, 50));
  EXPECT_TRUE(Channel(s, 3)->GetValue(v, 50));
  // Playing drives only the channel that fits: the position reaches (4, 5, 6).
  Scene(s, "a")->Play(ANIM_FORWARD, 1);
  for (int i = 0; i < 8; ++i) Tick();
  const SETransform_t* t = Object(s, "target")->GetRecord()->transform;
  EXPECT_EQ(t->position[0], 4.0f);
  EXPECT_EQ(t->position[2], 6.0f);
}

TEST_F(AnimTest, ScenesStepInWholeMillisecondsAndFinishAtTheirLastKey) {
  Screen* s = Load({channel({key(0, LIN, {0, 0, 0}), key(400, LIN, {400, 0, 0})})}, 100);
  ASSERT_NE(s, nullptr);
  ScreenAnimScene* a = Scene(s, "a");
  EXPECT_EQ(a->GetMaxTime(), 500);
  a->Play(ANIM_FORWARD, 1);
  const SETransform_t* t = Object(s, "target")->GetRecord()->transform;
  Tick(16);
  EXPECT_EQ(a->GetTime(), 16);
  EXPECT_EQ(t->position[0], 0.0f);  // the track starts at 100 ms: before its first key
  a->SetSpeed(2.0f);
  Tick(16);
  EXPECT_EQ(a->GetTime(), 48);
  a->SetSpeed(1.5f);
  Tick(15);
  EXPECT_EQ(a->GetTime(), 70);  // 22.5 truncated to 22
  a->SetSpeed(1.0f);
  Tick(130);
  EXPECT_EQ(a->GetTime(), 200);
  EXPECT_EQ(t->position[0], 100.0f);
  Tick(300);  // 500: the last key; the effect finishes and the scene stops
  EXPECT_EQ(t->position[0], 400.0f);
  EXPECT_EQ(a->GetState(), 0);
  // Backward from the end: finished once the track's time falls below 0.
  a->Play(ANIM_BACKWARD, 1);
  EXPECT_EQ(a->GetTime(), 500);
  EXPECT_EQ(a->GetDirection(), ANIM_BACKWARD);
  Tick(400);
  EXPECT_EQ(a->GetState(), 1);  // local time 0
  Tick(1);
  EXPECT_EQ(a->GetState(), 0);  // local time -1
  EXPECT_EQ(t->position[0], 0.0f);
}

TEST_F(AnimTest, PlayingUntilATimeBelowTheCurrentOnePlaysBackwardAndStopsThere) {
  Screen* s = Load({channel({key(0, LIN, {0, 0, 0}), key(400, LIN, {400, 0, 0})})});
  ScreenAnimScene* a = Scene(s, "a");
  a->SnapToTime(300);
  EXPECT_EQ(a->GetState(), 0);
  EXPECT_EQ(Object(s, "target")->GetRecord()->transform->position[0], 300.0f);
  a->PlayUntilTime(100);
  EXPECT_EQ(a->GetDirection(), ANIM_BACKWARD);
  int ticks = 0;
  while (a->GetState() && ticks < 100) Tick(16), ++ticks;
  EXPECT_EQ(ticks, 13);  // 300 - 12 x 16 = 108; the 13th step passes 100 and is held there
  EXPECT_EQ(a->GetTime(), 100);
  EXPECT_EQ(Object(s, "target")->GetRecord()->transform->position[0], 100.0f);
  a->PlayUntilTime(150);
  EXPECT_EQ(a->GetDirection(), ANIM_FORWARD);
  Tick(100);
  EXPECT_EQ(a->GetTime(), 150);
  EXPECT_EQ(a->GetState(), 0);
}

TEST_F(AnimTest, CyclingNeverFinishesAndASceneWithoutEffectsStopsAtOnce) {
  Screen* s = Load({channel({key(0, LIN, {0, 0, 0}), key(100, LIN, {100, 0, 0})}, 0, 2)});
  ScreenAnimScene* a = Scene(s, "a");
  a->Play(ANIM_FORWARD, 1);
  for (int i = 0; i < 60; ++i) Tick(16);
  EXPECT_EQ(a->GetState(), 1);
  EXPECT_EQ(a->GetTime(), 960);
  EXPECT_NEAR(Object(s, "target")->GetRecord()->transform->position[0], 60.0f, 1e-3);
  a->Stop();
  EXPECT_EQ(a->GetState(), 0);
  ScreenAnimScene* empty = Scene(s, "empty");
  empty->Play(ANIM_FORWARD, 1);
  Tick(16);
  EXPECT_EQ(empty->GetState(), 0);
}

TEST_F(AnimTest, RemovingAScreenResetsItsScenes) {
  Screen* s = Load({channel({key(0, LIN, {0, 0, 0}), key(100, LIN, {100, 0, 0})}, 0, 2)});
  ScreenAnimScene* a = Scene(s, "a");
  a->PlayUntilTime(50);
  manager.RemoveScreen(s);
  EXPECT_EQ(a->GetState(), 0);
  EXPECT_FALSE(a->flags & SE_SCENE_STOP_AT);
}

TEST_F(ScreenTest, AnimationActionsPlayStopSnapAndWait) {
  ASSERT_TRUE(AddSet("set", R"(
screen s
  object root
    event 8000
      action 1016 int 0
    end
    event 8001
      action 1019 int 0 bool 0
    end
    event 8002
      action 1017 int 0
    end
    event 8003
      action 1022 int 0 int 250
    end
    event 8004
      action 1020 int 0 float 2
    end
    event 8005
      action 1021 int 0 int 100 bool 1
    end
    event 8006
      action 1021 int 0 int -1000 bool 1
    end
    event 8007
      action 1056 int 0 bool 1 do
        action 9101 int 1
      end
      action 1056 int 0 bool 0 do
        action 9101 int 2
      end
      action 1016 int 7
      action 1024 int 7 do
        action 9101 int 3
      end
    end
    object target
      transform
    end
  end
  scene a
    track 0
      effect target
        channel position
          key 0 linear values 0 0 0
          key 400 linear values 400 0 0
        end
      end
    end
  end
end
)"));
  Screen* s = Open("set/s");
  Tick();
  ScreenAnimScene* a = Scene(s, "a");
  auto fire = [&](int event) {
    s->GetRoot()->FireEvent(&manager, event, 0, 0);
    manager.Idle(0);
  };
  fire(8003);
  EXPECT_EQ(a->GetTime(), 250);
  EXPECT_EQ(a->GetState(), 0);
  fire(8000);
  EXPECT_EQ(a->GetTime(), 0);  // two or fewer parameters: reset
  EXPECT_EQ(a->GetState(), 1);
  fire(8004);
  EXPECT_EQ(a->speed, 2.0f);
  fire(8002);
  EXPECT_EQ(a->GetState(), 0);
  fire(8003);
  fire(8001);  // backward without reset: from 250
  EXPECT_EQ(a->GetTime(), 250);
  EXPECT_EQ(a->GetDirection(), ANIM_BACKWARD);
  fire(8005);  // relative: 250 + 100
  EXPECT_EQ(a->stop_time, 350.0f);
  EXPECT_EQ(a->GetDirection(), ANIM_FORWARD);
  fire(8006);  // relative, clamped to 0
  EXPECT_EQ(a->stop_time, 0.0f);
  // 1056 runs its sub-actions by whether the scene plays; a missing scene does nothing.
  ClearLog();
  fire(8007);
  EXPECT_EQ(Logged("action"), Lines{"action 9101 1"});
}

}  // namespace
