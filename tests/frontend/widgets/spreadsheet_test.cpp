// spreadsheet_test.cpp -- the grid widgets over a fake bank: the window and cursor moves with and
// without wrapping, the sound of a move, the shown cells, highlight and markers, the row and
// column state and compare actions, insertion at the top-left cell, the selected item, and sheets
// whose screen data would have them divide by zero or read cells past their parameters.

#include <gtest/gtest.h>

#include "kernel/proc/services.h"
#include "tests/frontend/widgets/widget_fixture.h"

namespace {

using namespace widget_test;

constexpr int kMatrix = 40, kPosition = 41, kSound = 7;
using Sheet = Probe<SpreadSheet_text>;

class Spreadsheet : public WidgetTest {
 protected:
  // A text sheet of columns x rows cells over the bank's matrix, inserted. Markers: bit 0 column,
  // bit 1 row.
  Sheet* Make(int columns, int rows, bool wrap, int markers = 0, bool highlight = false) {
    std::vector<Param> p = {I(columns),   I(rows),      I(0),       I(0),    I(kMatrix),
                            I(kPosition), I(highlight), I(markers), I(wrap), I(1)};
    if (highlight) p.push_back(I(int(0xFF0000FFu)));
    p.push_back(I(kSound));
    if (markers & 1) p.push_back(N(column_marker_ = Quad(0, 0)));
    if (markers & 2) p.push_back(N(row_marker_ = Quad(0, 0)));
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        cells_.push_back(Text(f32(100 + 50 * c), f32(100 + 30 * r)));
        p.push_back(N(cells_.back()));
      }
    auto* sheet = Keep(new (SCREEN_MEM_INIT, "SpreadSheet") Sheet);
    sheet->ProcessParams(Params(p));
    sheet->HandleEvent(nullptr, SCREEN_EVENT_INSERTED, 0);
    return sheet;
  }
  std::array<int, 4> Position() { return bank_.arrays[kPosition]; }

  std::vector<ScreenText*> cells_;
  ScreenPoly* column_marker_ = nullptr;
  ScreenPoly* row_marker_ = nullptr;
};

