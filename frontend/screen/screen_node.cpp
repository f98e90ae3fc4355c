// screen_node.cpp -- objects and controls: transforms on the matrix stack, colour, the render
// walk, events fired down focus chains and broadcast through trees, focus, animatable
// components with the event channels, and the controls' own actions; parameter lists and event
// records read by index.

#include <bit>
#include <cstring>

#include "frontend/screen/screen.h"
#include "frontend/screen/screen_local.h"

namespace {

// Brings object records to life: setters write transforms and colours into the record, Render
// carries them down the child records, and events end up as actions on the manager's action stack.
// FireEvent follows the focus slots and BroadcastEvent the child records; both finish with
// HandleEvent and then ProcessEvent, which creates and pushes the top actions. ProcessSubActions
// expands the nested ones when an action asks for it. Event tables and parameters are read through
// bounds-checked accessors that answer zero or null. An object's matrix stack has to exist before
// UpdateTransform can fill it or SetMatrixStack can link it to its parent.
ScreenClient* client() { return ScreenUtil::GetScreenClient(); }

// NaN fails both comparisons and comes out as 0, so the result is within 0 to 1 for every input.
f32 clamp01(f32 v) { return v > 1.0f ? 1.0f : v >= 0.0f ? v : 0.0f; }

// Selects the events that a broadcast also hands to child nodes that are not objects; other events
// stop at the objects.
bool broadcast_reaches_elements(int event) {
  switch (event) {
    case SCREEN_EVENT_FIRST_OPEN:
    case SCREEN_EVENT_SET_DISPOSED:
    case SCREEN_EVENT_OPENED:
    case SCREEN_EVENT_CLOSED:
    case SCREEN_EVENT_INSERTED:
    case SCREEN_EVENT_REMOVED: return true;
    default: return false;
  }
}

// Calls fn(node) for every child record's node of the object, in drawing order.
template <class Fn>
void for_each_child(const SEObject_t* record, Fn fn) {
  // A missing record or child list visits nothing, and child records without a node are skipped,
  // so fn never gets null.
  if (!record || !record->children) return;
  const SEElements_t* children = record->children;
  for (u32 i = 0; i < children->count; ++i)
    if (const SEBaseElement_t* child = children->at(i))
      if (ScreenNode* node = child->node) fn(node);
}

}  // namespace

// ---- Parameters and events ----------------------------------------------------------------------
const SEBaseAttribute_T* ScreenParams::At(int i) const {
  // The sign is tested before the cast to unsigned, and past the end the answer is null, which the
  // typed getters turn into 0 or null.
  return i >= 0 && u32(i) < count ? entries()[i].get() : nullptr;
}
int ScreenParams::GetType(int i) const {
  const SEBaseAttribute_T* a = At(i);
  return a ? int(a->type) : 0;
}
int ScreenParams::GetInt(int i) const {
  const SEBaseAttribute_T* a = At(i);
  return a ? int(a->value) : 0;
}
// The 32-bit word is reinterpreted, not converted: 0x3F800000 reads as 1.0 here, while GetInt
// gives 1065353216 for the same parameter.
f32 ScreenParams::GetFloat(int i) const {
  const SEBaseAttribute_T* a = At(i);
  return a ? std::bit_cast<f32>(a->value) : 0.0f;
}
const char* ScreenParams::GetName(int i) const {
  const SEBaseAttribute_T* a = At(i);
  // The word is about to be used as an address, so a parameter of any other type must be refused
  // here.
  if (!a || (a->type != SE_PARAM_STRING && a->type != SE_PARAM_SCREEN_NAME)) return nullptr;
  return word_to_addr<const char>(a->value);
}
ScreenNode* ScreenParams::GetScreenNode(int i) const {
  const SEBaseAttribute_T* a = At(i);
  // The word addresses a child record, not a node. The zero test has to come first because the
  // record is read to reach its node.
  if (!a || (a->type != SE_PARAM_NODE && a->type != SE_PARAM_OBJECT) || !a->value) return nullptr;
  return word_to_addr<SEBaseElement_t>(a->value)->node;
}
ScreenObject* ScreenParams::GetScreenObject(int i) const {
  return screen_as_object(GetScreenNode(i));
}

