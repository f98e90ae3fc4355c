// screen_node_test.cpp -- objects and controls: the transform's order on the frames, the render
// walk's colour and changed flags, colour clamping, events fired down focus chains past disabled
// objects, broadcasts, focus changes, components and event channels, the controls' actions and
// the game-variable dispatcher.

#include "tests/frontend/screen/screen_fixture.h"

#include <cmath>

#include "renderkit/rwcore.h"

namespace {

struct V3 {
  double x, y, z;
};

// A point through the transform in its order, worked out with plain trigonometry: minus the
// pivot, scale, rotations about x, y and z (degrees, counter-clockwise looking down the axis),
// plus the pivot, the position and the extra offset.
V3 transform_by_hand(V3 p, const double rot[3], const double scale[3], const double pivot[3],
                     const double position[3], const double extra[3]) {
  p = {(p.x - pivot[0]) * scale[0], (p.y - pivot[1]) * scale[1], (p.z - pivot[2]) * scale[2]};
  const double rx = rot[0] * M_PI / 180, ry = rot[1] * M_PI / 180, rz = rot[2] * M_PI / 180;
  p = {p.x, p.y * std::cos(rx) - p.z * std::sin(rx), p.y * std::sin(rx) + p.z * std::cos(rx)};
  p = {p.x * std::cos(ry) + p.z * std::sin(ry), p.y, -p.x * std::sin(ry) + p.z * std::cos(ry)};
  p = {p.x * std::cos(rz) - p.y * std::sin(rz), p.x * std::sin(rz) + p.y * std::cos(rz), p.z};
  return {p.x + pivot[0] + position[0] + extra[0], p.y + pivot[1] + position[1] + extra[1],
          p.z + pivot[2] + position[2] + extra[2]};
}

RwFrame* frame_of(ScreenObject* o) {
  return static_cast<rvScreenEngineMatrixStack*>(o->GetMatrixStack())->GetFrame();
}

V3 through_frame(RwFrame* frame, V3 p) {
  RwV3d in = {f32(p.x), f32(p.y), f32(p.z)}, out;
  RwV3dTransformPoints(&out, &in, 1, RwFrameGetLTM(frame));
  return {out.x, out.y, out.z};
}

TEST_F(ScreenTest, ATransformedObjectMatchesTheTransformWorkedOutByHand) {
  ASSERT_TRUE(AddSet("set", R"(
screen s
  object root
    object turned
      transform rotation 30 45 60 scale 2 3 4 pivot 5 6 7 position 10 20 30
      object inner
        transform position 1 0 0
      end
    end
  end
end
)"));
  Screen* s = Open("set/s");
  ASSERT_NE(s, nullptr);
  ScreenObject* turned = Object(s, "turned");
  turned->m_extraOffset[0] = 1, turned->m_extraOffset[1] = 2, turned->m_extraOffset[2] = 3;
  turned->UpdateTransform();
  const double rot[3] = {30, 45, 60}, scale[3] = {2, 3, 4}, pivot[3] = {5, 6, 7},
               position[3] = {10, 20, 30}, extra[3] = {1, 2, 3}, none[3] = {0, 0, 0},
               one[3] = {1, 1, 1}, right[3] = {1, 0, 0};
  for (V3 p : {V3{0, 0, 0}, V3{1, 0, 0}, V3{0, 1, 0}, V3{0, 0, 1}, V3{5, 6, 7}, V3{-3, 2, 9}}) {
    const V3 want = transform_by_hand(p, rot, scale, pivot, position, extra);
    const V3 got = through_frame(frame_of(turned), p);
    EXPECT_NEAR(got.x, want.x, 1e-3) << p.x << " " << p.y << " " << p.z;
    EXPECT_NEAR(got.y, want.y, 1e-3);
    EXPECT_NEAR(got.z, want.z, 1e-3);
    // The inner object's frame hangs below: its own transform first, then its parent's.
    const V3 moved = transform_by_hand(p, none, one, none, right, none);
    const V3 want_inner = transform_by_hand(moved, rot, scale, pivot, position, extra);
    const V3 got_inner = through_frame(frame_of(Object(s, "inner")), p);
    EXPECT_NEAR(got_inner.x, want_inner.x, 1e-3);
    EXPECT_NEAR(got_inner.y, want_inner.y, 1e-3);
    EXPECT_NEAR(got_inner.z, want_inner.z, 1e-3);
  }
  EXPECT_TRUE(turned->m_changed & SCREEN_CHANGED_TRANSFORM);
}

const char* const kColours = R"(
screen s
  object root
    transform color_scale 0.5 0.5 1 1 color_offset 0.25 0 0 0
    object plain
      text in_plain key K
      object tinted
        transform color_scale 0.5 1 1 0.5 color_offset 0.25 0.5 0 0
        text in_tinted key K
      end
    end
    object hidden hidden
      text in_hidden key K
    end
  end
end
)";

TEST_F(ScreenTest, TheRenderWalkCombinesColoursAndSkipsWhatDoesNotDraw) {
  ASSERT_TRUE(AddSet("set", kColours));
  Screen* s = Open("set/s");
  ASSERT_NE(s, nullptr);
  Tick();  // the screen is made drawable by the action its insertion pushed
  manager.Render();
  TestElement* plain = Element(s, "in_plain");
  TestElement* tinted = Element(s, "in_tinted");
  EXPECT_EQ(Element(s, "in_hidden")->renders, 0);
  ASSERT_EQ(plain->renders, 1);
  ASSERT_EQ(tinted->renders, 1);
  // An object without a transform hands its parent's colour and stack on.
  const ScreenRenderInfo& a = plain->last_info;
  EXPECT_EQ(a.scale[0], 0.5f);
  EXPECT_EQ(a.scale[2], 1.0f);
  EXPECT_EQ(a.offset[0], 0.25f);
  EXPECT_EQ(a.stack, s->GetRoot()->GetMatrixStack());
  const ScreenRenderInfo& b = tinted->last_info;
  EXPECT_EQ(b.scale[0], 0.25f);
  EXPECT_EQ(b.scale[1], 0.5f);
  EXPECT_EQ(b.scale[3], 0.5f);
  EXPECT_EQ(b.offset[0], 0.5f);
  EXPECT_EQ(b.offset[1], 0.5f);
  EXPECT_EQ(b.stack, Object(s, "tinted")->GetMatrixStack());
  EXPECT_EQ(b.changed, 7u);  // a new object: everything changed
  manager.Render();
  EXPECT_EQ(tinted->last_info.changed, 0u);  // cleared by the first walk
  const SEVec4_t wide = {{2.0f, -1.0f, 0.5f, 1.0f}};
  Object(s, "tinted")->SetColorScale(&wide);
  manager.Render();
  EXPECT_EQ(tinted->last_info.changed, SCREEN_CHANGED_COLOR);
  EXPECT_EQ(tinted->last_info.scale[0], 0.5f);  // 2 clamped to 1, times the root's 0.5
  EXPECT_EQ(tinted->last_info.scale[1], 0.0f);  // -1 clamped to 0
  // The render order of the manager: the client around each open screen.
  ClearLog();
  manager.Render();
  EXPECT_EQ(client.log, (std::vector<std::string>{"pre-render", "set set", "post-render"}));
}

TEST_F(ScreenTest, ColourScaleAndOffsetAreClampedToZeroToOne) {
  ASSERT_TRUE(AddSet("set", kColours));
  Screen* s = Open("set/s");
  ScreenObject* tinted = Object(s, "tinted");
  const SEVec4_t scale = {{1.5f, -0.25f, 0.75f, 1.0f}};
  const SEVec4_t offset = {{-2.0f, 3.0f, 0.0f, 0.5f}};
  tinted->SetColorScale(&scale);
  tinted->SetColorTranslation(&offset);
  const SETransform_t* t = tinted->GetRecord()->transform;
  const f32 want_scale[4] = {1.0f, 0.0f, 0.75f, 1.0f};
  const f32 want_offset[4] = {0.0f, 1.0f, 0.0f, 0.5f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t->color_scale.v[i], want_scale[i]) << i;
    EXPECT_EQ(t->color_offset.v[i], want_offset[i]) << i;
  }
  // An object without a transform record ignores them.
  ScreenObject* plain = Object(s, "plain");
  plain->m_changed = 0;
  plain->SetColorScale(&scale);
  EXPECT_EQ(plain->m_changed, 0u);
}

