// screen_action_test.cpp -- the action stack and the engine's actions, as sequences over ticks:
// holding actions, continue-later waits set aside, local frames, questions with their else,
// cases, focus, visibility, enabling, events, user confirmation and stages, blocking, and the
// screen-changing actions step by step.

#include "tests/frontend/screen/screen_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// The subject stands on the left: types 0 to 5 are equal, not equal, greater, greater or equal,
// less, less or equal, so 4 with type 4 against 5 is true. A type outside that range answers false
// even for equal numbers, as the rows with 6 and -1 show.
TEST(ScreenIntegerCompareTest, TheSixComparisons) {
  const struct {
    int subject, type, value;
    bool result;
  } cases[] = {{5, 0, 5, true},  {5, 0, 4, false}, {5, 1, 4, true}, {5, 1, 5, false},
               {5, 2, 4, true},  {5, 2, 5, false}, {5, 3, 5, true}, {4, 3, 5, false},
               {4, 4, 5, true},  {5, 4, 5, false}, {5, 5, 5, true}, {6, 5, 5, false},
               {5, 6, 5, false}, {5, -1, 5, false}};
  for (const auto& c : cases)
    EXPECT_EQ(ScreenIntegerCompare(c.subject, c.type, c.value), c.result)
        << c.subject << " " << c.type << " " << c.value;
}

// Each test writes a screen as text, with the actions to try under events numbered from 8000, then
// fires an event, ticks and reads the client's log. Action 9101 logs its integer and ends at once;
// 9100 holds until the update its integer names and logs then, so the order of the log lines shows
// what waited for what.
class ActionTest : public ScreenTest {
 protected:
  // Opens the screen and lets its opening actions run.
  Screen* Start(const std::string& text, const std::string& path = "set/s") {
    // A set that fails to load gives a null screen, so callers assert on the result before they
    // use it.
    if (!AddSet("set", text)) return nullptr;
    Screen* s = Open(path);
    // The tick comes before the clearing so that whatever opening the screen logs is gone; some
    // tests compare the whole log and would otherwise see those lines.
    Tick();
    ClearLog();
    return s;
  }
  // Goes straight to the root object, not through the manager. The tests about dropped events call
  // manager.FireEvent instead, since that is where the drop is seen.
  void Fire(Screen* s, int event, int param = 0) {
    s->GetRoot()->FireEvent(&manager, event, param, 0);
  }
};

// With 2 as its integer, 9100 holds on the first update and ends on the second. The two actions
// behind it then run within that same tick instead of one tick each.
TEST_F(ActionTest, AHoldingActionKeepsTheActionsBehindItWaiting) {
  Screen* s = Start(R"(
screen s
  object root
    event 8000
      action 9100 int 2
      action 9101 int 2
      action 9101 int 3
    end
  end
end
)");
  ASSERT_NE(s, nullptr);
  Fire(s, 8000);
  Tick();
  EXPECT_TRUE(Logged("action").empty());  // A holds on its first update
  Tick();
  EXPECT_EQ(Logged("action"), (Lines{"action 9100 2", "action 9101 2", "action 9101 3"}));
  EXPECT_TRUE(manager.GetActionStack().IsEmpty());
}

// The queue is: start the scene, wait for its end with a sub-action, hold for three updates, log
// 4. If the wait held the queue like 9100 does, the 4 could not be logged before the scene ended.
TEST_F(ActionTest, AWaitIsSetAsideAndKeepsRunningBesideAHoldingAction) {
  Screen* s = Start(R"(
screen s
  object root
    event 8000
      action 1016 int 0
      action 1024 int 0 do
        action 9101 int 9
      end
      action 9100 int 3
      action 9101 int 4
    end
    object moving
      transform
    end
  end
  scene slide
    track 0
      effect moving
        channel position
          key 0 linear values 0 0 0
          key 100 linear values 100 0 0
        end
      end
    end
  end
end
)");
  ASSERT_NE(s, nullptr);
  ScreenAnimScene* scene = Scene(s, "slide");
  Fire(s, 8000);
  // The count runs on through both loops, so the 7 checked below is measured from the firing of
  // the event, not from the end of the holding action.
  int ticks = 0;
  for (; ticks < 3; ++ticks) Tick();
  // The holding action ended on its third update and the one behind it ran; the wait goes on.
  EXPECT_EQ(Logged("action"), (Lines{"action 9100 3", "action 9101 4"}));
  EXPECT_EQ(scene->GetState(), 1);
  // The wait that was set aside still counts as content of the stack, yet it does not block
  // events.
  EXPECT_FALSE(manager.GetActionStack().IsEmpty());
  EXPECT_FALSE(manager.GetActionStack().IsActionBlockingEvents());
  while (scene->GetState() && ticks < 20) Tick(), ++ticks;
  EXPECT_EQ(ticks, 7);  // 7 x 16 ms passes the last key at 100 ms
  // The scene has ended by now; this further tick lets the wait see that and run its sub-action,
  // which logs the 9.
  Tick();
  EXPECT_EQ(Logged("action").back(), "action 9101 9");
  EXPECT_TRUE(manager.GetActionStack().IsEmpty());
}

