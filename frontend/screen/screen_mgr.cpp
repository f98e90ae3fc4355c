// screen_mgr.cpp -- the manager: the tree of sets and the branch a screen path walks, loading
// sets through the client, the list of open screens with insertion and removal, events fired at
// the top screen and broadcast, each tick's actions, idle events and animation, drawing, and the
// stages and user confirmation screens share; and the sets and screens themselves.

#include <cstring>
#include <strings.h>

#include "frontend/screen/screen.h"
#include "frontend/screen/screen_local.h"

namespace {

// Refuses a null name, or one that would not fit with its terminating zero, and then leaves the
// destination as it was. With a capacity of 8, seven characters are the longest name accepted.
bool copy_name(char* to, size_t capacity, const char* name) {
  if (!name || std::strlen(name) >= capacity) return false;
  std::strcpy(to, name);
  return true;
}

}  // namespace

// ---- Screens ------------------------------------------------------------------------------------
void Screen::InitFresh() { *this = Screen(); }

bool Screen::SetName(const char* name) { return copy_name(m_name, sizeof m_name, name); }

ScreenObject* Screen::GetRoot() const {
  const SEObject_t* root = GetRootRecord();
  return root ? screen_as_object(root->node) : nullptr;
}

ScreenMgr* Screen::GetManager() const { return m_set ? m_set->GetManager() : nullptr; }

void Screen::Dispose() {
  ScreenClient* client = ScreenUtil::GetScreenClient();
  // The client gets the screen while its record and stack are still set. Both pointers are cleared
  // afterwards, so a second Dispose has nothing left to release.
  if (m_record && client) client->UnloadScreen(this);
  if (m_stack && client) client->DestroyMatrixStack(m_stack);
  m_stack = nullptr;
  m_record = nullptr;
  m_loaded = false;
}

void Screen::BroadcastEvent(ScreenMgr* manager, int event, int param) {
  if (ScreenObject* root = GetRoot()) root->BroadcastEvent(manager, event, param);
}

void Screen::FireEvent(ScreenMgr* manager, int event, int param, unsigned only_if_enabled) {
  if (ScreenObject* root = GetRoot()) root->FireEvent(manager, event, param, only_if_enabled);
}

void Screen::ProcessIdleEvent(ScreenMgr* manager) {
  for (ScreenNode* node = m_idleHead; node;) {
    // The link is read before the handlers run, so a node that relinks itself in its own idle
    // event does not divert the walk.
    ScreenNode* next = node->m_nextIdle;
    if (ScreenObject* object = screen_as_object(node)) {
      object->HandleEvent(manager, SCREEN_EVENT_IDLE, 0);
      object->ProcessEvent(manager, SCREEN_EVENT_IDLE, 0);
    } else {
      node->ProcessEngineEvent(manager, SCREEN_EVENT_IDLE);
    }
    node = next;
  }
}

void Screen::InitMatrixStack() {
  ScreenClient* client = ScreenUtil::GetScreenClient();
  // A screen keeps one stack. A repeated call ends here, and only after Dispose has cleared the
  // pointer can another be made.
  if (!client || m_stack) return;
  m_stack = client->CreateMatrixStack();
  if (!m_stack) return;
  m_stack->Init();
  client->SetRootTransformation(m_stack);
  if (ScreenObject* root = GetRoot()) root->SetMatrixStack(m_stack);
}

void Screen::RenderAll() {
  ScreenObject* root = GetRoot();
  // InsertScreen and RemoveScreen both clear m_draw, so an inserted screen stays invisible until
  // the flag is set again.
  if (!root || !m_draw) return;
  ScreenRenderInfo info = {0, m_stack, {1, 1, 1, 1}, {0, 0, 0, 0}};
  root->Render(&info);
}

// Pushes at the front, so the node linked last is the first to idle. The node must not be on the
// list yet: linking the current head again would make it point to itself and ProcessIdleEvent
// would never end.
void Screen::SetHeadIdle(ScreenNode* node) {
  node->m_nextIdle = m_idleHead;
  m_idleHead = node;
}

