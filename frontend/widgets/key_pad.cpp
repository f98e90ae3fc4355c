// key_pad.cpp -- the on-screen keyboard: a buffer of at most 31 characters edited by named keys
// (delete, space and end in the language setting's words, any other key typing its first
// character in the pad's case), written to the current field's string variable; fields chosen
// by actions; the keys' one-character labels following the case.

#include <algorithm>
#include <cstring>

#include "fight/game/game_info.h"
#include "frontend/widgets/widgets.h"

namespace {

// Edits one text buffer from named keys and writes it to the current field's game string variable.
// Key actions reach SetKey through the pad's own HandleAction or through KeyEntry, which first
// translates the key's name with the set's resource library. RefreshOption goes the other way and
// reloads the buffer from the variable. Field moves and limits are reported through Fire, with the
// field number added to the event id. Each row here holds one language's words for the special
// keys, indexed by the language setting.
constexpr key_pad_names kKeyNames[6] = {
    {"DEL", "SPC", "END"},      {"SUPR", "ESP.", "FIN"}, {"ENTF", "LEER", "ENDE"},
    {"SUPPR", "ESPACE", "FIN"}, {"Canc", "SPZ", "Fine"}, {"DEL", "SPC", "END"},
};

// Only the letters A to Z change; digits, signs and accented characters pass through.
char to_case(char c, unsigned upper) {
  if (upper && c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
  if (!upper && c >= 'A' && c <= 'Z') return char(c - 'A' + 'a');
  return c;
}

void change_case(SEElements_t* children, unsigned upper, u32 depth) {
  // The depth limit ends the recursion even if the records nest too deeply.
  if (!children || depth > SE_MAX_OBJECT_DEPTH) return;
  for (u32 i = 0; i < children->count; ++i) {
    SEBaseElement_t* child = children->at(i);
    if (!child) continue;
    if (child->tag == SE_TAG_OBJECT || child->tag == SE_TAG_GROUP) {
      change_case(reinterpret_cast<SEObject_t*>(child)->children, upper, depth + 1);
    } else if (auto* text = dynamic_cast<ScreenText*>(child->node.get())) {
      // Labels longer than one character, such as "DEL", keep their case, because SetKey compares
      // those names exactly.
      if (text->GetStringLen() == 1) text->ChangeCase(int(upper));
    }
  }
}

}  // namespace

// A setting outside 0 to 5 falls back on the first row.
const key_pad_names& key_pad_names_for(s32 language) {
  return kKeyNames[language >= 0 && language <= 5 ? language : 0];
}

void _ChangeCase(SEElements_t* children, unsigned upper) { change_case(children, upper, 0); }

// The leading parameters are the fields' variable ids, 4 is the length limit and 5 the number of
// fields. A limit of 40 becomes 31 and a negative one 0. The text itself is loaded later, by
// RefreshOption.
void KeyPad::ProcessParams(ScreenParams* params) {
  if (!params) return;
  for (int i = 0; i < FIELDS; ++i) m_fields[i] = params->GetResourceID(i);
  // The buffer holds 31 characters whatever the screen asks.
  m_maxLength = std::clamp(params->GetInt(4), 0, MAX_LENGTH);
  m_fieldCount = std::clamp(params->GetInt(5), 0, FIELDS);
  m_current = 0;
  m_length = 0;
  m_optionId = m_fields[0];
}

// The current field's variable; -1 (no variable) for a field outside the four.
static int field_variable(const KeyPad& pad) {
  // The range test is needed because the set-field action stores whatever number it is given.
  return pad.m_current >= 0 && pad.m_current < KeyPad::FIELDS ? pad.m_fields[pad.m_current] : -1;
}

// A missing variable leaves an empty buffer. The text is cut at 31 characters, not at m_maxLength,
// so it may start out longer than the limit; typing is then refused while delete still works.
void KeyPad::RefreshOption() {
  const int id = field_variable(*this);
  const char* text = id >= 0 ? m_pGameVariables->GetString(m_optionBank, id) : nullptr;
  m_buffer[0] = '\0';
  if (text) {
    std::strncpy(m_buffer, text, MAX_LENGTH);
    // strncpy writes no terminator when the text has 31 characters or more.
    m_buffer[MAX_LENGTH] = '\0';
  }
  m_length = s32(std::strlen(m_buffer));
}

// Reports a step forward: with m_current at 2, field 1 is reported as left and then field 2 as
// entered.
void KeyPad::FieldChanged(ScreenMgr* manager, unsigned param) {
  Fire(manager, EVENT_LEFT_FIELD + m_current - 1, int(param));
  Fire(manager, EVENT_FIELD + m_current, int(param));
}

void KeyPad::SetKey(ScreenMgr* manager, const ScreenAction* action, const char* key) {
  if (!key) return;
  const int param = action ? int(action->m_param) : 0;
  const key_pad_names& names = key_pad_names_for(get_language_setting());
  if (std::strcmp(key, names.del) == 0) {
    // Fired before the character goes, while the buffer is still at its limit.
    if (m_length >= m_maxLength) Fire(manager, EVENT_DELETE_FULL, param);
    if (m_length >= 1) m_buffer[--m_length] = '\0';
  } else if (std::strcmp(key, names.space) == 0) {
    if (m_length < m_maxLength) {
      m_buffer[m_length++] = ' ';
      m_buffer[m_length] = '\0';
    }
  } else if (std::strcmp(key, names.end) == 0) {
    const int id = field_variable(*this);
    // The end key moves on only if the variable holds a valid value; otherwise the field stays and
    // EVENT_NOT_VALID is sent.
    if (id >= 0 && m_pGameVariables->IsValidOption(m_optionBank, id)) {
      if (++m_current >= m_fieldCount) {
        // Stays on the last field: with two fields, ending field 1 counts to 2 and returns to 1.
        // The lower bound of 0 covers a pad with no fields.
        m_current = std::max(m_fieldCount - 1, 0);
        Fire(manager, EVENT_LAST_FIELD, param);
      } else {
        // Loads the new field's text before its event fires, so handlers find the buffer up to
        // date.
        RefreshOption();
        FieldChanged(manager, unsigned(param));
      }
    } else {
      Fire(manager, EVENT_NOT_VALID, param);
    }
    Fire(manager, EVENT_FIELD_DONE, param);
    return;  // the end key writes nothing
  } else if (m_length >= m_maxLength) {
    Fire(manager, EVENT_FULL, param);
  } else if (key[0] != '\0') {
    // Only the first character of the key's name is typed, in the pad's current case.
    m_buffer[m_length++] = to_case(key[0], m_upper);
    m_buffer[m_length] = '\0';
  }
  // Delete, space and typed keys all arrive here, so the variable follows every edit; a refused
  // key writes the same text again.
  if (const int id = field_variable(*this); id >= 0)
    m_pGameVariables->SetString(m_optionBank, id, m_buffer);
}

void KeyPad::ChangeCase(unsigned upper) {
  if (m_record) _ChangeCase(m_record->children, upper);
  // Kept even when there is no record to relabel, since SetKey reads it for the typed letters.
  m_upper = upper != 0;
}

// Returns 1 for its own actions even when their parameter is missing, so they do not fall through
// to ScreenControl.
int KeyPad::HandleAction(ScreenMgr* manager, const ScreenAction* action) {
  if (!action) return 0;
  const ScreenParams* p = action->m_params;
  const int count = action->GetNumParams();
  const int before = m_current;
  const unsigned param = action->m_param;
  switch (action->m_id) {
    case ACTION_SET_FIELD:
      if (count < 1) return 1;
      m_current = p->GetInt(0);
      break;
    case ACTION_NEXT_FIELD:
      if (count < 1) return 1;
      m_current += p->GetInt(0);
      if (m_current < m_fieldCount) {
        RefreshOption();
        FieldChanged(manager, param);
      } else {
        m_current = m_fieldCount - 1;
      }
      break;
    case ACTION_PREVIOUS_FIELD:
      if (count < 1) return 1;
      m_current -= p->GetInt(0);
      if (m_current < 0) {
        m_current = 0;
      } else {
        RefreshOption();
        Fire(manager, EVENT_LEFT_FIELD + m_current + 1, int(param));
        Fire(manager, EVENT_FIELD + m_current, int(param));
      }
      break;
    case ACTION_IF_FIELD:
      if (count >= 1 && m_current == p->GetInt(0)) RunSubActions(manager, action);
      return 1;
    case ACTION_IF_NOT_FIELD:
      if (count >= 1 && m_current != p->GetInt(0)) RunSubActions(manager, action);
      return 1;
    case ACTION_KEY:
      if (count >= 1) SetKey(manager, action, p->GetName(0));
      return 1;
    case ACTION_CHANGE_CASE: ChangeCase(!m_upper); return 1;
    default: return ScreenControl::HandleAction(manager, action);
  }
  if (m_current != before) FieldChanged(manager, param);
  return 1;
}

void KeyPad::HandleEvent(ScreenMgr* manager, int event, int param) {
  if (event != SCREEN_EVENT_INSERTED) return;
  // The buffer is loaded before the field event is fired, so its handlers see the current text.
  RefreshOption();
  RefreshCollection();
  Fire(manager, EVENT_FIELD + m_current, param);
}

// The action names a string resource, whose text in the library is the actual key. The pad must be
// the direct parent; without a pad or a text nothing is typed, yet the action counts as handled.
int KeyEntry::HandleAction(ScreenMgr* manager, const ScreenAction* action) {
  if (!action) return 0;
  if (action->m_id != KeyPad::ACTION_KEY) return ScreenControl::HandleAction(manager, action);
  const char* name = action->GetNumParams() >= 1 ? action->m_params->GetName(0) : nullptr;
  ScreenSet* set = m_screen ? m_screen->GetSet() : nullptr;
  ScreenResourceLibrary* library = set ? set->GetResourceLibrary() : nullptr;
  const char* key = name && library ? library->GetString(name) : nullptr;
  if (auto* pad = dynamic_cast<KeyPad*>(GetParent()); pad && key) pad->SetKey(manager, action, key);
  return 1;
}
