// screen_action.cpp -- actions and the action stack: the queue that only updates its head, with
// holding actions, continue-later actions set aside during a pass and local frames put in
// front; and the engine's own actions (focus, visibility, events, user confirmation, enabling,
// questions and else, and the screen-changing actions with their steps).

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "frontend/screen/screen.h"
#include "frontend/screen/screen_local.h"

// Runs the actions that screen events queue and implements the engine's own ones. CreateAction
// takes the client's action first, then an engine or animation one, then the plain ScreenAction;
// Init fills it, PushAction queues it, and Process updates the head of the queue, deleting it once
// m_running is cleared. Actions steer the pass through flags: m_holds stops it, m_continueLater
// lets the actions behind go on, and m_blocksEvents is what IsActionBlockingEvents looks for.
// Screen-changing actions spread their work over several passes by keeping a step number.
bool ScreenIntegerCompare(int subject, int type, int value) {
  switch (type) {
    case 0: return subject == value;
    case 1: return subject != value;
    case 2: return subject > value;
    case 3: return subject >= value;
    case 4: return subject < value;
    case 5: return subject <= value;
    // An unknown comparison type counts as not holding, so a question given one runs no
    // sub-actions.
    default: return false;
  }
}

// ---- The plain action ---------------------------------------------------------------------------
void ScreenAction::Init(ScreenEvent* event, int index, ScreenObject* object, int id,
                        ScreenParams* params, unsigned param) {
  m_event = event;
  m_index = index;
  m_object = object;
  m_id = id;
  m_params = params;
  m_param = param;
  // A fresh action runs and holds, so those behind it wait until one of its updates drops a flag.
  // m_continueLater and m_blocksEvents are left alone here, which is why constructors can preset
  // them.
  m_running = 1;
  m_holds = 1;
  m_extra = 0;
}

// Cuts the ties to the event, object and parameters but keeps m_running, m_id and the queue links.
// A cleared action therefore stays queued and still gets its update, so every Update has to cope
// with a null m_object and m_params.
void ScreenAction::Clear() {
  m_event = nullptr;
  m_object = nullptr;
  m_params = nullptr;
  m_index = -1;
}

// The plain action ends in a single update. With no object it counts as handled (1), and the
// client is told last, with that result, after the object and the register actions have had their
// turn.
void ScreenAction::Update(ScreenMgr* manager, ScreenActionStack& stack, int elapsed_ms) {
  const int handled = m_object ? m_object->HandleAction(manager, this) : 1;
  m_running = 0;
  m_holds = 0;
  manager->ProcessRegisterActions(this);
  if (ScreenClient* client = manager->GetClient()) client->HandleAction(manager, this, handled);
}

// ---- The stack ----------------------------------------------------------------------------------
void ScreenActionStack::Queue::Append(ScreenAction* action) {
  action->m_prev = tail;
  action->m_next = nullptr;
  if (tail)
    tail->m_next = action;
  else
    head = action;
  tail = action;
}

// Works from any place in the list, not just the head: a local frame may have been put before the
// action by the time Process sets it aside. The action itself is not deleted.
void ScreenActionStack::Queue::Unlink(ScreenAction* action) {
  if (action->m_prev)
    action->m_prev->m_next = action->m_next;
  else
    head = action->m_next;
  if (action->m_next)
    action->m_next->m_prev = action->m_prev;
  else
    tail = action->m_prev;
  action->m_prev = action->m_next = nullptr;
}

// Splices the whole other queue before this one, keeping its order, and leaves it empty: X, Y in
// front of A, B gives X, Y, A, B. An empty other queue changes nothing.
void ScreenActionStack::Queue::PutInFront(Queue& other) {
  if (!other.head) return;
  other.tail->m_next = head;
  if (head)
    head->m_prev = other.tail;
  else
    tail = other.tail;
  head = other.head;
  other.head = other.tail = nullptr;
}