const char* const kFocus = R"(
screen s
  object root
    event 8000
      action 9101 int 100
    end
    object a
      event 8000
        action 9101 int 1
      end
    end
    object b disabled
      event 8000
        action 9101 int 2
      end
    end
    object c
      event 8000
        action 9101 int 3
      end
    end
  end
end
)";

TEST_F(ScreenTest, FiredEventsGoDownTheFocusChainFirst) {
  ASSERT_TRUE(AddSet("set", kFocus));
  Screen* s = Open("set/s");
  ASSERT_NE(s, nullptr);
  Tick();
  ScreenObject* root = s->GetRoot();
  root->SetFocus(&manager, Object(s, "b"), 0, 0);  // a disabled object may hold the focus
  root->SetFocus(&manager, Object(s, "c"), 3, 0);
  const struct {
    int param;
    std::vector<std::string> runs;
  } cases[] = {
      // The focus chain first (without the enabled test), then the object itself.
      {0, {"action 9101 2", "action 9101 100"}},
      {2, {"action 9101 2", "action 9101 100"}},  // no focus at 2: focus 0
      {3, {"action 9101 3", "action 9101 100"}},
      {7, {"action 9101 2", "action 9101 100"}},  // outside 0..3: focus 0
  };
  for (const auto& c : cases) {
    ClearLog();
    manager.FireEvent(8000, c.param, 0);
    Tick();
    EXPECT_EQ(Logged("action 9101"), c.runs) << c.param;
  }
  // A disabled object ignores what the manager fires at it, but broadcasts reach it.
  root->SetEnabled(false);
  ClearLog();
  manager.FireEvent(8000, 0, 0);
  Tick();
  EXPECT_TRUE(Logged("action").empty());
  manager.BroadcastEvent(8000, 1, 0);
  Tick();
  EXPECT_EQ(Logged("action 9101"), (std::vector<std::string>{"action 9101 1", "action 9101 2",
                                                             "action 9101 3", "action 9101 100"}));
}

