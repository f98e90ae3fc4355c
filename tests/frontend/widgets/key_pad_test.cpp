// key_pad_test.cpp -- the key pad over a fake bank: keys named in the language setting's words,
// a full buffer, the end key on the last field, field moves and their events, the case of typed
// letters and of the keys' labels, a key entry reading its name from its set's library, a text
// longer than the buffer and screen data asking for more than it holds; then the animated
// picture.

#include <gtest/gtest.h>

#include "fight/game/game_info.h"
#include "tests/frontend/widgets/widget_fixture.h"

namespace {

using namespace widget_test;

constexpr int kField0 = 60, kField1 = 61;
using Pad = Probe<KeyPad>;

class KeyPads : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    saved_language_ = language_setting;
  }
  void TearDown() override {
    language_setting = saved_language_;
    WidgetTest::TearDown();
  }
  Pad* Make(int max, int fields) {
    auto* pad = Keep(new (SCREEN_MEM_INIT, "KeyPad") Pad);
    pad->ProcessParams(Params({I(kField0), I(kField1), I(-1), I(-1), I(max), I(fields)}));
    pad->HandleEvent(nullptr, SCREEN_EVENT_INSERTED, 77);
    return pad;
  }
  void Key(Pad* pad, const char* name) { Act(pad, KeyPad::ACTION_KEY, {S(name)}, 5); }
  std::string Field(int id) { return bank_.strings[id] ? bank_.strings[id] : "(null)"; }

  s32 saved_language_ = 0;
};

TEST_F(KeyPads, KeysAreNamedInTheLanguageSetting) {
  language_setting = 2;  // German
  bank_.strings[kField0] = bank_.Own("ab");
  Pad* pad = Make(8, 1);
  EXPECT_EQ(pad->fired, std::vector<int>{KeyPad::EVENT_FIELD + 0});
  EXPECT_EQ(pad->params, std::vector<int>{77});
  Key(pad, "ENTF");
  EXPECT_EQ(Field(kField0), "a");
  Key(pad, "DEL");  // no key of German: it types its first letter
  EXPECT_EQ(Field(kField0), "ad");
  Key(pad, "LEER");
  Act(pad, KeyPad::ACTION_CHANGE_CASE);
  Key(pad, "x");
  EXPECT_EQ(Field(kField0), "ad X");
  for (s32 language : {0, 5}) EXPECT_STREQ(key_pad_names_for(language).del, "DEL");
  EXPECT_STREQ(key_pad_names_for(3).space, "ESPACE");
  EXPECT_STREQ(key_pad_names_for(99).end, "END");
}

TEST_F(KeyPads, AFullFieldRefusesKeysAndSaysSo) {
  language_setting = 0;
  bank_.strings[kField0] = bank_.Own("abc");
  Pad* pad = Make(3, 1);
  Key(pad, "q");
  EXPECT_EQ(pad->fired.back(), KeyPad::EVENT_FULL);
  EXPECT_EQ(pad->params.back(), 5);  // the action's param
  EXPECT_EQ(Field(kField0), "abc");
  Key(pad, "SPC");
  EXPECT_EQ(Field(kField0), "abc");
  Key(pad, "DEL");
  EXPECT_EQ(pad->fired.back(), KeyPad::EVENT_DELETE_FULL);
  EXPECT_EQ(Field(kField0), "ab");
}