// ---- Sets ---------------------------------------------------------------------------------------
void ScreenSet::Init() {
  ScreenClient* client = ScreenUtil::GetScreenClient();
  if (!client) return;
  if (m_library) client->DestroyResourceLibrary(m_library);
  // The new library is made with the parent's library as its parent, so the parent must have been
  // initialised first. InitBranchPath keeps that order by going from the root down.
  m_library = client->CreateResourceLibrary(m_parent ? m_parent->m_library : nullptr);
}

void ScreenSet::DoneLoadingScreens() {
  m_loaded = true;
  // The manager comes before the client here: when this is the set it waits for, the wanted screen
  // is already inserted and opened by the time the client hears that the set is done.
  if (m_manager) m_manager->LoadCompleted(this);
  if (ScreenClient* client = ScreenUtil::GetScreenClient()) client->DoneLoadingSet(this);
}

void ScreenSet::Dispose() {
  // Screens go last to first, while the array and the block are still there. Children are not
  // touched; DisposeTree has dealt with them before it calls this.
  for (int i = m_screenCount - 1; i >= 0; --i) m_screens[i].Dispose();
  ScreenUtil::Free(m_screens);
  m_screens = nullptr;
  m_screenCount = 0;
  ScreenInstancer::ReleaseBlock(m_block);
  m_block = nullptr;
  if (m_library)
    if (ScreenClient* client = ScreenUtil::GetScreenClient())
      client->DestroyResourceLibrary(m_library);
  m_library = nullptr;
  m_loaded = false;
}

bool ScreenSet::SetName(const char* name) { return copy_name(m_name, sizeof m_name, name); }

ScreenSet* ScreenSet::GetChild(int index) const {
  return index >= 0 && index < m_childCount ? m_children[index] : nullptr;
}

// Set names compare without regard to case, unlike screen names in GetScreenIndex. A null name
// gives -1, which GetChild turns into null.
int ScreenSet::GetChildIndex(const char* name) const {
  for (int i = 0; name && i < m_childCount; ++i)
    if (!strcasecmp(m_children[i]->GetName(), name)) return i;
  return -1;
}

ScreenSet* ScreenSet::GetChild(const char* name) const { return GetChild(GetChildIndex(name)); }

// On false the child has not been linked and still belongs to the caller, which must delete it.
bool ScreenSet::AddChild(ScreenSet* child) {
  if (!child || m_childCount == MAX_CHILDREN) return false;
  m_children[m_childCount++] = child;
  child->m_parent = this;
  return true;
}

void ScreenSet::RemoveChild(ScreenSet* child) {
  for (int i = 0; i < m_childCount; ++i)
    if (m_children[i] == child) {
      // Closes the gap so the children stay contiguous and in order: removing index 1 of 4 moves 2
      // pointers down. The child is only unlinked, not deleted.
      std::memmove(&m_children[i], &m_children[i + 1], (m_childCount - i - 1) * sizeof child);
      m_children[--m_childCount] = nullptr;
      child->m_parent = nullptr;
      return;
    }
}

int ScreenSet::GetScreenIndex(const char* name) const {
  for (int i = 0; name && i < m_screenCount; ++i)
    if (!std::strcmp(m_screens[i].GetName(), name)) return i;
  return -1;
}

Screen* ScreenSet::GetScreen(const char* name) const { return GetScreen(GetScreenIndex(name)); }

Screen* ScreenSet::GetScreen(int index) const {
  return index >= 0 && index < m_screenCount ? &m_screens[index] : nullptr;
}

void ScreenSet::BroadcastEvent(ScreenMgr* manager, int event, int param) {
  for (int i = 0; i < m_screenCount; ++i) m_screens[i].BroadcastEvent(manager, event, param);
}

// ---- The manager --------------------------------------------------------------------------------
ScreenMgr::~ScreenMgr() = default;

void ScreenMgr::Init(ScreenClient* client) {
  m_client = client;
  ScreenUtil::SetScreenClient(client);
  m_actions.SetManager(this);
  Reset();
}

