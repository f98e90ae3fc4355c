// lists.cpp -- the one-dimensional choice widgets: a column of text rows over a string
// collection (or a number field over an integer option), and a row of quad slots over a texture
// collection. Each keeps its selected entry in an option variable.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frontend/widgets/widgets.h"

namespace {

// Brings an index into 0 to count - 1, going round at both ends. With count 5, value 6 gives 1;
// value -1 has remainder -1 in C++, so count is added and the result is 4. An empty list gives 0,
// which is not a usable index, so callers test the count before they read an entry.
int wrap_index(int value, int count) {
  if (count <= 0) return 0;
  const int r = value % count;
  return r < 0 ? r + count : r;
}

}  // namespace

// ---- Text list ----------------------------------------------------------------------------------

TextList::~TextList() {
  // After Dispose the string pointer is already null and FreeStrings returns at once, so the
  // collection is not given back twice.
  FreeStrings();
  ScreenUtil::Free(m_rows);
  m_rows = nullptr;
  m_rowCount = 0;
}

// Parameter 0 is the number of visible rows, 1 the collection, 2 the option, 3 the wrap flag and 5
// the highlight flag. The highlight node takes a place in the list only when its flag is set, so
// the row elements begin at 7 with it and at 6 without. Ten parameters with a highlight and five
// visible rows give a table of three rows.
void TextList::ProcessParams(ScreenParams* params) {
  if (!params) return;
  m_visibleRows = std::max(params->GetInt(0), 0);
  m_collectionId = params->GetResourceID(1);
  m_optionId = params->GetResourceID(2);
  m_wrap = params->GetBoolean(3);
  m_hasHighlight = params->GetBoolean(5);
  int first = 6;
  if (m_hasHighlight) m_highlightNode = params->GetScreenNode(first++);
  // Rows past the parameter list are missing: the table holds the ones there are.
  m_rowCount = std::clamp(params->GetCount() - first, 0, m_visibleRows);
  if (m_rowCount > 0) {
    m_rows = static_cast<ScreenText**>(
        ScreenUtil::Malloc(sizeof(ScreenText*) * u32(m_rowCount), SCREEN_MEM_INIT, "TextList"));
    // The loops over the table are bounded by m_rowCount, so a failed allocation must set it to
    // zero.
    if (!m_rows) m_rowCount = 0;
  }
  // A parameter that is not a text element leaves a null entry, so users of the table test each
  // row before touching it.
  for (int i = 0; i < m_rowCount; ++i)
    m_rows[i] = dynamic_cast<ScreenText*>(params->GetScreenNode(first + i));
  // The place of row 0 is the reference for the highlight. Update moves the highlight node by the
  // distance from here, which makes its own position the one that belongs to row 0.
  if (m_rowCount > 0 && m_rows[0])
    SpreadSheet_text::TextPlace(m_rows[0], &m_rowRef[0], &m_rowRef[1]);
  m_first = m_selection = m_count = 0;
  m_ready = m_pGameVariables != nullptr;
}

// The strings have two owners. A number field allocated its array and buffer itself and frees
// both; a collection's strings go back to the game variables together with their count. It must
// therefore run before m_count takes the size of a new list, as RefreshCollection does.
void TextList::FreeStrings() {
  if (!m_strings) return;
  if (NumberMode()) {
    ScreenUtil::Free(m_strings[0]);
    ScreenUtil::Free(m_strings);
  } else {
    m_pGameVariables->FreeStringCollection(m_collectionBank, m_collectionId, m_strings,
                                           unsigned(std::max(m_count, 0)));
  }
  m_strings = nullptr;
}

void TextList::Dispose() {
  FreeStrings();
  ScreenUtil::Free(m_rows);
  m_rows = nullptr;
  m_rowCount = 0;
  ScreenControl::Dispose();
}

// RefreshCollection calls this before it frees the strings, so that no row is left showing text of
// the old list.
void TextList::ClearStrings() {
  for (int i = 0; i < m_rowCount; ++i)
    if (m_rows[i] && m_rows[i]->GetString()) m_rows[i]->SetText(nullptr);
}