// Returns null when MAX_LIVE_ACTIONS are alive; that is reported once until Dispose resets the
// flag. Each action made here counts in m_live, so it has to be freed through Delete, or the count
// never comes down again.
ScreenAction* ScreenActionStack::CreateAction(unsigned id) {
  ScreenClient* client = m_manager ? m_manager->GetClient() : ScreenUtil::GetScreenClient();
  if (m_live >= MAX_LIVE_ACTIONS) {
    if (!m_reportedFull && client)
      client->ReportError("Too many screen actions at once", __FILE__, __LINE__);
    m_reportedFull = true;
    return nullptr;
  }
  ScreenAction* action = client ? client->CreateAction(int(id)) : nullptr;
  if (!action) action = screen_create_engine_action(id);
  if (!action) action = new (SCREEN_MEM_ACTION, "Action") ScreenAction;
  if (action) ++m_live;
  return action;
}

void ScreenActionStack::Delete(ScreenAction* action) {
  --m_live;
  delete action;
}

// Null is accepted, so a refused CreateAction needs no check by the caller. While a local frame is
// open, actions collect in their own queue instead of the main one.
void ScreenActionStack::PushAction(ScreenAction* action) {
  if (!action) return;
  (m_local ? m_localQueue : m_main).Append(action);
}

// Closes the local frame and puts what it collected before the main queue, returning 1 if there
// was anything. If A is updating in A, B and the frame collected X and Y, the queue becomes X, Y,
// A, B, so both run before B in the same pass.
int ScreenActionStack::EndLocal() {
  if (!m_local) return 0;
  m_local = false;
  if (!m_localQueue.head) return 0;
  m_main.PutInFront(m_localQueue);
  return 1;
}

void ScreenActionStack::Process(ScreenMgr* manager, int elapsed_ms) {
  // An update may lead back into Process; the nested call has to do nothing, because the outer
  // loop still holds its head pointer.
  if (m_processing) return;
  m_processing = true;
  const u32 generation = m_generation;
  int updates = 0;
  while (ScreenAction* head = m_main.head) {
    if (!head->m_running) {
      m_main.Unlink(head);
      Delete(head);
      continue;
    }
    // Bounds a pass in which actions keep queueing others or neither hold nor end. What is left
    // stays queued for the next pass.
    if (updates++ == MAX_UPDATES_PER_PASS) break;
    m_updating = head;
    head->Update(manager, *this, elapsed_ms);
    m_updating = nullptr;
    // Dispose raises m_generation, so a difference means the queues were emptied under this loop.
    // The check has to come before head is read as a queue member, and there is nothing to put
    // back afterwards.
    if (generation != m_generation) {
      // Dispose ran inside the update: the lists are gone, and the action it spared is ours.
      Delete(head);
      return;
    }
    if (!head->m_running) continue;
    // Holding only counts while the action is still first. If its update put a local frame before
    // it, the loop goes on with that frame and comes back to this action in the same pass.
    if (m_main.head == head && head->m_holds) break;
    if (!head->m_continueLater) continue;
    // Setting it aside lets the actions behind it run and keeps it from being updated twice in one
    // pass.
    m_main.Unlink(head);
    m_aside.Append(head);
  }
  // Actions set aside return ahead of the rest in their old order, so the next pass updates them
  // first.
  m_main.PutInFront(m_aside);
  m_processing = false;
}

// The set-aside queue counts too, since this can be asked from within an update while a pass is
// under way. Ended actions are ignored even if their blocking flag is still set.
int ScreenActionStack::IsActionBlockingEvents() const {
  for (const Queue* q : {&m_main, &m_aside})
    for (const ScreenAction* a = q->head; a; a = a->m_next)
      if (a->m_running && a->m_blocksEvents) return 1;
  return 0;
}

void ScreenActionStack::RemoveFrom(Queue& queue, ScreenSet* set) {
  for (ScreenAction* a = queue.head; a;) {
    // Read before the action may be deleted below.
    ScreenAction* next = a->m_next;
    const Screen* screen = a->m_object ? a->m_object->GetScreen() : nullptr;
    if (screen && screen->GetSet() == set) {
      // Only a continue-later action is deleted outright; others are cleared and keep their place
      // in the queue. The one being updated must survive in any case, because Process still uses
      // it after Update returns.
      if (a->m_continueLater && a != m_updating) {
        queue.Unlink(a);
        Delete(a);
      } else {
        a->Clear();
      }
    }
    a = next;
  }
}