TEST_F(ScreenTest, FocusChangesNotifyTheOldAndTheNewFocus) {
  ASSERT_TRUE(AddSet("set", R"(
screen s
  object root
    object a
      event 1005
        action 9101 int 10
      end
      object nested
      end
    end
    object b
      event 1004
        action 9101 int 20
      end
    end
  end
end
)"));
  Screen* s = Open("set/s");
  Tick();
  ScreenObject* root = s->GetRoot();
  root->SetFocus(&manager, Object(s, "a"), 2, 0);
  ClearLog();
  root->SetFocus(&manager, Object(s, "nested"), 2, 1);  // not a direct child: nothing
  root->SetFocus(&manager, nullptr, 2, 1);
  root->SetFocus(&manager, Object(s, "a"), 2, 1);  // already the focus: nothing
  root->SetFocus(&manager, Object(s, "b"), 4, 1);  // no such index
  EXPECT_TRUE(client.log.empty());
  EXPECT_EQ(root->GetFocus(2), Object(s, "a"));
  root->SetFocus(&manager, Object(s, "b"), 2, 1);
  EXPECT_EQ(root->GetFocus(2), Object(s, "b"));
  EXPECT_EQ(Logged("event"), (std::vector<std::string>{"event 1005 2", "event 1004 2"}));
  Tick();
  EXPECT_EQ(Logged("action"), (std::vector<std::string>{"action 9101 10", "action 9101 20"}));
  root->ClearActiveObjects();
  EXPECT_EQ(root->GetFocus(2), nullptr);
}

TEST_F(ScreenTest, BroadcastsReachElementsOnlyForTheScreenEvents) {
  ASSERT_TRUE(AddSet("set", "screen s\n object root\n  text t key K\n end\nend\n"));
  Screen* s = Open("set/s");
  TestElement* t = Element(s, "t");
  t->events.clear();
  for (int e : {1000, 1001, 1002, 1003, 1004, 1005, 1029, 1031, 1032, 1033, 8000})
    s->BroadcastEvent(&manager, e, 0);
  EXPECT_EQ(t->events, (std::vector<int>{1000, 1001, 1002, 1003, 1031, 1032}));
}

TEST_F(ScreenTest, ElementsThatAskForIdleEventsGetThem) {
  ASSERT_TRUE(AddSet("set", "screen s\n object root\n  text t key K\n end\nend\n"));
  Screen* s = Open("set/s");
  TestElement* t = Element(s, "t");
  EXPECT_EQ(s->m_idleHead, nullptr);  // the element did not ask at its creation
  t->events.clear();
  s->SetHeadIdle(t);
  Tick();
  EXPECT_EQ(t->events, std::vector<int>{1029});
}

// ---- Components ---------------------------------------------------------------------------------
const char* const kComponents = R"(
screen s
  object root
    object target
      transform
      event 8100
        action 9101 int 8100
      end
      event 8200
        action 9101 int 8200
      end
    end
    object bare
    end
  end
end
)";