int ScreenEvent::GetAction(int i) const {
  return i >= 0 && u32(i) < action_count ? int(actions()[i].id) : 0;
}
ScreenParams* ScreenEvent::GetParams(int i) const {
  if (i < 0 || u32(i) >= action_count) return nullptr;
  return static_cast<ScreenParams*>(actions()[i].params.get());
}
// The result indexes the same action table as GetAction and GetParams, so nested actions are read
// with the same calls as top ones.
int ScreenEvent::GetStartOfSubAction(int i) const {
  return i >= 0 && u32(i) < action_count ? actions()[i].first_sub : 0;
}
int ScreenEvent::GetNumOfSubActions(int i) const {
  return i >= 0 && u32(i) < action_count ? actions()[i].sub_count : 0;
}

// ---- Objects ------------------------------------------------------------------------------------
ScreenObject::ScreenObject() {
  m_kind = SCREEN_KIND_OBJECT;
  // Starts with colour and transform marked as changed, so the first Render passes both on as new.
  m_changed = SCREEN_CHANGED_COLOR | SCREEN_CHANGED_TRANSFORM | 0x4;
  // A null channel marks a free slot, and -1 stands for no event.
  for (LastEvent& e : m_lastEvents) e = {nullptr, -1};
}

// Clearing the pointer makes a second call do nothing.
void ScreenObject::Dispose() {
  if (!m_stack) return;
  if (ScreenClient* c = client()) c->DestroyMatrixStack(m_stack);
  m_stack = nullptr;
}

ScreenMgr* ScreenObject::GetManager() const {
  return m_screen && m_screen->GetSet() ? m_screen->GetSet()->GetManager() : nullptr;
}

void ScreenObject::SetEnabled(bool enabled) {
  if (!m_record) return;
  if (enabled)
    m_record->flags |= SE_OBJECT_ENABLED;
  else
    m_record->flags &= ~SE_OBJECT_ENABLED;
}

void ScreenObject::CreateMatrixStack() {
  ScreenClient* c = client();
  ScreenMatrixStack* stack = c ? c->CreateMatrixStack() : nullptr;
  // m_stack is set only once the new stack is initialised and at identity; on failure it keeps its
  // previous value.
  if (!stack) return;
  stack->Init();
  stack->SetIdentity();
  m_stack = stack;
}

// Rebuilds the matrix from the record. Scale and rotation work about the pivot: with pivot x 10,
// scale 2, position 5 and no rotation or extra offset, a point at 12 goes to 2, 4, 14 and then 19,
// while the pivot itself lands on 15. Moving any step changes the result.
void ScreenObject::UpdateTransform() {
  const SETransform_t* t = m_record ? m_record->transform.get() : nullptr;
  if (!t) return;
  if (ScreenMatrixStack* s = m_stack) {
    const Screen3DVector minus_pivot = {-t->pivot[0], -t->pivot[1], -t->pivot[2]};
    const Screen3DVector scale = {t->scale[0], t->scale[1], t->scale[2]};
    const Screen3DVector pivot = {t->pivot[0], t->pivot[1], t->pivot[2]};
    const Screen3DVector position = {t->position[0], t->position[1], t->position[2]};
    const Screen3DVector extra = {m_extraOffset[0], m_extraOffset[1], m_extraOffset[2]};
    static constexpr Screen3DVector axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    s->SetIdentity();
    s->Translate(&minus_pivot);
    s->Scale(&scale);
    for (int i = 0; i < 3; ++i) s->Rotate(&axes[i], t->rotation[i]);
    s->Translate(&pivot);
    s->Translate(&position);
    s->Translate(&extra);
  }
  // Set even when the object has no stack of its own, so Render still reports the change to the
  // children.
  m_changed |= SCREEN_CHANGED_TRANSFORM;
}

