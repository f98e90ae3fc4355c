// lists_test.cpp -- the text and image lists over a fake bank: the rows a short list shows, moves
// at the ends with and without wrapping, invalid entries skipped or abandoning a move, the number
// field (the widest value included), page moves, the compare actions, and the image list's
// slots, selection and fresh data.

#include <climits>

#include <gtest/gtest.h>

#include "tests/frontend/widgets/widget_fixture.h"

namespace {

using namespace widget_test;

constexpr int kList = 50, kOption = 51;
using List = Probe<TextList>;
using Images = Probe<ImageList>;

class Lists : public WidgetTest {
 protected:
  List* MakeList(int rows, bool wrap, int collection = kList) {
    std::vector<Param> p = {I(rows), I(collection), I(kOption), I(wrap), I(0), I(0)};
    rows_.clear();
    for (int i = 0; i < rows; ++i) {
      rows_.push_back(Text(100, f32(100 + 20 * i)));
      p.push_back(N(rows_.back()));
    }
    auto* list = Keep(new (SCREEN_MEM_INIT, "TextList") List);
    list->ProcessParams(Params(p));
    list->HandleEvent(nullptr, SCREEN_EVENT_INSERTED, 0);
    return list;
  }
  std::vector<std::string> ShownRows() {
    std::vector<std::string> shown;
    for (ScreenText* r : rows_) shown.push_back(r->IsVisible() ? Shown(r) : "-");
    return shown;
  }
  std::vector<ScreenText*> rows_;
};

TEST_F(Lists, AListLongerThanItsEntriesShowsEachOnceAndHidesTheRest) {
  bank_.List({"a", "b", "c"});
  List* list = MakeList(5, true);
  EXPECT_EQ(list->m_count, 3);
  EXPECT_EQ(ShownRows(), (std::vector<std::string>{"a", "b", "c", "-", "-"}));
}

TEST_F(Lists, WithoutWrappingTheEndsHoldAndWriteNothing) {
  bank_.List({"a", "b", "c"});
  List* list = MakeList(2, false);
  Act(list, SCREEN_ACTION_WIDGET_2001);  // up from entry 0
  EXPECT_TRUE(bank_.writes.empty());
  Act(list, SCREEN_ACTION_WIDGET_2000);
  Act(list, TextList::ACTION_NEXT);
  EXPECT_EQ(bank_.writes, (std::vector<int>{1, 2}));
  EXPECT_EQ(ShownRows(), (std::vector<std::string>{"b", "c"}));  // the window followed
  Act(list, SCREEN_ACTION_WIDGET_2000);                          // down from the last entry
  EXPECT_EQ(bank_.writes.size(), 2u);
  // With wrapping the move goes round.
  bank_.ints[kOption] = 0;
  List* round = MakeList(2, true);
  bank_.writes.clear();
  Act(round, SCREEN_ACTION_WIDGET_2001);
  EXPECT_EQ(bank_.writes, std::vector<int>{2});
  EXPECT_EQ(ShownRows(), (std::vector<std::string>{"c", "a"}));
}

TEST_F(Lists, InvalidEntriesAreSkippedAndAMoveThatEndsOnTheLastIsAbandoned) {
  bank_.List({"a", "b", "c"});
  bank_.invalid = {1};
  List* list = MakeList(3, false);
  Act(list, SCREEN_ACTION_WIDGET_2000);
  EXPECT_EQ(list->m_selection, 0);
  EXPECT_TRUE(bank_.writes.empty());
  // With wrapping the invalid entry is stepped over.
  List* round = MakeList(3, true);
  Act(round, SCREEN_ACTION_WIDGET_2000);
  EXPECT_EQ(round->m_selection, 2);
  // A stored selection on an invalid entry moves forward to a valid one.
  bank_.ints[kOption] = 1;
  round->RefreshOption();
  EXPECT_EQ(round->m_selection, 2);
  // Every entry invalid: the search ends after one round.
  bank_.invalid = {0, 1, 2};
  Act(round, SCREEN_ACTION_WIDGET_2000);
  EXPECT_GE(round->m_selection, 0);
  EXPECT_LT(round->m_selection, 3);
}

TEST_F(Lists, AStoredSelectionBeyondTheEntriesSelectsTheLast) {
  bank_.List({"a", "b", "c", "d"});
  bank_.ints[kOption] = 9;
  List* list = MakeList(2, false);
  EXPECT_EQ(list->m_selection, 3);
  EXPECT_EQ(ShownRows(), (std::vector<std::string>{"d", "a"}));
  bank_.ints[kOption] = -3;
  list->RefreshOption();
  EXPECT_EQ(list->m_selection, 0);
}

TEST_F(Lists, ANumberFieldShowsItsOptionWhateverItsWidth) {
  bank_.ints[kOption] = INT_MIN;
  List* field = MakeList(1, true, -1);
  EXPECT_TRUE(field->NumberMode());
  EXPECT_EQ(Shown(rows_[0]), "-2147483648");
  bank_.ints[kOption] = 42;
  field->RefreshOption();
  EXPECT_EQ(Shown(rows_[0]), "42");
  // A move writes its step; the game's variable decides the value.
  Act(field, SCREEN_ACTION_WIDGET_2001);
  EXPECT_EQ(bank_.writes, std::vector<int>{-1});
  // Closing frees the buffer; inserting makes it again.
  field->HandleEvent(nullptr, SCREEN_EVENT_CLOSED, 0);
  EXPECT_EQ(field->m_strings, nullptr);
  bank_.ints[kOption] = 7;
  field->HandleEvent(nullptr, SCREEN_EVENT_INSERTED, 0);
  EXPECT_EQ(Shown(rows_[0]), "7");
  // Without wrapping a field's one entry is both ends: a move does nothing.
  List* fixed = MakeList(1, false, -1);
  bank_.writes.clear();
  Act(fixed, SCREEN_ACTION_WIDGET_2000);
  EXPECT_TRUE(bank_.writes.empty());
}

TEST_F(Lists, PagesMoveByTheVisibleRowsAndStopAtTheEnds) {
  bank_.List({"0", "1", "2", "3", "4", "5", "6", "7"});
  List* list = MakeList(3, false);
  Act(list, 2002);
  EXPECT_EQ(list->m_selection, 3);
  Act(list, 2002);
  Act(list, 2002);
  EXPECT_EQ(list->m_selection, 7);
  EXPECT_EQ(ShownRows(), (std::vector<std::string>{"5", "6", "7"}));  // never past the end
  Act(list, 2003);
  EXPECT_EQ(list->m_selection, 4);
  Act(list, 2003);
  Act(list, 2003);
  EXPECT_EQ(list->m_selection, 0);
  EXPECT_EQ(ShownRows()[0], "0");
}

TEST_F(Lists, ComparesOfTheSelectionItsClassAndItsRow) {
  bank_.List({"a", "b", "c"});
  List* list = MakeList(2, false);
  Act(list, SCREEN_ACTION_WIDGET_2000);
  struct Case {
    int action, type, operand;
    bool runs;
  } cases[] = {
      {TextList::ACTION_IF_SELECTION, 0, 1, true}, {TextList::ACTION_IF_SELECTION, 2, 1, false},
      {TextList::ACTION_IF_CLASS, 0, 1, true},     {TextList::ACTION_IF_CLASS, 0, 2, false},
      {TextList::ACTION_IF_ROW, 0, 1, true},       {TextList::ACTION_IF_ROW, 0, 0, false},
  };
  for (const Case& c : cases) {
    list->sub_actions = 0;
    Act(list, c.action, {I(c.type), I(c.operand)});
    EXPECT_EQ(list->sub_actions, c.runs ? 1 : 0) << c.action << " " << c.operand;
  }
  // One entry: the class compare holds for equality with any operand.
  bank_.List({"only"});
  List* one = MakeList(2, false);
  Act(one, TextList::ACTION_IF_CLASS, {I(0), I(12345)});
  EXPECT_EQ(one->sub_actions, 1);
}

class ImageLists : public Lists {
 protected:
  Images* MakeImages(int slots, bool wrap, int count) {
    std::vector<u8> pixel = {0, 255, 0, 255};
    auto** list = static_cast<RwTexture**>(Block(sizeof(RwTexture*) * 2 * u32(count)));
    for (int i = 0; i < count; ++i)
      list[i] = textures_.emplace_back(solid(8, 8, pixel[0], pixel[1], pixel[2]));
    bank_.textures = {count, list, 0, 0};
    std::vector<Param> p = {I(slots), I(kList), I(kOption), I(wrap), I(1)};
    highlight_ = Quad(0, 0);
    p.push_back(N(highlight_));
    slots_.clear();
    for (int i = 0; i < slots; ++i) {
      slots_.push_back(Quad(f32(100 + 40 * i), 200));
      p.push_back(N(slots_.back()));
    }
    auto* images = Keep(new (SCREEN_MEM_INIT, "ImageList") Images);
    images->ProcessParams(Params(p));
    images->HandleEvent(nullptr, SCREEN_EVENT_INSERTED, 0);
    return images;
  }
  std::vector<RwTexture*> textures_;
  std::vector<ScreenPoly*> slots_;
  ScreenPoly* highlight_ = nullptr;
};

TEST_F(ImageLists, SlotsShowTheEntriesAndTheHighlightFollowsTheSelection) {
  Images* images = MakeImages(3, false, 5);
  EXPECT_EQ(slots_[0]->GetTexture(), textures_[0]);
  EXPECT_EQ(slots_[2]->GetTexture(), textures_[2]);
  Act(images, SCREEN_ACTION_WIDGET_2000);
  Act(images, SCREEN_ACTION_WIDGET_2000);
  EXPECT_FLOAT_EQ(highlight_->m_offset[0], 80);
  Act(images, SCREEN_ACTION_WIDGET_2000);  // from the last slot the window moves
  EXPECT_EQ(images->m_first, 1);
  EXPECT_EQ(slots_[2]->GetTexture(), textures_[3]);
  Act(images, SCREEN_ACTION_WIDGET_2000);
  Act(images, SCREEN_ACTION_WIDGET_2000);  // the last entry: no wrap
  EXPECT_EQ(images->m_selection, 4);
  EXPECT_EQ(bank_.writes, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(ImageLists, DecrementOnTheFirstEntryKeepsItButStillWritesAndAValueTooLargeSelectsTheLast) {
  Images* images = MakeImages(3, false, 4);
  Act(images, SCREEN_ACTION_WIDGET_2001);
  EXPECT_EQ(images->m_selection, 0);
  EXPECT_EQ(bank_.writes, std::vector<int>{0});
  bank_.ints[kOption] = 99;
  images->RefreshOption();
  EXPECT_EQ(images->m_selection, 3);
  EXPECT_EQ(images->m_first, 3);
  EXPECT_TRUE(slots_[0]->IsVisible());
  EXPECT_FALSE(slots_[1]->IsVisible());  // past the end without wrapping
  // Wrapping: back from entry 0 goes to the last.
  bank_.ints[kOption] = 0;
  Images* round = MakeImages(2, true, 4);
  Act(round, SCREEN_ACTION_WIDGET_2001);
  EXPECT_EQ(round->m_selection, 3);
  EXPECT_EQ(slots_[1]->GetTexture(), textures_[textures_.size() - 4]);
}

TEST_F(ImageLists, FreshDataAndARefetchAreTakenOnTheIdleEvent) {
  Images* images = MakeImages(2, false, 3);
  EXPECT_TRUE(images->m_loaded);
  // The owner asks for a fetch: the new collection is taken.
  std::vector<u8> pixel = {0, 0, 255, 255};
  RwTexture* fresh = textures_.emplace_back(solid(8, 8, pixel[0], pixel[1], pixel[2]));
  auto** list = static_cast<RwTexture**>(Block(sizeof(RwTexture*) * 2));
  list[0] = fresh;
  bank_.textures = {1, list, 0, 0};
  images->m_info.refetch = 1;
  images->HandleEvent(nullptr, SCREEN_EVENT_IDLE, 0);
  EXPECT_EQ(images->m_info.count, 1);
  EXPECT_EQ(slots_[0]->GetTexture(), fresh);
  // Nothing is taken before a collection has loaded.
  auto* empty = Keep(new (SCREEN_MEM_INIT, "ImageList") Images);
  bank_.textures = {};
  empty->ProcessParams(Params({I(2), I(kList), I(kOption), I(0), I(0)}));
  empty->HandleEvent(nullptr, SCREEN_EVENT_INSERTED, 0);
  Act(empty, SCREEN_ACTION_WIDGET_2000);
  EXPECT_FALSE(empty->m_loaded);
  EXPECT_EQ(bank_.writes.size(), 0u);
}

}  // namespace