void ScreenActionStack::RemoveActions(ScreenSet* set) {
  RemoveFrom(m_main, set);
  RemoveFrom(m_localQueue, set);
  RemoveFrom(m_aside, set);
}

// May be called from within an update: the running action is unlinked and cleared but not freed,
// and the new generation tells Process to delete it and leave. m_processing is reset here because
// that early return skips the normal reset.
void ScreenActionStack::Dispose() {
  for (Queue* q : {&m_main, &m_localQueue, &m_aside}) {
    while (ScreenAction* a = q->head) {
      q->Unlink(a);
      if (a == m_updating)
        a->Clear();  // deleted by the pass that runs it
      else
        Delete(a);
    }
  }
  m_local = false;
  m_reportedFull = false;
  m_processing = false;
  m_updating = nullptr;
  ++m_generation;
}

// ---- Engine actions -----------------------------------------------------------------------------
namespace {

// What the engine's actions share: reading parameters (0, false or null when missing) and
// ending.
class EngineAction : public ScreenAction {
 protected:
  int Count() const { return GetNumParams(); }
  int Int(int i) const { return m_params ? m_params->GetInt(i) : 0; }
  bool Bool(int i) const { return m_params && m_params->GetBoolean(i); }
  f32 Float(int i) const { return m_params ? m_params->GetFloat(i) : 0.0f; }
  const char* Name(int i) const { return m_params ? m_params->GetName(i) : nullptr; }
  ScreenNode* Node(int i) const { return m_params ? m_params->GetScreenNode(i) : nullptr; }
  ScreenObject* Object(int i) const { return m_params ? m_params->GetScreenObject(i) : nullptr; }
  // Ends the action: Process deletes it when it next finds it at the head, and without m_holds the
  // pass moves on at once.
  void Done() {
    m_running = 0;
    m_holds = 0;
  }
  // Runs the sub-actions on the target object (none after the action was cleared).
  void RunSubActions(ScreenMgr* manager) {
    if (m_object) m_object->ProcessSubActions(manager, this, NO_CASE);
  }
  // The engine's own actions choose no case of their sub-action ranges.
  static constexpr int NO_CASE = -1;
};

// 1000 and 1014 move the focus to an object under its parent, stepping over disabled objects;
// 1071 clears an object's focus entries.
class ScreenSetFocusAction : public EngineAction {
 public:
  void Update(ScreenMgr* manager, ScreenActionStack&, int) override {
    Done();
    if (m_id == SCREEN_ACTION_CLEAR_FOCUS) {
      if (ScreenObject* object = Object(0)) object->ClearActiveObjects();
      return;
    }
    // The two forms order their parameters differently: the "at" form takes a focus index and then
    // the object, the other takes just the object.
    const bool at = m_id == SCREEN_ACTION_SET_FOCUS_AT;
    ScreenObject* target = Object(at ? 1 : 0);
    const int event_id = m_event ? m_event->GetId() : 0;
    ScreenObject* visited[MAX_STEPS];
    int steps = 0;
    // Follows the next-focus links until an enabled object turns up. Links among disabled objects
    // can form a ring, so a repeated object, or MAX_STEPS of them, ends the search with the focus
    // unchanged.
    while (target && !target->IsEnabled()) {
      for (int i = 0; i < steps; ++i)
        if (visited[i] == target) return;
      if (steps == MAX_STEPS) return;
      visited[steps++] = target;
      target = target->FindNextFocusObject(event_id);
    }
    ScreenObject* parent = target ? target->GetParent() : nullptr;
    if (!parent) return;
    // Without an explicit index, m_param from 1 to 3 picks that focus entry only if the parent
    // already has something there; otherwise entry 0 is used. With m_param 2 and entry 2 empty,
    // the focus goes to entry 0.
    int index = 0;
    if (at) {
      index = Int(0);
      if (index < 0 || index >= ScreenObject::FOCUS_COUNT) return;
    } else if (m_param >= 1 && m_param <= 3 && parent->GetFocus(int(m_param))) {
      index = int(m_param);
    }
    if (parent->GetFocus(index) != target) parent->SetFocus(manager, target, index, 1);
  }