TEST_F(KeyPads, TheEndKeyMovesToTheNextFieldAndStopsOnTheLast) {
  language_setting = 0;
  bank_.strings[kField0] = bank_.Own("one");
  bank_.strings[kField1] = bank_.Own("two");
  Pad* pad = Make(10, 2);
  pad->fired.clear();
  Key(pad, "END");
  EXPECT_EQ(pad->m_current, 1);
  EXPECT_STREQ(pad->m_buffer, "two");
  EXPECT_EQ(pad->fired, (std::vector<int>{KeyPad::EVENT_LEFT_FIELD, KeyPad::EVENT_FIELD + 1,
                                          KeyPad::EVENT_FIELD_DONE}));
  pad->fired.clear();
  Key(pad, "END");
  EXPECT_EQ(pad->m_current, 1);
  EXPECT_EQ(pad->fired, (std::vector<int>{KeyPad::EVENT_LAST_FIELD, KeyPad::EVENT_FIELD_DONE}));
  EXPECT_EQ(Field(kField1), "two");  // nothing written
  // A field the game does not accept stays.
  bank_.valid_option = 0;
  pad->fired.clear();
  Key(pad, "END");
  EXPECT_EQ(pad->fired, (std::vector<int>{KeyPad::EVENT_NOT_VALID, KeyPad::EVENT_FIELD_DONE}));
}

TEST_F(KeyPads, FieldActionsFireForTheFieldTheyReachAndAgainWhenItChanged) {
  Pad* pad = Make(10, 2);
  pad->fired.clear();
  Act(pad, KeyPad::ACTION_NEXT_FIELD, {I(1)});
  EXPECT_EQ(pad->fired, (std::vector<int>{KeyPad::EVENT_LEFT_FIELD, KeyPad::EVENT_FIELD + 1,
                                          KeyPad::EVENT_LEFT_FIELD, KeyPad::EVENT_FIELD + 1}));
  pad->fired.clear();
  Act(pad, KeyPad::ACTION_NEXT_FIELD, {I(1)});  // past the last: stays, says nothing
  EXPECT_EQ(pad->m_current, 1);
  EXPECT_TRUE(pad->fired.empty());
  Act(pad, KeyPad::ACTION_PREVIOUS_FIELD, {I(1)});
  EXPECT_EQ(pad->m_current, 0);
  Act(pad, KeyPad::ACTION_IF_FIELD, {I(0)});
  Act(pad, KeyPad::ACTION_IF_NOT_FIELD, {I(0)});
  EXPECT_EQ(pad->sub_actions, 1);
  // A field beyond the four reads and writes no variable.
  Act(pad, KeyPad::ACTION_SET_FIELD, {I(9)});
  Key(pad, "z");
  EXPECT_EQ(bank_.string_writes.size(), 0u);
}

TEST_F(KeyPads, TheBufferHoldsThirtyOneCharactersWhateverTheScreenOrVariableSays) {
  bank_.strings[kField0] = bank_.Own(std::string(40, 'k'));
  Pad* pad = Make(200, 9);
  EXPECT_EQ(pad->m_maxLength, KeyPad::MAX_LENGTH);
  EXPECT_EQ(pad->m_fieldCount, KeyPad::FIELDS);
  EXPECT_EQ(pad->m_length, 31);
  Key(pad, "y");
  EXPECT_EQ(pad->fired.back(), KeyPad::EVENT_FULL);
  EXPECT_EQ(std::string(pad->m_buffer), std::string(31, 'k'));
}

TEST_F(KeyPads, TheCaseChangesTheKeysOneLetterLabels) {
  // A key pad object whose children are a group holding two labels, "a" and "ok".
  ScreenText* a = Text(0, 0, "a");
  ScreenText* ok = Text(0, 0, "ok");
  char* a_text = bank_.Own("a");
  char* ok_text = bank_.Own("ok");
  a->SetText(a_text);
  ok->SetText(ok_text);
  auto* labels = static_cast<SEElements_t*>(Block(4 + 8));
  labels->count = 2;
  labels->entries()[0] = reinterpret_cast<SEBaseElement_t*>(a->m_record);
  labels->entries()[1] = reinterpret_cast<SEBaseElement_t*>(ok->m_record);
  a->m_record->tag = SE_TAG_TEXT;
  ok->m_record->tag = SE_TAG_TEXT;
  auto* group = static_cast<SEObject_t*>(Block(sizeof(SEObject_t)));
  group->tag = SE_TAG_GROUP;
  group->children = labels;
  auto* top = static_cast<SEElements_t*>(Block(4 + 4));
  top->count = 1;
  top->entries()[0] = reinterpret_cast<SEBaseElement_t*>(group);
  auto* record = static_cast<SEObject_t*>(Block(sizeof(SEObject_t)));
  record->tag = SE_TAG_OBJECT;
  record->children = top;
  Pad* pad = Make(5, 1);
  pad->m_record = record;
  Act(pad, KeyPad::ACTION_CHANGE_CASE);
  EXPECT_TRUE(pad->m_upper);
  EXPECT_EQ(Shown(a), "A");
  EXPECT_EQ(Shown(ok), "ok");
  Act(pad, KeyPad::ACTION_CHANGE_CASE);
  EXPECT_EQ(Shown(a), "a");
}