bool TextList::Valid(int entry) {
  return m_pGameVariables->IsValidInt(m_optionBank, m_optionId, entry, m_collectionId) != 0;
}

// Looks only at the entry the move starts from. A step of several entries from the middle is not
// caught here, which is why the page moves shorten their step first.
bool TextList::AtEnd(int selection, int step) const {
  return (selection == m_count - 1 && step >= 1) || (selection == 0 && step < 0);
}

// Clamps the selection into the list, then leaves the window alone if one of its rows shows the
// selection. The window may run round the end: with 5 entries, 3 rows and first entry 3 it shows
// 3, 4 and 0. Selection 1 is not among them, so entry 1 becomes the first row.
void TextList::KeepVisible() {
  if (m_selection < 0 || m_count <= 0) m_selection = 0;
  if (m_selection > m_count - 1 && m_count > 0) m_selection = m_count - 1;
  if (m_count == 0) return;
  for (int i = 0; i < m_visibleRows; ++i)
    if (wrap_index(m_first + i, m_count) == m_selection) return;
  m_first = m_selection;
}

// Fetches the collection anew; a number field has no collection and returns with its buffer
// untouched. Only an update of 1 draws, so callers that read the option next pass 0 and draw once,
// with the right selection.
void TextList::RefreshCollection(int update) {
  if (!m_pGameVariables || m_collectionId < 0) return;
  ClearStrings();
  FreeStrings();
  char** list = nullptr;
  // Only the low 16 bits of the result are the count: 0x10005 means 5 entries. Without a list the
  // count is 0 whatever the call returned.
  const int count =
      m_pGameVariables->GetStringCollection(m_collectionBank, m_collectionId, &list) & 0xFFFF;
  m_strings = list;
  m_count = list ? count : 0;
  KeepVisible();
  if (m_ready && update == 1) Update();
}

// Takes the selection from the option, or 0 when there is none. A selection corrected here is not
// written back; the option changes only when a move or a write action stores it.
void TextList::ReadOption() {
  if (!m_pGameVariables) return;
  m_selection = m_optionId >= 0 ? m_pGameVariables->GetInt(m_optionBank, m_optionId) : 0;
  if (m_count > 0 && !NumberMode()) {
    // Entries the game declares invalid are skipped forward, each visited at most once.
    for (int visited = 0; visited < m_count && !Valid(m_selection); ++visited) {
      // Without wrapping the search ends on the last entry even if that one is invalid. With 4
      // entries, 2 and 3 invalid and the option at 2, the selection moves to 3 and stays there.
      if (!m_wrap && m_selection >= m_count - 1) break;
      m_selection = wrap_index(m_selection + 1, m_count);
    }
  }
  if (NumberMode() && m_strings && m_strings[0]) {
    // Any 32-bit value fits: "-2147483648" is eleven characters and a terminator.
    std::memset(m_strings[0], ' ', NUMBER_BYTES - 1);
    m_strings[0][NUMBER_BYTES - 1] = '\0';
    std::snprintf(m_strings[0], NUMBER_BYTES, "%d", m_selection);
    // The value now lives in the text. Selection 0 of 1 entry describes that single string, so
    // KeepVisible and Update treat it like an ordinary list.
    m_selection = 0;
    m_count = 1;
  }
  KeepVisible();
}

void TextList::RefreshOption() {
  ReadOption();
  if (m_ready) Update();
}

