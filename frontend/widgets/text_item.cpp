// text_item.cpp -- the text box: a string variable broken into the lines of its text element's
// box, shown from a first line and scrolled by actions. A text of two lines or more is shown
// from the box's own copy, cut after the last line that fits.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "frontend/widgets/widgets.h"
#include "particles/twod/pfx2d.h"
#include "scene/twod/twod.h"

namespace {

// Text objects keep their text's address in a 32-bit word: a text elsewhere is shown from a copy.
bool fits_word(const void* p) { return reinterpret_cast<std::uintptr_t>(p) <= 0xFFFFFFFFu; }

}  // namespace

TextItem::~TextItem() { FreeText(); }

void TextItem::Dispose() {
  ScreenControl::Dispose();
  FreeText();
}

void TextItem::Uncut() {
  if (m_copy && m_savedPos >= 0) m_copy[m_savedPos] = char(m_savedChar);
  m_savedChar = 255;
  m_savedPos = -1;
}

void TextItem::FreeText() {
  ScreenUtil::Free(m_lineStarts);
  m_lineStarts = nullptr;
  Uncut();
  ScreenUtil::Free(m_copy);
  m_copy = nullptr;
}

void TextItem::ProcessParams(ScreenParams* params) {
  if (!params || params->GetCount() < 2) return;
  m_optionId = params->GetResourceID(0);
  m_element = dynamic_cast<ScreenText*>(params->GetScreenNode(1));
}

int TextItem::VisibleLines() const {
  const rvpdata_string_obj* string = m_element ? m_element->GetString() : nullptr;
  const pfxfont_font* font = m_element ? m_element->m_font.font : nullptr;
  const font_metrics* metrics = font ? font->metrics.get() : nullptr;
  if (!string || !metrics) return 1;
  const int line = int(metrics->line_height);
  const int lines = line > 0 ? string->box_height / line : 0;
  return lines > 0 ? lines : 1;
}

void TextItem::RefreshOption() {
  if (!m_element) return;
  const int visible = VisibleLines();
  const bool showed_end = m_lineCount - m_firstLine - visible == 0;
  const char* source = m_pGameVariables->GetString(m_optionBank, m_optionId);
  if (!source) return;  // the box keeps what it showed
  m_source = source;
  FreeText();
  const int old_count = m_lineCount;
  int count = 0;
  m_lineStarts = m_element->GetStartArray(source, count);
  m_lineCount = count;
  if (old_count != -1 && showed_end) {
    m_firstLine += count - old_count;
    if (count - visible < 1)
      m_firstLine = 0;
    else if (count - m_firstLine >= visible)
      m_firstLine = count - visible;
  } else if (m_firstLine >= count) {
    m_firstLine = std::max(count - visible, 0);
  }
  // A text of two lines or more is cut in the box's own copy; a one-line text is shown from
  // the variable itself unless its address does not fit the text object's word.
  if (count >= 2 || !fits_word(source)) {
    const size_t size = std::strlen(source) + 1;
    m_copy = static_cast<char*>(ScreenUtil::Malloc(size, SCREEN_MEM_INIT, "Screen - Text Box"));
    if (m_copy && !fits_word(m_copy)) {  // a client whose memory is not the console's
      ScreenUtil::Free(m_copy);
      m_copy = nullptr;
    }
    if (m_copy) std::memcpy(m_copy, source, size);
  }
  UpdateString();
  m_element->Init();
}

void TextItem::UpdateString() {
  if (!m_element) return;
  if (m_lineCount < 2 || !m_copy || !m_lineStarts) {
    // Without a copy that can be shown, nothing rather than an address the word cannot hold.
    m_element->SetText(m_copy ? m_copy : fits_word(m_source) ? m_source : "");
    return;
  }
  Uncut();
  const int first = std::clamp(m_firstLine, 0, m_lineCount - 1);
  const int end = first + VisibleLines();
  if (end < m_lineCount) {
    m_savedPos = m_lineStarts[end];
    m_savedChar = u8(m_copy[m_savedPos]);
    m_copy[m_savedPos] = '\0';
  }
  m_element->SetText(m_copy + m_lineStarts[first]);
}

void TextItem::ScrollText(int down, int lines) {
  if (down == 0) {
    m_firstLine = std::max(m_firstLine - lines, 0);
  } else {
    m_firstLine += lines;
    const int visible = VisibleLines();
    if (m_lineCount - m_firstLine < visible) m_firstLine = std::max(m_lineCount - visible, 0);
  }
  UpdateString();
  if (m_element) m_element->Init();
}

int TextItem::HandleAction(ScreenMgr* manager, const ScreenAction* action) {
  if (!action) return 0;
  const ScreenParams* params = action->m_params;
  const int count = action->GetNumParams();
  const bool broken = m_element && m_lineStarts;  // a text element and a line table
  auto run_sub_actions = [&] {
    if (action->m_object) action->m_object->ProcessSubActions(manager, action, -1);
  };
  switch (action->m_id) {
    case ACTION_SCROLL:
      if (count >= 1 && broken) ScrollText(params->GetInt(0), 1);
      return 1;
    case ACTION_SCROLL_LINES:
      if (count >= 2 && broken) ScrollText(params->GetInt(0), params->GetInt(1));
      return 1;
    case ACTION_TO_TOP:
      if (broken && m_copy) {
        m_firstLine = 0;
        UpdateString();
        m_element->Init();
      }
      return 1;
    case ACTION_IF_NOT_TOP:
      if (m_firstLine != 0) run_sub_actions();
      return 1;
    case ACTION_IF_NOT_END:
      if (m_firstLine < m_lineCount - VisibleLines()) run_sub_actions();
      return 1;
    case ACTION_TO_END:
      if (broken && m_copy) {
        m_firstLine = std::max(m_lineCount - VisibleLines(), 0);
        UpdateString();
        m_element->Init();
      }
      return 1;
    default: return ScreenControl::HandleAction(manager, action);
  }
}

void TextItem::HandleEvent(ScreenMgr*, int event, int) {
  switch (event) {
    case SCREEN_EVENT_INSERTED:
    case EVENT_RESET:
      m_firstLine = 0;
      m_lineCount = -1;
      RefreshOption();
      return;
    case SCREEN_EVENT_CLOSED:
      // The element outlives the closing and makes its string again from its text when the
      // screen opens once more: it must not keep pointing into the copy freed here.
      if (m_element && m_copy) m_element->SetText("");
      FreeText();
      return;
    default: return;
  }
}
