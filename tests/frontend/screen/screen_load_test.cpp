// screen_load_test.cpp -- the set file and its loading: the STRINGS rules, relocation once (a
// second load only instances), shared animation data, groups skipped as parents, controls and
// the idle list, closing and destroying, and a table of damaged blocks that are refused whole,
// unchanged and without a read outside the block.

#include "tests/frontend/screen/screen_fixture.h"

#include <cstring>
#include <functional>

namespace {

// ---- STRINGS ------------------------------------------------------------------------------------
// "0x00HH" for each character.
std::string encode(const std::string& text) {
  // Each character becomes six characters of text: 'A' is 0x41, so it is written as "0x0041".
  std::string out;
  // Two for the prefix, four digits and the terminator take 7 of these 8 bytes.
  char group[8];
  // The unsigned type matters: a negative plain char would widen to FFFFFFxx, and its eight digits
  // would neither fit the group nor keep the six-character step.
  for (unsigned char c : text) {
    std::snprintf(group, sizeof group, "0x%04X", c);
    out += group;
  }
  return out;
}

// Keeps each library that Read makes until the test ends, so a test can hold several at once, such
// as a child and its parent, and never frees one itself.
class StringsTest : public ScreenTest {
 protected:
  // Parses a block into a new library on every call. The block is handed over by length, so its
  // last line may end without a newline, and a parent, if given, must still be alive when texts
  // are looked up.
  rvScreenEngineResourceLibrary* Read(const std::string& block, s32 language,
                                      ScreenResourceLibrary* parent = nullptr) {
    auto* library =
        static_cast<rvScreenEngineResourceLibrary*>(client.CreateResourceLibrary(parent));
    library->ReadStringData(block.data(), u32(block.size()), language);
    libraries_.push_back(library);
    return library;
  }
  void TearDown() override {
    // The libraries go back through the client that made them, so this must come before the base
    // class takes its own state down.
    for (auto* l : libraries_) client.DestroyResourceLibrary(l);
    ScreenTest::TearDown();
  }
  std::vector<rvScreenEngineResourceLibrary*> libraries_;
};

// One block holds a line for each rule, and the table below gives what each must leave behind.
// Values decode in whole groups of six characters: 13 characters give 13 / 6 = 2 texts' characters
// and the odd one is dropped, while 5 give none.
TEST_F(StringsTest, LinesOfTheLanguageStoreTheirDecodedTexts) {
  const std::string block =
      "Strings/English-US/greeting/" + encode("Hi") +
      "\n"
      "Strings/German/greeting/" +
      encode("Hallo") +
      "\n"  // another language
      "strings/English-US/lower_prefix/" +
      encode("x") +
      "\n"  // not "Strings/"
      "Menu/English-US/other/" +
      encode("x") +
      "\n"
      "Strings/english-us/any_case/" +
      encode("ok") +
      "\n"  // the language without case
      "Strings/English-US/menu/title/" +
      encode("A") +
      "\n"                                           // a key holding "/"
      "Strings/English-US/five/0x004\n"              // 5 characters: empty
      "Strings/English-US/thirteen/0x00410x0042X\n"  // 13: two characters
      "Strings/English-US/low_byte/0x01410xFF42\n"   // the low byte of each code
      "Strings/English-US/ignored/zz0041..0042\n"    // the first two are not read
      "Strings/English-US/twice/" +
      encode("old") +
      "\n"
      "Strings/English-US/twice/" +
      encode("new") +
      "\n"
      "Strings/English-US\n"  // no key
      "Strings/English-US/no_newline_at_end/" +
      encode("end");
  // Setting 0 selects English-US, so the German greeting must not replace "Hi".
  rvScreenEngineResourceLibrary* l = Read(block, 0);
  const struct {
    const char* key;
    const char* text;  // null: absent
  } cases[] = {
      {"greeting", "Hi"}, {"lower_prefix", nullptr}, {"other", nullptr},
      {"any_case", "ok"}, {"menu/title", "A"},       {"title", nullptr},
      {"five", ""},       {"thirteen", "AB"},        {"low_byte", "AB"},
      {"ignored", "AB"},  {"twice", "new"},          {"no_newline_at_end", "end"},
      {"GREETING", "Hi"},  // keys compare without case in the library's table
  };
  for (const auto& c : cases) {
    const char* got = l->GetString(c.key);
    // An absent key and an empty text are different results: "five" is stored as "", while "title"
    // gives null because the whole "menu/title" is the key.
    if (!c.text)
      EXPECT_EQ(got, nullptr) << c.key;
    else
      EXPECT_STREQ(got, c.text) << c.key;
  }
}

// The same key stands under five languages, so the text that comes back shows which lines were
// taken. Setting 5 falls back on English, while 6 and -1 match no language and store nothing.
TEST_F(StringsTest, TheLanguageSettingPicksTheLines) {
  const std::string block = "Strings/English-US/k/" + encode("en") + "\nStrings/Spanish/k/" +
                            encode("es") + "\nStrings/German/k/" + encode("de") +
                            "\nStrings/French/k/" + encode("fr") + "\nStrings/Italian/k/" +
                            encode("it") + "\n";
  const struct {
    s32 setting;
    const char* text;
  } cases[] = {{0, "en"}, {1, "es"}, {2, "de"},    {3, "fr"},
               {4, "it"}, {5, "en"}, {6, nullptr}, {-1, nullptr}};
  for (const auto& c : cases) {
    // A new library for each setting: in a reused one, a text from an earlier pass could hide that
    // this setting stored nothing.
    const char* got = Read(block, c.setting)->GetString("k");
    if (c.text)
      EXPECT_STREQ(got, c.text) << c.setting;
    else
      EXPECT_EQ(got, nullptr) << c.setting;
  }
}

TEST_F(StringsTest, ALineLongerThan2047CharactersIsReadAsTwo) {
  // 24 characters of prefix, then groups: the first 2,047 characters end one line (2,023
  // characters of value: 337 whole groups); the rest, from character 2,047 on, is the next line.
  std::string line = "Strings/English-US/long/";
  while (line.size() < 2047) line += "0x0041";
  // The loop adds whole groups and overshoots: 24 + 338 * 6 = 2052. Cutting back to 2047 leaves
  // 337 whole groups and a single character, which decodes to nothing.
  line.resize(2047);
  // This prefix starts exactly at character 2047, so it is recognised only if the reader breaks
  // the line there. A break one character earlier or later would lose the key "tail".
  line += "Strings/English-US/tail/" + encode("T");
  while (line.size() < 3000) line += "0x0042";
  line.resize(3000);
  rvScreenEngineResourceLibrary* l = Read(line + "\n", 0);
  ASSERT_NE(l->GetString("long"), nullptr);
  EXPECT_EQ(std::strlen(l->GetString("long")), 337u);
  ASSERT_NE(l->GetString("tail"), nullptr);
  const std::string tail = l->GetString("tail");
  // The second line has 953 characters. Its prefix takes 24 and the "T" 6, leaving 923, which is
  // 153 whole groups and 5 characters dropped. With the "T" that makes 154.
  EXPECT_EQ(tail.size(), 1u + (3000 - 2047 - 30) / 6);
  EXPECT_EQ(tail.substr(0, 2), "TB");
}

// A lookup tries the set's own table first and then its parent's: "both" is found in the child and
// hides the root's text, "shared" is found only above, and a key in neither gives null.
TEST_F(StringsTest, ASetSeesTheTextsOfTheSetsAboveIt) {
  rvScreenEngineResourceLibrary* root =
      Read("Strings/English-US/shared/" + encode("root") + "\nStrings/English-US/both/" +
               encode("root's") + "\n",
           0);
  rvScreenEngineResourceLibrary* child =
      Read("Strings/English-US/both/" + encode("child's") + "\n", 0, root);
  EXPECT_STREQ(child->GetString("shared"), "root");
  EXPECT_STREQ(child->GetString("both"), "child's");
  EXPECT_EQ(child->GetString("missing"), nullptr);
  EXPECT_EQ(child->GetString(3), nullptr);  // texts by number: none
}

TEST(ScreenUtilTest, ReadHexIntReadsFourUpperCaseDigits) {
  EXPECT_EQ(ScreenUtil::ReadHexInt("0041"), 0x41);
  // The result must be wide enough to hold 65535; a signed 16-bit value would come back as -1
  // here.
  EXPECT_EQ(ScreenUtil::ReadHexInt("FFFF"), 0xFFFF);
  EXPECT_EQ(ScreenUtil::ReadHexInt("1A2B"), 0x1A2B);
  EXPECT_EQ(ScreenUtil::ReadHexInt("00a1"), 0x0001);  // lower case is no digit: read as 0
}

// ---- Relocation and instancing ------------------------------------------------------------------
const char* const kTwoScreens = R"(
string English-US HELLO "hello"
screen first
  object root
    transform position 10 20 0
    event 1002
      action 9101 int 7 node label string "a text" screen "set/second"
    end
    text label key HELLO font BODY at 1 2
    poly quad texture 8X8
      corner 0 0 0 0 0
      corner 1 0 0 1 0
      corner 1 1 0 1 1
      corner 0 1 0 0 1
    end
    particle fx effect 3 at 1 2 3
    model character CLOUDS
    element other ABCD
  end
  scene a
    track 100
      effect label
        channel position
          key 0 linear values 0 0 0
          key 400 linear values 1 1 1
        end
      end
    end
  end
  scene b share a
  end
end
screen hollow empty
screen second
  object root2
    object child
    end
  end
  scene c share a from first elements child
  end
end
)";