// Forgets the pointers without disposing what they point to, so a live tree must go through
// DisposeSet first, as Dispose does. A top of -1 means no open screen, and a depth of -1 makes the
// loops over the branch do nothing. Registered handlers and queued actions are kept.
void ScreenMgr::Reset() {
  m_root = m_current = nullptr;
  m_depth = -1;
  for (ScreenSet*& s : m_branch) s = nullptr;
  for (Screen*& s : m_open) s = nullptr;
  m_top = -1;
  m_eventsEnabled = true;
  m_openWhenLoaded = false;
  m_path[0] = m_screenName[0] = 0;
  for (int& v : m_shared) v = 0;
  m_eventFired = false;
}

void ScreenMgr::Dispose(unsigned also_actions) {
  if (m_disposing) return;  // asked by an action that a set's disposal runs: that goes on
  if (m_root) DisposeSet(m_root, 1);
  Reset();
  if (also_actions) m_actions.Dispose();
}

ScreenSet* ScreenMgr::GetBranchSet(int depth) const {
  return depth >= 0 && depth < m_depth ? m_branch[depth] : nullptr;
}

// Cuts the path in place: delimiters become zeros and the parts point into the buffer, so they
// live only as long as it does. Runs of delimiters count as one, so "/ui//main/menu" gives 3
// parts. More than max parts gives -1. Each character is tested for zero before strchr, which
// would also match the terminator and let the scan run past the end.
int ScreenMgr::SplitPath(char* path, const char* delimiters, char** parts, int max) {
  int n = 0;
  for (char* p = path; *p;) {
    while (*p && std::strchr(delimiters, *p)) *p++ = 0;
    if (!*p) break;
    if (n == max) return -1;
    parts[n++] = p;
    while (*p && !std::strchr(delimiters, *p)) ++p;
  }
  return n;
}

// Only looks up; the branch and the tree stay as they are. Null means a bad path, another root, a
// set that is not loaded or is being disposed, or no such screen.
Screen* ScreenMgr::FindScreen(const char* path, Screen** out) {
  if (out) *out = nullptr;
  char buffer[PATH_LENGTH + 1];
  char* parts[MAX_PATH_PARTS];
  if (!m_root || !copy_name(buffer, sizeof buffer, path)) return nullptr;
  const int n = SplitPath(buffer, "/\\", parts, MAX_PATH_PARTS);
  if (n < 2 || strcasecmp(m_root->GetName(), parts[0])) return nullptr;
  ScreenSet* set = m_root;
  // Part 0 is the root and the last part is the screen, so for "a/b/c" the loop takes one step, to
  // child "b", and "c" is looked up there.
  for (int i = 1; set && i < n - 1; ++i) set = set->GetChild(parts[i]);
  Screen* screen =
      set && set->IsInited() && !set->m_disposing ? set->GetScreen(parts[n - 1]) : nullptr;
  if (out) *out = screen;
  return screen;
}

bool ScreenMgr::LoadScreen(const char* path, unsigned open_when_loaded) {
  if (!path) return false;
  Screen* screen = FindScreen(path);
  // Set before any loading starts, because LoadCompleted reads it when the set arrives, be that
  // inside this call or later.
  m_openWhenLoaded = open_when_loaded != 0;
  if (screen) {
    if (open_when_loaded) {
      AppendScreen(screen);
      OpenScreen(screen);
      m_openWhenLoaded = false;
    }
  } else {
    const int matching = UpdateBranchPath(path);
    if (matching < 0) return false;
    // No set had to be added and the last one is loaded, so no load will report completion.
    // LoadCompleted is called directly; it opens the screen or reports that the set has none by
    // that name.
    if (matching >= m_depth && m_current && m_current->IsInited())
      LoadCompleted(m_current);
    else if (!InitBranchPath())
      return false;
  }
  // Any nonzero value opens the screen, but only 1 also runs the queued actions at once; otherwise
  // they wait for the next processing of the queue.
  if (open_when_loaded == 1) m_actions.Process(this, 0);
  return true;
}

