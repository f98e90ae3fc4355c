// screen_mgr_test.cpp -- the manager: paths and the set tree, loading along a branch and leaving
// one, the open list (insertion order, focus events, the 16-screen limit), firing and
// broadcasting, the tick, and the stages and user confirmation sharing four integers.

#include "tests/frontend/screen/screen_fixture.h"

namespace {

// prefix followed by n ("s3"), made by appending: g++ 12 warns falsely on "s" + std::to_string(n).
std::string numbered(const char* prefix, int n) {
  std::string name = prefix;
  name += std::to_string(n);
  return name;
}

using Lines = std::vector<std::string>;

// A set with the given screens, each with a root that notes the focus events it processes.
std::string screens(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names)
    text += "screen " + n + "\n object root_" + n + "\n  event 1004\n   action 9101 int 1004\n" +
            "  end\n  event 1005\n   action 9101 int 1005\n  end\n  event 1001\n" +
            "   action 9101 int 1001\n  end\n end\nend\n";
  return text;
}

class ManagerTest : public ScreenTest {
 protected:
  std::vector<Screen*> OpenList() const {
    std::vector<Screen*> out;
    for (int i = 0; i < manager.GetNumOpenScreens(); ++i) out.push_back(manager.GetOpenScreen(i));
    return out;
  }
};