// Relocation rewrites the block in place, so a block that stays in memory must be recognised as
// done when it is loaded again. The test compares the block's bytes after each load and dispose
// cycle.
TEST_F(ScreenTest, LoadingABlockTwiceRelocatesItOnce) {
  ASSERT_TRUE(AddSet("set", kTwoScreens));
  ASSERT_TRUE(manager.LoadScreen("set/first", 0));
  ScreenSet* set = manager.GetCurrentSet();
  ASSERT_TRUE(set && set->IsInited());
  // The address is taken while the set is alive, because the set is gone after Dispose and the
  // block is still examined then.
  auto* block = reinterpret_cast<u8*>(set->GetBlock());
  const u32 size = u32(client.sets["set"].screen.size());
  EXPECT_EQ(set->GetBlock()->magic, SE_MAGIC_DONE);
  EXPECT_EQ(set->GetBlock()->owner, addr_to_word(set));
  EXPECT_EQ(set->GetNumScreens(), 3);
  EXPECT_STREQ(set->GetScreen(1)->GetName(), "hollow");
  EXPECT_EQ(set->GetScreen(1)->GetRoot(), nullptr);  // named but empty
  Screen* first = set->GetScreen("first");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->GetRoot(), nullptr);

  manager.Dispose(0);  // the set goes; its block stays where the "slot" keeps it
  EXPECT_EQ(reinterpret_cast<SESet_t*>(block)->owner, 0u);
  // Both snapshots are taken after Dispose, when the owner word is 0 again. Taken while loaded,
  // they would hold the address of each set object and could differ for that reason alone.
  const std::vector<u8> after_first(block, block + size);
  ASSERT_TRUE(manager.LoadScreen("set/first", 0));
  // The comparison below means something only if the second load used the very same memory.
  EXPECT_EQ(reinterpret_cast<u8*>(manager.GetCurrentSet()->GetBlock()), block);
  Screen* again = manager.FindScreen("set/first");
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again->GetRoot(), nullptr);
  // Reaching a record through the new nodes shows that the offsets resolved by the first load
  // still serve the second.
  EXPECT_EQ(Element(again, "label")->record->tag, SE_TAG_TEXT);
  manager.Dispose(0);
  const std::vector<u8> after_second(block, block + size);
  EXPECT_EQ(after_first, after_second) << "the second load moved offsets";
}