// Makes the branch follow the path and returns how many leading sets were kept, or -1 on failure.
// With "ui/main" as the branch, "ui/game/hud" keeps "ui", forgets "main", adds "game" and returns
// 1. New sets are only created here; InitBranchPath loads them.
int ScreenMgr::UpdateBranchPath(const char* path) {
  char buffer[PATH_LENGTH + 1];
  char* parts[MAX_PATH_PARTS];
  if (m_disposing || !copy_name(buffer, sizeof buffer, path)) return -1;
  const int n = SplitPath(buffer, "/\\", parts, MAX_PATH_PARTS);
  if (n < 2 || std::strlen(parts[n - 1]) > SCREEN_NAME_LENGTH) return -1;
  for (int i = 0; i < n - 1; ++i)
    if (std::strlen(parts[i]) > ScreenSet::NAME_LENGTH) return -1;
  // All checks of the path come before this point, so a malformed path leaves the current branch
  // untouched.
  std::strcpy(m_path, path);
  const int set_parts = n - 1;
  int matching = 0;
  while (matching < m_depth && matching < set_parts && m_branch[matching] &&
         !strcasecmp(m_branch[matching]->GetName(), parts[matching]))
    ++matching;
  // Deepest first, so each set goes before its parent. The entry is tested because DisposeTree
  // clears the branch slots of the sets it deletes.
  for (int d = m_depth - 1; d >= matching; --d)
    if (ScreenSet* set = m_branch[d]) ForgetSet(set);
  // Set outright, since DisposeTree has been lowering the depth as it went, and the -1 left by
  // Reset must become 0 here.
  m_depth = matching;
  m_current = matching ? m_branch[matching - 1] : nullptr;
  ScreenSet* previous = m_current;
  for (int d = matching; d < set_parts; ++d) {
    // A set already in the tree is reused. Without a previous set only the root can match, and
    // only by name.
    ScreenSet* set = previous ? previous->GetChild(parts[d])
                     : m_root && !strcasecmp(m_root->GetName(), parts[d]) ? m_root
                                                                          : nullptr;
    if (!set) {
      set = new (SCREEN_MEM_INIT, "SS-Set") ScreenSet(this);
      if (!set) return -1;
      set->SetName(parts[d]);
      if (!previous) {
        if (m_root) ForgetSet(m_root);  // a root of another name: the old tree goes
        m_root = set;
      } else if (!previous->AddChild(set)) {
        // The tree has not taken the set, so it is deleted here. Depth and current set still
        // describe the part of the branch built so far.
        delete set;
        ScreenUtil::ReportError("Load screen failed. Too many child sets", __FILE__, __LINE__);
        return -1;
      }
    }
    m_branch[d] = set;
    m_depth = d + 1;
    m_current = previous = set;
  }
  std::strcpy(m_screenName, parts[n - 1]);
  return matching;
}

// Disposes the set with removal (its screens hear 1001 there, once) and has the client unload
// its section and every one loaded after it.
void ScreenMgr::ForgetSet(ScreenSet* set) {
  // Read first, because DisposeSet with removal deletes the set.
  const int file_id = set->GetFileID();
  DisposeSet(set, 1);
  if (m_client) m_client->UnloadScreenSet(file_id);
}

// Loads the branch from the root down and stops at the first set that is not ready after its load
// call. Idle calls this every tick, so the branch resumes there; sets already loaded are skipped.
bool ScreenMgr::InitBranchPath() {
  for (int d = 0; d < m_depth; ++d) {
    ScreenSet* set = m_branch[d];
    if (!set) return false;
    if (set->IsInited()) continue;
    set->Init();
    if (!m_client || !m_client->LoadScreenSet(set) || !set->IsInited()) return false;
  }
  return true;
}

void ScreenMgr::LoadCompleted(ScreenSet* set) {
  // Only the deepest set of the branch holds the wanted screen, so the completion of a parent set
  // is ignored.
  if (set != m_current) return;
  Screen* screen = set->GetScreen(m_screenName);
  if (!screen) {
    if (m_client)
      m_client->ReportError("Load screen failed. Screen not found", "ScreenMgr.cpp", 459);
    return;
  }
  if (m_openWhenLoaded) {
    AppendScreen(screen);
    OpenScreen(screen);
    m_openWhenLoaded = false;
  }
}

void ScreenMgr::DisposeSet(ScreenSet* set, unsigned remove) {
  // Disposal processes the action queue; an action run there cannot dispose sets in turn.
  if (!set || m_disposing) return;
  // While this is nonzero UpdateBranchPath refuses every path and Dispose returns at once, so
  // actions run during disposal cannot change the tree being walked.
  ++m_disposing;
  DisposeTree(set, remove);
  --m_disposing;
}