TEST_F(ManagerTest, AScreenOfTheCurrentSetOpensWithoutReloading) {
  ASSERT_TRUE(AddSet("set", screens({"a", "b"})));
  Screen* a = Open("set/a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(client.loads, 1);
  Screen* b = Open("set/b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(client.loads, 1);
  EXPECT_EQ(OpenList(), (std::vector<Screen*>{a, b}));
  EXPECT_EQ(manager.GetActiveScreen(), b);
}

TEST_F(ManagerTest, PathsSplitOnEitherSlashAndSetNamesIgnoreCase) {
  ASSERT_TRUE(AddSet("set", screens({"a"})));
  ASSERT_TRUE(manager.LoadScreen("set/a", 0));
  EXPECT_NE(manager.FindScreen("set\\a"), nullptr);
  EXPECT_NE(manager.FindScreen("SET/a"), nullptr);
  EXPECT_NE(manager.FindScreen("/set//a"), nullptr);
  EXPECT_EQ(manager.FindScreen("set/A"), nullptr);  // screen names compare exactly
  EXPECT_EQ(manager.FindScreen("a"), nullptr);      // a path names its sets
  EXPECT_EQ(manager.FindScreen(nullptr), nullptr);
  EXPECT_FALSE(manager.LoadScreen("a/b/c/d/e/f/g/h/i/j/k", 0));  // 11 parts
  EXPECT_FALSE(manager.LoadScreen(std::string(200, 'x').c_str(), 0));
  char buffer[] = "one/two\\three";
  char* parts[4];
  ASSERT_EQ(ScreenMgr::SplitPath(buffer, "/\\", parts, 4), 3);
  EXPECT_STREQ(parts[2], "three");
}

TEST_F(ManagerTest, RequestingASiblingSetDisposesTheCurrentOneFirst) {
  ASSERT_TRUE(AddSet("root", screens({"home"})));
  ASSERT_TRUE(AddSet("c", screens({"s"})));
  ASSERT_TRUE(AddSet("b", screens({"s"})));
  Screen* c = Open("root/c/s");
  ASSERT_NE(c, nullptr);
  ScreenSet* root = manager.GetRootSet();
  ASSERT_EQ(manager.GetBranchDepth(), 2);
  EXPECT_EQ(root->GetNumChildren(), 1);
  EXPECT_EQ(manager.GetCurrentSet()->GetFileID(), 1);
  ClearLog();
  Screen* b = Open("root/b/s");
  ASSERT_NE(b, nullptr);
  // C's screen heard 1001 (its action ran while the set was taken down) and its section went.
  EXPECT_EQ(Logged("action 9101 1001"), Lines{"action 9101 1001"});
  EXPECT_EQ(client.unloads, std::vector<int>{1});
  ASSERT_EQ(client.slot.size(), 2u);
  EXPECT_EQ(client.slot[1].name, "b");
  EXPECT_EQ(manager.GetRootSet(), root);  // the root stays
  EXPECT_EQ(root->GetNumChildren(), 1);
  EXPECT_STREQ(root->GetChild(0)->GetName(), "b");
  EXPECT_EQ(manager.GetCurrentSet(), root->GetChild(0));
  EXPECT_EQ(OpenList(), std::vector<Screen*>{b});
  // A path under another root replaces the whole tree.
  ASSERT_TRUE(AddSet("other", screens({"x"})));
  ASSERT_NE(Open("other/x"), nullptr);
  EXPECT_STREQ(manager.GetRootSet()->GetName(), "other");
  EXPECT_EQ(client.unloads.back(), 0);
}

TEST_F(ManagerTest, AMissingScreenIsReportedAndAMissingSetFails) {
  ASSERT_TRUE(AddSet("set", screens({"a"})));
  EXPECT_TRUE(manager.LoadScreen("set/nope", 1));
  EXPECT_EQ(client.errors, Lines{"Load screen failed. Screen not found"});
  EXPECT_EQ(manager.GetNumOpenScreens(), 0);
  EXPECT_FALSE(manager.LoadScreen("set/absent/a", 1));  // no such set to load
}

TEST_F(ManagerTest, InsertingInTheMiddleKeepsTheOrder) {
  ASSERT_TRUE(AddSet("set", screens({"a", "b", "c", "d"})));
  Screen* a = Open("set/a");
  Screen* b = Open("set/b");
  Screen* c = Open("set/c");
  Screen* d = manager.FindScreen("set/d");
  ClearLog();
  ASSERT_TRUE(manager.InsertScreen(d, 1));
  EXPECT_EQ(OpenList(), (std::vector<Screen*>{a, d, b, c}));
  Tick();
  EXPECT_TRUE(Logged("action").empty());    // below the top: no focus change
  ASSERT_TRUE(manager.InsertScreen(a, 3));  // already in the list: stays where it is
  EXPECT_EQ(OpenList(), (std::vector<Screen*>{a, d, b, c}));
  manager.RemoveScreen(d);
  Tick();
  ClearLog();
  manager.InsertScreen(d, 3);  // above the top: the old top loses, the new one gets the focus
  Tick();
  EXPECT_EQ(Logged("action"), (Lines{"action 9101 1005", "action 9101 1004"}));
  EXPECT_EQ(manager.GetActiveScreen(), d);
}

TEST_F(ManagerTest, RemovingAScreenBelowTheTopStillGivesTheTopItsFocusEvent) {
  ASSERT_TRUE(AddSet("set", screens({"a", "b", "c"})));
  Screen* a = Open("set/a");
  Open("set/b");
  Screen* c = Open("set/c");
  Tick();
  ClearLog();
  EXPECT_EQ(manager.RemoveScreen(a), 0);
  Tick();
  EXPECT_EQ(Logged("action"), Lines{"action 9101 1004"});
  EXPECT_EQ(manager.GetActiveScreen(), c);
  EXPECT_EQ(a->m_draw, 0u);
  EXPECT_EQ(manager.RemoveScreen(a), -1);
  ClearLog();
  manager.RemoveTopScreen();  // the top loses its focus, the new top gets it
  Tick();
  EXPECT_EQ(Logged("action"), (Lines{"action 9101 1005", "action 9101 1004"}));
}

TEST_F(ManagerTest, TheSeventeenthOpenScreenIsRefused) {
  std::vector<std::string> names;
  for (int i = 0; i < 17; ++i) names.push_back(numbered("s", i));
  ASSERT_TRUE(AddSet("set", screens(names)));
  ASSERT_TRUE(manager.LoadScreen("set/s0", 0));
  for (int i = 0; i < 16; ++i)
    EXPECT_TRUE(manager.AppendScreen(manager.FindScreen(("set/s" + std::to_string(i)).c_str())));
  EXPECT_FALSE(manager.AppendScreen(manager.FindScreen("set/s16")));
  EXPECT_EQ(manager.GetNumOpenScreens(), 16);
  EXPECT_EQ(client.errors, Lines{"Insert screen failed. Too many open screens"});
}

TEST_F(ManagerTest, StageOneAndConfirmFlagZeroAreTheSameValue) {
  manager.SetConfirmUser(0, 5, 4);
  EXPECT_EQ(manager.GetStage(1), 5);
  manager.SetStage(1, 9);
  EXPECT_EQ(manager.GetConfirmUser(0), 9);
  manager.SetStage(3, 4);
  EXPECT_EQ(manager.GetConfirmUser(2), 4);
  manager.SetStage(0, 1);  // outside 1..3: ignored
  manager.SetStage(4, 1);
  EXPECT_EQ(manager.GetStage(0), 0);
  EXPECT_EQ(manager.GetStage(4), 0);
  EXPECT_EQ(manager.GetConfirmUser(3), 0);
  manager.ResetStagesTo(2);
  EXPECT_EQ(manager.GetConfirmUser(3), 2);
  EXPECT_EQ(manager.GetStage(2), 2);
}

TEST_F(ManagerTest, EventsGoToTheTopScreenAndBroadcastsToEveryOpenScreen) {
  ASSERT_TRUE(AddSet("set", R"(
screen a
  object ra
    event 8000
      action 9101 int 1
    end
  end
end
screen b
  object rb
    event 8000
      action 9101 int 2
    end
  end
end
)"));
  Open("set/a");
  Open("set/b");
  Tick();
  ClearLog();
  manager.FireEvent(8000, 0, 0);
  Tick();
  EXPECT_EQ(Logged("action"), Lines{"action 9101 2"});
  ClearLog();
  manager.BroadcastEvent(8000, 0, 0);  // from the top down
  Tick();
  EXPECT_EQ(Logged("action"), (Lines{"action 9101 2", "action 9101 1"}));
  ClearLog();
  manager.BroadcastEvent(8000, 1, 0);
  Tick();
  EXPECT_EQ(Logged("action"), Lines{"action 9101 2"});
  // A second event before the next idle runs the first one's actions first.
  ClearLog();
  manager.FireEvent(8000, 0, 0);
  manager.FireEvent(8000, 0, 0);
  EXPECT_EQ(Logged("action"), Lines{"action 9101 2"});
}

TEST_F(ManagerTest, OpeningAndClosingBroadcastTheirEvents) {
  ASSERT_TRUE(AddSet("set", "screen s\n object root\n  text t key K\n end\nend\n"));
  ASSERT_TRUE(manager.LoadScreen("set/s", 0));
  Screen* s = manager.FindScreen("set/s");
  TestElement* t = Element(s, "t");
  manager.AppendScreen(s);
  manager.OpenScreen(s);
  manager.CloseScreen(s);
  manager.OpenScreen(s);
  manager.RemoveScreen(s);
  manager.AppendScreen(s);
  // Elements hear 1000 to 1003, 1031 and 1032 of the broadcasts (not the first insertion's 1033).
  EXPECT_EQ(t->events, (std::vector<int>{1031, 1000, 1002, 1003, 1002, 1032, 1031}));
  EXPECT_TRUE(s->m_openedOnce);
}

TEST_F(ManagerTest, SetsKeepSixteenChildren) {
  ASSERT_TRUE(AddSet("root", screens({"home"})));
  for (int i = 0; i < 17; ++i) ASSERT_TRUE(AddSet(numbered("c", i), screens({"s"})));
  ASSERT_TRUE(manager.LoadScreen("root/home", 0));
  ScreenSet* r = manager.GetRootSet();
  for (int i = 0; i < 16; ++i) {
    ScreenSet* child = new (SCREEN_MEM_INIT, "SS-Set") ScreenSet(&manager);
    child->SetName(numbered("c", i).c_str());
    ASSERT_TRUE(r->AddChild(child));
  }
  EXPECT_FALSE(manager.LoadScreen("root/c16/s", 0));
  EXPECT_EQ(client.errors, Lines{"Load screen failed. Too many child sets"});
  EXPECT_EQ(r->GetNumChildren(), 16);
  // A name beyond 79 characters is refused and the old one stays.
  EXPECT_FALSE(r->SetName(std::string(80, 'n').c_str()));
  EXPECT_STREQ(r->GetName(), "root");
}

TEST_F(ManagerTest, IdleEventsWaitWhileAnActionBlocksThem) {
  ASSERT_TRUE(AddSet("set", R"(
screen s
  object root
    event 1029
      action 9101 int 1
    end
    event 8000
      action 1023 int 40
    end
  end
end
)"));
  Screen* s = Open("set/s");
  Tick();
  Tick();
  ClearLog();
  // Each tick runs the idle action the last one queued, then gives the idle event again.
  s->GetRoot()->FireEvent(&manager, 8000, 0, 0);
  Tick(16);  // the last idle action, then the blocking action: no idle event
  EXPECT_EQ(Logged("action").size(), 1u);
  Tick(16);  // still blocking
  Tick(16);  // 48 ms: it ends, and the idle event is given again
  EXPECT_EQ(Logged("action").size(), 1u);
  Tick(16);
  EXPECT_EQ(Logged("action").size(), 2u);
}

}  // namespace
