// spreadsheet.cpp -- the grid widgets: a window of cells over a matrix of strings or textures, a
// cursor cell moved by actions (wrapping or stopping at the edges), the column and row of the
// cursor highlighted and followed by marker nodes, and per-row and per-column states kept by the
// game's collection variable.

#include <algorithm>
#include <cstring>

#include "frontend/widgets/widgets.h"
#include "particles/twod/pfx2d.h"
#include "scene/twod/twod.h"

namespace {

// The remainder of a division that keeps the sign of the dividend (C's %), 0 for a divisor of 0.
int remainder_of(int value, int divisor) { return divisor != 0 ? value % divisor : 0; }

// The cursor's class along one axis: 0 on the first, 2 on the last, 1 between.
int class_of(int cursor, int total) {
  // The first test wins, so a single entry is class 0 here; RowAction treats that case before it
  // calls this.
  if (cursor == 0) return 0;
  return cursor == total - 1 ? 2 : 1;
}

}  // namespace

// ---- Shared behaviour ---------------------------------------------------------------------------

void GameWidget::Fire(ScreenMgr* manager, int event, int param) {
  FireEvent(manager, event, param, 0);
}

// The nested actions belong to the object the action is attached to, and that object runs them. An
// action without an object runs nothing.
void GameWidget::RunSubActions(ScreenMgr* manager, const ScreenAction* action) {
  if (action && action->m_object) action->m_object->ProcessSubActions(manager, action, -1);
}

void GameWidget::PlayUiSound(int number) { play_ui_sound(number); }

// ---- The sheet ----------------------------------------------------------------------------------

SpreadSheet::~SpreadSheet() {
  // Only the cell table is released here. In a base destructor a virtual call no longer reaches
  // the derived class, so the text and image sheets free their collections in their own
  // destructors.
  ScreenUtil::Free(m_cells);
  m_cells = nullptr;
  m_cellCount = 0;
}

void SpreadSheet::Dispose() {
  ScreenUtil::Free(m_cells);
  m_cells = nullptr;
  m_cellCount = 0;
  FreeCollection();
  ScreenControl::Dispose();
}

// Ten fixed parameters are followed by optional ones: highlight colour, sound, column marker and
// row marker. Each takes a place only when its flag is set, so the cells begin anywhere from 10,
// with none of them, to 14, with all four. The order of the reads below must match that list.
void SpreadSheet::ProcessParams(ScreenParams* params) {
  if (!params) return;
  m_visibleColumns = params->GetInt(0);
  m_visibleRows = params->GetInt(1);
  m_totalColumns = params->GetInt(2);
  m_totalRows = params->GetInt(3);
  m_collectionId = params->GetResourceID(4);
  m_optionId = params->GetResourceID(5);
  m_hasHighlight = params->GetBoolean(6);
  // Two bits in one number: 1 turns on the column marker, 2 the row marker, 3 both.
  const int markers = params->GetInt(7);
  m_columnHighlight = markers & 1;
  m_rowHighlight = (markers & 2) != 0;
  m_wrap = params->GetBoolean(8);
  m_sound = params->GetBoolean(9);
  int next = 10;
  if (m_hasHighlight) {
    const u32 color = params->GetColor(next++);
    // Unpacks the colour from the highest byte down: 0x11223344 becomes 0x11, 0x22, 0x33, 0x44.
    // The text sheet's Update packs it in the same order.
    for (int i = 0; i < 4; ++i) m_highlight[i] = u8(color >> (24 - 8 * i));
  }
  if (m_sound) m_uiSound = params->GetResourceID(next++);
  if (m_columnHighlight) m_columnMarker = params->GetScreenNode(next++);
  if (m_rowHighlight) m_rowMarker = params->GetScreenNode(next++);
  // A ready sheet drops the totals just read, because they come from the collection. A sheet that
  // cannot work also loses its visible size, so no cells are allocated for it.
  m_ready = m_pGameVariables != nullptr && !Inert();
  if (m_ready) {
    m_totalColumns = m_totalRows = 0;
  } else {
    m_visibleColumns = m_visibleRows = m_totalColumns = m_totalRows = 0;
  }
  // The cells, visible columns times visible rows; a cell whose parameter is missing is null.
  const int cells = m_visibleColumns * m_visibleRows;
  if (cells > 0) {
    m_cells = static_cast<ScreenNode**>(
        ScreenUtil::Malloc(sizeof(ScreenNode*) * u32(cells), SCREEN_MEM_INIT, "SpreadSheet"));
    // Without a table the sheet is switched off and its visible size is zeroed, so the loops over
    // the window have nothing to visit. FinishSetup is not reached.
    if (!m_cells) {
      m_ready = false;
      m_visibleColumns = m_visibleRows = 0;
      return;
    }
    m_cellCount = cells;
    for (int n = 0; n < cells; ++n) m_cells[n] = nullptr;
  }
  // The derived class fills the table from here on, as it knows which kind of element may be a
  // cell.
  FinishSetup(params, next);
}