// Action 1004 fires event 8100 at object a. The action found there logs 1 ahead of the 2 that was
// queued earlier, so started actions go in front of the remaining ones, not to the end of the
// queue.
TEST_F(ActionTest, ActionsAnActionStartsRunBeforeTheActionsBehindIt) {
  Screen* s = Start(R"(
screen s
  object root
    event 8000
      action 1004 object a resource 8100
      action 9101 int 2
    end
    object a disabled
      event 8100
        action 9101 int 1
      end
    end
  end
end
)");
  Fire(s, 8000, 3);
  Tick();
  // The event reaches the disabled object with the action's param, then the client hears of it
  // without an object; the object's actions run in the sending action's local frame.
  EXPECT_EQ(client.log, (Lines{"event 8000 3", "event 8100 3", "event 8100 0", "action 9101 1",
                               "action 9101 2"}));
}

// Action 1065 is the else of the question just before it. The numbers ahead of a body fit a
// comparison type and a value: "int 2 int 0 int 7" asks whether stage 2 is equal (type 0) to 7.
// Each branch logs its own number, so a wrong choice shows up as a wrong or an extra line.
TEST_F(ActionTest, ExactlyOneOfAQuestionAndItsElseRuns) {
  Screen* s = Start(R"(
screen s
  object root
    event 8000
      action 1052 object a int 0 int 1 do
        action 9101 int 1
      end
      action 1065 do
        action 9101 int 2
      end
    end
    event 8001
      action 1050 node a int 0 int 1 do
        action 9101 int 3
      end
      action 1065 do
        action 9101 int 4
      end
      action 1051 object a int 2 int 0 int 1 do
        action 9101 int 5
      end
      action 1065 do
        action 9101 int 6
      end
      action 1053 int 2 int 0 int 7 do
        action 9101 int 7
      end
      action 1065 do
        action 9101 int 8
      end
    end
    object a
    end
  end
end
)");
  ScreenObject* a = Object(s, "a");
  Fire(s, 8000);
  Tick();
  EXPECT_EQ(Logged("action"), Lines{"action 9101 1"});  // enabled: the question's
  ClearLog();
  // The same event is fired again with only this state changed, so the switch to the else can come
  // from nothing else.
  a->SetEnabled(false);
  Fire(s, 8000);
  Tick();
  EXPECT_EQ(Logged("action"), Lines{"action 9101 2"});  // disabled: the else
  ClearLog();
  a->SetVisible(0);
  s->GetRoot()->SetFocus(&manager, a, 2, 0);
  manager.SetStage(2, 7);
  Fire(s, 8001);
  Tick();
  // Not visible (else), the focus at 2 (question), stage 2 is 7 (question).
  EXPECT_EQ(Logged("action"), (Lines{"action 9101 4", "action 9101 5", "action 9101 7"}));
}