void ScreenMgr::DisposeTree(ScreenSet* set, unsigned remove) {
  // Hides the set's screens from FindScreen, so an action run below cannot find one by path and
  // open it again.
  set->m_disposing = true;
  // Backwards, because with removal each call takes the child out of this array. Going forwards,
  // removing child 0 would move child 1 into its place and skip it.
  for (int i = set->GetNumChildren() - 1; i >= 0; --i) DisposeTree(set->GetChild(i), remove);
  if (set->IsInited()) {
    set->BroadcastEvent(this, SCREEN_EVENT_SET_DISPOSED, 0);
    RemoveScreens(set);
  }
  // What the queue's actions may have opened again goes without events: its screens die here.
  for (int i = m_top; i >= 0; --i)
    if (m_open[i]->GetSet() == set) {
      for (int j = i; j < m_top; ++j) m_open[j] = m_open[j + 1];
      m_open[m_top--] = nullptr;
    }
  set->Dispose();
  set->m_disposing = false;
  if (set == m_current) {
    // Children come first, so the current set climbs one level at a time. Disposing the root of a
    // branch three deep takes the depth from 3 to 2, 1 and 0, and the current set ends as null.
    m_current = set->GetParent();
    if (m_depth > 0) --m_depth;
  }
  // Without removal the emptied set keeps its place in the tree and can be initialised again. With
  // it, the parent, branch and root pointers are cleared before the delete.
  if (!remove) return;
  if (ScreenSet* parent = set->GetParent()) parent->RemoveChild(set);
  for (ScreenSet*& s : m_branch)
    if (s == set) s = nullptr;
  if (set == m_root) m_root = nullptr;
  delete set;
}

// Tells whether the address lies in the screen array of a set in the tree. The screen itself is
// never read, so a pointer to one already freed may be passed.
bool ScreenMgr::IsLiveScreen(const Screen* screen) const {
  if (!screen) return false;
  struct Walk {
    static bool in(const ScreenSet* set, const Screen* screen) {
      if (!set) return false;
      if (screen >= set->m_screens && screen < set->m_screens + set->m_screenCount) return true;
      for (int i = 0; i < set->GetNumChildren(); ++i)
        if (in(set->GetChild(i), screen)) return true;
      return false;
    }
  };
  return Walk::in(m_root, screen);
}

// ---- Open screens -------------------------------------------------------------------------------
Screen* ScreenMgr::GetActiveScreen() const { return m_top >= 0 ? m_open[m_top] : nullptr; }

Screen* ScreenMgr::GetOpenScreen(int index) const {
  return index >= 0 && index <= m_top ? m_open[index] : nullptr;
}

int ScreenMgr::GetScreenIndex(const Screen* screen) const {
  for (int i = 0; i <= m_top; ++i)
    if (m_open[i] == screen) return i;
  return -1;
}

bool ScreenMgr::InsertScreen(Screen* screen, int position) {
  if (!screen) return false;
  // A screen already open counts as success, but it is not moved and hears no events.
  if (GetScreenIndex(screen) >= 0) return true;
  if (m_top + 1 >= MAX_OPEN) {
    if (m_client)
      m_client->ReportError("Insert screen failed. Too many open screens", __FILE__, __LINE__);
    return false;
  }
  if (position < 0) position = 0;
  // Positions run from 0 at the bottom to one above the top: with three screens open, 9 becomes 3.
  if (position > m_top + 1) position = m_top + 1;
  screen->m_draw = 0;
  // OpenScreen sets m_openedOnce, so a screen inserted and removed without being opened hears the
  // first-insert event again next time.
  if (!screen->m_openedOnce) screen->BroadcastEvent(this, SCREEN_EVENT_FIRST_INSERT, 0);
  screen->BroadcastEvent(this, SCREEN_EVENT_INSERTED, 0);
  if (ScreenAction* action = m_actions.CreateAction(SCREEN_ACTION_MAKE_DRAWABLE)) {
    action->Init(nullptr, -1, screen->GetRoot(), SCREEN_ACTION_MAKE_DRAWABLE, nullptr, 0);
    m_actions.PushAction(action);
  }
  // Focus changes hands only when the screen goes above an existing top one. Inserted lower down,
  // or into an empty list, it sends no focus events.
  if (m_top >= 0 && position > m_top) {
    if (ScreenObject* old = m_open[m_top]->GetRoot())
      old->ProcessEvent(this, SCREEN_EVENT_LOST_FOCUS, 0);
    if (ScreenObject* root = screen->GetRoot()) root->ProcessEvent(this, SCREEN_EVENT_GOT_FOCUS, 0);
  }
  // Moves from the top down, so no entry is overwritten before it has been copied.
  for (int i = m_top; i >= position; --i) m_open[i + 1] = m_open[i];
  m_open[position] = screen;
  ++m_top;
  return true;
}

