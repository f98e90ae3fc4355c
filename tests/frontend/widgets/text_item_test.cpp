// text_item_test.cpp -- the text box over a text element of the screen client in the sample font:
// a one-line text shown from the variable itself, a long text cut to the lines the box holds,
// scrolling, a box that follows the end of a growing text, actions without their parameters, and
// the events that reset and free it.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/widgets/widgets.h"
#include "platform/console_memory.h"
#include "tests/scene/twod/scene_fixture.h"

namespace {

constexpr int kVariable = 7;

// A bank of one string variable, the test's, whose text lies in the program's image as the game's
// variables do (text objects keep 32-bit addresses of their texts).
char variable_text[256];

class OneString : public GameVariables {
 public:
  OneString() { SetOptionRange(kVariable, kVariable); }
  int GetInt(int) override { return 0; }
  void SetInt(int, int) override {}
  f32 GetFloat(int) override { return 0; }
  void SetFloat(int, f32) override {}
  const char* GetString(int) override { return answers ? variable_text : nullptr; }
  void SetString(int, const char* text) override { Set(text); }
  void Set(const std::string& text) {
    std::snprintf(variable_text, sizeof variable_text, "%s", text.c_str());
  }
  void GetIntArray(int, int*, int) override {}
  void SetIntArray(int, int*, int) override {}
  int GetStringCollection(int, char***) override { return 0; }
  int GetStringMatrixCollection(int, char***, int&) override { return 0; }
  void FreeStringCollection(int, char**, unsigned) override {}
  int GetNumStrings(int) override { return 0; }
  int GetTextureCollection(int, GMTextureInfo_t*, unsigned&) override { return 0; }
  void FreeTextureCollection(int, GMTextureInfo_t*) override {}

  bool answers = true;
};

// Lines "L0" to "L<n-1>", one to a line.
std::string lines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += (i ? "\nL" : "L") + std::to_string(i);
  return text;
}

class TextBox : public SceneTwod {
 protected:
  void SetUp() override {
    SceneTwod::SetUp();
    load_sample_font(0);
    ScreenUtil::SetScreenClient(&screen_engine_client);  // the elements' and box's memory
    ScreenControl::m_pGameVariables->Register(&bank_);
  }
  void TearDown() override {
    delete box_;
    delete element_;
    ScreenControl::m_pGameVariables->Unregister(&bank_);
    ScreenUtil::SetScreenClient(nullptr);
    SceneTwod::TearDown();
  }

  // A box over an element whose box holds `visible` lines of the font, inserted.
  void Make(int visible) {
    const pfxfont_font* font = load_font(0);
    ASSERT_NE(font, nullptr);
    record_.x = 20;
    record_.y = 400;
    record_.width = 600;
    record_.height = f32(visible * int(font->metrics->line_height));
    element_ =
        new (SCREEN_MEM_INIT, "SS-Text") ScreenText(&record_, {font, sizeof(font_metrics)}, "");
    ASSERT_NE(element_, nullptr);
    element_->ProcessEngineEvent(nullptr, SCREEN_EVENT_INSERTED);
    box_ = new (SCREEN_MEM_INIT, "TextItem") TextItem;
    ASSERT_NE(box_, nullptr);
    box_->m_optionId = kVariable;
    box_->m_element = element_;
    box_->HandleEvent(nullptr, SCREEN_EVENT_INSERTED, 0);
  }
  std::string Shown() const {
    const rvpdata_string_obj* string = element_->GetString();
    return string && string->text ? string->text.get() : "";
  }
  // An action of the box with integer parameters laid out as loading leaves them: a count, the
  // addresses of the attributes, the attributes, in the client's memory.
  int Act(int id, std::initializer_list<int> values = {}) {
    const u32 n = u32(values.size());
    auto* block = static_cast<u8*>(ScreenUtil::Malloc(4 + 12 * n, SCREEN_MEM_INIT, "Params"));
    auto* params = reinterpret_cast<ScreenParams*>(block);
    auto* attributes = reinterpret_cast<SEBaseAttribute_T*>(block + 4 + 4 * n);
    params->count = n;
    u32 i = 0;
    for (int v : values) {
      attributes[i] = {0, u32(v)};
      params->entries()[i] = &attributes[i];
      ++i;
    }
    ScreenAction action;
    action.m_id = id;
    action.m_params = params;
    const int handled = box_->HandleAction(nullptr, &action);
    ScreenUtil::Free(block);
    return handled;
  }

  OneString bank_;
  SEText_t record_ = {};
  ScreenText* element_ = nullptr;
  TextItem* box_ = nullptr;
};

TEST_F(TextBox, AOneLineTextIsShownFromTheVariableItself) {
  bank_.Set("Hello");
  Make(3);
  EXPECT_EQ(box_->VisibleLines(), 3);
  EXPECT_EQ(box_->m_lineCount, 1);
  EXPECT_EQ(box_->m_copy, nullptr);
  EXPECT_EQ(element_->GetString()->text.get(), variable_text);
}