TEST_F(ScreenTest, RecordsBecomeNativeRecordsAndNodes) {
  ASSERT_TRUE(AddSet("set", kTwoScreens));
  Screen* s = Open("set/first");
  ASSERT_NE(s, nullptr);
  ScreenObject* root = s->GetRoot();
  const SETransform_t* t = root->GetRecord()->transform;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->position[0], 10.0f);
  EXPECT_EQ(t->position[1], 20.0f);
  // The source gives only a position, so the scale of 1 is the default; the text's colour of 255
  // below is one too.
  EXPECT_EQ(t->scale[2], 1.0f);
  // The element kinds reach the client; the unknown tag too.
  for (const char* name : {"label", "quad", "fx", "character", "other"})
    EXPECT_NE(Element(s, name), nullptr) << name;
  // A tag that the loader does not know is kept as it stands and passed on.
  EXPECT_EQ(Element(s, "other")->record->tag, screen_tag("ABCD"));
  const auto* text = reinterpret_cast<SEText_t*>(Element(s, "label")->record);
  EXPECT_STREQ(text->key, "HELLO");
  EXPECT_STREQ(text->font, "BODY");
  EXPECT_EQ(text->x, 1.0f);
  EXPECT_EQ(text->color[0], 255);
  const auto* poly = reinterpret_cast<SEPoly_t*>(Element(s, "quad")->record);
  EXPECT_STREQ(poly->texture, "8X8");
  // Corners are listed as x, y, z, u, v, so this is the v of the third corner, "1 1 0 1 1".
  EXPECT_EQ(poly->uv[2][1], 1.0f);
  const auto* particle = reinterpret_cast<SEParticle_t*>(Element(s, "fx")->record);
  EXPECT_EQ(particle->effect, 3u);
  EXPECT_EQ(particle->position[2], 3.0f);
  // A model keeps its name as the index into the string table.
  const auto* model = reinterpret_cast<SEChar_t*>(Element(s, "character")->record);
  ASSERT_NE(s->m_record->strings.get(), nullptr);
  EXPECT_STREQ(s->m_record->strings->at(model->model), "CLOUDS");
  // The action's parameters: an integer, a node, a text, a screen path.
  ScreenEvent* e = root->GetEvent(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetId(), 1002);
  const ScreenParams* p = e->GetParams(0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetInt(0), 7);
  // The parameter was written as the name "label" and must now lead to the very node instanced for
  // that element.
  EXPECT_EQ(p->GetScreenNode(1), Element(s, "label"));
  EXPECT_EQ(p->GetScreenObject(1), nullptr);  // an element is no object
  EXPECT_STREQ(p->GetName(2), "a text");
  EXPECT_STREQ(p->GetScreenName(3), "set/second");
  EXPECT_EQ(p->GetName(0), nullptr);  // an integer is no text
  EXPECT_EQ(p->GetInt(4), 0);         // past the list
}