void TextList::Update() {
  if (m_count < 1) return;
  // FreeStrings leaves m_count as it was, so a list closed earlier can arrive here with a count
  // but no strings. They are fetched again without drawing, since RefreshCollection(1) would call
  // back into Update.
  if (!m_strings && (m_collectionId >= 0 || m_optionId >= 0)) {
    RefreshCollection(0);
    ReadOption();
  }
  for (int i = 0; i < m_rowCount; ++i) {
    ScreenText* row = m_rows[i];
    if (!row) continue;
    // Rows beyond the number of entries are hidden instead of repeating the list: 3 entries in 5
    // rows starting at entry 1 show 1, 2, 0 and two hidden rows.
    if (i < m_visibleRows && i < m_count && m_strings) {
      const int entry = wrap_index(m_first + i, m_count);
      row->SetText(m_strings[entry]);
      row->SetVisible(1);
      if (m_highlightNode && entry == m_selection) {
        f32 x = 0, y = 0;
        SpreadSheet_text::TextPlace(row, &x, &y);
        PlaceNode(m_highlightNode, x - m_rowRef[0], y - m_rowRef[1]);
      }
    } else {
      row->SetVisible(0);
    }
  }
}

void TextList::Move(int step) {
  if (!m_ready) return;
  const int old = m_selection;
  if (!m_wrap && AtEnd(old, step)) return;
  int selection = old + step;
  // Invalid entries are passed one at a time in the direction of the step, however long the step
  // was.
  const int direction = step >= 0 ? 1 : -1;
  if (!NumberMode() && m_count >= 1) {
    selection = wrap_index(selection, m_count);
    for (int visited = 0; visited < m_count && !Valid(selection); ++visited) {
      selection = wrap_index(selection + direction, m_count);
      if (!m_wrap && AtEnd(selection, direction)) return;  // abandoned: nothing changes
    }
    // The window is adjusted against the old selection. A list shorter than the window starts at
    // 0; moving up from the top row makes the new selection the top row.
    if (m_count < m_visibleRows) {
      m_first = 0;
    } else if (wrap_index(m_first, m_count) == old && step < 0) {
      m_first = selection;
    } else if (wrap_index(m_first + m_visibleRows - 1, m_count) == old && step >= 0) {
      // Moving down from the bottom row shifts the window by the step. With 10 entries, 4 rows,
      // first entry 2 and old selection 5, the window becomes 3 to 6 and the selection 6. The loop
      // then moves the top row past invalid entries as well.
      m_first = wrap_index(m_first + step, m_count);
      for (int visited = 0; visited < m_count && !Valid(m_first); ++visited) {
        if (!m_wrap && AtEnd(m_first, direction)) break;
        m_first = wrap_index(m_first + direction, m_count);
      }
    }
  }
  m_selection = selection;
  if (m_optionId >= 0) m_pGameVariables->SetInt(m_optionBank, m_optionId, m_selection);
  // A number field writes the step itself; the option is read back.
  if (m_collectionId < 0 && m_optionId >= 0)
    m_selection = m_pGameVariables->GetInt(m_optionBank, m_optionId);
  Update();
}

// A page is the visible rows; without wrapping a page move stops at the first or last entry and
// the window at the last page.
void TextList::PageWindow() {
  KeepVisible();
  // With 10 entries and 4 rows, a first entry of 8 is pulled back to 6 so that the last page is
  // full. A list shorter than the window gives 0.
  if (!m_wrap && m_first + m_visibleRows > m_count) m_first = std::max(m_count - m_visibleRows, 0);
  Update();
}

// Moves down by n pages. Without wrapping the step is cut to the entries left, because Move would
// otherwise carry it round to the start: with 10 entries, 4 rows and selection 8, the step 4
// becomes 1. On the last entry it becomes 0 and nothing happens.
void TextList::ScrollInc(int n) {
  if (!m_ready || m_count < 1) return;
  int step = n * std::max(m_visibleRows, 1);
  if (!m_wrap) step = std::min(step, m_count - 1 - m_selection);
  if (step <= 0) return;
  Move(step);
  PageWindow();
}

void TextList::ScrollDec(int n) {
  if (!m_ready || m_count < 1) return;
  int step = n * std::max(m_visibleRows, 1);
  // The entries above the selection limit the step: from selection 2 a page of 4 rows moves up by
  // 2.
  if (!m_wrap) step = std::min(step, m_selection);
  if (step <= 0) return;
  Move(-step);
  PageWindow();
}