// Each component is clamped to 0 to 1 before it is stored, so a scale can darken or fade but never
// brighten.
void ScreenObject::SetColorScale(const SEVec4_t* scale) {
  SETransform_t* t = m_record ? m_record->transform.get() : nullptr;
  if (!t) return;
  for (int i = 0; i < 4; ++i) t->color_scale.v[i] = clamp01(scale->v[i]);
  m_changed |= SCREEN_CHANGED_COLOR;
}

void ScreenObject::SetColorTranslation(const SEVec4_t* offset) {
  SETransform_t* t = m_record ? m_record->transform.get() : nullptr;
  if (!t) return;
  for (int i = 0; i < 4; ++i) t->color_offset.v[i] = clamp01(offset->v[i]);
  m_changed |= SCREEN_CHANGED_COLOR;
}

void ScreenObject::SetVisible(unsigned visible) {
  if (!m_record) return;
  if (visible)
    m_record->flags |= SE_OBJECT_DRAWS;
  else
    m_record->flags &= ~SE_OBJECT_DRAWS;
}

unsigned ScreenObject::IsVisible() { return m_record && (m_record->flags & SE_OBJECT_DRAWS); }

// Links the stacks into a tree that mirrors the objects. An object without a stack hands its
// parent's on unchanged, so its children attach to the nearest ancestor that has one.
void ScreenObject::SetMatrixStack(ScreenMatrixStack* parent) {
  ScreenMatrixStack* pass = parent;
  if (m_stack) {
    if (parent) parent->AddChild(m_stack);
    pass = m_stack;
  }
  for_each_child(m_record, [&](ScreenNode* node) { node->SetMatrixStack(pass); });
}

// A hidden object returns before m_changed is cleared, so changes made while it is hidden are
// still reported at its first visible draw. Its whole subtree is skipped with it.
void ScreenObject::Render(ScreenRenderInfo* info) {
  if (!m_record || !(m_record->flags & SE_OBJECT_DRAWS)) return;
  ScreenRenderInfo own;
  ScreenRenderInfo* pass = info;
  // Without a transform the parent's info goes to the children as it stands.
  if (const SETransform_t* t = m_record->transform) {
    own.changed = info->changed | m_changed;
    own.stack = m_stack ? m_stack : info->stack;
    for (int i = 0; i < 4; ++i) {
      // Scales multiply and offsets add on the way down: two nested scales of 0.5 give 0.25, and
      // offsets of 0.75 and 0.5 give 1.25, as the sums are not clamped here.
      own.scale[i] = info->scale[i] * t->color_scale.v[i];
      own.offset[i] = info->offset[i] + t->color_offset.v[i];
    }
    pass = &own;
  }
  for_each_child(m_record, [&](ScreenNode* node) { node->Render(pass); });
  m_changed = 0;
}

// Writes an animated value into the record through the matching setter, so that the change flags
// and the matrix follow it. The number of floats read from value depends on the component: one,
// three or four.
void ScreenObject::SetComponent(ScreenAnimControl* channel, f32* value, int bytes) {
  SETransform_t* t = m_record ? m_record->transform.get() : nullptr;
  auto copy3 = [&](f32* to) {
    // Without a transform the target pointer is null, so the copy must be skipped.
    if (t) std::memcpy(to, value, 3 * sizeof(f32));
    UpdateTransform();
  };
  switch (channel->component) {
    case SCREEN_COMPONENT_POSITION: return copy3(t ? t->position : nullptr);
    case SCREEN_COMPONENT_PIVOT: return copy3(t ? t->pivot : nullptr);
    case SCREEN_COMPONENT_ROTATION: return copy3(t ? t->rotation : nullptr);
    case SCREEN_COMPONENT_SCALE: return copy3(t ? t->scale : nullptr);
    // Only exactly 1.0 shows the object; an in-between value such as 0.99 hides it.
    case SCREEN_COMPONENT_VISIBLE: return SetVisible(value[0] == 1.0f);
    case SCREEN_COMPONENT_COLOR_SCALE: return SetColorScale(reinterpret_cast<SEVec4_t*>(value));
    case SCREEN_COMPONENT_COLOR_OFFSET:
      return SetColorTranslation(reinterpret_cast<SEVec4_t*>(value));
    case SCREEN_COMPONENT_ENABLED: return SetEnabled(value[0] == 1.0f);
    case SCREEN_COMPONENT_EVENT: break;
    default: return;
  }
  // An event channel: each new value is fired once as an event id; -1 only records.
  const int event = trunc_s32_sat(value[0]);
  // A restart of -1 forgets the last event, which lets the same id fire again when the channel
  // starts over.
  if (channel->restart == -1) SetLastEvent(channel, -1);
  if (event != -1) {
    // For the values 5, 5, -1, 5 the event fires on the first and last: the second equals the
    // recorded one, and -1 clears the record.
    if (event == GetLastEvent(channel)) return;
    if (ScreenMgr* manager = GetManager()) FireEvent(manager, event, 0, 0);
  }
  SetLastEvent(channel, event);
  channel->restart = 1;
}