TEST_F(ScreenTest, ComponentsDriveTransformVisibilityColourAndEnabling) {
  ASSERT_TRUE(AddSet("set", kComponents));
  Screen* s = Open("set/s");
  ScreenObject* target = Object(s, "target");
  const SETransform_t* t = target->GetRecord()->transform;
  ScreenAnimControl channel = {};
  auto set = [&](u32 component, std::vector<f32> v) {
    channel.component = component;
    v.resize(4);
    target->SetComponent(&channel, v.data(), 16);
  };
  set(0, {1, 2, 3});
  set(5, {4, 5, 6});
  set(6, {7, 8, 9});
  set(7, {2, 2, 2});
  EXPECT_EQ(t->position[2], 3.0f);
  EXPECT_EQ(t->pivot[0], 4.0f);
  EXPECT_EQ(t->rotation[1], 8.0f);
  EXPECT_EQ(t->scale[0], 2.0f);
  set(20, {0});
  EXPECT_FALSE(target->IsVisible());
  set(20, {1});
  EXPECT_TRUE(target->IsVisible());
  set(24, {0.5f});
  EXPECT_FALSE(target->IsEnabled());
  set(24, {1});
  EXPECT_TRUE(target->IsEnabled());
  set(21, {2, 0.5f, -1, 1});
  EXPECT_EQ(t->color_scale.v[0], 1.0f);
  EXPECT_EQ(t->color_scale.v[2], 0.0f);
  set(22, {0.5f, 0, 0, 0});
  EXPECT_EQ(t->color_offset.v[0], 0.5f);
  set(99, {1, 1, 1, 1});  // unknown: ignored
  // Position moves the frame (x by the new position, the pivot cancels at the pivot).
  RwV3d at = {4, 5, 6}, out;
  RwV3dTransformPoints(&out, &at, 1, RwFrameGetLTM(frame_of(target)));
  EXPECT_NEAR(out.x, 4 + 1, 1e-4);
  // An object without a transform takes none of the transform components.
  channel.component = 0;
  f32 v[4] = {1, 2, 3, 0};
  Object(s, "bare")->SetComponent(&channel, v, 12);
  EXPECT_EQ(Object(s, "bare")->GetRecord()->transform.get(), nullptr);
}

TEST_F(ScreenTest, AnEventChannelFiresEachNewValueOnce) {
  ASSERT_TRUE(AddSet("set", kComponents));
  Screen* s = Open("set/s");
  Tick();
  ScreenObject* target = Object(s, "target");
  target->SetEnabled(false);  // channel events are fired without the enabled test
  ScreenAnimControl channel = {};
  channel.component = SCREEN_COMPONENT_EVENT;
  auto step = [&](f32 value) {
    f32 v[4] = {value};
    target->SetComponent(&channel, v, 4);
  };
  ClearLog();
  for (f32 value : {8100.0f, 8100.9f, 8100.0f, -1.0f, 8100.0f, 8200.0f, 8200.0f}) step(value);
  EXPECT_EQ(Logged("event"),
            (std::vector<std::string>{"event 8100 0", "event 8100 0", "event 8200 0"}));
  EXPECT_EQ(channel.restart, 1);
  Tick();
  // A restart marker of -1 forgets the last value first.
  channel.restart = -1;
  ClearLog();
  step(8200);
  EXPECT_EQ(Logged("event"), std::vector<std::string>{"event 8200 0"});
  Tick();
  EXPECT_EQ(Logged("action").size(), 1u);
  // Ten channels are remembered; an eleventh finds no entry and fires every time.
  ScreenAnimControl more[11] = {};
  ClearLog();
  for (int round = 0; round < 2; ++round)
    for (ScreenAnimControl& c : more) {
      c.component = SCREEN_COMPONENT_EVENT;
      f32 v[4] = {8100};
      target->SetComponent(&c, v, 4);
    }
  // The first channel still holds one of the ten entries, so nine of these find one.
  EXPECT_EQ(Logged("event").size(), 9u + 2u * 2u);
}