// Selector 7 or 5 runs only the 1060 with that integer and skips the plain actions around it.
// Selector 6 matches no case, and then all four sub-actions run in order, the cases included.
TEST_F(ActionTest, ACaseMatchingTheSelectorRunsAlone) {
  Screen* s = Start(R"(
screen s
  object root
    event 8000
      action 9101 int 0 do
        action 9101 int 1
        action 1060 int 5
        action 1060 int 7
        action 9101 int 4
      end
    end
  end
end
)");
  ScreenEvent* e = s->GetRoot()->GetEvent(0);
  const struct {
    int selector;
    Lines runs;
  } cases[] = {
      {7, {"action 1060 7"}},
      {5, {"action 1060 5"}},
      {6, {"action 9101 1", "action 1060 5", "action 1060 7", "action 9101 4"}},
  };
  for (const auto& c : cases) {
    ClearLog();
    // The parent action is set up by hand from the event's first action, which lets the test pick
    // the selector. It is declared inside the loop body and so stays alive through the tick that
    // runs its sub-actions.
    ScreenAction parent;
    parent.Init(e, 0, s->GetRoot(), 9101, e->GetParams(0), 0);
    s->GetRoot()->ProcessSubActions(&manager, &parent, c.selector);
    Tick();
    EXPECT_EQ(Logged("action"), c.runs) << c.selector;
  }
}

// When the target is disabled, its own handler for the same event says where to go next: b's
// handler for 8000 names c, so the focus lands on c. Both 1000 and 1014 work as such a link, as d
// and e show. Those two point at each other, so the search has to notice the circle and leave the
// focus alone.
TEST_F(ActionTest, FocusActionsStepOverDisabledObjects) {
  Screen* s = Start(R"(
screen s
  object root
    event 8000
      action 1000 object b
    end
    event 8001
      action 1014 int 2 object c
    end
    event 8002
      action 1000 object d
    end
    event 8003
      action 1071 object root
    end
    object a
    end
    object b disabled
      event 8000
        action 9101 int 0
        action 1000 object c
      end
    end
    object c
      event 1004
        action 9101 int 44
      end
    end
    object d disabled
      event 8002
        action 1000 object e
      end
    end
    object e disabled
      event 8002
        action 1014 int 0 object d
      end
    end
  end
end
)");
  ScreenObject* root = s->GetRoot();
  Fire(s, 8000, 2);  // no focus at 2 yet: index 0
  Tick();
  EXPECT_EQ(root->GetFocus(0), Object(s, "c"));
  // The actions of c's event 1004, which comes with the focus, are looked for one tick after the
  // focus has moved.
  Tick();
  EXPECT_EQ(Logged("action 9101 44").size(), 1u);
  Fire(s, 8001);
  Tick();
  EXPECT_EQ(root->GetFocus(2), Object(s, "c"));
  Fire(s, 8002);  // d and e lead to each other: no change
  Tick();
  EXPECT_EQ(root->GetFocus(0), Object(s, "c"));
  // Action 1071 empties both focus indexes in use, 0 and 2, not just the one that the event's
  // param would pick.
  Fire(s, 8003);
  Tick();
  EXPECT_EQ(root->GetFocus(0), nullptr);
  EXPECT_EQ(root->GetFocus(2), nullptr);
}

TEST_F(ActionTest, VisibilityEnablingAndTheEventsEnabledFlag) {
  Screen* s = Start(R"(
screen s
  object root
    event 8000
      action 1009 node t bool 0
      action 1008 node a bool 0
      action 1027 object a bool 0
      action 1007 screen "set/s" bool 0
    end
    event 8001
      action 1027 bool 0
    end
    event 8002
      action 1073 bool 0
    end
    event 8003
      action 9101 int 1
    end
    object a
    end
    text t key K
  end
end
)");
  Fire(s, 8000);
  Tick();
  EXPECT_EQ(Element(s, "t")->visible, 0u);
  EXPECT_FALSE(Object(s, "a")->IsVisible());
  EXPECT_FALSE(Object(s, "a")->IsEnabled());
  EXPECT_EQ(s->m_draw, 0u);
  Fire(s, 8001);  // one parameter: the target object itself
  Tick();
  EXPECT_FALSE(s->GetRoot()->IsEnabled());
  // The root is disabled at this point, yet its actions still run: an event fired directly at an
  // object does not ask whether it is enabled.
  Fire(s, 8002);
  Tick();
  EXPECT_FALSE(manager.AreEventsEnabled());
  // The root is enabled again so that the manager's flag alone can explain why the next event is
  // dropped.
  s->GetRoot()->SetEnabled(true);
  manager.FireEvent(8003, 0, 0);  // dropped
  Tick();
  EXPECT_TRUE(Logged("action").empty());
  manager.FireEvent(8003, 0, 1);  // forced
  Tick();
  EXPECT_EQ(Logged("action"), Lines{"action 9101 1"});
}