int ScreenObject::GetLastEvent(ScreenAnimControl* channel) const {
  for (const LastEvent& e : m_lastEvents)
    if (e.channel == channel) return e.value;
  return -1;
}

// Keeps one slot per channel. Storing -1 frees the slot, since GetLastEvent answers -1 for an
// unknown channel anyway. If no slot is free the value is not kept, and the channel still reads as
// -1.
void ScreenObject::SetLastEvent(ScreenAnimControl* channel, int value) {
  for (LastEvent& e : m_lastEvents)
    if (e.channel == channel) {
      e = value == -1 ? LastEvent{nullptr, -1} : LastEvent{channel, value};
      return;
    }
  if (value == -1) return;
  for (LastEvent& e : m_lastEvents)
    if (!e.channel) {
      e = {channel, value};
      return;
    }
}

int ScreenObject::GetNumEvents() const {
  return m_record && m_record->events ? int(m_record->events->count) : 0;
}

ScreenEvent* ScreenObject::GetEvent(int index) const {
  // GetNumEvents is 0 when the record or its event list is missing, so this test also guards the
  // access below.
  if (index < 0 || index >= GetNumEvents()) return nullptr;
  return static_cast<ScreenEvent*>(m_record->events->at(u32(index)));
}

bool ScreenObject::HasEvent(int id) const {
  for (int i = 0; i < GetNumEvents(); ++i)
    if (const ScreenEvent* e = GetEvent(i); e && e->GetId() == id) return true;
  return false;
}

ScreenObject* ScreenObject::GetFocus(int index) const {
  return index >= 0 && index < FOCUS_COUNT ? m_focus[index] : nullptr;
}

// Focus can only go to a direct child. Null, a bad index or the child already in focus changes
// nothing and fires nothing; emptying the slots is left to ClearActiveObjects, which sends no
// events. The lost event goes out while the slot still holds the old object, the got event once it
// holds the new one.
void ScreenObject::SetFocus(ScreenMgr* manager, ScreenObject* focus, int index, int notify) {
  if (!focus || index < 0 || index >= FOCUS_COUNT || m_focus[index] == focus ||
      focus->m_parent != this)
    return;
  ScreenObject* old = m_focus[index];
  if (notify && old) old->FireEvent(manager, SCREEN_EVENT_LOST_FOCUS, index, 0);
  m_focus[index] = focus;
  if (notify) focus->FireEvent(manager, SCREEN_EVENT_GOT_FOCUS, index, 0);
}

void ScreenObject::ClearActiveObjects() {
  for (ScreenObject*& f : m_focus) f = nullptr;
}

// Finds where an event would move the focus without firing it. Actions are searched from the last
// back, so the last focus action in an event decides. The target is parameter 0 for a plain set
// and parameter 1 for a set at an index.
ScreenObject* ScreenObject::FindNextFocusObject(int event_id) const {
  for (int i = 0; i < GetNumEvents(); ++i) {
    const ScreenEvent* e = GetEvent(i);
    if (!e || e->GetId() != event_id) continue;
    for (int a = e->GetNumActions() - 1; a >= 0; --a) {
      const ScreenParams* params = e->GetParams(a);
      if (e->GetAction(a) == SCREEN_ACTION_SET_FOCUS)
        return params ? params->GetScreenObject(0) : nullptr;
      if (e->GetAction(a) == SCREEN_ACTION_SET_FOCUS_AT)
        return params ? params->GetScreenObject(1) : nullptr;
    }
  }
  return nullptr;
}