// Stores the window's first column and row and the cursor's column and row as one array of four.
// RefreshOption reads the same four back.
void SpreadSheet::WritePosition() {
  if (m_optionId >= 0) m_pGameVariables->SetIntArray(m_optionBank, m_optionId, m_position, 4);
}

void SpreadSheet::CollectionRefresh() {
  if (!m_pGameVariables || m_collectionId < 0) return;
  // The cells are emptied before AllocateCollection, which begins by freeing the old strings or
  // textures. That call returns the rows and sets m_totalColumns on the way.
  ClearContents();
  m_totalRows = std::max(AllocateCollection(), 0);
  m_totalColumns = std::max(m_totalColumns, 0);
  const s32 totals[2] = {m_totalColumns, m_totalRows};
  const s32 visible[2] = {m_visibleColumns, m_visibleRows};
  for (int axis = 0; axis < 2; ++axis) {
    // One loop serves both axes: axis 0 is the column and 1 the row. This needs the row index to
    // follow the column index directly, for the cursor and for the window.
    s32& cursor = m_position[CURSOR_COLUMN + axis];
    if (cursor >= totals[axis] && totals[axis] > 0) {
      // When the matrix has shrunk, the cursor goes to the last entry and the window ends there.
      // With 6 rows left, 4 visible and the cursor at 8, the cursor becomes 5 and the first row 2.
      // On an empty axis the cursor is left for RefreshOption to reset.
      cursor = totals[axis] - 1;
      m_position[FIRST_COLUMN + axis] = std::max(cursor - visible[axis] + 1, 0);
    }
  }
}

void SpreadSheet::RefreshCollection() {
  CollectionRefresh();
  if (m_ready) Update();
}

// Loads the stored position and makes it fit the present totals, so the collection has to be
// refreshed first. The corrected position is not written back here.
void SpreadSheet::RefreshOption(int update) {
  if (m_optionId >= 0) m_pGameVariables->GetIntArray(m_optionBank, m_optionId, m_position, 4);
  const s32 totals[2] = {m_totalColumns, m_totalRows};
  const s32 visible[2] = {m_visibleColumns, m_visibleRows};
  for (int axis = 0; axis < 2; ++axis) {
    s32& cursor = m_position[CURSOR_COLUMN + axis];
    s32& first = m_position[FIRST_COLUMN + axis];
    if (cursor < 0 || totals[axis] <= 0)
      cursor = 0;
    else if (cursor >= totals[axis])
      cursor = totals[axis] - 1;
    // The window follows the cursor by the smallest shift that shows it: with 3 visible, first 0
    // and cursor 7, the first becomes 5.
    if (cursor < first)
      first = cursor;
    else if (cursor >= first + visible[axis])
      first = cursor - visible[axis] + 1;
  }
  // A matrix that fits into the window starts at its beginning, whatever first row or column was
  // stored.
  if (m_totalRows <= m_visibleRows) m_position[FIRST_ROW] = 0;
  if (m_totalColumns <= m_visibleColumns) m_position[FIRST_COLUMN] = 0;
  if (m_ready && update) Update();
}

