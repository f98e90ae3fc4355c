// game_variables.cpp -- the game-variable dispatcher: banks chained in registration order, each
// request routed by id to the first bank whose option or collection range holds it.

#include "frontend/screen/screen.h"
#include "frontend/screen/screen_local.h"

// Passes the requests of screen controls on to banks of game variables, which are linked through
// their own m_next and not owned. Calls about single values look a bank up by its option range;
// calls about rows, columns, lists and textures use its collection range, so one id can lead to
// two different banks. When no bank holds the id, writes are dropped and reads give a fixed
// answer. Actions are not routed by id range: a few go straight to a node and the rest are offered
// to the whole chain.
GameVariableDispatcher _staticDispatcher;

void GameVariableDispatcher::Register(GameVariables* bank) {
  if (!bank) return;
  // Walks the links rather than the banks, so an empty chain and the end of a long one are the
  // same case. The duplicate check matters because clearing m_next on a bank already in the chain
  // would cut off the banks behind it.
  GameVariables** link = &m_head;
  for (; *link; link = &(*link)->m_next)
    if (*link == bank) return;
  bank->m_next = nullptr;
  *link = bank;
}

// The chain holds plain pointers, so a bank must be taken out before it is destroyed. An unknown
// bank changes nothing.
void GameVariableDispatcher::Unregister(GameVariables* bank) {
  for (GameVariables** link = &m_head; *link; link = &(*link)->m_next)
    if (*link == bank) {
      *link = bank->m_next;
      bank->m_next = nullptr;
      return;
    }
}

// Both range ends are inclusive, and where ranges overlap the bank registered earlier wins. An id
// of -1 becomes the largest unsigned value, which ordinary ranges do not hold. A range never set
// is 0 to 0 and so holds id 0.
GameVariables* GameVariableDispatcher::FindOptionBank(int id) const {
  for (GameVariables* b = m_head; b; b = b->m_next)
    if (b->IsValidOptionRange(unsigned(id))) return b;
  return nullptr;
}

GameVariables* GameVariableDispatcher::FindCollectionBank(int id) const {
  for (GameVariables* b = m_head; b; b = b->m_next)
    if (b->IsValidCollectionRange(unsigned(id))) return b;
  return nullptr;
}