TEST_F(ScreenTest, ScenesShareTheirAnimationDataAndItIsRelocatedOnce) {
  ASSERT_TRUE(AddSet("set", kTwoScreens));
  ASSERT_TRUE(manager.LoadScreen("set/first", 0));
  Screen* first = manager.FindScreen("set/first");
  // Only "set/first" was asked for, but one load instances the screens of the whole set, so the
  // second is found as well.
  Screen* second = manager.FindScreen("set/second");
  ScreenAnimScene* a = Scene(first, "a");
  ScreenAnimScene* b = Scene(first, "b");
  ScreenAnimScene* c = Scene(second, "c");
  ASSERT_TRUE(a && b && c);
  // Scene b shares within its screen and c across screens, yet all three must point at one copy of
  // the data. Relocating it once for each scene would move its offsets three times.
  EXPECT_EQ(a->data.get(), b->data.get());
  EXPECT_EQ(a->data.get(), c->data.get());
  EXPECT_EQ(a->data->flags, SE_ANIM_DATA_RELOCATED);
  EXPECT_EQ(a->GetMaxTime(), 100 + 400);  // the track's start plus its last key
  // Relocated once: the track's effect list lies inside the block (twice would add the base
  // again).
  const auto* base = reinterpret_cast<const u8*>(manager.GetCurrentSet()->GetBlock());
  const auto* effects = reinterpret_cast<const u8*>(a->data->tracks()[0].effects.get());
  EXPECT_GT(effects, base);
  EXPECT_LT(effects, base + client.sets["set"].screen.size());
  // Scenes start stopped and forward; each drives the nodes of its own element list.
  EXPECT_EQ(a->flags, SE_SCENE_FORWARD);
  // Sharing covers the tracks, not the targets: the same first track moves "label" in scene b and
  // "child" in scene c, since each scene resolves its own element list.
  EXPECT_EQ(b->elements->at(0)->node.get(), Node(first, "label"));
  EXPECT_EQ(c->elements->at(0)->node.get(), Node(second, "child"));
  // The first screen has two scenes, so index 2 is just past the end and gives null.
  EXPECT_EQ(first->GetAnimScene(2), nullptr);
}