// The focus chain runs first, so the innermost focused object handles the event before its
// ancestors. At each object the client comes first, then HandleEvent, then the event's actions.
// The enabled test applies only where the call enters, since the recursion passes 0.
void ScreenObject::FireEvent(ScreenMgr* manager, int event, int param, unsigned only_if_enabled) {
  if (only_if_enabled == 1 && !IsEnabled()) return;
  // A param of 1 to 3 picks that focus slot if it is filled, otherwise slot 0: param 2 with an
  // empty slot 2 follows slot 0.
  const int index = param >= 1 && param <= 3 && m_focus[param] ? param : 0;
  if (ScreenObject* focus = m_focus[index]) focus->FireEvent(manager, event, param, 0);
  if (ScreenClient* c = client()) c->HandleEvent(this, event, param);
  HandleEvent(manager, event, param);
  ProcessEvent(manager, event, param);
}

// Children are served before the object itself. Unlike FireEvent, this neither tells the client
// nor tests whether objects are enabled.
void ScreenObject::BroadcastEvent(ScreenMgr* manager, int event, int param) {
  for_each_child(m_record, [&](ScreenNode* node) {
    if (ScreenObject* object = screen_as_object(node))
      object->BroadcastEvent(manager, event, param);
    else if (broadcast_reaches_elements(event))
      node->ProcessEngineEvent(manager, event);
  });
  HandleEvent(manager, event, param);
  ProcessEvent(manager, event, param);
}

// Every event record with this id contributes its top actions, in table order. Nested ones are
// left for ProcessSubActions; pushing them here would run them whatever their parent action
// decides.
void ScreenObject::ProcessEvent(ScreenMgr* manager, int event, int param) {
  if (!manager) return;
  ScreenActionStack& stack = manager->GetActionStack();
  for (int i = 0; i < GetNumEvents(); ++i) {
    ScreenEvent* e = GetEvent(i);
    if (!e || e->GetId() != event) continue;
    for (int a = 0; a < e->GetNumTopActions(); ++a) {
      ScreenAction* action = stack.CreateAction(unsigned(e->GetAction(a)));
      if (!action) continue;
      action->Init(e, a, this, e->GetAction(a), e->GetParams(a), unsigned(param));
      stack.PushAction(action);
    }
  }
}

void ScreenObject::ProcessSubActions(ScreenMgr* manager, const ScreenAction* action, int selector) {
  if (!manager || !action) return;
  // Getting here means the action's branch was taken, so an else that directly follows must not
  // run as well.
  if (ScreenAction* next = action->m_next; next && next->m_id == SCREEN_ACTION_ELSE)
    next->m_extra = 1;  // disarmed
  ScreenEvent* e = action->m_event;
  ScreenActionStack& stack = manager->GetActionStack();
  // EndLocal has to match this call on every path, so nothing between the two may return.
  stack.StartLocal();
  if (e && e->HasSubActions(action->m_index)) {
    const int first = e->GetStartOfSubAction(action->m_index);
    const int end = first + e->GetNumOfSubActions(action->m_index);
    int from = first, to = end;
    // The first case whose parameter 0 equals the selector narrows the range to itself. With
    // entries 4 to 6 and a match at 5, only 5 is pushed; with no match all three are.
    for (int k = first; k < end; ++k) {
      const ScreenParams* params = e->GetParams(k);
      if (e->GetAction(k) == SCREEN_ACTION_CASE && params && params->GetCount() > 0 &&
          params->GetInt(0) == selector) {
        from = k;
        to = k + 1;
        break;
      }
    }
    for (int k = from; k < to; ++k) {
      ScreenAction* sub = stack.CreateAction(unsigned(e->GetAction(k)));
      if (!sub) continue;
      // The sub-action keeps its table index k, by which its own nested actions can be found, and
      // inherits the param of the event that started it.
      sub->Init(e, k, this, e->GetAction(k), e->GetParams(k), action->m_param);
      stack.PushAction(sub);
    }
  }
  stack.EndLocal();
}