 private:
  static constexpr int MAX_STEPS = 64;
};

// 1002, 1008, 1009: a node's visibility.
class ScreenVisibleAction : public EngineAction {
 public:
  void Update(ScreenMgr*, ScreenActionStack&, int) override {
    if (ScreenNode* node = Node(0)) node->SetVisible(Bool(1));
    Done();
  }
};

// 1007: a screen's draw flag by name; 1072: the target's screen made drawable, its scenes applied.
class SetScreenVisibleAction : public EngineAction {
 public:
  void Update(ScreenMgr* manager, ScreenActionStack&, int) override {
    Done();
    if (m_id == SCREEN_ACTION_MAKE_DRAWABLE) {
      if (Screen* screen = m_object ? m_object->GetScreen() : nullptr) {
        screen->m_draw = 1;
        // Zero elapsed time applies the playing scenes at their current time without moving them
        // on.
        screen->UpdateSceneAnimation(0);
      }
    } else if (Screen* screen = Count() ? manager->FindScreen(Name(0)) : nullptr) {
      screen->m_draw = Bool(1);
    }
  }
};

// 1004 fires an event at an object, 1032 broadcasts one to every open screen; the client hears
// of it after.
class ScreenSendObjectEventAction : public EngineAction {
 public:
  void Update(ScreenMgr* manager, ScreenActionStack& stack, int) override {
    Done();
    const bool fire = m_id == SCREEN_ACTION_SEND_EVENT;
    if (Count() < (fire ? 2 : 1)) return;
    const int event = m_params->GetResourceID(fire ? 1 : 0);
    // Actions queued by the event handlers go into a local frame, so they run right after this
    // action and before those already waiting behind it.
    stack.StartLocal();
    if (!fire)
      manager->BroadcastEvent(event, 0, int(m_param));
    else if (ScreenObject* object = Object(0))
      object->FireEvent(manager, event, int(m_param), 0);
    stack.EndLocal();
    // Called after the frame is closed, so actions the client pushes here join the end of the main
    // queue. It is called even when the target object was missing.
    if (ScreenClient* client = manager->GetClient()) client->HandleEvent(nullptr, event, 0);
  }
};

// 1018, 1028 to 1031: user confirmation and the stages.
class ScreenUserConfirmAction : public EngineAction {
 public:
  void Update(ScreenMgr* manager, ScreenActionStack&, int) override {
    Done();
    if (!Count()) return;
    // Stage 0 stands for the one in m_param: with parameter 0 and m_param 2 stage 2 is meant,
    // while parameter 3 means stage 3 whatever m_param holds. Confirming and resetting read the
    // parameter directly and do not use this fallback.
    const int stage = Int(0) ? Int(0) : int(m_param);
    switch (m_id) {
      case SCREEN_ACTION_CONFIRM_USER: manager->SetConfirmUser(Int(1) - 1, Bool(2), Int(0)); break;
      case SCREEN_ACTION_RESET_STAGE:
        if (Int(0))
          manager->SetStage(Int(0), 0);
        else
          manager->ResetStagesTo(0);
        break;
      case SCREEN_ACTION_SET_STAGE: manager->SetStage(stage, Int(1)); break;
      case SCREEN_ACTION_STAGE_UP: manager->SetStage(stage, manager->GetStage(stage) + 1); break;
      default: manager->SetStage(stage, manager->GetStage(stage) - 1); break;
    }
  }
};

// 1027: an object's enabled bit; 1073: the manager's events-enabled flag.
class ScreenEnableAction : public EngineAction {
 public:
  void Update(ScreenMgr* manager, ScreenActionStack&, int) override {
    Done();
    if (m_id == SCREEN_ACTION_EVENTS_ENABLED) {
      if (Count()) manager->SetEventsEnabled(Bool(0));
    } else if (Count() == 1) {
      if (m_object) m_object->SetEnabled(Bool(0));
    } else if (Count() > 1) {
      if (ScreenObject* object = Object(0)) object->SetEnabled(Bool(1));
    }
  }
};

// 1026: its sub-actions run on object 0.
class ScreenSetForwardAction : public EngineAction {
 public:
  void Update(ScreenMgr* manager, ScreenActionStack&, int) override {
    Done();
    if (ScreenObject* object = Object(0)) object->ProcessSubActions(manager, this, NO_CASE);
  }
};

// 1023: holds the queue and blocks events until its time has run.
class ScreenBlockEventsUntilAction : public EngineAction {
 public:
  // While it holds, the pass stops before looking at this flag. It matters in RemoveFrom, which
  // deletes the action along with its set instead of leaving it cleared in the queue.
  ScreenBlockEventsUntilAction() { m_continueLater = 1; }
  void Update(ScreenMgr*, ScreenActionStack&, int elapsed_ms) override {
    m_elapsed = screen_add_sat(m_elapsed, elapsed_ms);
    // The elapsed time of the first update counts too. With a limit of 500 and passes of 200 ms,
    // it holds at 200 and 400 and ends at 600; a limit of 0 ends at once.
    if (m_elapsed < Int(0)) {
      m_holds = 1;
      m_blocksEvents = 1;
    } else {
      Done();
    }
  }