int TextList::HandleAction(ScreenMgr* manager, const ScreenAction* action) {
  if (!action) return 0;
  const ScreenParams* p = action->m_params;
  const int count = action->GetNumParams();
  // Runs the nested actions when the comparison with the first two parameters holds. With fewer
  // than two parameters it does nothing, yet the action still counts as handled.
  auto compare = [&](int value) {
    if (count >= 2 && ScreenIntegerCompare(value, p->GetInt(0), p->GetInt(1)))
      RunSubActions(manager, action);
  };
  switch (action->m_id) {
    case SCREEN_ACTION_WIDGET_2000:
    case ACTION_NEXT: Move(1); return 1;
    case SCREEN_ACTION_WIDGET_2001:
    case ACTION_PREVIOUS: Move(-1); return 1;
    case 2002: ScrollInc(1); return 1;
    case 2003: ScrollDec(1); return 1;
    case ACTION_WRITE: {
      // The action names its target node. One meant for another node is passed on whole, and the
      // selection is stored only when this list is the target.
      ScreenNode* node = count >= 1 ? p->GetScreenNode(0) : nullptr;
      if (!node) return 0;
      if (node != this)
        node->HandleAction(manager, action);
      else if (m_optionId >= 0)
        m_pGameVariables->SetInt(m_optionBank, m_optionId, m_selection);
      return 1;
    }
    case ACTION_IF_SELECTION:
      if (m_count > 0) compare(m_selection);
      return 1;
    case ACTION_IF_CLASS:
      if (m_count > 0 && count >= 2) {
        // Classes are 0 for the first entry, 2 for the last and 1 between. A single entry is both
        // first and last, so the operand is compared with itself and a test for equality holds for
        // either class.
        const int cls = m_selection == 0 ? 0 : (m_selection == m_count - 1 ? 2 : 1);
        compare(m_count == 1 ? p->GetInt(1) : cls);
      }
      return 1;
    case ACTION_IF_ROW:
      // Finds the row that shows the selection. The loop stops at m_count, so an entry is not met
      // twice and at most one comparison runs. With 5 entries, first entry 4 and selection 0, the
      // row is 1.
      if (m_count > 0)
        for (int i = 0; i < m_visibleRows && i < m_count; ++i)
          if (wrap_index(m_first + i, m_count) == m_selection) compare(i);
      return 1;
    default: return ScreenControl::HandleAction(manager, action);
  }
}

void TextList::HandleEvent(ScreenMgr*, int event, int) {
  switch (event) {
    case SCREEN_EVENT_INSERTED:
      if (NumberMode() && !m_strings) {
        m_strings = static_cast<char**>(
            ScreenUtil::Malloc(sizeof(char*), SCREEN_MEM_INIT, "TextList number"));
        if (m_strings) {
          m_strings[0] =
              static_cast<char*>(ScreenUtil::Malloc(NUMBER_BYTES, SCREEN_MEM_INIT, "TextList"));
          // A half-made buffer is undone, since ReadOption and FreeStrings rely on a non-null
          // array having its string.
          if (!m_strings[0]) {
            ScreenUtil::Free(m_strings);
            m_strings = nullptr;
          } else {
            m_strings[0][0] = '\0';
          }
        }
      }
      // The collection comes first because the option is checked and clamped against the new
      // count. For a number field the first call returns at once and the second prints the value.
      RefreshCollection(0);
      RefreshOption();
      return;
    case SCREEN_EVENT_CLOSED:
      if (NumberMode()) ClearStrings();
      FreeStrings();
      return;
    default: return;
  }
}

// ---- Image list ---------------------------------------------------------------------------------

ImageList::~ImageList() {
  Free();
  ScreenUtil::Free(m_slots);
  m_slots = nullptr;
  m_slotCount = 0;
}

// Gives the textures back and resets m_info. With m_loaded false the moves do nothing and Update
// shows no slot until TakeNewData accepts a new collection.
void ImageList::Free() {
  if (m_info.textures && m_pGameVariables)
    m_pGameVariables->FreeTextureCollection(m_collectionBank, m_collectionId, &m_info);
  m_info = {};
  m_loaded = false;
}