// ---- Controls -----------------------------------------------------------------------------------
const char* const kControls = R"(
screen s
  object root
    control TEST
    object w1
      control TEST int 0
      event 8000
        action 2011 node w1 int 0
        action 2011 node w1 int 1
        action 2011 node w2 int 0
        action 2016 node w2 int 44
        action 2017 node w2
        action 2030 int 13
        action 2031 int 14
        action 2019 int 0
        action 2020 int 0
        action 2011
      end
    end
    group g
      object w2
        control TEST int 0
      end
    end
  end
end
)";

TEST_F(ScreenTest, ControlActionsRefreshAndPassActionsOn) {
  ASSERT_TRUE(AddSet("set", kControls));
  Screen* s = Open("set/s");
  Tick();
  auto* root = static_cast<TestControl*>(s->GetRoot());
  auto* w1 = static_cast<TestControl*>(Object(s, "w1"));
  auto* w2 = static_cast<TestControl*>(Object(s, "w2"));
  ASSERT_TRUE(root->IsControl() && w1->IsControl() && w2->IsControl());
  EXPECT_EQ(root->inits, 0);  // a control without parameters gets neither
  w1->FireEvent(&manager, 8000, 0, 1);
  Tick();
  EXPECT_EQ(w1->m_optionId, 13);
  EXPECT_EQ(w1->m_collectionId, 14);
  // 2011 self (collection, option), 2030, 2019 | 2031, 2020.
  EXPECT_EQ(w1->collection_refreshes, 1 + 1 + 1);
  EXPECT_EQ(w1->option_refreshes, 1 + 1 + 1);
  // Another node gets the 2011 itself (its own refresh, as the node named); 2016 and 2017 as
  // 2000 and 2001; the screen-wide refreshes reach a control under a group and the root.
  EXPECT_EQ(w2->actions, (std::vector<int>{2011, 2000, 2001}));
  EXPECT_EQ(w2->collection_refreshes, 1 + 0 + 1);
  EXPECT_EQ(w2->option_refreshes, 1);
  EXPECT_EQ(root->option_refreshes, 1);
  EXPECT_EQ(root->collection_refreshes, 1);
  // Each action reached the client with what the control answered.
  EXPECT_EQ(Logged("action 2011").size(), 4u);
}

// ---- Game variables -----------------------------------------------------------------------------
class Bank : public GameVariables {
 public:
  explicit Bank(int base) : base(base) {}
  int GetInt(int id) override { return base + id; }
  void SetInt(int id, int value) override { last_set = value; }
  f32 GetFloat(int) override { return 0; }
  void SetFloat(int, f32) override {}
  const char* GetString(int) override { return "bank"; }
  void SetString(int, const char*) override {}
  void GetIntArray(int, int*, int) override {}
  void SetIntArray(int, int*, int) override {}
  int GetStringCollection(int, char*** out) override { return *out = nullptr, 5; }
  int GetStringMatrixCollection(int, char***, int&) override { return 0; }
  void FreeStringCollection(int, char**, unsigned) override { ++frees; }
  int GetNumStrings(int) override { return 0; }
  int GetTextureCollection(int, GMTextureInfo_t*, unsigned&) override { return 0; }
  void FreeTextureCollection(int, GMTextureInfo_t*) override {}
  void HandleEvent(ScreenObject*, int event, int) override { events.push_back(event); }
  int HandleAction(ScreenMgr*, const ScreenAction* a) override {
    actions.push_back(a->m_id);
    return 1;
  }
  int base;
  int last_set = 0;
  int frees = 0;
  std::vector<int> events, actions;
};