TEST_F(KeyPads, AKeyEntryTypesTheTextItsNameHasInItsSet) {
  language_setting = 0;
  Pad* pad = Make(5, 1);
  rvScreenEngineResourceLibrary library(nullptr, wave_heap);
  ASSERT_TRUE(library.SetString("KEY_Q", "Q", 1));
  ScreenSet set(nullptr);
  set.m_library = &library;
  Screen screen;
  screen.InitFresh();
  screen.m_set = &set;
  auto* key = Keep(new (SCREEN_MEM_INIT, "KeyEntry") KeyEntry);
  key->m_screen = &screen;
  key->SetParent(pad);
  Act(key, KeyPad::ACTION_KEY, {S("KEY_Q")});
  Act(key, KeyPad::ACTION_KEY, {S("NO_SUCH_KEY")});  // not in the set: nothing
  EXPECT_EQ(Field(kField0), "q");                    // typed in the pad's case
  set.m_library = nullptr;
}

// ---- The animated picture ----

TEST_F(KeyPads, AnAnimatedPictureStartsOnceItsQuadDrawsAndRestartsWhenReopened) {
  std::vector<u8> pixel = {9, 9, 9, 255};
  RwTexture* frames[2] = {solid(8, 8, pixel[0], pixel[1], pixel[2]),
                          solid(8, 8, pixel[0], pixel[1], pixel[2])};
  named_["FRAME_A"] = frames[0];
  named_["FRAME_B"] = frames[1];
  ScreenPoly* quad = Quad(10, 10);
  quad->SetTexture(frames[0]);
  auto* wif = Keep(new (SCREEN_MEM_INIT, "WifImage") WifImage);
  wif->ProcessParams(Params({I(2), F(0.5f), N(quad), S("frame_a"), S("Frame_B")}));
  EXPECT_EQ(wif->m_frames[0], frames[0]);
  EXPECT_EQ(wif->m_frames[1], frames[1]);
  wif->HandleEvent(nullptr, SCREEN_EVENT_IDLE, 0);
  EXPECT_FALSE(wif->m_started);  // the quad has no picture before it draws
  ScreenRenderInfo info = {0, nullptr, {1, 1, 1, 1}, {0, 0, 0, 0}};
  quad->Render(&info);
  screen_render_close_batch();
  wif->HandleEvent(nullptr, SCREEN_EVENT_IDLE, 0);
  ASSERT_TRUE(wif->m_started);
  auto* control = reinterpret_cast<ani_texture_control*>(item_check(&wif->m_control));
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->frame_count, 2);
  EXPECT_FLOAT_EQ(control->frame_rate, 0.5f);
  EXPECT_EQ(control->frames[1].get(), frames[1]);
  wif->Close();
  EXPECT_FALSE(wif->m_started);
  EXPECT_EQ(item_check(&wif->m_control), nullptr);
  wif->HandleEvent(nullptr, SCREEN_EVENT_IDLE, 0);
  EXPECT_TRUE(wif->m_started);
  // More than sixteen frames: inert.
  auto* many = Keep(new (SCREEN_MEM_INIT, "WifImage") WifImage);
  many->ProcessParams(Params({I(17), F(1), N(quad)}));
  many->HandleEvent(nullptr, SCREEN_EVENT_IDLE, 0);
  EXPECT_FALSE(many->m_started);
  wif->Close();
  quad->Close();
}

}  // namespace