// In 1018 the first integer is the number of users needed and the second the user, counted from 1,
// while GetConfirmUser counts from 0. Event 1020 is sent only once both have confirmed.
TEST_F(ActionTest, UserConfirmationAndStages) {
  Screen* s = Start(R"(
screen s
  object root
    event 8000
      action 1018 int 2 int 1 bool 1
    end
    event 8001
      action 1018 int 2 int 2 bool 1
    end
    event 8002
      action 1029 int 0 int 5
      action 1030 int 3
      action 1031 int 1
    end
    event 8003
      action 1028 int 2
    end
    event 8004
      action 1028 int 0
    end
  end
end
)");
  Fire(s, 8000);
  Tick();
  EXPECT_EQ(manager.GetConfirmUser(0), 1);
  EXPECT_TRUE(Logged("event 1020").empty());
  Fire(s, 8001);
  Tick();
  EXPECT_EQ(Logged("event 1020"), Lines{"event 1020 0"});  // both users confirmed
  Fire(s, 8002, 2);                                        // stage = integer 0, or the param when 0
  Tick();
  EXPECT_EQ(manager.GetStage(2), 5);
  EXPECT_EQ(manager.GetStage(3), 1);
  EXPECT_EQ(manager.GetStage(1), 0);  // confirm flag 0 was 1, less one
  // Action 1028 with 2 clears that stage alone, so stage 3 keeps its 1. With 0, and a param of 0
  // as well, the next event clears them all, the confirm flags included.
  Fire(s, 8003);
  Tick();
  EXPECT_EQ(manager.GetStage(2), 0);
  EXPECT_EQ(manager.GetStage(3), 1);
  Fire(s, 8004);
  Tick();
  EXPECT_EQ(manager.GetStage(3), 0);
  EXPECT_EQ(manager.GetConfirmUser(1), 0);
}

// The block is 40 ms long: ticks of 16 ms reach 16 and 32, still inside it, and 48 passes it. The
// action behind then runs in that same third tick.
TEST_F(ActionTest, BlockingUntilATimeHoldsTheQueueAndDropsEvents) {
  Screen* s = Start(R"(
screen s
  object root
    event 8000
      action 1023 int 40
      action 9101 int 1
    end
    event 8001
      action 9101 int 2
    end
  end
end
)");
  s->GetRoot()->FireEvent(&manager, 8000, 0, 1);
  Tick(16);
  EXPECT_TRUE(manager.GetActionStack().IsActionBlockingEvents());
  // Dropped, not postponed: its 9101 with 2 is still missing from the log after the block has
  // ended.
  manager.FireEvent(8001, 0, 0);
  Tick(16);
  EXPECT_TRUE(Logged("action").empty());
  Tick(16);  // 48 ms: over
  EXPECT_EQ(Logged("action"), Lines{"action 9101 1"});
}

// The sub-action 1027 names no object and so acts on its target. Under 1026 that target is a,
// which is why a is disabled and the root is not.
TEST_F(ActionTest, ForwardRunsSubActionsOnAnotherObject) {
  Screen* s = Start(R"(
screen s
  object root
    event 8000
      action 1026 object a do
        action 1027 bool 0
      end
    end
    object a
    end
  end
end
)");
  Fire(s, 8000);
  Tick();
  EXPECT_FALSE(Object(s, "a")->IsEnabled());
  EXPECT_TRUE(s->GetRoot()->IsEnabled());
}

// An action that lacks a screen it needs must end instead of holding, or the 9101 behind the six
// would not be logged within one tick. A screen that is named but cannot be found is the other
// case: there the queue is held.
TEST_F(ActionTest, TheScreensActionsWithoutParametersEndAtOnce) {
  Screen* s = Start(R"(
screen s
  object root
    event 8000
      action 1010
      action 1011
      action 1003
      action 1012 screen "set/s"
      action 1013 screen "set/s"
      action 1025 screen "set/s"
      action 9101 int 1
    end
  end
end
)");
  Fire(s, 8000);
  Tick();
  EXPECT_EQ(Logged("action"), Lines{"action 9101 1"});
  EXPECT_EQ(manager.GetActiveScreen(), s);
}