void ImageList::Dispose() {
  Free();
  ScreenUtil::Free(m_slots);
  m_slots = nullptr;
  m_slotCount = 0;
  ScreenControl::Dispose();
}

// The order is that of the text list, but the highlight flag is parameter 4, so the slots begin at
// 6 with a highlight node and at 5 without. Slots and highlight stay hidden until there are
// textures.
void ImageList::ProcessParams(ScreenParams* params) {
  if (!params) return;
  m_visibleSlots = std::max(params->GetInt(0), 0);
  m_collectionId = params->GetResourceID(1);
  m_optionId = params->GetResourceID(2);
  m_wrap = params->GetBoolean(3);
  m_hasHighlight = params->GetBoolean(4);
  int first = 5;
  if (m_hasHighlight) m_highlightNode = dynamic_cast<ScreenPoly*>(params->GetScreenNode(first++));
  m_slotCount = std::clamp(params->GetCount() - first, 0, m_visibleSlots);
  if (m_slotCount > 0) {
    m_slots = static_cast<ScreenPoly**>(
        ScreenUtil::Malloc(sizeof(ScreenPoly*) * u32(m_slotCount), SCREEN_MEM_INIT, "ImageList"));
    if (!m_slots) m_slotCount = 0;
  }
  for (int i = 0; i < m_slotCount; ++i) {
    m_slots[i] = dynamic_cast<ScreenPoly*>(params->GetScreenNode(first + i));
    if (m_slots[i]) m_slots[i]->SetVisible(0);
  }
  if (m_highlightNode) m_highlightNode->SetVisible(0);
  if (m_slotCount > 0 && m_slots[0])
    SpreadSheet_image::Corner(m_slots[0], &m_highlightRef[0], &m_highlightRef[1]);
}

// Hides the slots before any test, so a list without data shows none, and a slot skipped below
// stays hidden.
void ImageList::Update() {
  for (int i = 0; i < m_slotCount; ++i)
    if (m_slots[i]) m_slots[i]->SetVisible(0);
  const int count = m_info.count;
  if (!m_loaded || count <= 0 || !m_info.textures) return;
  RwTexture** seconds = gm_second_textures(&m_info);
  for (int i = 0; i < m_slotCount; ++i) {
    ScreenPoly* slot = m_slots[i];
    int entry = m_first + i;
    // A wrapping list repeats its entries to fill the slots: 3 entries in 5 slots show 0, 1, 2, 0,
    // 1. Otherwise the slots past the end stay hidden.
    if (!slot || (entry >= count && !m_wrap)) continue;
    entry = wrap_index(entry, count);
    slot->m_alpha = seconds[entry];
    slot->SetTexture(m_info.textures[entry]);
    if (m_info.textures[entry]) slot->SetVisible(1);
  }
  if (m_highlightNode) {
    // A window that runs round the end gives a negative distance, mended by adding the count: with
    // 6 entries, first 5 and selection 1, the distance -4 becomes slot 2.
    int k = m_selection - m_first;
    if (k < 0) k += count;
    if (k >= 0 && k < m_slotCount && m_slots[k]) {
      f32 x = 0, y = 0;
      SpreadSheet_image::Corner(m_slots[k], &x, &y);
      PlaceNode(m_highlightNode, x - m_highlightRef[0], y - m_highlightRef[1]);
    }
  }
}

void ImageList::Increment(int n) {
  const int count = m_info.count;
  if (!m_loaded || count <= 0) return;
  // A step past the end is refused whole, not shortened: with 5 entries, selection 3 and a step of
  // 2 nothing changes.
  if (!m_wrap && m_selection + n >= count) return;
  // The window moves only when the selection stands in the last slot, so this must be tested
  // before the selection changes. With 8 entries, 4 slots, first 0 and selection 3, both advance
  // to 1 and 4.
  if (wrap_index(m_first + m_visibleSlots - 1, count) == m_selection)
    m_first = wrap_index(m_first + n, count);
  m_selection = wrap_index(m_selection + n, count);
  if (m_optionId >= 0) m_pGameVariables->SetInt(m_optionBank, m_optionId, m_selection);
  Update();
}