// A group is an object that can be found by name, but never a parent. Nested groups are skipped
// too: "deep" lies in g2 within g and still hangs from the root.
TEST_F(ScreenTest, AGroupsChildrenHangFromTheEnclosingObject) {
  ASSERT_TRUE(AddSet("set", R"(
screen s
  object root
    group g
      object inner
      end
      group g2
        object deep
        end
      end
    end
    object plain
    end
  end
end
)"));
  Screen* s = Open("set/s");
  ASSERT_NE(s, nullptr);
  ScreenObject* root = s->GetRoot();
  EXPECT_EQ(Object(s, "g")->GetParent(), root);
  EXPECT_EQ(Object(s, "inner")->GetParent(), root);
  EXPECT_EQ(Object(s, "g2")->GetParent(), root);
  EXPECT_EQ(Object(s, "deep")->GetParent(), root);
  EXPECT_EQ(Object(s, "plain")->GetParent(), root);
  // The enclosing object can focus them; the group itself takes no focus child.
  root->SetFocus(&manager, Object(s, "deep"), 0, 0);
  EXPECT_EQ(root->GetFocus(0), Object(s, "deep"));
}

TEST_F(ScreenTest, ControlsTheirParametersAndTheIdleList) {
  ASSERT_TRUE(AddSet("set", R"(
screen s
  object root
    object widget
      control TEST int 1 int 2 string "x"
    end
    object unknown
      control ZZZZ int 1
    end
    object idler
      event 1029
        action 9101 int 1
      end
    end
    object quiet
    end
  end
end
)"));
  Screen* s = Open("set/s");
  ASSERT_NE(s, nullptr);
  // The cast checks nothing by itself; the assertion that follows must hold before the fields of
  // TestControl are read.
  auto* widget = static_cast<TestControl*>(Object(s, "widget"));
  ASSERT_TRUE(widget->IsControl());
  EXPECT_EQ(widget->param_count, 3);
  // Opening the screen must initialise the control exactly once.
  EXPECT_EQ(widget->inits, 1);
  ScreenObject* unknown = Object(s, "unknown");
  // A control type that nobody provides does not fail the load; the object stays, without its
  // control.
  EXPECT_FALSE(unknown->IsControl());
  EXPECT_EQ(unknown->GetRecord()->control.get(), nullptr);  // cleared: a plain object
  // The idle list, most recently added first: the idler, then the widget.
  ASSERT_EQ(s->m_idleHead, Object(s, "idler"));
  // The list holds controls and objects with a 1029 event. "quiet" is neither: as the last object
  // in the file it would otherwise stand at the head.
  EXPECT_EQ(s->m_idleHead->m_nextIdle, widget);
  EXPECT_EQ(widget->m_nextIdle, nullptr);
  ClearLog();
  // Opening may already have left entries in both logs, so they are emptied to count just the two
  // ticks below.
  widget->events.clear();
  Tick();  // the idle event pushes the idler's action; the next tick's pass runs it
  Tick();
  EXPECT_EQ(Logged("action 9101"), std::vector<std::string>{"action 9101 1"});
  // The control hears the event directly in each tick, so it has two, while the idler's second
  // action is still queued and only one has been logged.
  EXPECT_EQ(widget->events, (std::vector<int>{1029, 1029}));
}

// Element "b" sits one object deeper than "a", so closing must descend through child objects, and
// each element must be closed once, not again for every level.
TEST_F(ScreenTest, ClosingAScreenClosesEveryNodeBelowItsRoot) {
  ASSERT_TRUE(AddSet("set", R"(
screen s
  object root
    text a key K
    object o
      text b key K
    end
  end
end
)"));
  Screen* s = Open("set/s");
  ASSERT_NE(s, nullptr);
  manager.CloseScreen(s);
  EXPECT_EQ(Element(s, "a")->closed, 1);
  EXPECT_EQ(Element(s, "b")->closed, 1);
  EXPECT_EQ(s->m_state, Screen::CLOSED);
}

// ---- Damaged blocks -----------------------------------------------------------------------------
u32 be(const std::vector<u8>& b, u32 at) {
  // Words in the block are big-endian. Each byte is widened before the shift, since a byte of 0x80
  // or more shifted by 24 would not fit a signed int.
  return u32(b[at]) << 24 | u32(b[at + 1]) << 16 | u32(b[at + 2]) << 8 | b[at + 3];
}
// The inverse of be, highest byte first: 0x12345678 is stored as 12 34 56 78. Neither function
// checks bounds, so the offset must leave four bytes.
void put_be(std::vector<u8>& b, u32 at, u32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = u8(v >> (24 - 8 * i));
}

// A small set that still has each structure the damage table needs. The event on the root holds
// three actions, of which one is top-level and the other two are its sub-actions.
const char* const kSmall = R"(
screen s
  object root
    transform
    event 1002
      action 1004 node a resource 5 do
        action 9101 int 1
        action 9101 int 2
      end
    end
    object a
      event 1004
        action 9101 int 3
      end
    end
    text t key K
  end
  scene sc
    track 0
      effect a
        channel position
          key 0 values 0 0 0
          key 100 values 1 1 1
        end
      end
    end
  end
end
)";

// Finds the offset of each structure in a good block, then spoils one thing at a time. The loader
// must check everything before it writes anything, or a late refusal would leave a half-relocated
// block behind.
TEST_F(ScreenTest, DamagedBlocksAreRefusedWholeAndUnchanged) {
  ASSERT_TRUE(AddSet("set", kSmall));
  const std::vector<u8> good = client.sets["set"].screen;
  const auto& at = maps["set"].records;
  // The header's word at 8 leads to the screen table, whose first entry is the screen. Both
  // offsets count from the start of the block.
  const u32 s = be(good, be(good, 8));  // the screen record
  // The recorded positions count from the start of the block, so they are used without adding s.
  const u32 root = at.at("s/root"), a = at.at("s/a");
  // Offsets inside a screen count from its record, hence the s added to each from here on. Lists
  // are a count followed by 4-byte entries, so the first entry is at +4.
  const u32 events = s + be(good, root + 16);
  const u32 event = s + be(good, events + 4);
  const u32 children = s + be(good, root + 24);
  const u32 transform = s + be(good, root + 20);
  // An event is a 12-byte head followed by 16-byte actions, and an action keeps its parameter
  // list's offset at +12.
  const u32 params = s + be(good, event + 12 + 12);  // the first action's parameter list
  const u32 scene = at.at("s/sc");
  const u32 data = s + be(good, scene + 20);
  const u32 elements = s + be(good, scene + 16);
  // The first track starts 12 bytes into the animation data, with its effect list's offset at +8.
  const u32 effects = s + be(good, data + 12 + 8);
  const u32 effect = s + be(good, effects + 4);
  const u32 channel = s + be(good, s + be(good, effect + 12) + 4);
  const u32 key = s + be(good, s + be(good, channel + 24) + 4);
  const u32 strings = s + be(good, s + 20);
  const u32 size = u32(good.size());
  using Damage = std::function<void(std::vector<u8>&)>;
  // Some values are chosen to defeat 32-bit arithmetic as well as a plain bounds check. An event
  // count of 0x3FFFFFFF needs 4 + 4 * 0x3FFFFFFF bytes, which is 2^32 and wraps to 0; a parameter
  // offset of 0 - s added to s lands on the header.
  const struct {
    const char* what;
    Damage damage;
  } cases[] = {
      {"a wrong magic", [](auto& b) { put_be(b, 0, screen_tag("SSEX")); }},
      {"a 'DONE' that loading did not write", [](auto& b) { std::memcpy(b.data(), "ENOD", 4); }},
      {"a truncated header", [](auto& b) { b.resize(19); }},
      {"a block cut short", [](auto& b) { b.resize(b.size() - 8); }},
      {"a screen count past the block", [](auto& b) { put_be(b, 16, 0x10000000); }},
      {"a screen table past the block", [=](auto& b) { put_be(b, 8, size + 4); }},
      {"a screen table off 4-byte alignment", [](auto& b) { put_be(b, 8, be(b, 8) + 2); }},
      {"a screen's name past the block", [=](auto& b) { put_be(b, 20, size + 100); }},
      {"a name without its end",
       [=](auto& b) {
         // The name starts at the block's last byte, which is then made a letter, so a scan for
         // the terminator would leave the block.
         put_be(b, 20, size - 1);
         b.back() = 'x';
       }},
      {"a screen past the block", [=](auto& b) { put_be(b, be(b, 8), size); }},
      {"a root past the block", [=](auto& b) { put_be(b, s + 12, 0x7FFFFFF0); }},
      {"an event list whose count runs past the block",
       [=](auto& b) { put_be(b, events, 0x3FFFFFFF); }},
      {"an event with too many actions", [=](auto& b) { put_be(b, event + 4, 0x0FFFFFFF); }},
      {"more top-level actions than actions", [=](auto& b) { put_be(b, event + 8, 4); }},
      {"sub-actions past the event",
       [=](auto& b) {
         // Bytes 10 and 11 are the count of sub-actions. Three of them, starting at index 1, would
         // need four actions where the event has three.
         b[event + 12 + 10] = 0;
         b[event + 12 + 11] = 3;
       }},
      {"sub-actions that do not follow their action",
       [=](auto& b) {
         // Bytes 8 and 9 are the index of the first sub-action. With 0 the action would name
         // itself and run without end.
         b[event + 12 + 8] = 0;
         b[event + 12 + 9] = 0;
       }},
      {"a node parameter naming a transform",
       [=](auto& b) { put_be(b, s + be(b, params + 4) + 4, transform - s); }},
      {"a node parameter past the block",
       [=](auto& b) { put_be(b, s + be(b, params + 4) + 4, 0x40000000); }},
      {"a node parameter whose offset wraps to the header",
       [=](auto& b) { put_be(b, s + be(b, params + 4) + 4, 0u - s); }},
      {"two objects sharing an event list", [=](auto& b) { put_be(b, a + 16, be(b, root + 16)); }},
      {"a child list holding its own object", [=](auto& b) { put_be(b, children + 4, root - s); }},
      {"an element overlapping an object", [=](auto& b) { put_be(b, children + 8, a + 4 - s); }},
      {"a string table whose count runs past the block",
       [=](auto& b) { put_be(b, strings, 0x20000000); }},
      {"a scene's element naming no record",
       [=](auto& b) { put_be(b, elements + 4, transform + 4 - s); }},
      {"animation data marked relocated on the disc", [=](auto& b) { put_be(b, data, 1); }},
      {"animation tracks past the block", [=](auto& b) { put_be(b, data + 8, 0x10000000); }},
      {"a key's values past the block", [=](auto& b) { put_be(b, key + 28, 0x01000000); }},
      {"an effect list past the block", [=](auto& b) { put_be(b, data + 12 + 8, size * 2); }},
      {"an effect's channels off 4-byte alignment",
       [=](auto& b) { put_be(b, effect + 12, be(b, effect + 12) + 1); }},
  };
  for (const auto& c : cases) {
    // Starts from the good block every time, so a refusal is due to this case's damage alone.
    std::vector<u8> damaged = good;
    c.damage(damaged);
    // Exactly the block's bytes on the host heap: any read past them is the sanitizer's to see.
    std::vector<u8> copy = damaged;
    ScreenSet* set = new (SCREEN_MEM_INIT, "SS-Set") ScreenSet(&manager);
    set->SetName("damaged");
    EXPECT_FALSE(ScreenInstancer::LoadSetData(set, copy.data(), u32(copy.size()), nullptr))
        << c.what;
    // The loader works in place on the copy, and the untouched twin shows any byte written before
    // the refusal.
    EXPECT_EQ(copy, damaged) << c.what << ": a refused block was changed";
    EXPECT_FALSE(set->IsInited()) << c.what;
    EXPECT_EQ(set->GetNumScreens(), 0) << c.what;
    // A refused set is still the caller's to delete, and it must be destructible without ever
    // having had a block.
    delete set;
  }
}

// Every sub-action range here is valid by itself: it follows its action and stays inside the
// event. Only the total number of runs gives the block away, so checking ranges alone would accept
// it.
TEST_F(ScreenTest, EventsWhoseSubActionsExpandBeyondBoundsAreRefused) {
  // Twenty actions, each running every action after it: 2^19 runs of the last one.
  std::string text = "screen s\n  object root\n    event 1\n      action 1 do\n";
  for (int i = 0; i < 19; ++i) text += "      action 1\n";
  text += "      end\n    end\n  end\nend\n";
  ASSERT_TRUE(AddSet("set", text));
  // Works on a copy, because the text format can only nest the actions plainly and the overlapping
  // ranges have to be patched in.
  std::vector<u8> block = client.sets["set"].screen;
  const u32 s = be(block, be(block, 8));
  const u32 root = maps["set"].records.at("s/root");
  const u32 event = s + be(block, s + be(block, root + 16) + 4);
  // The loop below writes at fixed 16-byte steps, so the event must really hold the twenty actions
  // it counts on.
  ASSERT_EQ(be(block, event + 4), 20u);
  // Action i gets the sub-actions i + 1 to 19: action 0 runs 1 to 19, and action 18 runs only 19.
  // The runs per action go 1, 1, 2, 4 and so on, adding up to 2^19 in all.
  for (u32 i = 0; i < 19; ++i) {
    const u32 action = event + 12 + 16 * i;
    // Both fields are 16-bit and big-endian; the values stay below 256, so the high bytes are 0.
    block[action + 8] = 0, block[action + 9] = u8(i + 1);
    block[action + 10] = 0, block[action + 11] = u8(19 - i);
  }
  ScreenSet* set = new (SCREEN_MEM_INIT, "SS-Set") ScreenSet(&manager);
  EXPECT_FALSE(ScreenInstancer::LoadSetData(set, block.data(), u32(block.size()), nullptr));
  delete set;
}

// Tests both sides of the limit: 32 nested objects load, and one more refuses the set.
TEST_F(ScreenTest, ObjectsNestThirtyTwoDeep) {
  for (int depth : {32, 33}) {
    std::string text = "screen s\n";
    for (int i = 0; i < depth; ++i) text += "object o" + std::to_string(i) + "\n";
    for (int i = 0; i < depth; ++i) text += "end\n";
    text += "end\n";
    // Each depth has a set name of its own, so the second pass cannot be answered by the set
    // already loaded.
    const std::string name = "set" + std::to_string(depth);
    ASSERT_TRUE(AddSet(name, text));
    Screen* s = Open(name + "/s");
    if (depth == 32) {
      ASSERT_NE(s, nullptr);
      // Numbering starts at 0, so o31 is the innermost of the 32 levels.
      EXPECT_NE(Object(s, "o31"), nullptr);
    } else {
      EXPECT_EQ(s, nullptr) << "33 levels of objects were accepted";
    }
  }
}

}  // namespace