// ---- Screen-changing actions --------------------------------------------------------------------
const char* const kScreens = R"(
screen s1
  object r1
    event 8001
      action 1010 screen "set/s2"
    end
    event 8002
      action 1011 screen "set/s1"
    end
    event 8003
      action 1003 screen "set/s2"
    end
    event 8004
      action 1006 screen "set/s2"
    end
    event 8005
      action 1012 screen "set/s1" screen "set/s3"
    end
    event 8006
      action 1025 screen "set/s1" screen "set/s3" int 0
    end
    event 8007
      action 1025 screen "set/s1" screen "set/s3" int 1
    end
    event 8008
      action 1013 screen "set/s2" screen "set/t" bool 1 int 5
    end
    event 8009
      action 1010 screen "set/nowhere"
      action 9101 int 1
    end
  end
end
screen s2
  object r2
  end
end
screen s3
  object r3
  end
end
screen t
  object rt
  end
end
)";

// Starts with s1 open and s2, s3 and t loaded but not open. Events 8001 to 8009 of s1 each start
// one screen change, which takes several ticks; the tests either step through it or let it settle
// and compare the list of open screens.
class ScreenActionTest : public ActionTest {
 protected:
  void SetUp() override {
    ActionTest::SetUp();
    s1 = Start(kScreens, "set/s1");
    ASSERT_NE(s1, nullptr);
    s2 = manager.FindScreen("set/s2");
    s3 = manager.FindScreen("set/s3");
    t = manager.FindScreen("set/t");
  }
  // Index 0 is the bottom and the last entry the top. A closed screen stays in the list until a
  // later tick removes it, so being listed does not mean being open.
  std::vector<Screen*> OpenList() const {
    std::vector<Screen*> out;
    for (int i = 0; i < manager.GetNumOpenScreens(); ++i) out.push_back(manager.GetOpenScreen(i));
    return out;
  }
  // Eight ticks are more than the changes tested this way need. Tests that check the steps between
  // tick one at a time.
  void Settle() {
    for (int i = 0; i < 8; ++i) Tick();
  }
  // These pointers hold only while the set is loaded; after a dispose the screen has to be looked
  // up again by its path.
  Screen *s1 = nullptr, *s2 = nullptr, *s3 = nullptr, *t = nullptr;
};

TEST_F(ScreenActionTest, OpenAndClose) {
  Fire(s1, 8001);
  Settle();
  EXPECT_EQ(OpenList(), (std::vector<Screen*>{s1, s2}));
  EXPECT_TRUE(s2->IsOpen());
  Fire(s1, 8002);
  Tick();
  EXPECT_EQ(s1->m_state, Screen::CLOSED);  // closed first
  EXPECT_EQ(manager.GetScreenIndex(s1), 0);
  Tick();
  EXPECT_EQ(OpenList(), std::vector<Screen*>{s2});  // then taken out
}

TEST_F(ScreenActionTest, ExitLeavesTheTopScreenForAnother) {
  Fire(s1, 8003);
  Tick();
  EXPECT_EQ(s1->m_state, Screen::CLOSED);
  EXPECT_EQ(manager.GetActiveScreen(), s1);
  Settle();
  EXPECT_EQ(OpenList(), std::vector<Screen*>{s2});
  EXPECT_TRUE(s2->IsOpen());
}

TEST_F(ScreenActionTest, ExitAndDisposeDropsTheLeftScreensSetAndRequestsTheScreenAgain) {
  // Loading the set in SetUp has already been counted, so the test compares against this number
  // and not against zero.
  const int loads = client.loads;
  Fire(s1, 8004);
  Settle();
  // The set was disposed (it stays in the tree), so its screens went; the screen was asked
  // for again without opening.
  EXPECT_EQ(manager.GetNumOpenScreens(), 0);
  EXPECT_EQ(client.loads, loads + 1);
  ASSERT_NE(manager.GetRootSet(), nullptr);
  EXPECT_TRUE(manager.GetRootSet()->IsInited());
  EXPECT_NE(manager.FindScreen("set/s2"), nullptr);
}