// The sound plays only for a real move. A step that the remainder in the scroll methods reduced to
// 0 is silent, and so is a stop at an edge, but the cells are redrawn in each case.
void SpreadSheet::AfterMove(bool moved, int n) {
  if (moved && n > 0 && m_sound) PlayUiSound(m_uiSound);
  Update();
}

void SpreadSheet::ScrollRight(int n) {
  if (!m_ready || m_totalColumns <= 0) return;
  // A step as long as the row or longer is reduced by whole rounds: 7 in 5 columns becomes 2, and
  // 5 becomes 0.
  if (n >= m_totalColumns) n %= m_totalColumns;
  s32& cursor = m_position[CURSOR_COLUMN];
  s32& first = m_position[FIRST_COLUMN];
  bool moved = true;
  if (cursor + n < m_totalColumns) {
    cursor += n;
    // For a single step the remainder is 0 when the cursor has just left the window on the right.
    // With 4 visible columns and first 0, moving from 3 to 4 makes the first column 1.
    if (remainder_of(cursor - first, m_visibleColumns) == 0) first += n;
  } else if (m_wrap) {
    // Wrapping goes to the first column and does not carry the rest of the step over: from column
    // 4 of 5 a step of 2 lands on 0, not 1.
    cursor = first = 0;
  } else {
    cursor = m_totalColumns - 1;
    moved = false;
  }
  AfterMove(moved, n);
}

void SpreadSheet::ScrollLeft(int n) {
  if (!m_ready || m_totalColumns <= 0) return;
  if (n >= m_totalColumns) n %= m_totalColumns;
  s32& cursor = m_position[CURSOR_COLUMN];
  s32& first = m_position[FIRST_COLUMN];
  bool moved = true;
  if (cursor - n >= 0) {
    cursor -= n;
    // The remainder keeps its sign, so -1 means one column left of the window. With 4 visible
    // columns and first 2, a single step from 2 to 1 moves the window to 1.
    if (remainder_of(cursor - first, m_visibleColumns) == -1) first -= n;
  } else if (m_wrap) {
    cursor = m_totalColumns - 1;
    // The window shows the last full set of columns: 10 columns with 4 visible start at 6.
    first = std::max(m_totalColumns - m_visibleColumns, 0);
  } else {
    cursor = first = 0;
    moved = false;
  }
  AfterMove(moved, n);
}

void SpreadSheet::ScrollDown(int n) {
  if (!m_ready || m_totalRows <= 0) return;
  if (n >= m_totalRows) n %= m_totalRows;
  s32& cursor = m_position[CURSOR_ROW];
  s32& first = m_position[FIRST_ROW];
  bool moved = true;
  if (cursor + n < m_totalRows) {
    cursor += n;
    // Rows are compared directly, so a step of any length leaves the cursor in the bottom row.
    // With 4 visible rows and first 0, a step of 5 from row 2 gives cursor 7 and first 4.
    if (cursor - first >= m_visibleRows) first = cursor - m_visibleRows + 1;
  } else if (m_wrap) {
    cursor = first = 0;
  } else {
    cursor = m_totalRows - 1;
    first = std::max(m_totalRows - m_visibleRows, 0);
    moved = false;
  }
  AfterMove(moved, n);
}