 private:
  int m_elapsed = 0;
};

// 1050 to 1053 and 11001 compare a subject and run their sub-actions when it holds; 1054 and
// 1055 end at once.
class ScreenQuestionAction : public EngineAction {
 public:
  void Update(ScreenMgr* manager, ScreenActionStack&, int) override {
    Done();
    if (!Count()) return;
    // The usual layout is subject, comparison type, value. Missing type and value read as 0, which
    // asks whether the subject equals 0.
    int subject = 0, type = Int(1), value = Int(2);
    switch (m_id) {
      case SCREEN_ACTION_ASK_VISIBLE: {
        ScreenNode* node = Node(0);
        // A missing node counts as invisible, so asking for equal to 0 holds and the sub-actions
        // run.
        subject = node ? int(node->IsVisible()) : 0;
        break;
      }
      case SCREEN_ACTION_ASK_FOCUS: {
        ScreenObject* object = Object(0);
        ScreenObject* parent = object ? object->GetParent() : nullptr;
        // The focus index takes parameter 1 here, which moves the type and value one place on. An
        // object without a parent counts as not focused.
        subject = parent && parent->GetFocus(Int(1)) == object;
        type = Int(2);
        value = Int(3);
        break;
      }
      case SCREEN_ACTION_ASK_ENABLED: {
        ScreenObject* object = Object(0);
        subject = object && object->IsEnabled();
        break;
      }
      case SCREEN_ACTION_ASK_STAGE:
        subject = manager->GetStage(Int(0) ? Int(0) : int(m_param));
        break;
      case SCREEN_ACTION_ASK_GAME_VARIABLE:
        subject = ScreenControl::m_pGameVariables->GetInt(m_params->GetResourceID(0));
        break;
      default: return;  // 1054, 1055
    }
    if (ScreenIntegerCompare(subject, type, value)) RunSubActions(manager);
  }
};

// 1065: runs its sub-actions unless a question before it ran its own.
class ScreenElseAction : public EngineAction {
 public:
  void Update(ScreenMgr* manager, ScreenActionStack&, int) override {
    Done();
    // Init sets m_extra to 0, so the sub-actions run unless it was set in the meantime.
    if (!m_extra) RunSubActions(manager);
  }
};

// ---- Screen-changing actions --------------------------------------------------------------------
// They keep their step and the screen names they were given; each update blocks events until
// they end. A screen that does not resolve keeps them waiting (retrying the branch when the
// request failed, as a disc error may clear); it is reported once.
class ScreenChangeAction : public EngineAction {
 public:
  static constexpr int NAME_LENGTH = 128;