int GameVariableDispatcher::GetInt(int, int id) {
  GameVariables* b = FindOptionBank(id);
  return b ? b->GetInt(id) : 0;
}
void GameVariableDispatcher::SetInt(int, int id, int value) {
  if (GameVariables* b = FindOptionBank(id)) b->SetInt(id, value);
}
int GameVariableDispatcher::IsValidInt(int, int id, int value, int extra) {
  GameVariables* b = FindOptionBank(id);
  // With no bank to object, every value passes, whereas IsValidOption answers 0 for an id nobody
  // holds.
  return b ? b->IsValidInt(id, value, extra) : 1;
}
const char* GameVariableDispatcher::GetString(int, int id) {
  GameVariables* b = FindOptionBank(id);
  return b ? b->GetString(id) : nullptr;
}
void GameVariableDispatcher::SetString(int, int id, const char* text) {
  if (GameVariables* b = FindOptionBank(id)) b->SetString(id, text);
}
void GameVariableDispatcher::GetIntArray(int, int id, int* values, int count) {
  if (GameVariables* b = FindOptionBank(id)) b->GetIntArray(id, values, count);
}
void GameVariableDispatcher::SetIntArray(int, int id, int* values, int count) {
  if (GameVariables* b = FindOptionBank(id)) b->SetIntArray(id, values, count);
}
int GameVariableDispatcher::IsValidOption(int, int id) {
  GameVariables* b = FindOptionBank(id);
  return b ? b->IsValidOption(id) : 0;
}
int GameVariableDispatcher::GetRowState(int, int id, int row) {
  GameVariables* b = FindCollectionBank(id);
  return b ? b->GetRowState(id, row) : 0;
}
void GameVariableDispatcher::SetRowState(int, int id, int row, int state) {
  if (GameVariables* b = FindCollectionBank(id)) b->SetRowState(id, row, state);
}
int GameVariableDispatcher::GetColState(int, int id, int column) {
  GameVariables* b = FindCollectionBank(id);
  return b ? b->GetColState(id, column) : 0;
}
void GameVariableDispatcher::SetColState(int, int id, int column, int state) {
  if (GameVariables* b = FindCollectionBank(id)) b->SetColState(id, column, state);
}
// The list is nulled before the lookup, so out must not be null, and a caller without a bank gets
// a list that FreeStringCollection ignores.
int GameVariableDispatcher::GetStringCollection(int, int id, char*** out) {
  *out = nullptr;
  GameVariables* b = FindCollectionBank(id);
  return b ? b->GetStringCollection(id, out) : 0;
}
// Only the list is reset; without a bank the column count keeps the caller's value.
int GameVariableDispatcher::GetStringMatrixCollection(int, int id, char*** out, int& columns) {
  *out = nullptr;
  GameVariables* b = FindCollectionBank(id);
  return b ? b->GetStringMatrixCollection(id, out, columns) : 0;
}
void GameVariableDispatcher::FreeStringCollection(int, int id, char** list, unsigned count) {
  if (!list) return;
  // Needs the id the list was fetched with, so that the lookup leads back to the bank that made
  // it.
  if (GameVariables* b = FindCollectionBank(id)) b->FreeStringCollection(id, list, count);
}
int GameVariableDispatcher::GetTextureCollection(int, int id, GMTextureInfo_t* out,
                                                 unsigned& per_row) {
  GameVariables* b = FindCollectionBank(id);
  // Without a bank neither out nor per_row is written, so 0 is the caller's only sign that they
  // hold nothing new.
  return b ? b->GetTextureCollection(id, out, per_row) : 0;
}
void GameVariableDispatcher::FreeTextureCollection(int, int id, GMTextureInfo_t* list) {
  if (GameVariables* b = FindCollectionBank(id)) b->FreeTextureCollection(id, list);
}

int GameVariableDispatcher::HandleAction(ScreenMgr* manager, const ScreenAction* action) {
  if (!action) return 0;
  const int id = action->m_id;
  // Without parameters there is no node to address, so even these ids fall through to the banks.
  if (action->GetNumParams() && (id == SCREEN_ACTION_REFRESH || id == SCREEN_ACTION_PASS_AS_2000 ||
                                 id == SCREEN_ACTION_PASS_AS_2001)) {
    ScreenNode* node = action->m_params->GetScreenNode(0);
    if (node && id == SCREEN_ACTION_REFRESH) {
      node->HandleAction(manager, action);
    } else if (node) {
      // The action is const, so a copy on the stack carries the new id: 2016 arrives at the node
      // as 2000 and 2017 as 2001. The parameters are shared with the original, and the copy is
      // gone once the call returns.
      ScreenAction copy(*action);
      copy.m_id =
          id == SCREEN_ACTION_PASS_AS_2000 ? SCREEN_ACTION_WIDGET_2000 : SCREEN_ACTION_WIDGET_2001;
      node->HandleAction(manager, &copy);
    }
    // Counts as handled even when parameter 0 names no node, so the banks do not see it.
    return 1;
  }
  // Every bank gets the action, and what each returns is ignored.
  for (GameVariables* b = m_head; b; b = b->m_next) b->HandleAction(manager, action);
  return 0;
}

void GameVariableDispatcher::HandleEvent(ScreenObject* object, int event, int param) {
  if (!object) {
    if (m_head) m_head->HandleEvent(object, event, param);
    return;
  }
  // Objects that are not controls have no option id, so their events stop here. A control still at
  // the default id of -1 normally finds no bank either.
  if (ScreenControl* control = screen_as_control(object))
    if (GameVariables* b = FindOptionBank(control->m_optionId))
      b->HandleEvent(object, event, param);
}