void SpreadSheet::ScrollUp(int n) {
  if (!m_ready || m_totalRows <= 0) return;
  if (n >= m_totalRows) n %= m_totalRows;
  s32& cursor = m_position[CURSOR_ROW];
  s32& first = m_position[FIRST_ROW];
  bool moved = true;
  if (cursor - n >= 0) {
    cursor -= n;
    // A negative remainder means the cursor is above the window, which then moves up by the same
    // step. With 4 visible rows, first 3 and cursor 4, a step of 2 gives cursor 2 and first 1.
    if (remainder_of(cursor - first, m_visibleRows) < 0) first = std::max(first - n, 0);
  } else if (m_wrap) {
    cursor = m_totalRows - 1;
    first = std::max(m_totalRows - m_visibleRows, 0);
  } else {
    // The step is longer than the cursor's row, so a window that contains the cursor ends at row
    // 0.
    if (first != 0) first = std::max(first - n, 0);
    cursor = 0;
    moved = false;
  }
  AfterMove(moved, n);
}

// Takes a cell by its place in the window and tells whether an entry belongs there. Entries lie
// row after row: with 5 columns, first column 1 and first row 2, the cell in row 1, column 2 is
// entry 3 + 5 * 3 = 18. The product is taken in 64 bits so that large totals do not overflow.
bool SpreadSheet::Shown(int row, int column, int entries) const {
  if (row >= std::min(m_visibleRows, m_totalRows)) return false;
  if (column >= std::min(m_visibleColumns, m_totalColumns)) return false;
  const s64 index =
      s64(m_position[FIRST_COLUMN] + column) + s64(m_totalColumns) * (m_position[FIRST_ROW] + row);
  return index >= 0 && index < entries;
}

// Sets the offset instead of adding to it, so repeated calls do not drift. A polygon takes it
// directly, while an object must rebuild its transform to show it. Any other kind of node is only
// made visible.
void GameWidget::PlaceNode(ScreenNode* node, f32 dx, f32 dy) {
  if (!node) return;
  if (auto* poly = dynamic_cast<ScreenPoly*>(node)) {
    poly->m_offset[0] = dx;
    poly->m_offset[1] = dy;
  } else if (auto* object = dynamic_cast<ScreenObject*>(node)) {
    object->m_extraOffset[0] = dx;
    object->m_extraOffset[1] = dy;
    object->UpdateTransform();
  }
  node->SetVisible(1);
}

void SpreadSheet::HideMarkers() {
  if (m_columnMarker) m_columnMarker->SetVisible(0);
  if (m_rowMarker) m_rowMarker->SetVisible(0);
}