  // Copies both names into the action, cut at NAME_LENGTH, with a missing one becoming empty.
  // Later steps can then look up screens after Clear has nulled m_params.
  void Init(ScreenEvent* event, int index, ScreenObject* object, int id, ScreenParams* params,
            unsigned param) override {
    EngineAction::Init(event, index, object, id, params, param);
    for (int i = 0; i < 2; ++i) {
      const char* name = Name(i);
      std::snprintf(m_names[i], sizeof m_names[i], "%s", name ? name : "");
    }
  }

 protected:
  // Looks the screen up by name each time instead of keeping a pointer between passes, since it
  // may be loaded or disposed in between.
  Screen* Find(ScreenMgr* manager, int i) const { return manager->FindScreen(m_names[i]); }
  void Request(ScreenMgr* manager, int i) { m_failed = !manager->LoadScreen(m_names[i], 0); }
  // Another try while the screen is missing.
  void Waiting(ScreenMgr* manager, int i) {
    // The callers return after this without Done, so the action keeps holding the queue and tries
    // again in the next pass.
    if (m_failed) m_failed = !manager->InitBranchPath();
    if (m_reported) return;
    m_reported = true;
    char text[NAME_LENGTH + 32];
    std::snprintf(text, sizeof text, "Screen not found: %s", m_names[i]);
    if (ScreenClient* client = manager->GetClient()) client->ReportError(text, __FILE__, __LINE__);
  }
  static void Open(ScreenMgr* manager, Screen* screen) {
    manager->AppendScreen(screen);
    manager->OpenScreen(screen);
  }
  static void InsertAndOpen(ScreenMgr* manager, Screen* screen, int position) {
    manager->InsertScreen(screen, position);
    manager->OpenScreen(screen);
  }