// Returns the index the screen had on entry, or -1 if it was not open. It does not close the
// screen; that is up to CloseScreen.
int ScreenMgr::RemoveScreen(Screen* screen) {
  const int index = GetScreenIndex(screen);
  if (index < 0) return -1;
  if (index == m_top)
    if (ScreenObject* root = screen->GetRoot())
      root->ProcessEvent(this, SCREEN_EVENT_LOST_FOCUS, 0);
  screen->BroadcastEvent(this, SCREEN_EVENT_REMOVED, 0);
  screen->ShutoffAnimScenes();
  const int at = GetScreenIndex(screen);  // the broadcast may have moved it
  if (at >= 0) {
    for (int i = at; i < m_top; ++i) m_open[i] = m_open[i + 1];
    m_open[m_top--] = nullptr;
  }
  screen->m_draw = 0;
  // Whichever screen is now on top hears this, also when the removed one lay below it.
  if (Screen* top = GetActiveScreen())
    if (ScreenObject* root = top->GetRoot()) root->ProcessEvent(this, SCREEN_EVENT_GOT_FOCUS, 0);
  return index;
}

void ScreenMgr::RemoveTopScreen() {
  if (Screen* top = GetActiveScreen()) RemoveScreen(top);
}

void ScreenMgr::RemoveScreens(ScreenSet* set) {
  for (int i = m_top; i >= 0; --i) {
    Screen* screen = m_open[i];
    // The events sent for an earlier screen may have shortened the list, so the index is checked
    // against the top again.
    if (i > m_top || screen->GetSet() != set) continue;
    if (screen->m_state != Screen::CLOSED) CloseScreen(screen);
    screen->BroadcastEvent(this, SCREEN_EVENT_REMOVED, 0);
    const int at = GetScreenIndex(screen);
    // A handler of the broadcast may have removed the screen already.
    if (at < 0) continue;
    for (int j = at; j < m_top; ++j) m_open[j] = m_open[j + 1];
    m_open[m_top--] = nullptr;
  }
  // The queue runs while the set's screens still exist; actions of the set that remain after that
  // are dropped before the screens are freed.
  m_actions.Process(this, 0);
  m_actions.RemoveActions(set);
}

// Sends the events and sets the state, but does not put the screen in the open list; LoadScreen
// calls AppendScreen first for that.
void ScreenMgr::OpenScreen(Screen* screen) {
  if (!screen) return;
  if (!screen->m_openedOnce) {
    screen->BroadcastEvent(this, SCREEN_EVENT_FIRST_OPEN, 0);
    screen->m_openedOnce = true;
  }
  screen->m_state = Screen::OPEN;
  screen->BroadcastEvent(this, SCREEN_EVENT_OPENED, 0);
}

// The screen stays in the open list until RemoveScreen takes it out. The closed state is set
// before the event, so handlers already see it.
void ScreenMgr::CloseScreen(Screen* screen) {
  if (!screen) return;
  screen->m_state = Screen::CLOSED;
  screen->BroadcastEvent(this, SCREEN_EVENT_CLOSED, 0);
  ScreenInstancer::CloseScreen(screen);
}

// Returns the screen just closed, so that the caller can go on to remove it, or null when none is
// open.
Screen* ScreenMgr::CloseTopScreen() {
  Screen* top = GetActiveScreen();
  CloseScreen(top);
  return top;
}