// The row actions and the column actions are the same list at two starting numbers, so subtracting
// the start gives one code for both. The values chosen below decide which axis is meant. It
// returns 0 only for a code outside the list.
int SpreadSheet::RowAction(ScreenMgr* manager, const ScreenAction* action, bool columns) {
  const int what = action->m_id - (columns ? ACTION_COLUMNS : ACTION_ROWS);
  const ScreenParams* p = action->m_params;
  const int count = action->GetNumParams();
  const int first = m_position[columns ? FIRST_COLUMN : FIRST_ROW];
  const int cursor = m_position[columns ? CURSOR_COLUMN : CURSOR_ROW];
  const int total = columns ? m_totalColumns : m_totalRows;
  const int visible = columns ? m_visibleColumns : m_visibleRows;
  const int state_event = columns ? EVENT_COLUMN_STATE : EVENT_ROW_STATE;
  auto get = [&](int at) {
    return columns ? m_pGameVariables->GetColState(m_collectionBank, m_collectionId, at)
                   : m_pGameVariables->GetRowState(m_collectionBank, m_collectionId, at);
  };
  // Each state written is announced by the event of its axis, so elements that depend on it can
  // follow.
  auto set = [&](int at, int value) {
    if (columns)
      m_pGameVariables->SetColState(m_collectionBank, m_collectionId, at, value);
    else
      m_pGameVariables->SetRowState(m_collectionBank, m_collectionId, at, value);
    Fire(manager, state_event, 0);
  };
  // from is the index of the first operand. It is 1 for IF_STATE_AT, whose parameter 0 already
  // names the row or column, and 0 otherwise.
  auto compare = [&](int value, int from) {
    if (count < from + 2) return;
    if (ScreenIntegerCompare(value, p->GetInt(from), p->GetInt(from + 1)))
      RunSubActions(manager, action);
  };
  switch (what) {
    // The codes ending in AT count from the first visible row or column: parameter 2 with first 3
    // means entry 5. Those without it use the cursor.
    case SET_STATE_AT:
      if (count >= 2) set(first + p->GetInt(0), p->GetInt(1));
      return 1;
    case ADD_STATE_AT:
      if (count >= 2) set(first + p->GetInt(0), get(first + p->GetInt(0)) + p->GetInt(1));
      return 1;
    case SUB_STATE_AT:
      if (count >= 2) set(first + p->GetInt(0), get(first + p->GetInt(0)) - p->GetInt(1));
      return 1;
    case SET_STATE:
      if (count >= 1) set(cursor, p->GetInt(0));
      return 1;
    case ADD_STATE:
      if (count >= 1) set(cursor, get(cursor) + p->GetInt(0));
      return 1;
    case SUB_STATE:
      if (count >= 1) set(cursor, get(cursor) - p->GetInt(0));
      return 1;
    case IF_FIRST: compare(first, 0); return 1;
    case IF_STATE_AT:
      if (count >= 3) compare(get(first + p->GetInt(0)), 1);
      return 1;
    // The number of entries in the window, which is smaller near the end: 10 in all, 4 visible and
    // first 8 give 2.
    case IF_SHOWN: compare(std::min(visible, total - first), 0); return 1;
    case IF_PLACE: compare(cursor - first, 0); return 1;
    case IF_CURSOR: compare(cursor, 0); return 1;
    case IF_CURSOR_STATE: compare(get(cursor), 0); return 1;
    case IF_CLASS:
      // An empty axis has no class, so nothing runs, though the action is still handled.
      if (total < 1 || count < 2) return 1;
      // With one entry the operand is compared with itself.
      compare(total == 1 ? p->GetInt(1) : class_of(cursor, total), 0);
      return 1;
    default: return 0;
  }
}

int SpreadSheet::HandleAction(ScreenMgr* manager, const ScreenAction* action) {
  if (!action) return 0;
  const int id = action->m_id;
  // The moves by n take their step from the first parameter, or 1 when there is none.
  const int n = action->GetNumParams() >= 1 ? action->m_params->GetInt(0) : 1;
  switch (id) {
    case ACTION_DOWN: ScrollDown(1); break;
    case ACTION_UP: ScrollUp(1); break;
    case ACTION_LEFT: ScrollLeft(1); break;
    case ACTION_RIGHT: ScrollRight(1); break;
    case ACTION_UP_N: ScrollUp(n); break;
    case ACTION_DOWN_N: ScrollDown(n); break;
    case ACTION_LEFT_N: ScrollLeft(n); break;
    case ACTION_RIGHT_N: ScrollRight(n); break;
    default:
      if (id >= ACTION_ROWS && id < ACTION_ROWS + ROW_ACTION_COUNT)
        return RowAction(manager, action, false);
      if (id >= ACTION_COLUMNS && id < ACTION_COLUMNS + ROW_ACTION_COUNT)
        return RowAction(manager, action, true);
      return ScreenControl::HandleAction(manager, action);
  }
  // Only the eight moves get here, and they store the new position for the game. The state actions
  // and those of the base class return earlier.
  WritePosition();
  return 1;
}