TEST(GameVariableDispatcherTest, RequestsGoToTheFirstBankWhoseRangeHoldsTheId) {
  GameVariableDispatcher d;
  Bank low(1000), high(2000);
  low.SetOptionRange(0, 99);
  high.SetOptionRange(100, 199);
  high.SetCollectionRange(300, 399);
  d.Register(&low);
  d.Register(&high);
  d.Register(&low);  // once
  ASSERT_EQ(d.GetHead(), &low);
  EXPECT_EQ(low.m_next, &high);
  EXPECT_EQ(high.m_next, nullptr);
  EXPECT_EQ(d.GetInt(50), 1050);
  EXPECT_EQ(d.GetInt(150), 2150);
  EXPECT_EQ(d.GetInt(500), 0);  // no bank: the neutral answers
  EXPECT_EQ(d.IsValidInt(-1, 500, 1, 0), 1);
  EXPECT_EQ(d.IsValidOption(-1, 500), 0);
  EXPECT_EQ(d.GetString(-1, 500), nullptr);
  char** list = reinterpret_cast<char**>(&d);
  EXPECT_EQ(d.GetStringCollection(-1, 350, &list), 5);
  EXPECT_EQ(d.GetStringCollection(-1, 150, &list), 0);  // options are no collections
  EXPECT_EQ(list, nullptr);
  d.FreeStringCollection(-1, 350, nullptr, 0);  // a null list is not passed on
  EXPECT_EQ(high.frees, 0);
  d.SetInt(7, 150, 9);
  EXPECT_EQ(high.last_set, 9);
  // A fresh bank's ranges are 0..0.
  Bank fresh(0);
  EXPECT_TRUE(fresh.IsValidOptionRange(0));
  EXPECT_FALSE(fresh.IsValidOptionRange(1));
  EXPECT_FALSE(fresh.IsValidCollectionRange(1));
}

TEST_F(ScreenTest, TheDispatcherHandsWidgetActionsOnAndRoutesEventsByOptionId) {
  ASSERT_TRUE(AddSet("set", kControls));
  Screen* s = Open("set/s");
  auto* w2 = static_cast<TestControl*>(Object(s, "w2"));
  GameVariableDispatcher d;
  Bank low(0), high(0);
  low.SetOptionRange(0, 99);
  high.SetOptionRange(100, 199);
  d.Register(&low);
  d.Register(&high);
  // 2016 with parameter 0 naming a widget reaches it as 2000 with the same parameters.
  ScreenEvent* e = Object(s, "w1")->GetEvent(0);
  ScreenAction pass;
  pass.Init(e, 3, Object(s, "w1"), 2016, e->GetParams(3), 2);
  EXPECT_EQ(d.HandleAction(&manager, &pass), 1);
  EXPECT_EQ(w2->actions, std::vector<int>{2000});
  ScreenAction other;
  other.Init(e, 5, Object(s, "w1"), 2030, e->GetParams(5), 0);
  EXPECT_EQ(d.HandleAction(&manager, &other), 0);
  EXPECT_EQ(low.actions, std::vector<int>{2030});
  EXPECT_EQ(high.actions, std::vector<int>{2030});
  // Events: a null object to the first bank; a control to the bank of its option id.
  d.HandleEvent(nullptr, 1, 0);
  w2->m_optionId = 150;
  d.HandleEvent(w2, 2, 0);
  d.HandleEvent(Object(s, "g"), 3, 0);  // a plain object: nowhere
  EXPECT_EQ(low.events, std::vector<int>{1});
  EXPECT_EQ(high.events, std::vector<int>{2});
}

TEST_F(ScreenTest, QuestionElevenThousandOneReadsAGameVariable) {
  Bank bank(0);
  bank.SetOptionRange(0, 10000);
  ScreenControl::RegisterGameVariables(0, &bank);
  struct Unregister {
    Bank* bank;
    ~Unregister() { _staticDispatcher.Unregister(bank); }
  } unregister{&bank};
  ASSERT_TRUE(AddSet("set", R"(
screen s
  object root
    event 8000
      action 11001 resource 5 int 3 int 5 do
        action 9101 int 1
      end
      action 11001 resource 4 int 3 int 5 do
        action 9101 int 2
      end
    end
  end
end
)"));
  Screen* s = Open("set/s");
  Tick();
  ClearLog();
  s->GetRoot()->FireEvent(&manager, 8000, 0, 1);
  Tick();
  EXPECT_EQ(Logged("action"), std::vector<std::string>{"action 9101 1"});  // 5 >= 5, not 4
}

}  // namespace