void ImageList::Decrement(int n) {
  const int count = m_info.count;
  if (!m_loaded || count <= 0) return;
  // In the first slot window and selection step back together, and at entry 0 only if the list
  // wraps. In other slots the window stays where it is.
  if (m_selection == m_first) {
    if (m_selection != 0 || m_wrap) {
      m_first = wrap_index(m_first - n, count);
      m_selection = wrap_index(m_selection - n, count);
    }
  } else {
    m_selection = wrap_index(m_selection - n, count);
  }
  if (m_optionId >= 0) m_pGameVariables->SetInt(m_optionBank, m_optionId, m_selection);
  Update();
}

// Scrolling here counts entries, not pages as in the text list.
void ImageList::ScrollInc(int n) {
  if (m_loaded) Increment(n);
}

void ImageList::ScrollDec(int n) {
  if (m_loaded) Decrement(n);
}

// Accepts textures that arrived since the last Free, or a collection flagged as new, as long as it
// has entries. True tells the caller to redraw.
bool ImageList::TakeNewData() {
  if (!((!m_loaded && m_info.textures) || m_info.new_data == 1) || m_info.count == 0) return false;
  // m_loaded must be set before RefreshOption, which ignores a list that is not loaded. Clearing
  // new_data keeps the same data from being taken again on the next idle event.
  m_loaded = true;
  m_info.new_data = 0;
  m_selection = std::clamp(m_selection, 0, std::max(m_info.count - 1, 0));
  RefreshOption();
  return true;
}

void ImageList::RefreshCollection() {
  if (!m_pGameVariables || m_collectionId < 0) return;
  Free();
  unsigned per_row = 0;
  m_pGameVariables->GetTextureCollection(m_collectionBank, m_collectionId, &m_info, per_row);
  TakeNewData();
  Update();
}

void ImageList::RefreshOption() {
  if (!m_pGameVariables || !m_loaded || m_info.count <= 0) return;
  const int value = m_optionId >= 0 ? m_pGameVariables->GetInt(m_optionBank, m_optionId) : 0;
  // A stored value outside the list is clamped: 9 with 4 entries selects 3. The window then starts
  // at the selection.
  m_selection = std::clamp(value, 0, m_info.count - 1);
  m_first = m_selection;
  Update();
}

int ImageList::HandleAction(ScreenMgr* manager, const ScreenAction* action) {
  if (!action) return 0;
  switch (action->m_id) {
    case SCREEN_ACTION_WIDGET_2000: Increment(1); return 1;
    case SCREEN_ACTION_WIDGET_2001: Decrement(1); return 1;
    case 2002: ScrollInc(1); return 1;
    case 2003: ScrollDec(1); return 1;
    // Only the refresh action reaches the base class; other unknown actions are reported as not
    // handled.
    case SCREEN_ACTION_REFRESH: return ScreenControl::HandleAction(manager, action);
    default: return 0;
  }
}

void ImageList::HandleEvent(ScreenMgr*, int event, int) {
  switch (event) {
    case SCREEN_EVENT_INSERTED:
      RefreshOption();
      if (m_pGameVariables && m_collectionId >= 0) {
        Free();
        unsigned per_row = 0;
        m_pGameVariables->GetTextureCollection(m_collectionBank, m_collectionId, &m_info, per_row);
        if (TakeNewData()) Update();
      }
      return;
    // Textures may arrive after the request, so each idle event looks for a wanted refetch and
    // then for new data.
    case SCREEN_EVENT_IDLE:
      if (m_collectionId < 0) return;
      if (m_info.refetch == 1) RefreshCollection();
      if (TakeNewData()) Update();
      return;
    case SCREEN_EVENT_REMOVED: Free(); return;
    default: return;
  }
}