// ---- Events, ticks and drawing ------------------------------------------------------------------
void ScreenMgr::FireEvent(int event, int param, unsigned force) {
  // A nonzero force passes both the blocking action and the disabled state.
  if (!force && (m_actions.IsActionBlockingEvents() || !m_eventsEnabled)) return;
  // For a second event since the last Idle, the actions queued by the first run now, so the event
  // goes to the screen they left on top.
  if (m_eventFired) m_actions.Process(this, 0);
  if (Screen* top = GetActiveScreen()) top->FireEvent(this, event, param, 1);
  m_eventFired = true;
}

void ScreenMgr::BroadcastEvent(int event, int top_only, int param) {
  if (top_only) {
    if (Screen* top = GetActiveScreen()) top->BroadcastEvent(this, event, param);
    return;
  }
  // Goes from the top down, and GetOpenScreen checks each index anew because a handler may remove
  // screens meanwhile. Blocking actions and disabled events do not hold a broadcast back.
  for (int i = m_top; i >= 0; --i)
    if (Screen* screen = GetOpenScreen(i)) screen->BroadcastEvent(this, event, param);
}

void ScreenMgr::Idle(int ms) {
  m_eventFired = false;
  InitBranchPath();
  // Actions run before the idle events and may change which screens are open. If one of them still
  // blocks events afterwards, no screen idles this tick.
  m_actions.Process(this, ms);
  if (m_actions.IsActionBlockingEvents()) return;
  for (int i = 0; i <= m_top; ++i) m_open[i]->ProcessIdleEvent(this);
}

void ScreenMgr::UpdateAnimations(int ms) {
  for (int i = 0; i <= m_top; ++i) m_open[i]->UpdateSceneAnimation(ms);
}

void ScreenMgr::Render() {
  if (!m_client) return;
  m_client->PreRender();
  // From the bottom up, so the top screen is drawn last. Each screen's set is made current before
  // it draws.
  for (int i = 0; i <= m_top; ++i) {
    m_client->SetCurrent(m_open[i]->GetSet());
    m_open[i]->RenderAll();
    m_client->Reset();
  }
  m_client->PostRender();
}

// ---- Shared state -------------------------------------------------------------------------------
void ScreenMgr::SetConfirmUser(int index, unsigned value, int count) {
  if (index < 0 || index > 3) return;
  m_shared[index] = int(value);
  if (count > 4) count = 4;
  // The event fires only when the first count slots are all nonzero: with a count of 2 and user 0
  // confirmed, confirming user 1 fires it. A count of 0 or less checks nothing and fires at once.
  // The slots are not cleared afterwards.
  for (int i = 0; i < count; ++i)
    if (!m_shared[i]) return;
  FireEvent(SCREEN_EVENT_USERS_CONFIRMED, 0, 0);
}

void ScreenMgr::ResetStagesTo(int value) {
  for (int& v : m_shared) v = value;
}

// Stages are numbered from 1 and use the same slots as the user confirmations: stage 2 is the slot
// of user 1. Setting one overwrites the other. A stage out of range reads as 0.
int ScreenMgr::GetStage(int stage) const {
  return stage >= 1 && stage <= 3 ? m_shared[stage - 1] : 0;
}

void ScreenMgr::SetStage(int stage, int value) {
  if (stage >= 1 && stage <= 3) m_shared[stage - 1] = value;
}

int ScreenMgr::GetConfirmUser(int index) const {
  return index >= 0 && index <= 3 ? m_shared[index] : 0;
}

// Returns 0 for a null handler or a full table. Duplicates are not filtered, so a pair registered
// twice is called twice.
int ScreenMgr::RegisterActionHandler(ActionHandler handler, int action_id) {
  if (!handler || m_handlerCount == MAX_HANDLERS) return 0;
  m_handlers[m_handlerCount++] = {handler, action_id};
  return 1;
}

// Calls every handler registered for the action's id, in the order of registration.
void ScreenMgr::ProcessRegisterActions(const ScreenAction* action) {
  for (int i = 0; i < m_handlerCount; ++i)
    if (m_handlers[i].action_id == action->m_id) m_handlers[i].handler(this, action);
}