TEST_F(Spreadsheet, AWideWindowOverOneRowHidesTheRowsBeyondItAndRefusesToMoveDown) {
  bank_.Matrix(10, 10);  // 10 columns, 1 row
  Sheet* sheet = Make(3, 2, false);
  EXPECT_EQ(sheet->m_totalRows, 1);
  EXPECT_EQ(sheet->m_totalColumns, 10);
  EXPECT_EQ(Shown(cells_[0]), "r0c0");
  EXPECT_EQ(Shown(cells_[2]), "r0c2");
  for (int c = 3; c < 6; ++c) EXPECT_FALSE(cells_[c]->IsVisible()) << c;
  Act(sheet, SpreadSheet::ACTION_DOWN);
  EXPECT_EQ(Position(), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_TRUE(sheet->sounds.empty());
  // A move that is made sounds.
  Act(sheet, SpreadSheet::ACTION_RIGHT);
  EXPECT_EQ(sheet->sounds, std::vector<int>{kSound});
}

TEST_F(Spreadsheet, MovesRightAndLeftScrollAndWrapByPages) {
  bank_.Matrix(10, 10);
  Sheet* sheet = Make(3, 1, true);
  struct Step {
    int action;
    std::array<int, 4> position;
    const char* first_shown;
  } steps[] = {
      {SpreadSheet::ACTION_RIGHT, {0, 0, 1, 0}, "r0c0"},
      {SpreadSheet::ACTION_RIGHT, {0, 0, 2, 0}, "r0c0"},
      {SpreadSheet::ACTION_RIGHT, {1, 0, 3, 0}, "r0c1"},  // past the last visible column
      {SpreadSheet::ACTION_LEFT, {1, 0, 2, 0}, "r0c1"},
      {SpreadSheet::ACTION_LEFT, {1, 0, 1, 0}, "r0c1"},
      {SpreadSheet::ACTION_LEFT, {0, 0, 0, 0}, "r0c0"},
      {SpreadSheet::ACTION_LEFT, {7, 0, 9, 0}, "r0c7"},   // wraps to the last page
      {SpreadSheet::ACTION_RIGHT, {0, 0, 0, 0}, "r0c0"},  // and back to the first
  };
  for (const Step& s : steps) {
    Act(sheet, s.action);
    EXPECT_EQ(Position(), s.position) << s.action;
    EXPECT_EQ(Shown(cells_[0]), s.first_shown);
  }
  EXPECT_EQ(sheet->sounds.size(), 8u);
  // A matrix narrower than the window wraps left to a first column of 0.
  bank_.Matrix(2, 4);
  sheet->HandleEvent(nullptr, SpreadSheet::EVENT_REFRESH, 0);
  Act(sheet, SpreadSheet::ACTION_LEFT);
  EXPECT_EQ(Position(), (std::array<int, 4>{0, 0, 1, 0}));
}

TEST_F(Spreadsheet, WithoutWrappingTheEdgesHoldAndAreSilent) {
  bank_.Matrix(4, 20);  // 4 columns, 5 rows
  Sheet* sheet = Make(2, 2, false);
  Act(sheet, SpreadSheet::ACTION_LEFT);
  Act(sheet, SpreadSheet::ACTION_UP);
  EXPECT_EQ(Position(), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_TRUE(sheet->sounds.empty());
  Act(sheet, SpreadSheet::ACTION_DOWN_N, {I(3)});
  EXPECT_EQ(Position(), (std::array<int, 4>{0, 2, 0, 3}));
  Act(sheet, SpreadSheet::ACTION_DOWN_N, {I(3)});  // leaves the matrix: the last row, last page
  EXPECT_EQ(Position(), (std::array<int, 4>{0, 3, 0, 4}));
  EXPECT_EQ(sheet->sounds.size(), 1u);
  EXPECT_EQ(Shown(cells_[0]), "r3c0");
  EXPECT_EQ(Shown(cells_[3]), "r4c1");
  Act(sheet, SpreadSheet::ACTION_UP_N, {I(2)});  // above the window: it moves by the step
  EXPECT_EQ(Position(), (std::array<int, 4>{0, 1, 0, 2}));
  Act(sheet, SpreadSheet::ACTION_UP);  // inside the window: it stays
  EXPECT_EQ(Position(), (std::array<int, 4>{0, 1, 0, 1}));
  // Every update tells the screen.
  EXPECT_EQ(std::vector<int>(sheet->fired.end() - 3, sheet->fired.end()),
            (std::vector<int>{SpreadSheet::EVENT_ROW_STATE, SpreadSheet::EVENT_COLUMN_STATE,
                              SpreadSheet::EVENT_UPDATED}));
}

TEST_F(Spreadsheet, InsertionOpensAtTheTopLeftCellAndAStoredPositionIsMadeConsistent) {
  bank_.Matrix(4, 20);
  bank_.arrays[kPosition] = {3, 3, 3, 4};
  Sheet* sheet = Make(2, 2, false);
  EXPECT_EQ(Position(), (std::array<int, 4>{0, 0, 0, 0}));
  // A position the game stores out of range is brought into the matrix and the window.
  bank_.arrays[kPosition] = {0, 0, 9, -4};
  sheet->RefreshOption();
  EXPECT_EQ(sheet->m_position[SpreadSheet::CURSOR_COLUMN], 3);
  EXPECT_EQ(sheet->m_position[SpreadSheet::FIRST_COLUMN], 2);
  EXPECT_EQ(sheet->m_position[SpreadSheet::CURSOR_ROW], 0);
  EXPECT_EQ(sheet->m_position[SpreadSheet::FIRST_ROW], 0);
  // A matrix that shrinks pulls the cursor back onto its last cell.
  sheet->m_position[SpreadSheet::CURSOR_ROW] = 4;
  bank_.Matrix(4, 8);
  sheet->RefreshCollection();
  EXPECT_EQ(sheet->m_position[SpreadSheet::CURSOR_ROW], 1);
}

TEST_F(Spreadsheet, RowStatesAreSetAddedAndSubtractedAtTheCursorOrAnOffset) {
  bank_.Matrix(1, 6);
  Sheet* sheet = Make(1, 3, false);
  Act(sheet, SpreadSheet::ACTION_DOWN);
  struct Case {
    int action;
    std::vector<Param> params;
    int row;
    int expected;
  } cases[] = {
      {SpreadSheet::ACTION_ROWS + SpreadSheet::SET_STATE, {I(7)}, 1, 7},
      {SpreadSheet::ACTION_ROWS + SpreadSheet::ADD_STATE, {I(2)}, 1, 6},
      {SpreadSheet::ACTION_ROWS + SpreadSheet::SUB_STATE, {I(1)}, 1, 3},
      {SpreadSheet::ACTION_ROWS + SpreadSheet::ADD_STATE_AT, {I(2), I(5)}, 2, 9},
      {SpreadSheet::ACTION_COLUMNS + SpreadSheet::SET_STATE, {I(8)}, 0, 8},
  };
  for (const Case& c : cases) {
    bank_.row_states[1] = 4;
    bank_.row_states[2] = 4;
    sheet->fired.clear();
    Act(sheet, c.action, c.params);
    const bool columns = c.action >= SpreadSheet::ACTION_COLUMNS;
    EXPECT_EQ(columns ? bank_.column_states[c.row] : bank_.row_states[c.row], c.expected);
    EXPECT_EQ(sheet->fired, std::vector<int>{columns ? SpreadSheet::EVENT_COLUMN_STATE
                                                     : SpreadSheet::EVENT_ROW_STATE});
  }
}

TEST_F(Spreadsheet, ComparesRunTheirSubActionsWhenTheyHold) {
  bank_.Matrix(1, 5);
  Sheet* one_row = nullptr;
  Sheet* sheet = Make(1, 2, false);
  Act(sheet, SpreadSheet::ACTION_DOWN_N, {I(2)});  // cursor row 2, first row 1
  struct Case {
    int what;
    std::vector<Param> params;
    bool runs;
  } cases[] = {
      {SpreadSheet::IF_FIRST, {I(0), I(1)}, true},
      {SpreadSheet::IF_SHOWN, {I(0), I(2)}, true},
      {SpreadSheet::IF_PLACE, {I(0), I(1)}, true},
      {SpreadSheet::IF_CURSOR, {I(2), I(1)}, true},   // 2 > 1
      {SpreadSheet::IF_CURSOR, {I(4), I(1)}, false},  // 2 < 1
      {SpreadSheet::IF_CLASS, {I(0), I(1)}, true},    // between the ends
      {SpreadSheet::IF_CLASS, {I(0), I(2)}, false},
      {SpreadSheet::IF_STATE_AT, {I(1), I(0), I(5)}, true},
      {SpreadSheet::IF_CURSOR_STATE, {I(0), I(5)}, true},
  };
  bank_.row_states[2] = 5;
  for (const Case& c : cases) {
    sheet->sub_actions = 0;
    Act(sheet, SpreadSheet::ACTION_ROWS + c.what, c.params);
    EXPECT_EQ(sheet->sub_actions, c.runs ? 1 : 0) << c.what;
  }
  // On a one-row matrix the class compare sets the operand against itself.
  cells_.clear();
  bank_.Matrix(1, 1);
  one_row = Make(1, 2, false);
  const struct {
    int type;
    bool runs;
  } types[] = {{0, true}, {1, false}, {2, false}, {3, true}, {4, false}, {5, true}};
  for (auto t : types) {
    one_row->sub_actions = 0;
    Act(one_row, SpreadSheet::ACTION_ROWS + SpreadSheet::IF_CLASS, {I(t.type), I(9)});
    EXPECT_EQ(one_row->sub_actions, t.runs ? 1 : 0) << t.type;
  }
}

TEST_F(Spreadsheet, TheCursorsRowIsHighlightedAndFollowedByItsMarker) {
  bank_.Matrix(2, 8);  // 2 columns, 4 rows
  Sheet* sheet = Make(2, 2, false, 3, true);
  auto color = [](ScreenText* t) {
    return u32(t->m_color[0]) << 24 | t->m_color[1] << 16 | t->m_color[2] << 8 | t->m_color[3];
  };
  // Cursor (0, 0): column 0 and row 0 lit.
  EXPECT_EQ(color(cells_[0]), 0xFF0000FFu);
  EXPECT_EQ(color(cells_[1]), 0xFF0000FFu);
  EXPECT_EQ(color(cells_[2]), 0xFF0000FFu);
  EXPECT_EQ(color(cells_[3]), 0x102030FFu);
  Act(sheet, SpreadSheet::ACTION_RIGHT);
  Act(sheet, SpreadSheet::ACTION_DOWN);
  EXPECT_EQ(color(cells_[0]), 0x102030FFu);
  EXPECT_EQ(color(cells_[3]), 0xFF0000FFu);
  // The markers move by the cursor cell's distance from the first cell.
  EXPECT_TRUE(column_marker_->IsVisible());
  EXPECT_FLOAT_EQ(column_marker_->m_offset[0], 50);
  EXPECT_FLOAT_EQ(row_marker_->m_offset[1], 30);
}

TEST_F(Spreadsheet, ScreenDataThatWouldBreakTheSheetLeavesItInertOrWithNullCells) {
  bank_.Matrix(3, 9);
  // No visible column: nothing is divided by it, nothing moves or draws.
  auto* inert = Keep(new (SCREEN_MEM_INIT, "SpreadSheet") Sheet);
  inert->ProcessParams(
      Params({I(0), I(2), I(0), I(0), I(kMatrix), I(kPosition), I(0), I(0), I(1), I(0)}));
  inert->HandleEvent(nullptr, SCREEN_EVENT_INSERTED, 0);
  Act(inert, SpreadSheet::ACTION_RIGHT);
  Act(inert, SpreadSheet::ACTION_LEFT);
  EXPECT_TRUE(inert->Inert());
  EXPECT_EQ(inert->m_cellCount, 0);
  EXPECT_TRUE(inert->fired.empty());
  // Two cells of four given: the others are null and the sheet shows what it has.
  ScreenText* a = Text(0, 0);
  ScreenText* b = Text(50, 0);
  auto* sheet = Keep(new (SCREEN_MEM_INIT, "SpreadSheet") Sheet);
  sheet->ProcessParams(Params(
      {I(2), I(2), I(0), I(0), I(kMatrix), I(kPosition), I(0), I(0), I(0), I(0), N(a), N(b)}));
  sheet->HandleEvent(nullptr, SCREEN_EVENT_INSERTED, 0);
  EXPECT_EQ(sheet->Cell(2), nullptr);
  EXPECT_EQ(sheet->Cell(3), nullptr);
  EXPECT_EQ(Shown(b), "r0c1");
  Act(sheet, SpreadSheet::ACTION_DOWN_N, {I(2)});
  EXPECT_EQ(Shown(a), "r1c0");
}

// The move list's counter takes the selected item of its three-column sheet: the cursor's row,
// whichever column the cursor is in.
TEST_F(Spreadsheet, TheSelectedItemIsTheCursorsRow) {
  service_guard services;
  widgets_install();
  bank_.Matrix(3, 15);  // 5 rows of 3 columns
  Sheet* sheet = Make(3, 2, false);
  EXPECT_EQ(SERVICE(screen_client_services, spreadsheet_selected_item)(sheet), 0);
  Act(sheet, SpreadSheet::ACTION_DOWN);
  Act(sheet, SpreadSheet::ACTION_DOWN);
  Act(sheet, SpreadSheet::ACTION_RIGHT);
  EXPECT_EQ(Position()[3], 2);
  EXPECT_EQ(SERVICE(screen_client_services, spreadsheet_selected_item)(sheet), 2);
}

TEST_F(Spreadsheet, AnImageSheetShowsTheCollectionsTextures) {
  std::vector<u8> pixel = {255, 0, 0, 255};
  RwTexture* t[6];
  for (auto& x : t) x = solid(8, 8, pixel[0], pixel[1], pixel[2]);
  auto** list = static_cast<RwTexture**>(Block(sizeof(RwTexture*) * 6));
  list[0] = t[0];
  list[1] = t[1];
  list[2] = t[2];  // three entries, then their second textures
  bank_.textures = {3, list, 0, 0};
  bank_.texture_columns = 2;
  std::vector<ScreenPoly*> cells;
  std::vector<Param> p = {I(2), I(2), I(0), I(0), I(kMatrix), I(kPosition), I(0), I(1), I(0), I(0)};
  ScreenPoly* marker = Quad(90, 90);
  p.push_back(N(marker));
  for (int i = 0; i < 4; ++i) {
    cells.push_back(Quad(f32(100 + 20 * (i % 2)), f32(100 + 20 * (i / 2))));
    p.push_back(N(cells.back()));
  }
  auto* sheet = Keep(new (SCREEN_MEM_INIT, "SpreadSheet") Probe<SpreadSheet_image>);
  sheet->ProcessParams(Params(p));
  sheet->HandleEvent(nullptr, SCREEN_EVENT_INSERTED, 0);
  EXPECT_EQ(sheet->m_totalRows, 2);
  EXPECT_EQ(cells[0]->GetTexture(), t[0]);
  EXPECT_EQ(cells[2]->GetTexture(), t[2]);
  EXPECT_TRUE(cells[2]->IsVisible());
  EXPECT_FALSE(cells[3]->IsVisible());  // past the collection's entries
  Act(sheet, SpreadSheet::ACTION_RIGHT);
  EXPECT_FLOAT_EQ(marker->m_offset[0], 20);
}

}  // namespace