// The manager comes from the action's own object, but the sub-actions are created for this object.
void ScreenObject::ProcessSubActions(const ScreenAction* action, int selector) {
  ScreenObject* object = action ? action->m_object : nullptr;
  ProcessSubActions(object ? object->GetManager() : nullptr, action, selector);
}

// ---- Controls -----------------------------------------------------------------------------------
GameVariableDispatcher* ScreenControl::m_pGameVariables = &_staticDispatcher;

ScreenControl::ScreenControl() { m_kind2 = SCREEN_KIND_CONTROL; }

void ScreenControl::RegisterGameVariables(unsigned bank, GameVariables* variables) {
  m_pGameVariables->Register(variables);
}

namespace {

// Calls fn on every control of the screen: the root first when it is one, then every control
// below it, depth first.
template <class Fn>
void for_each_control(ScreenObject* object, Fn fn) {
  if (ScreenControl* control = screen_as_control(object)) fn(control);
  // Objects that are not controls are still descended into, so controls nested below them are
  // reached.
  for_each_child(object->GetRecord(), [&](ScreenNode* node) {
    if (ScreenObject* child = screen_as_object(node)) for_each_control(child, fn);
  });
}

}  // namespace

void ScreenControl::RefreshAllCollections(Screen* screen) {
  if (ScreenObject* root = screen ? screen->GetRoot() : nullptr)
    for_each_control(root, [](ScreenControl* c) { c->RefreshCollection(); });
}

void ScreenControl::RefreshAllOptions(Screen* screen) {
  if (ScreenObject* root = screen ? screen->GetRoot() : nullptr)
    for_each_control(root, [](ScreenControl* c) { c->RefreshOption(); });
}

void ScreenControl::RefreshAllCollections() { RefreshAllCollections(m_screen); }
void ScreenControl::RefreshAllOptions() { RefreshAllOptions(m_screen); }

// Returns 1 when the action was taken and 0 when it was not. An action without parameters is
// refused at once, which also covers the two refresh-all actions although they read none.
int ScreenControl::HandleAction(ScreenMgr* manager, const ScreenAction* action) {
  if (!action || action->GetNumParams() == 0) return 0;
  const ScreenParams* params = action->m_params;
  switch (action->m_id) {
    case SCREEN_ACTION_REFRESH: {
      ScreenNode* node = params->GetScreenNode(0);
      if (!node) return 0;
      // A refresh meant for another node is forwarded unchanged. For this control, parameter 1
      // chooses: 0 the collection, 1 the option, and other values do nothing but still count as
      // handled.
      if (node != this) {
        node->HandleAction(manager, action);
      } else if (params->GetInt(1) == 0) {
        RefreshCollection();
      } else if (params->GetInt(1) == 1) {
        RefreshOption();
      }
      return 1;
    }
    case SCREEN_ACTION_PASS_AS_2000:
    case SCREEN_ACTION_PASS_AS_2001: {
      ScreenNode* node = params->GetScreenNode(0);
      if (!node) return 0;
      // The incoming action is const and keeps its id; only the copy is renamed, with the same
      // parameters.
      ScreenAction copy(*action);
      copy.m_id = action->m_id == SCREEN_ACTION_PASS_AS_2000 ? SCREEN_ACTION_WIDGET_2000
                                                             : SCREEN_ACTION_WIDGET_2001;
      node->HandleAction(manager, &copy);
      return 1;
    }
    case SCREEN_ACTION_REFRESH_OPTIONS: RefreshAllOptions(); return 1;
    case SCREEN_ACTION_REFRESH_COLLECTIONS: RefreshAllCollections(); return 1;
    case SCREEN_ACTION_SET_OPTION:
      // The id is stored before the refresh so that a refresh reading it sees the new one.
      m_optionId = params->GetInt(0);
      RefreshOption();
      return 1;
    case SCREEN_ACTION_SET_COLLECTION:
      m_collectionId = params->GetInt(0);
      RefreshCollection();
      return 1;
    default: return 0;
  }
}