void SpreadSheet::HandleEvent(ScreenMgr*, int event, int) {
  switch (event) {
    case SCREEN_EVENT_INSERTED:
      // A sheet always opens at its top-left cell.
      std::fill(std::begin(m_position), std::end(m_position), 0);
      // The zeros must be stored before RefreshOption reads the option, or the old position would
      // come back.
      WritePosition();
      RefreshCollection();
      RefreshOption(1);
      return;
    case SCREEN_EVENT_IDLE:
      // A matrix the game fills late is shown as soon as it has entries.
      if (m_totalColumns == 0 || m_totalRows == 0) {
        RefreshCollection();
        RefreshOption(1);
      }
      return;
    case EVENT_REFRESH:
      // The totals must be up to date before the position is clamped against them.
      RefreshCollection();
      RefreshOption(1);
      return;
    default: return;
  }
}

// ---- Text cells ---------------------------------------------------------------------------------

SpreadSheet_text::~SpreadSheet_text() {
  // Giving the strings back needs the game variables, so it is left out when there are none.
  if (m_pGameVariables) FreeCollection();
  ScreenUtil::Free(m_savedColors);
  m_savedColors = nullptr;
}

void SpreadSheet_text::Dispose() {
  ScreenUtil::Free(m_savedColors);
  m_savedColors = nullptr;
  SpreadSheet::Dispose();
}

// The size passed is rows times columns as they were when the strings were fetched. It must run
// before either total changes, which is why AllocateCollection calls it first.
void SpreadSheet_text::FreeCollection() {
  if (m_strings)
    m_pGameVariables->FreeStringCollection(m_collectionBank, m_collectionId, m_strings,
                                           unsigned(std::max(m_totalRows * m_totalColumns, 0)));
  m_strings = nullptr;
}

int SpreadSheet_text::AllocateCollection() {
  FreeCollection();
  int columns = m_totalColumns;
  const int rows = m_pGameVariables->GetStringMatrixCollection(m_collectionBank, m_collectionId,
                                                               &m_strings, columns);
  // The columns count only if there are strings and at least one row; otherwise both totals end at
  // 0 and the idle event tries again.
  m_totalColumns = m_strings && rows > 0 ? std::max(columns, 0) : 0;
  return m_strings ? rows : 0;
}

void SpreadSheet_text::ClearContents() {
  for (int n = 0; n < m_cellCount; ++n)
    if (auto* text = dynamic_cast<ScreenText*>(m_cells[n]); text && text->GetString())
      text->SetText("");
}

// Gives the element's place from its string object, with y turned over against SCREEN_LINES, or
// from its record as it stands when there is no string yet. Callers use the difference between two
// such places to move a marker.
void SpreadSheet_text::TextPlace(const ScreenText* text, f32* x, f32* y) {
  if (const rvpdata_string_obj* string = text->GetString()) {
    *x = f32(string->x);
    *y = SCREEN_LINES - f32(string->y);
  } else {
    *x = text->m_record->x;
    *y = text->m_record->y;
  }
}

void SpreadSheet_text::FinishSetup(ScreenParams* params, int first) {
  if (m_cellCount > 0) {
    m_savedColors = static_cast<u8(*)[4]>(
        ScreenUtil::Malloc(4 * u32(m_cellCount), SCREEN_MEM_INIT, "SpreadSheet colours"));
    // Update reads a saved colour for each unlit cell, so without this table the sheet has no
    // cells and is not ready.
    if (!m_savedColors) {
      m_cellCount = 0;
      m_ready = false;
      return;
    }
  }
  for (int n = 0; n < m_cellCount; ++n) {
    m_cells[n] = params ? params->GetScreenNode(first + n) : nullptr;
    auto* text = dynamic_cast<ScreenText*>(m_cells[n]);
    if (!text) {
      m_cells[n] = nullptr;  // only text elements are cells of this kind
      std::memset(m_savedColors[n], 0, 4);
      continue;
    }
    // The colour before any highlighting, from the element itself if it has a string and from its
    // record if not. Update paints it back when the cursor leaves the row or column.
    std::memcpy(m_savedColors[n], text->GetString() ? text->m_color : text->m_record->color, 4);
  }
  // The place of the first cell is the reference from which both markers are moved.
  auto* first_cell = dynamic_cast<ScreenText*>(Cell(0));
  f32 x = 0, y = 0;
  if (first_cell) TextPlace(first_cell, &x, &y);
  m_columnRef[0] = m_rowRef[0] = x;
  m_columnRef[1] = m_rowRef[1] = y;
  m_columnRef[2] = m_rowRef[2] = 0;
}