TEST_F(ScreenActionTest, ReplaceTakesTheOldScreensPlace) {
  // With s2 above s1 the position can be told: s3 must come in at index 0, below s2, where a plain
  // append would give s2, s3.
  manager.AppendScreen(s2);
  manager.OpenScreen(s2);
  Fire(s1, 8005);
  Settle();
  EXPECT_EQ(OpenList(), (std::vector<Screen*>{s3, s2}));
  EXPECT_EQ(s1->m_state, Screen::CLOSED);
  EXPECT_TRUE(s3->IsOpen());
}

// The last integer of 1025 picks the side: 0 puts s3 after s1, 1 puts it before.
TEST_F(ScreenActionTest, InsertGoesAfterOrBeforeTheReference) {
  manager.AppendScreen(s2);
  Fire(s1, 8006);
  Settle();
  EXPECT_EQ(OpenList(), (std::vector<Screen*>{s1, s3, s2}));
  // Takes the list back to s1, s2, so that the second insert starts from the same state as the
  // first.
  manager.RemoveScreen(s3);
  Fire(s1, 8007);
  Settle();
  EXPECT_EQ(OpenList(), (std::vector<Screen*>{s3, s1, s2}));
}

TEST_F(ScreenActionTest, ATransitionGoesThroughItsScreenAndWaitsForThePreload) {
  // Keeps the preload unfinished until the test sets this to 1, which makes the waiting stage
  // visible for as long as the test wants.
  client.preload_done = 0;
  Fire(s1, 8008);
  Tick();  // the top screen closes
  EXPECT_EQ(s1->m_state, Screen::CLOSED);
  Tick();  // the transition screen opens on top
  EXPECT_EQ(OpenList(), (std::vector<Screen*>{s1, t}));
  Tick();  // the preload starts, the closed screen goes, the destination is asked for
  EXPECT_EQ(Logged("preload"), Lines{"preload 5"});
  EXPECT_EQ(OpenList(), std::vector<Screen*>{t});
  for (int i = 0; i < 4; ++i) Tick();
  EXPECT_EQ(OpenList(), std::vector<Screen*>{t});  // waiting for the preload
  EXPECT_TRUE(manager.GetActionStack().IsActionBlockingEvents());
  client.preload_done = 1;
  Tick();  // the destination goes below the transition screen, which closes
  EXPECT_EQ(OpenList(), (std::vector<Screen*>{s2, t}));
  EXPECT_EQ(t->m_state, Screen::CLOSED);
  Tick();  // the transition screen goes and the destination opens
  EXPECT_EQ(OpenList(), std::vector<Screen*>{s2});
  EXPECT_TRUE(s2->IsOpen());
  EXPECT_TRUE(manager.GetActionStack().IsEmpty());
}

// The open action stays in the queue for all ten ticks, but asks and complains only once. Two
// messages are counted separately: the action's own, which names the path, and the manager's,
// which does not.
TEST_F(ScreenActionTest, AScreenThatNeverResolvesHoldsTheQueueAndIsReportedOnce) {
  Fire(s1, 8009);
  for (int i = 0; i < 10; ++i) Tick();
  EXPECT_TRUE(Logged("action").empty());  // held behind the open
  EXPECT_EQ(manager.GetActiveScreen(), s1);
  int reports = 0;
  for (const std::string& e : client.errors) reports += e == "Screen not found: set/nowhere";
  EXPECT_EQ(reports, 1);
  // The manager's own report of the request, once.
  int manager_reports = 0;
  for (const std::string& e : client.errors)
    manager_reports += e == "Load screen failed. Screen not found";
  EXPECT_EQ(manager_reports, 1);
}

TEST_F(ScreenActionTest, DisposingASetClearsItsActions) {
  Fire(s1, 8009);
  Tick();
  // Without an action still held here, the dispose would have nothing to clear and the checks
  // below would prove nothing.
  ASSERT_FALSE(manager.GetActionStack().IsEmpty());
  manager.DisposeSet(manager.GetRootSet(), 0);
  Tick();  // the cleared actions end harmlessly
  EXPECT_TRUE(manager.GetActionStack().IsEmpty());
  EXPECT_EQ(Logged("action").size(), 1u);  // the plain action, cleared, still reports
}

}  // namespace