  int m_step = 0;
  bool m_failed = false;
  bool m_reported = false;
  Screen* m_closed = nullptr;  // checked for life before each use
  int m_position = 0;
  char m_names[2][NAME_LENGTH + 1] = {};
};

// 1010: opens a screen, loading its sets first when needed.
class ScreenOpenScreenAction : public ScreenChangeAction {
 public:
  void Update(ScreenMgr* manager, ScreenActionStack&, int) override {
    if (!Count()) return Done();
    m_blocksEvents = 1;
    if (m_step == 0) {
      if (Screen* screen = Find(manager, 0)) {
        Open(manager, screen);
        return Done();
      }
      Request(manager, 0);
      // Set so that later passes only look for the screen and do not request it again.
      m_step = 1;
    }
    if (Screen* screen = Find(manager, 0)) {
      Open(manager, screen);
      return Done();
    }
    Waiting(manager, 0);
  }
};

// 1011: closes an open screen, then takes it out of the list.
class ScreenCloseScreenAction : public ScreenChangeAction {
 public:
  void Update(ScreenMgr* manager, ScreenActionStack&, int) override {
    if (!Count()) return Done();
    m_blocksEvents = 1;
    Screen* screen = Find(manager, 0);
    // Closing and removing take two passes, and the lookup above is repeated in the second. If the
    // screen has gone by then, there is nothing to remove and the action just ends.
    if (m_step == 0) {
      if (!screen || !screen->IsOpen()) return Done();
      manager->CloseScreen(screen);
      m_step = 1;
      return;
    }
    if (screen) manager->RemoveScreen(screen);
    Done();
  }
};

// 1003 and 1006: leave the top screen for another; 1006 then disposes the left screen's set.
class ScreenExitScreenAction : public ScreenChangeAction {
 public:
  void Update(ScreenMgr* manager, ScreenActionStack&, int) override {
    if (!Count()) return Done();
    m_blocksEvents = 1;
    const bool dispose = m_id == SCREEN_ACTION_EXIT_AND_DISPOSE;
    switch (m_step) {
      case 0:
        m_closed = manager->CloseTopScreen();
        m_step = 1;
        return;
      case 1:
        m_step = 2;
        // Only 1003 requests its destination here. 1006 goes straight on to look for it and makes
        // its request after the old set is disposed.
        if (!dispose) return Request(manager, 0);
        [[fallthrough]];
      case 2: {
        Screen* screen = Find(manager, 0);
        if (!screen) return Waiting(manager, 0);
        // Must come before Open puts another screen in the list. A closed screen that is no longer
        // the active one is left where it is.
        if (!dispose && manager->IsLiveScreen(m_closed) && manager->GetActiveScreen() == m_closed)
          manager->RemoveScreen(m_closed);
        Open(manager, screen);
        if (!dispose) return Done();
        m_step = 3;
        return;
      }
      default:
        if (manager->IsLiveScreen(m_closed)) {
          // The set is read before the screen is removed. Should disposing it clear this action,
          // the request below still works, because it uses the copied name.
          ScreenSet* set = m_closed->GetSet();
          manager->RemoveScreen(m_closed);
          manager->DisposeSet(set, 0);
        }
        Request(manager, 0);
        return Done();
    }
  }
};

// 1012: one open screen replaced by another at its place.
class ScreenReplaceScreenAction : public ScreenChangeAction {
 public:
  void Update(ScreenMgr* manager, ScreenActionStack&, int) override {
    if (Count() < 2) return Done();
    m_blocksEvents = 1;
    if (m_step == 0) {
      if (Screen* old = Find(manager, 0)) manager->CloseScreen(old);
      m_step = 1;
      return;
    }
    if (m_step == 1) {
      Screen* old = Find(manager, 0);
      // The place is kept for later passes, as the new screen may still have to load. Taking B out
      // of A, B, C gives 1, and D inserted at 1 makes A, D, C.
      m_position = old ? manager->RemoveScreen(old) : -1;
      if (m_position < 0) m_position = manager->GetNumOpenScreens();  // after the top
      m_step = 2;
      if (!Find(manager, 1)) return Request(manager, 1);
    }
    Screen* screen = Find(manager, 1);
    if (!screen) return Waiting(manager, 1);
    InsertAndOpen(manager, screen, m_position);
    Done();
  }
};

// 1013: to a screen through a transition screen, with an optional preload.
class ScreenTransitionScreenAction : public ScreenChangeAction {
 public:
  // Set before the first update, so events are blocked from the moment the action is in the main
  // queue, even while it waits its turn.
  ScreenTransitionScreenAction() { m_blocksEvents = 1; }
  void Update(ScreenMgr* manager, ScreenActionStack&, int) override {
    if (Count() < 2) return Done();
    m_blocksEvents = 1;
    // -1 stands for no preload, which is also what fewer than four parameters give.
    const int preload = Count() >= 4 ? Int(3) : -1;
    ScreenClient* client = manager->GetClient();
    switch (m_step) {
      case 0:
        m_closed = manager->CloseTopScreen();
        m_step = 1;
        return;
      case 1: {
        Screen* transition = Find(manager, 1);
        if (!transition) {
          // Step 1 repeats until the transition screen is there, so a flag of its own keeps the
          // request from being made in each pass.
          if (!m_requested) {
            m_requested = true;
            return Request(manager, 1);
          }
          return Waiting(manager, 1);
        }
        Open(manager, transition);
        m_step = 2;
        return;
      }
      case 2:
        if (preload != -1 && client) client->PreloadData(preload);
        if (manager->IsLiveScreen(m_closed)) manager->RemoveScreen(m_closed);
        Request(manager, 0);
        m_step = 3;
        return;
      case 3: {
        if (preload != -1 && client && !client->IsPreloadDataDone(preload)) return;
        Screen* destination = Find(manager, 0);
        if (!destination) return Waiting(manager, 0);
        // Puts the destination just under the top, where the transition screen is: with A, T the
        // place is 1, giving A, D, T. It is not opened yet; that waits until T is removed in the
        // last step.
        manager->InsertScreen(destination, manager->GetNumOpenScreens() - 1);
        if (Bool(2))
          if (Screen* top = manager->GetActiveScreen()) manager->CloseScreen(top);
        m_step = 4;
        return;
      }
      default:
        manager->RemoveTopScreen();
        if (Screen* top = manager->GetActiveScreen()) manager->OpenScreen(top);
        return Done();
    }
  }