void SpreadSheet_text::Update() {
  if (Inert() || !m_strings) return;
  const int entries = m_totalColumns * m_totalRows;
  // The cursor's place inside the window: row 6 with first row 4 is visible row 2.
  const int cursor_row = m_position[CURSOR_ROW] - m_position[FIRST_ROW];
  const int cursor_column = m_position[CURSOR_COLUMN] - m_position[FIRST_COLUMN];
  for (int i = 0; i < m_visibleRows; ++i) {
    for (int j = 0; j < m_visibleColumns; ++j) {
      const int n = j + i * m_visibleColumns;
      // The cast needs no check, because FinishSetup kept only text elements in the table.
      auto* text = static_cast<ScreenText*>(Cell(n));
      if (!text) continue;
      // This test also guards the index below, which is not checked again before m_strings is
      // read.
      if (!Shown(i, j, entries)) {
        text->SetVisible(0);
        continue;
      }
      const int index =
          (m_position[FIRST_COLUMN] + j) + m_totalColumns * (m_position[FIRST_ROW] + i);
      text->SetText(m_strings[index]);
      text->SetVisible(1);
      if (m_hasHighlight && (m_columnHighlight || m_rowHighlight)) {
        // The whole row, the whole column or both are lit, depending on the marker flags; with
        // both they cross at the cursor. The other cells get their saved colour back on each
        // update, which removes the previous highlight.
        const bool lit =
            (m_columnHighlight && j == cursor_column) || (m_rowHighlight && i == cursor_row);
        u32 color = 0;
        for (int c = 0; c < 4; ++c)
          color = color << 8 | (lit ? m_highlight[c] : m_savedColors[n][c]);
        text->SetColor(color);
        text->m_changed |= SCREEN_CHANGED_COLOR;
      }
      f32 x = 0, y = 0;
      TextPlace(text, &x, &y);
      // The column marker moves only in x and the row marker only in y, so each keeps its own
      // place on the other axis.
      if (m_columnHighlight && j == cursor_column) PlaceNode(m_columnMarker, x - m_columnRef[0], 0);
      if (m_rowHighlight && i == cursor_row && j == cursor_column)
        PlaceNode(m_rowMarker, 0, y - m_rowRef[1]);
    }
  }
  if (m_totalColumns == 0 || m_totalRows == 0) HideMarkers();
  // The events come last, when cells and markers already show the new state.
  Fire(GetManager(), EVENT_ROW_STATE, 0);
  Fire(GetManager(), EVENT_COLUMN_STATE, 0);
  Fire(GetManager(), EVENT_UPDATED, 0);
}

// ---- Image cells --------------------------------------------------------------------------------

SpreadSheet_image::~SpreadSheet_image() {
  if (m_pGameVariables) FreeCollection();
}

void SpreadSheet_image::Dispose() { SpreadSheet::Dispose(); }

void SpreadSheet_image::FreeCollection() {
  if (m_info.textures)
    m_pGameVariables->FreeTextureCollection(m_collectionBank, m_collectionId, &m_info);
  m_info = {};
  m_loaded = false;
}

// per_row carries the old column count in and the collection's own count out, cut to the largest
// int before the cast. The sheet counts as loaded even when no textures came; Update then finds
// none and hides the cells.
int SpreadSheet_image::AllocateCollection() {
  FreeCollection();
  unsigned per_row = unsigned(std::max(m_totalColumns, 0));
  const int rows =
      m_pGameVariables->GetTextureCollection(m_collectionBank, m_collectionId, &m_info, per_row);
  m_totalColumns = int(std::min(per_row, 0x7FFFFFFFu));
  m_loaded = true;
  return rows;
}