TEST_F(TextBox, ALongTextShowsTheLinesTheBoxHoldsAndScrolls) {
  bank_.Set(lines(10));
  Make(4);
  EXPECT_EQ(box_->m_lineCount, 10);
  EXPECT_EQ(Shown(), "L0\nL1\nL2\nL3\n");  // cut at the start of the fifth line
  Act(TextItem::ACTION_SCROLL, {1});
  EXPECT_EQ(Shown(), "L1\nL2\nL3\nL4\n");
  Act(TextItem::ACTION_SCROLL_LINES, {1, 20});  // never past the last full box
  EXPECT_EQ(box_->m_firstLine, 6);
  EXPECT_EQ(Shown(), "L6\nL7\nL8\nL9");
  Act(TextItem::ACTION_SCROLL_LINES, {0, 2});
  EXPECT_EQ(Shown(), "L4\nL5\nL6\nL7\n");
  Act(TextItem::ACTION_SCROLL_LINES, {0, 9});  // never above the first
  EXPECT_EQ(box_->m_firstLine, 0);
  Act(TextItem::ACTION_TO_END);
  EXPECT_EQ(box_->m_firstLine, 6);
  Act(TextItem::ACTION_TO_TOP);
  EXPECT_EQ(Shown(), "L0\nL1\nL2\nL3\n");
  // The copy is cut, the variable's text is whole.
  EXPECT_EQ(std::string(variable_text), lines(10));
}

// Scrolled to the end of 10 lines in a box of 4, the box follows a text grown to 12 (first line
// 8); scrolled elsewhere it stays where it was.
TEST_F(TextBox, ABoxShowingTheEndFollowsAGrowingText) {
  bank_.Set(lines(10));
  Make(4);
  Act(TextItem::ACTION_SCROLL_LINES, {1, 6});
  bank_.Set(lines(12));
  box_->RefreshOption();
  EXPECT_EQ(box_->m_firstLine, 8);
  EXPECT_EQ(Shown(), "L8\nL9\nL10\nL11");

  Act(TextItem::ACTION_SCROLL_LINES, {0, 5});
  bank_.Set(lines(14));
  box_->RefreshOption();
  EXPECT_EQ(box_->m_firstLine, 3);
  // Shrunk below the first line shown: the last full box.
  bank_.Set(lines(2));
  box_->RefreshOption();
  EXPECT_EQ(box_->m_firstLine, 0);
  EXPECT_EQ(Shown(), "L0\nL1");
}

// The text object keeps a 32-bit address: a wrapped text is shown from the box's copy in console
// memory, and a text the game keeps outside it is copied even when it fits on one line.
TEST_F(TextBox, TheShownTextAlwaysLiesInConsoleMemory) {
  auto in_console = [](const void* p) { return p >= console_arena_lo() && p < console_arena_hi(); };
  bank_.Set(lines(10));
  Make(4);
  ASSERT_NE(box_->m_copy, nullptr);
  EXPECT_TRUE(in_console(box_->m_copy));
  EXPECT_EQ(element_->GetString()->text.get(), box_->m_copy);
  Act(TextItem::ACTION_SCROLL, {1});
  EXPECT_EQ(element_->GetString()->text.get(), box_->m_copy + box_->m_lineStarts[1]);

  // A one-line text in the host's heap, far above 4 GB.
  static std::string* host_text;
  host_text = new std::string("Far away");
  if (reinterpret_cast<std::uintptr_t>(host_text->c_str()) <= 0xFFFFFFFFu) {
    delete host_text;
    GTEST_SKIP() << "the host heap lies below 4 GB here";
  }
  struct HostBank : OneString {
    const char* GetString(int) override { return host_text->c_str(); }
  } host;
  ScreenControl::m_pGameVariables->Unregister(&bank_);
  ScreenControl::m_pGameVariables->Register(&host);
  box_->HandleEvent(nullptr, SCREEN_EVENT_INSERTED, 0);
  EXPECT_EQ(box_->m_lineCount, 1);
  ASSERT_NE(box_->m_copy, nullptr);
  EXPECT_TRUE(in_console(element_->GetString()->text.get()));
  EXPECT_EQ(Shown(), "Far away");
  ScreenControl::m_pGameVariables->Unregister(&host);
  ScreenControl::m_pGameVariables->Register(&bank_);
  delete host_text;
}

TEST_F(TextBox, ScrollingNeedsItsParametersAndOtherActionsAreTheControls) {
  bank_.Set(lines(10));
  Make(4);
  EXPECT_EQ(Act(TextItem::ACTION_SCROLL), 1);
  EXPECT_EQ(box_->m_firstLine, 0);
  EXPECT_EQ(Act(TextItem::ACTION_SCROLL_LINES, {1}), 1);
  EXPECT_EQ(box_->m_firstLine, 0);
  EXPECT_EQ(Act(2014, {1}), 0);  // not a control action either
}

TEST_F(TextBox, EventsResetAndFreeTheBox) {
  bank_.Set(lines(10));
  Make(4);
  Act(TextItem::ACTION_SCROLL_LINES, {1, 3});
  box_->HandleEvent(nullptr, TextItem::EVENT_RESET, 0);
  EXPECT_EQ(box_->m_firstLine, 0);
  EXPECT_EQ(Shown(), "L0\nL1\nL2\nL3\n");
  // A variable that answers nothing keeps what the box showed.
  bank_.answers = false;
  box_->RefreshOption();
  EXPECT_EQ(Shown(), "L0\nL1\nL2\nL3\n");
  // Closing frees the copy and the line table; the element, which makes its string again when
  // the screen reopens, no longer points into the copy.
  box_->HandleEvent(nullptr, SCREEN_EVENT_CLOSED, 0);
  EXPECT_EQ(box_->m_copy, nullptr);
  EXPECT_EQ(box_->m_lineStarts, nullptr);
  EXPECT_EQ(Shown(), "");
  element_->Close();
  element_->ProcessEngineEvent(nullptr, SCREEN_EVENT_INSERTED);
  EXPECT_EQ(Shown(), "");
}

}  // namespace