 private:
  bool m_requested = false;
};

// 1025: a screen inserted before or after an open one.
class ScreenInsertScreenAction : public ScreenChangeAction {
 public:
  void Update(ScreenMgr* manager, ScreenActionStack&, int) override {
    if (Count() < 2) return Done();
    m_blocksEvents = 1;
    if (m_step == 0) {
      // A reference screen that cannot be found at the start ends the action before anything is
      // requested.
      if (!Find(manager, 0)) return Done();
      m_step = 1;
      if (!Find(manager, 1)) return Request(manager, 1);
    }
    Screen* screen = Find(manager, 1);
    if (!screen) return Waiting(manager, 1);
    Screen* reference = Find(manager, 0);
    const int at = reference ? manager->GetScreenIndex(reference) : -1;
    // With the reference at 1, a nonzero parameter 2 inserts before it at 1, and zero after it at
    // 2. If it left the open list during loading, the new screen goes on the end.
    const int position = at < 0 ? manager->GetNumOpenScreens() : Int(2) ? at : at + 1;
    InsertAndOpen(manager, screen, position);
    Done();
  }
};

template <class T>
ScreenAction* make() {
  return new (SCREEN_MEM_ACTION, "Action") T;
}

}  // namespace

// Ids not listed here go on to the animation actions. A null from there makes CreateAction fall
// back to the plain ScreenAction.
ScreenAction* screen_create_engine_action(unsigned id) {
  switch (id) {
    case SCREEN_ACTION_SET_FOCUS:
    case SCREEN_ACTION_SET_FOCUS_AT:
    case SCREEN_ACTION_CLEAR_FOCUS: return make<ScreenSetFocusAction>();
    case SCREEN_ACTION_VISIBLE:
    case SCREEN_ACTION_SHOW:
    case SCREEN_ACTION_HIDE: return make<ScreenVisibleAction>();
    case SCREEN_ACTION_SCREEN_VISIBLE:
    case SCREEN_ACTION_MAKE_DRAWABLE: return make<SetScreenVisibleAction>();
    case SCREEN_ACTION_SEND_EVENT:
    case SCREEN_ACTION_BROADCAST: return make<ScreenSendObjectEventAction>();
    case SCREEN_ACTION_CONFIRM_USER:
    case SCREEN_ACTION_RESET_STAGE:
    case SCREEN_ACTION_SET_STAGE:
    case SCREEN_ACTION_STAGE_UP:
    case SCREEN_ACTION_STAGE_DOWN: return make<ScreenUserConfirmAction>();
    case SCREEN_ACTION_ENABLE:
    case SCREEN_ACTION_EVENTS_ENABLED: return make<ScreenEnableAction>();
    case SCREEN_ACTION_FORWARD: return make<ScreenSetForwardAction>();
    case SCREEN_ACTION_BLOCK_EVENTS_UNTIL: return make<ScreenBlockEventsUntilAction>();
    case SCREEN_ACTION_ASK_VISIBLE:
    case SCREEN_ACTION_ASK_FOCUS:
    case SCREEN_ACTION_ASK_ENABLED:
    case SCREEN_ACTION_ASK_STAGE:
    case SCREEN_ACTION_ASK_ALL_STAGES:
    case SCREEN_ACTION_ASK_ANY_STAGE:
    case SCREEN_ACTION_ASK_GAME_VARIABLE: return make<ScreenQuestionAction>();
    case SCREEN_ACTION_ELSE: return make<ScreenElseAction>();
    case SCREEN_ACTION_OPEN_SCREEN: return make<ScreenOpenScreenAction>();
    case SCREEN_ACTION_CLOSE_SCREEN: return make<ScreenCloseScreenAction>();
    case SCREEN_ACTION_EXIT_SCREEN:
    case SCREEN_ACTION_EXIT_AND_DISPOSE: return make<ScreenExitScreenAction>();
    case SCREEN_ACTION_REPLACE_SCREEN: return make<ScreenReplaceScreenAction>();
    case SCREEN_ACTION_TRANSITION: return make<ScreenTransitionScreenAction>();
    case SCREEN_ACTION_INSERT_SCREEN: return make<ScreenInsertScreenAction>();
    default: return screen_create_anim_action(id);
  }
}