// The textures are taken off the cells before AllocateCollection gives the old collection back.
void SpreadSheet_image::ClearContents() {
  for (int n = 0; n < m_cellCount; ++n)
    if (auto* poly = static_cast<ScreenPoly*>(Cell(n))) poly->SetTexture(nullptr);
}

// The polygon's place is its vertex 0, with y turned over as in TextPlace. The image list uses it
// for its highlight too.
void SpreadSheet_image::Corner(const ScreenPoly* poly, f32* x, f32* y) {
  const ScreenPoly::Vertex& v = poly->m_vertices[0];
  *x = v.x;
  *y = SCREEN_LINES - v.y;
}

void SpreadSheet_image::FinishSetup(ScreenParams* params, int first) {
  for (int n = 0; n < m_cellCount; ++n) {
    m_cells[n] = params ? params->GetScreenNode(first + n) : nullptr;
    // Anything but a polygon becomes null, which lets the other methods cast a cell without
    // checking its type.
    if (!dynamic_cast<ScreenPoly*>(m_cells[n])) m_cells[n] = nullptr;
  }
  f32 x = 0, y = 0;
  if (auto* first_cell = static_cast<ScreenPoly*>(Cell(0))) Corner(first_cell, &x, &y);
  // Both markers move by the cursor cell's distance from the first cell.
  m_columnRef[0] = m_rowRef[0] = x;
  m_columnRef[1] = m_rowRef[1] = y;
  m_columnRef[2] = m_rowRef[2] = 0;
}

void SpreadSheet_image::Update() {
  if (Inert() || !m_loaded) return;
  // The collection may hold fewer textures than the matrix has places: with 12 places and 10
  // textures the last two cells are hidden, and the arrays are not read past their end.
  const int entries = std::min(m_info.count, m_totalColumns * m_totalRows);
  const int cursor_row = m_position[CURSOR_ROW] - m_position[FIRST_ROW];
  const int cursor_column = m_position[CURSOR_COLUMN] - m_position[FIRST_COLUMN];
  for (int i = 0; i < m_visibleRows; ++i) {
    for (int j = 0; j < m_visibleColumns; ++j) {
      auto* poly = static_cast<ScreenPoly*>(Cell(j + i * m_visibleColumns));
      if (!poly) continue;
      if (!m_info.textures || !Shown(i, j, entries)) {
        poly->SetVisible(0);
        continue;
      }
      const int index =
          (m_position[FIRST_COLUMN] + j) + m_totalColumns * (m_position[FIRST_ROW] + i);
      // The second set of textures runs parallel to the first, so the same index serves both.
      poly->m_alpha = gm_second_textures(&m_info)[index];
      poly->SetTexture(m_info.textures[index]);
      poly->SetVisible(1);
      f32 x = 0, y = 0;
      Corner(poly, &x, &y);
      // The column marker is placed from the top visible row, so it stays at the head of the
      // cursor's column, while the row marker goes to the cursor cell. Unlike in the text sheet,
      // both take the offset in x and y.
      if (m_columnHighlight && i == 0 && j == cursor_column)
        PlaceNode(m_columnMarker, x - m_columnRef[0], y - m_columnRef[1]);
      if (m_rowHighlight && i == cursor_row && j == cursor_column)
        PlaceNode(m_rowMarker, x - m_rowRef[0], y - m_rowRef[1]);
    }
  }
  // With no entries the loop places no marker, so those left from earlier data are hidden here.
  if (m_totalColumns == 0 || m_totalRows == 0) HideMarkers();
  Fire(GetManager(), EVENT_ROW_STATE, 0);
  Fire(GetManager(), EVENT_COLUMN_STATE, 0);
  Fire(GetManager(), EVENT_UPDATED, 0);
}
