// screen.h -- the screen engine: screen sets read from their "STRINGS" and "SCREEN" blocks and
// instanced into trees of nodes (objects, controls and the client's elements), events fired down
// focus chains and broadcast through trees, actions run on the manager's action stack, keyframed
// scene animation, the manager with its set tree, branch and open screens, and the game-variable
// banks that controls read. The engine reaches the game only through a ScreenClient.
#pragma once

#include <cstddef>

#include "frontend/screen/screen_file.h"
#include "kernel/file/hashtable.h"
#include "platform/types.h"

struct RwFrame;
struct _hvMemHeap;
struct GMTextureInfo_t;  // the game's texture-collection entry

class ScreenClient;
class ScreenMgr;
class ScreenSet;
class Screen;
class ScreenNode;
class ScreenObject;
class ScreenControl;
class ScreenAction;
class ScreenActionStack;
class ScreenAnimControl;
class ScreenMatrixStack;
class ScreenResourceLibrary;

// Memory tags the engine passes to the client's Malloc.
constexpr u32 SCREEN_MEM_INIT = screen_tag("INIT");
constexpr u32 SCREEN_MEM_ACTION = screen_tag("DNYA");

// Node kinds and the second kind of objects.
constexpr u32 SCREEN_KIND_BASE = screen_tag("BASE");
constexpr u32 SCREEN_KIND_OBJECT = screen_tag("OBJ ");
constexpr u32 SCREEN_KIND_CONTROL = screen_tag("SCtl");

// Changed flags of nodes and render walks.
constexpr u32 SCREEN_CHANGED_COLOR = 0x1;
constexpr u32 SCREEN_CHANGED_TRANSFORM = 0x2;

// Events the engine fires or broadcasts.
enum ScreenEngineEvent : int {
  SCREEN_EVENT_FIRST_OPEN = 1000,  // broadcast the first time a screen opens
  SCREEN_EVENT_SET_DISPOSED = 1001,
  SCREEN_EVENT_OPENED = 1002,
  SCREEN_EVENT_CLOSED = 1003,
  SCREEN_EVENT_GOT_FOCUS = 1004,  // param: the controller index
  SCREEN_EVENT_LOST_FOCUS = 1005,
  SCREEN_EVENT_USERS_CONFIRMED = 1020,
  SCREEN_EVENT_IDLE = 1029,
  SCREEN_EVENT_INSERTED = 1031,
  SCREEN_EVENT_REMOVED = 1032,
  SCREEN_EVENT_FIRST_INSERT = 1033,
};

// Actions the engine makes itself (the client is asked first).
enum ScreenEngineAction : int {
  SCREEN_ACTION_SET_FOCUS = 1000,
  SCREEN_ACTION_VISIBLE = 1002,
  SCREEN_ACTION_EXIT_SCREEN = 1003,
  SCREEN_ACTION_SEND_EVENT = 1004,
  SCREEN_ACTION_EXIT_AND_DISPOSE = 1006,
  SCREEN_ACTION_SCREEN_VISIBLE = 1007,
  SCREEN_ACTION_SHOW = 1008,
  SCREEN_ACTION_HIDE = 1009,
  SCREEN_ACTION_OPEN_SCREEN = 1010,
  SCREEN_ACTION_CLOSE_SCREEN = 1011,
  SCREEN_ACTION_REPLACE_SCREEN = 1012,
  SCREEN_ACTION_TRANSITION = 1013,
  SCREEN_ACTION_SET_FOCUS_AT = 1014,
  SCREEN_ACTION_PLAY_ANIM = 1016,
  SCREEN_ACTION_STOP_ANIM = 1017,
  SCREEN_ACTION_CONFIRM_USER = 1018,
  SCREEN_ACTION_PLAY_ANIM_BACKWARD = 1019,
  SCREEN_ACTION_ANIM_SPEED = 1020,
  SCREEN_ACTION_PLAY_ANIM_UNTIL = 1021,
  SCREEN_ACTION_SNAP_ANIM = 1022,
  SCREEN_ACTION_BLOCK_EVENTS_UNTIL = 1023,
  SCREEN_ACTION_WAIT_ANIM = 1024,
  SCREEN_ACTION_INSERT_SCREEN = 1025,
  SCREEN_ACTION_FORWARD = 1026,
  SCREEN_ACTION_ENABLE = 1027,
  SCREEN_ACTION_RESET_STAGE = 1028,
  SCREEN_ACTION_SET_STAGE = 1029,
  SCREEN_ACTION_STAGE_UP = 1030,
  SCREEN_ACTION_STAGE_DOWN = 1031,
  SCREEN_ACTION_BROADCAST = 1032,
  SCREEN_ACTION_ASK_VISIBLE = 1050,
  SCREEN_ACTION_ASK_FOCUS = 1051,
  SCREEN_ACTION_ASK_ENABLED = 1052,
  SCREEN_ACTION_ASK_STAGE = 1053,
  SCREEN_ACTION_ASK_ALL_STAGES = 1054,
  SCREEN_ACTION_ASK_ANY_STAGE = 1055,
  SCREEN_ACTION_ASK_ANIM = 1056,
  SCREEN_ACTION_CASE = 1060,
  SCREEN_ACTION_ELSE = 1065,
  SCREEN_ACTION_CLEAR_FOCUS = 1071,
  SCREEN_ACTION_MAKE_DRAWABLE = 1072,
  SCREEN_ACTION_EVENTS_ENABLED = 1073,
  SCREEN_ACTION_ASK_GAME_VARIABLE = 11001,
  // Control actions.
  SCREEN_ACTION_WIDGET_2000 = 2000,
  SCREEN_ACTION_WIDGET_2001 = 2001,
  SCREEN_ACTION_REFRESH = 2011,
  SCREEN_ACTION_PASS_AS_2000 = 2016,
  SCREEN_ACTION_PASS_AS_2001 = 2017,
  SCREEN_ACTION_REFRESH_OPTIONS = 2019,
  SCREEN_ACTION_REFRESH_COLLECTIONS = 2020,
  SCREEN_ACTION_SET_OPTION = 2030,
  SCREEN_ACTION_SET_COLLECTION = 2031,
};

// Animatable components of objects.
enum ScreenComponent : u32 {
  SCREEN_COMPONENT_POSITION = 0,
  SCREEN_COMPONENT_PIVOT = 5,
  SCREEN_COMPONENT_ROTATION = 6,
  SCREEN_COMPONENT_SCALE = 7,
  SCREEN_COMPONENT_VISIBLE = 20,
  SCREEN_COMPONENT_COLOR_SCALE = 21,
  SCREEN_COMPONENT_COLOR_OFFSET = 22,
  SCREEN_COMPONENT_EVENT = 23,
  SCREEN_COMPONENT_ENABLED = 24,
};

// ---- Memory -----------------------------------------------------------------------------------
// Engine objects take their memory from the client's Malloc (the game's is the wave heap, so
// their addresses fit the records' 32-bit words) and give it back through its Free. A failed
// allocation gives a null object.
class ScreenAllocated {
 public:
  static void* operator new(std::size_t size, u32 tag, const char* label) noexcept;
  static void operator delete(void* block) noexcept;
  static void operator delete(void* block, u32 tag, const char* label) noexcept;
};

// ---- Client -----------------------------------------------------------------------------------
struct ScreenRenderInfo;
class ScreenParams;

// The game's side of the engine; the base behaviours are given where the engine relies on them.
class ScreenClient {
 public:
  virtual void PrintObjectDepth(ScreenRenderInfo* info, int depth, int index) {}
  virtual ~ScreenClient() = default;
  virtual void* Malloc(unsigned long size, int tag, const char* label) = 0;
  virtual void Free(void* block) = 0;
  virtual ScreenResourceLibrary* CreateResourceLibrary(ScreenResourceLibrary* parent) = 0;
  virtual void DestroyResourceLibrary(ScreenResourceLibrary* library) = 0;
  virtual ScreenMatrixStack* CreateMatrixStack() = 0;
  virtual void DestroyMatrixStack(ScreenMatrixStack* stack) = 0;
  // An element node for a child record that is neither an object nor a group, or null.
  virtual ScreenNode* CreateElement(ScreenMgr* manager, Screen* screen, ScreenObject* parent,
                                    void* record) = 0;
  // The widget of a control code, or null (the object stays a plain object).
  virtual ScreenControl* CreateInstance(ScreenMgr* manager, int code, ScreenParams* params) = 0;
  // Reads the set's texts and blocks (ScreenInstancer::LoadSetData); 0 when it has no section.
  virtual int LoadScreenSet(ScreenSet* set) = 0;
  virtual int DoneLoadingSet(ScreenSet* set) { return 1; }
  virtual int LoadScreen(ScreenSet* set, Screen* screen, unsigned open) = 0;
  virtual void UnloadScreen(Screen* screen) = 0;  // ScreenInstancer::DestroyScreen
  // Unloads the art slot's sections down to the set's file id (negative: nothing).
  virtual void UnloadScreenSet(int file_id) = 0;
  virtual void PreRender() = 0;
  virtual void PostRender() = 0;
  virtual void SetCurrent(ScreenSet* set) = 0;
  virtual void Reset() = 0;
  virtual void SetRootTransformation(ScreenMatrixStack* stack) = 0;
  virtual void HandleEvent(ScreenObject* object, int event, int param) {}
  virtual void HandleAction(ScreenMgr* manager, const ScreenAction* action, int handled) {}
  virtual ScreenAction* CreateAction(int id) { return nullptr; }
  virtual int IsControllerActive(int controller) { return 1; }
  virtual void ReportError(const char* text, const char* file, int line) = 0;
  virtual void PreloadData(int id) {}
  virtual int IsPreloadDataDone(int id) { return 1; }
};

// Static forms of the client's operations, for code that has no manager at hand.
class ScreenUtil {
 public:
  static void SetScreenClient(ScreenClient* client);
  static ScreenClient* GetScreenClient() { return m_pClient; }
  static void* Malloc(unsigned long size, int tag, const char* label);  // null without a client
  static void Free(void* block);
  static void ReportError(const char* text, const char* file, int line);  // nothing without one
  // The 16-bit value of four hexadecimal digits (0-9, A-F); any other character counts as 0.
  static int ReadHexInt(const char* digits);

  static ScreenClient* m_pClient;
};

// ---- Resource libraries -------------------------------------------------------------------------
// A set's texts. The base knows none.
class ScreenResourceLibrary : public ScreenAllocated {
 public:
  explicit ScreenResourceLibrary(ScreenResourceLibrary* parent) : m_parent(parent) {}
  virtual ~ScreenResourceLibrary() = default;
  virtual const char* GetString(int index) { return nullptr; }
  virtual const char* GetString(const char* key) { return nullptr; }
  ScreenResourceLibrary* GetParent() const { return m_parent; }

 protected:
  ScreenResourceLibrary* m_parent;
};

// The game's library: texts by key (keys compare without case) in a table of 257 buckets on
// the given heap, falling back to the parent set's library for a key it lacks.
class rvScreenEngineResourceLibrary : public ScreenResourceLibrary {
 public:
  rvScreenEngineResourceLibrary(ScreenResourceLibrary* parent, _hvMemHeap* heap);
  ~rvScreenEngineResourceLibrary() override;  // frees every text
  using ScreenResourceLibrary::GetString;
  const char* GetString(const char* key) override;
  // Stores a copy of length bytes of text (and a terminating zero) under the key, freeing the
  // text the key had. False, with nothing changed, when no memory or table entry can be had.
  bool SetString(const char* key, const char* text, u32 length);
  // Reads a "STRINGS" block: every line "Strings/<language>/<key>/<value>" of the language
  // setting's language (0 and 5 "English-US", 1 "Spanish", 2 "German", 3 "French", 4
  // "Italian"; compared without case) stores the value decoded from its 6-character groups
  // under the key. Lines are read 2,047 characters at most; the rest of a longer line is read
  // as the next line. Null data reads nothing.
  void ReadStringData(const void* data, u32 length, s32 language_setting);

 private:
  hashtable m_table;
};
static constexpr s32 SCREEN_STRING_BUCKETS = 257;

// ---- Transform stacks ---------------------------------------------------------------------------
struct Screen3DVector {
  f32 x, y, z;
};

// A node's transform. Every operation after SetIdentity post-concatenates onto it.
class ScreenMatrixStack : public ScreenAllocated {
 public:
  virtual ~ScreenMatrixStack() = default;
  virtual void Init() = 0;
  virtual void Dispose() = 0;
  virtual void SetIdentity() = 0;
  virtual void AddChild(ScreenMatrixStack* child) = 0;  // the child's transform hangs below
  virtual void Rotate(const Screen3DVector* axis, f32 degrees) = 0;
  virtual void Scale(const Screen3DVector* scale) = 0;
  virtual void Translate(const Screen3DVector* offset) = 0;
};

// The game's stack: one renderer frame, made by Init and destroyed by Dispose (or deletion).
class rvScreenEngineMatrixStack : public ScreenMatrixStack {
 public:
  ~rvScreenEngineMatrixStack() override;
  void Init() override;
  void Dispose() override;
  void SetIdentity() override;
  void AddChild(ScreenMatrixStack* child) override;
  void Rotate(const Screen3DVector* axis, f32 degrees) override;
  void Scale(const Screen3DVector* scale) override;
  void Translate(const Screen3DVector* offset) override;
  RwFrame* GetFrame() const { return m_frame; }  // null before Init or when none could be made

 private:
  RwFrame* m_frame = nullptr;
};

// ---- Parameters and events ----------------------------------------------------------------------
// A parameter list. Indices past the list give 0, false or null; the string and node readers
// answer only for parameters of their types.
class ScreenParams : public SEAttributes_t {
 public:
  int GetCount() const { return int(count); }
  int GetType(int i) const;
  int GetInt(int i) const;
  f32 GetFloat(int i) const;
  int GetResourceID(int i) const { return GetInt(i); }
  u32 GetColor(int i) const { return u32(GetInt(i)); }  // red in the most significant byte
  bool GetBoolean(int i) const { return GetInt(i) == 1; }
  const char* GetName(int i) const;  // types 4 and 7
  const char* GetScreenName(int i) const { return GetName(i); }
  ScreenNode* GetScreenNode(int i) const;      // types 5 and 6: the named record's node
  ScreenObject* GetScreenObject(int i) const;  // the same when that node is an object

 private:
  const SEBaseAttribute_T* At(int i) const;
};

// An event record and its actions by index (out-of-range indices give 0 or null).
class ScreenEvent : public SEEvent_t {
 public:
  int GetId() const { return int(id); }
  int GetNumActions() const { return int(action_count); }
  int GetNumTopActions() const { return int(top_count); }
  int GetAction(int i) const;
  ScreenParams* GetParams(int i) const;
  bool HasSubActions(int i) const { return GetNumOfSubActions(i) != 0; }
  int GetStartOfSubAction(int i) const;
  int GetNumOfSubActions(int i) const;
};

// ---- Nodes --------------------------------------------------------------------------------------
// What the render walk hands down: changed flags, the transform and the colour to draw with.
struct ScreenRenderInfo {
  u32 changed;
  ScreenMatrixStack* stack;
  f32 scale[4];   // red, green, blue, alpha
  f32 offset[4];  // red, green, blue, alpha
};

// Any node of a screen's tree. SetVisible and IsVisible have no base behaviour.
class ScreenNode : public ScreenAllocated {
 public:
  ScreenNode() = default;
  virtual ~ScreenNode() = default;
  virtual void Init() {}
  virtual void Dispose() {}
  virtual void Render(ScreenRenderInfo* info) {}
  virtual void SetComponent(ScreenAnimControl* channel, f32* value, int bytes) {}
  virtual void SetVisible(unsigned visible) = 0;
  virtual unsigned IsVisible() = 0;
  virtual void ProcessEngineEvent(ScreenMgr* manager, int event) {}
  virtual int HandleAction(ScreenMgr* manager, const ScreenAction* action) { return 0; }
  virtual void SetMatrixStack(ScreenMatrixStack* parent) {}
  virtual int GetNumNodes() const { return 0; }
  virtual int NeedIdleProcessing() { return 0; }
  virtual void Close() {}

  bool IsObject() const { return m_kind == SCREEN_KIND_OBJECT; }

  u32 m_changed = 0;
  u32 m_kind = SCREEN_KIND_BASE;
  ScreenNode* m_nextIdle = nullptr;  // on the screen's idle list
};

// A node with children, events, focus, a transform and colour.
class ScreenObject : public ScreenNode {
 public:
  static constexpr int FOCUS_COUNT = 4;  // controller indices; 0 is the shared focus
  static constexpr int LAST_EVENT_COUNT = 10;

  ScreenObject();
  void Dispose() override;  // destroys its own matrix stack
  void Render(ScreenRenderInfo* info) override;
  void SetComponent(ScreenAnimControl* channel, f32* value, int bytes) override;
  void SetVisible(unsigned visible) override;  // record flag bit 0
  unsigned IsVisible() override;
  int HandleAction(ScreenMgr* manager, const ScreenAction* action) override { return 1; }
  void SetMatrixStack(ScreenMatrixStack* parent) override;
  virtual void HandleEvent(ScreenMgr* manager, int event, int param) {}

  void CreateMatrixStack();  // from the client; Init and SetIdentity
  void UpdateTransform();
  void SetColorScale(const SEVec4_t* scale);  // clamped to 0..1
  void SetColorTranslation(const SEVec4_t* offset);
  int GetNumEvents() const;
  ScreenEvent* GetEvent(int index) const;
  bool HasEvent(int id) const;
  ScreenObject* GetFocus(int index) const;  // null outside 0..3
  // Makes a direct child the focus at index (0..3); notify fires 1005 at the old focus and 1004
  // at the new one with the index as param.
  void SetFocus(ScreenMgr* manager, ScreenObject* focus, int index, int notify);
  void ClearActiveObjects();
  void SetParent(ScreenObject* parent) { m_parent = parent; }
  ScreenObject* GetParent() const { return m_parent; }
  // The object a 1000 or 1014 action of the event names, searching from the last action back.
  ScreenObject* FindNextFocusObject(int event_id) const;
  void FireEvent(ScreenMgr* manager, int event, int param, unsigned only_if_enabled);
  void BroadcastEvent(ScreenMgr* manager, int event, int param);
  void ProcessEvent(ScreenMgr* manager, int event, int param);
  void ProcessSubActions(ScreenMgr* manager, const ScreenAction* action, int selector);
  void ProcessSubActions(const ScreenAction* action, int selector);
  int GetLastEvent(ScreenAnimControl* channel) const;  // -1 when none is recorded
  void SetLastEvent(ScreenAnimControl* channel, int value);

  SEObject_t* GetRecord() const { return m_record; }
  Screen* GetScreen() const { return m_screen; }
  ScreenMgr* GetManager() const;  // through the screen's set, or null
  bool IsEnabled() const { return m_record && (m_record->flags & SE_OBJECT_ENABLED); }
  void SetEnabled(bool enabled);
  bool IsControl() const { return m_kind2 == SCREEN_KIND_CONTROL; }
  ScreenMatrixStack* GetMatrixStack() const { return m_stack; }

  f32 m_extraOffset[3] = {0, 0, 0};  // applied last in the transform
  SEObject_t* m_record = nullptr;
  Screen* m_screen = nullptr;
  ScreenObject* m_parent = nullptr;
  ScreenObject* m_focus[FOCUS_COUNT] = {};
  ScreenMatrixStack* m_stack = nullptr;
  u32 m_kind2 = SCREEN_KIND_OBJECT;
  struct LastEvent {
    ScreenAnimControl* channel;
    int value;
  } m_lastEvents[LAST_EVENT_COUNT];
};

class GameVariableDispatcher;

// An object bound to game variables: the base of every widget.
class ScreenControl : public ScreenObject {
 public:
  ScreenControl();
  void Init() override {}
  void Dispose() override { ScreenObject::Dispose(); }
  void Render(ScreenRenderInfo* info) override { ScreenObject::Render(info); }
  // The control actions 2011, 2016, 2017, 2019, 2020, 2030 and 2031 (with parameters); 1 when
  // handled.
  int HandleAction(ScreenMgr* manager, const ScreenAction* action) override;
  virtual void ProcessParams(ScreenParams* params) {}
  virtual void Update() {}
  virtual void RefreshCollection() {}
  virtual void RefreshOption() {}

  static void RegisterGameVariables(unsigned bank, class GameVariables* variables);
  // The screen's root when it is a control, then every control below it, depth first.
  static void RefreshAllCollections(Screen* screen);
  static void RefreshAllOptions(Screen* screen);
  void RefreshAllCollections();
  void RefreshAllOptions();

  int m_collectionId = -1;
  int m_collectionBank = 0;
  int m_optionId = -1;
  int m_optionBank = 0;
  u32 m_widgetWord = 0;

  static GameVariableDispatcher* m_pGameVariables;
};

// ---- Actions ------------------------------------------------------------------------------------
class ScreenAction : public ScreenAllocated {
 public:
  ScreenAction() = default;
  ScreenAction(const ScreenAction& other) = default;
  virtual ~ScreenAction() = default;
  // A plain action hands itself to its object's HandleAction, stops, runs the manager's
  // registered handlers and then the client's HandleAction.
  virtual void Update(ScreenMgr* manager, ScreenActionStack& stack, int elapsed_ms);
  virtual void Init(ScreenEvent* event, int index, ScreenObject* object, int id,
                    ScreenParams* params, unsigned param);
  void Clear();  // forgets event, object and parameters; index -1

  int GetId() const { return m_id; }
  int GetNumParams() const { return m_params ? m_params->GetCount() : 0; }

  u32 m_running = 0;
  u32 m_holds = 0;          // keeps every later action waiting while it runs at the head
  u32 m_blocksEvents = 0;   // the manager drops fired events while it runs
  u32 m_continueLater = 0;  // runs alongside the queue instead of holding it
  u32 m_extra = 0;          // cleared by Init; an else action's disarmed mark
  ScreenEvent* m_event = nullptr;
  int m_id = 0;
  int m_index = -1;
  unsigned m_param = 0;
  ScreenObject* m_object = nullptr;
  ScreenParams* m_params = nullptr;
  ScreenAction* m_prev = nullptr;
  ScreenAction* m_next = nullptr;
};

// The manager's queue of actions with its local frames.
class ScreenActionStack {
 public:
  // Updates one pass may run, and actions that may live at once: screens whose events start
  // each other without end still let the frame go on, in bounded memory.
  static constexpr int MAX_UPDATES_PER_PASS = 8192;
  static constexpr int MAX_LIVE_ACTIONS = 16384;

  void SetManager(ScreenMgr* manager) { m_manager = manager; }
  // The client's action for the id, else the engine's, else a plain action; null without memory
  // or beyond MAX_LIVE_ACTIONS (reported once).
  ScreenAction* CreateAction(unsigned id);
  void PushAction(ScreenAction* action);
  void StartLocal() { m_local = true; }
  int EndLocal();  // 1 when the local actions were put in front of the queue
  void Process(ScreenMgr* manager, int elapsed_ms);
  int IsActionBlockingEvents() const;
  void RemoveActions(ScreenSet* set);
  void Dispose();
  bool IsEmpty() const { return !m_main.head && !m_localQueue.head && !m_aside.head; }
  ScreenAction* GetHead() const { return m_main.head; }

 private:
  struct Queue {
    ScreenAction* head = nullptr;
    ScreenAction* tail = nullptr;
    void Append(ScreenAction* action);
    void Unlink(ScreenAction* action);
    void PutInFront(Queue& other);  // other's actions, in order, before this queue's; other empty
  };
  void RemoveFrom(Queue& queue, ScreenSet* set);
  void Delete(ScreenAction* action);

  ScreenMgr* m_manager = nullptr;
  bool m_processing = false;
  Queue m_main;
  Queue m_localQueue;
  Queue m_aside;  // continue-later actions set aside during a pass
  bool m_local = false;
  ScreenAction* m_updating = nullptr;  // the action whose Update runs
  u32 m_generation = 0;                // counts Dispose calls
  int m_live = 0;                      // actions made and not yet deleted
  bool m_reportedFull = false;
};

// type 0 ==, 1 !=, 2 >, 3 >=, 4 <, 5 <= (subject against value); any other type is false.
bool ScreenIntegerCompare(int subject, int type, int value);

// ---- Animation (views of the records, read in place) -------------------------------------------
enum AnimDirectionE : int { ANIM_FORWARD = 0, ANIM_BACKWARD = 1 };

class ScreenAnimKey : public SEAnimKey_t {
 public:
  u32 GetComponentCount() const { return float_count / 3; }
  const f32* Values() const { return floats(); }
  const f32* InTangents() const { return floats() + GetComponentCount(); }
  const f32* OutTangents() const { return floats() + 2 * GetComponentCount(); }
};

class ScreenAnimControl : public SEAnimControl_t {
 public:
  u32 GetNumKeys() const { return keys ? keys->count : 0; }
  ScreenAnimKey* GetKey(u32 i) const {
    return static_cast<ScreenAnimKey*>(keys ? keys->at(i) : nullptr);
  }
  // The channel's component size n (1..4): every key holds 3n floats, n taken from the first
  // key. 0 for a channel whose keys disagree or hold more than four components, which is
  // skipped.
  u32 GetComponentCount() const;
  // The value at ms into out (n floats); false for a channel without keys or a skipped one.
  bool GetValue(f32* out, int ms) const;
  int GetMinTime() const;  // the first key's time, 0 without keys
  int GetMaxTime() const;  // the last key's time, 0 without keys
  static f32 Ease(f32 t, f32 ease_out, f32 ease_in);
  static void ComputeHermiteBasis(f32 t, f32* basis);  // h00, h01, h10, h11
  static void CopyValue(f32* out, const ScreenAnimKey* key);
  bool Cycles() const { return after == SE_CHANNEL_CYCLE || after == SE_CHANNEL_CYCLE_TOO; }
};

class ScreenAnimEffect : public SEAnimEffect_t {
 public:
  // Drives the element's node at local_ms; true when the effect has finished.
  bool Process(int local_ms, int direction, SEElements_t* elements);
  ScreenNode* GetObject(SEElements_t* elements) const;  // null past the list
  int GetMaxTime() const;
  u32 GetNumChannels() const { return channels ? channels->count : 0; }
  ScreenAnimControl* GetChannel(u32 i) const {
    return static_cast<ScreenAnimControl*>(channels ? channels->at(i) : nullptr);
  }
};

class ScreenAnimScene : public SEAnimScene_t {
 public:
  void Play(AnimDirectionE direction, unsigned reset);
  void Stop();
  void Reset();
  void SnapToTime(int ms);
  void PlayUntilTime(int ms);
  void SetSpeed(f32 value) { speed = value; }
  int GetTime() const { return time; }
  int GetState() const { return (flags & SE_SCENE_PLAYING) ? 1 : 0; }
  AnimDirectionE GetDirection() const {
    return (flags & SE_SCENE_FORWARD) ? ANIM_FORWARD : ANIM_BACKWARD;
  }
  void SetDirection(AnimDirectionE direction);
  void ResetTime() { time = 0; }
  int GetMaxTime() const { return data ? data->max_time : 0; }
  int CalculateMaxTime() const;
  void Process(int elapsed_ms);
};

// ---- Sets, screens and the manager -------------------------------------------------------------
class Screen {
 public:
  static constexpr int NAME_LENGTH = 67;
  enum State : int { NEVER_OPENED = -1, OPEN = 0, CLOSED = 2 };

  void InitFresh();  // state -1, no name, not loaded, draw flag 1
  const char* GetName() const { return m_name; }
  bool SetName(const char* name);  // refused (false) beyond NAME_LENGTH characters
  SEObject_t* GetRootRecord() const { return m_record ? m_record->root.get() : nullptr; }
  ScreenObject* GetRoot() const;
  ScreenSet* GetSet() const { return m_set; }
  ScreenMgr* GetManager() const;
  void Dispose();  // the client unloads its nodes; its matrix stack is destroyed
  ScreenAnimScene* GetAnimScene(int index) const;  // null past the count
  int GetNumAnimScenes() const;
  void ShutoffAnimScenes();
  void UpdateSceneAnimation(int ms);
  void BroadcastEvent(ScreenMgr* manager, int event, int param);
  void FireEvent(ScreenMgr* manager, int event, int param, unsigned only_if_enabled);
  void ProcessIdleEvent(ScreenMgr* manager);
  void InitMatrixStack();
  void RenderAll();
  void SetHeadIdle(ScreenNode* node);
  bool IsOpen() const { return m_state == OPEN; }

  int m_state = NEVER_OPENED;
  bool m_openedOnce = false;
  char m_name[NAME_LENGTH + 1] = {};
  bool m_loaded = false;
  ScreenSet* m_set = nullptr;
  SEScreen_t* m_record = nullptr;
  u32 m_draw = 1;
  ScreenNode* m_idleHead = nullptr;
  ScreenMatrixStack* m_stack = nullptr;
};

class ScreenSet : public ScreenAllocated {
 public:
  static constexpr int NAME_LENGTH = 79;
  static constexpr int MAX_CHILDREN = 16;

  explicit ScreenSet(ScreenMgr* manager) : m_manager(manager) {}
  virtual ~ScreenSet() = default;
  // Makes the resource library (falling back to the parent's), destroying any earlier one.
  void Init();
  void DoneLoadingScreens();  // loaded; the manager's LoadCompleted, then the client's
  void Dispose();             // the screens and their array, the block and the library
  bool IsInited() const { return m_loaded; }
  const char* GetName() const { return m_name; }
  bool SetName(const char* name);  // refused beyond NAME_LENGTH characters; the old name stays
  int GetNumChildren() const { return m_childCount; }
  ScreenSet* GetChild(int index) const;
  ScreenSet* GetChild(const char* name) const;  // names compare without case
  int GetChildIndex(const char* name) const;
  bool AddChild(ScreenSet* child);  // refused beyond MAX_CHILDREN
  void RemoveChild(ScreenSet* child);
  ScreenSet* GetParent() const { return m_parent; }
  void SetParent(ScreenSet* parent) { m_parent = parent; }
  Screen* GetScreen(const char* name) const;  // names compare exactly
  int GetScreenIndex(const char* name) const;
  int GetNumScreens() const { return m_screenCount; }
  Screen* GetScreen(int index) const;
  void BroadcastEvent(ScreenMgr* manager, int event, int param);
  ScreenResourceLibrary* GetResourceLibrary() const { return m_library; }
  ScreenMgr* GetManager() const { return m_manager; }
  int GetFileID() const { return m_fileId; }
  void SetFileID(int file_id) { m_fileId = file_id; }
  SESet_t* GetBlock() const { return m_block; }

  int m_fileId = -1;  // the set's section among the client's slot files; -1 none
  ScreenResourceLibrary* m_library = nullptr;
  SESet_t* m_block = nullptr;
  bool m_loaded = false;
  int m_screenCount = 0;
  Screen* m_screens = nullptr;
  ScreenSet* m_children[MAX_CHILDREN] = {};
  int m_childCount = 0;
  ScreenSet* m_parent = nullptr;
  char m_name[NAME_LENGTH + 1] = {};
  ScreenMgr* m_manager;
  bool m_disposing = false;  // its screens are being taken down
};

class ScreenMgr {
 public:
  static constexpr int MAX_PATH_PARTS = 10;
  static constexpr int PATH_LENGTH = 127;
  static constexpr int SCREEN_NAME_LENGTH = 63;
  static constexpr int MAX_OPEN = 16;
  static constexpr int MAX_HANDLERS = 16;
  typedef int (*ActionHandler)(ScreenMgr* manager, const ScreenAction* action);

  ScreenMgr() = default;
  virtual void Init(ScreenClient* client);  // sets the client (ScreenUtil's too) and resets
  virtual void Dispose(unsigned also_actions);
  virtual ~ScreenMgr();
  virtual void LoadCompleted(ScreenSet* set);
  void Reset();

  bool LoadScreen(const char* path, unsigned open_when_loaded);
  Screen* FindScreen(const char* path, Screen** out = nullptr);
  Screen* GetActiveScreen() const;
  int GetScreenIndex(const Screen* screen) const;
  int GetNumOpenScreens() const { return m_top + 1; }
  Screen* GetOpenScreen(int index) const;  // bottom first; null outside the list
  bool AppendScreen(Screen* screen) { return InsertScreen(screen, m_top + 1); }
  // False, with a report, when the list is full; a screen already in it stays where it is.
  bool InsertScreen(Screen* screen, int position);
  int RemoveScreen(Screen* screen);  // its former position, or -1
  void RemoveTopScreen();
  void RemoveScreens(ScreenSet* set);
  void OpenScreen(Screen* screen);
  void CloseScreen(Screen* screen);
  Screen* CloseTopScreen();
  void FireEvent(int event, int param, unsigned force);
  void BroadcastEvent(int event, int top_only, int param);
  void Idle(int ms);
  void UpdateAnimations(int ms);
  void Render();
  void SetConfirmUser(int index, unsigned value, int count);
  void ResetStagesTo(int value);
  int GetStage(int stage) const;  // 0 outside 1..3
  void SetStage(int stage, int value);
  int GetConfirmUser(int index) const;                              // 0 outside 0..3
  int RegisterActionHandler(ActionHandler handler, int action_id);  // 0 when the table is full
  void ProcessRegisterActions(const ScreenAction* action);
  bool InitBranchPath();
  int UpdateBranchPath(const char* path);  // the number of leading sets that matched; -1 failed
  static int SplitPath(char* path, const char* delimiters, char** parts, int max);
  ScreenSet* FindParent(ScreenSet* set) const { return set ? set->GetParent() : nullptr; }
  void DisposeSet(ScreenSet* set, unsigned remove);
  bool IsLiveScreen(const Screen* screen) const;  // a screen of a set of the tree

  ScreenClient* GetClient() const { return m_client; }
  ScreenActionStack& GetActionStack() { return m_actions; }
  ScreenSet* GetRootSet() const { return m_root; }
  ScreenSet* GetCurrentSet() const { return m_current; }
  int GetBranchDepth() const { return m_depth; }
  ScreenSet* GetBranchSet(int depth) const;
  bool AreEventsEnabled() const { return m_eventsEnabled; }
  void SetEventsEnabled(bool enabled) { m_eventsEnabled = enabled; }

 private:
  void ForgetSet(ScreenSet* set);
  void DisposeTree(ScreenSet* set, unsigned remove);

  ScreenClient* m_client = nullptr;
  bool m_openWhenLoaded = false;
  bool m_eventsEnabled = true;
  int m_depth = -1;
  ScreenSet* m_branch[MAX_PATH_PARTS] = {};
  char m_path[PATH_LENGTH + 1] = {};
  char m_screenName[SCREEN_NAME_LENGTH + 1] = {};
  ScreenSet* m_root = nullptr;
  ScreenSet* m_current = nullptr;
  Screen* m_open[MAX_OPEN] = {};
  int m_top = -1;
  ScreenActionStack m_actions;
  int m_shared[4] = {};  // stages 1..3 in entries 0..2; the user-confirm flags 0..3
  struct Handler {
    ActionHandler handler;
    int action_id;
  } m_handlers[MAX_HANDLERS] = {};
  int m_handlerCount = 0;
  bool m_eventFired = false;
  int m_disposing = 0;  // a set disposal is under way
};

// ---- Instancing
// -----------------------------------------------------------------------------------
class ScreenInstancer {
 public:
  // Checks the block whole (every offset inside it and 4-aligned, every count within it, every
  // record met once, string and node references, nesting), relocates it in place the first
  // time (magic 'SSET': swapped to native order, offsets made addresses, magic 'DONE'), then
  // instances every screen. False, creating nothing and changing nothing, for a null block, a
  // block that fails a check (reported with the set's name) or one another set has instanced.
  static bool LoadSetData(ScreenSet* set, void* block, unsigned length, void* unused);
  static void CreateScreen(Screen* screen, SEScreen_t* record);
  static ScreenObject* CreateObject(ScreenMgr* manager, Screen* screen, ScreenObject* parent,
                                    SEObject_t* record);
  static void CreateElements(ScreenMgr* manager, Screen* screen, ScreenObject* object,
                             SEElements_t* children);
  static void ProcessControls(SEObject_t* record);
  static void DestroyScreen(Screen* screen);
  static void DestroyObject(ScreenObject* object);
  static void CloseScreen(Screen* screen);
  static void CloseObject(ScreenObject* object);
  // Whether another set holds the block instanced.
  static bool IsBlockInUse(const void* block, unsigned length);
  // Lets the block be instanced again (the set disposing it calls this).
  static void ReleaseBlock(SESet_t* block);
};

// ---- Game variables
// -------------------------------------------------------------------------------- A bank of game
// variables: plain values by option id, collections by collection id.
class GameVariables {
 public:
  GameVariables() = default;
  virtual void Init() {}
  virtual void Dispose() {}
  virtual int HandleAction(ScreenMgr* manager, const ScreenAction* action) { return 0; }
  virtual void HandleEvent(ScreenObject* object, int event, int param) {}
  virtual int GetInt(int id) = 0;
  virtual int IsValidInt(int id, int value, int extra) { return 1; }
  virtual void SetInt(int id, int value) = 0;
  virtual f32 GetFloat(int id) = 0;
  virtual void SetFloat(int id, f32 value) = 0;
  virtual const char* GetString(int id) = 0;
  virtual void SetString(int id, const char* text) = 0;
  virtual void GetIntArray(int id, int* values, int count) = 0;
  virtual void SetIntArray(int id, int* values, int count) = 0;
  virtual int IsValidOption(int id) { return 1; }
  virtual int GetRowState(int id, int row) { return 0; }
  virtual void SetRowState(int id, int row, int state) {}
  virtual int GetColState(int id, int column) { return 0; }
  virtual void SetColState(int id, int column, int state) {}
  virtual int GetStringCollection(int id, char*** out) = 0;
  virtual int GetStringMatrixCollection(int id, char*** out, int& columns) = 0;
  virtual void FreeStringCollection(int id, char** list, unsigned count) = 0;
  virtual int GetNumStrings(int id) = 0;
  virtual int GetTextureCollection(int id, GMTextureInfo_t* out, unsigned& per_row) = 0;
  virtual void FreeTextureCollection(int id, GMTextureInfo_t* list) = 0;
  virtual ~GameVariables() = default;

  void SetOptionRange(unsigned low, unsigned high) {
    m_optionLow = low;
    m_optionHigh = high;
  }
  void SetCollectionRange(unsigned low, unsigned high) {
    m_collectionLow = low;
    m_collectionHigh = high;
  }
  bool IsValidOptionRange(unsigned id) const { return m_optionLow <= id && id <= m_optionHigh; }
  bool IsValidCollectionRange(unsigned id) const {
    return m_collectionLow <= id && id <= m_collectionHigh;
  }

  unsigned m_optionLow = 0, m_optionHigh = 0;
  unsigned m_collectionLow = 0, m_collectionHigh = 0;
  u32 m_unused = 0;
  GameVariables* m_next = nullptr;  // in the dispatcher's chain
};

// Routes requests to the first bank (in registration order) whose range holds the id; with no
// such bank the neutral answer is given. The bank number is carried, not used for routing.
class GameVariableDispatcher {
 public:
  void Register(GameVariables* bank);  // appended once
  void Unregister(GameVariables* bank);
  GameVariables* GetHead() const { return m_head; }
  GameVariables* FindOptionBank(int id) const;
  GameVariables* FindCollectionBank(int id) const;

  int GetInt(int bank, int id);  // 0
  int GetInt(int id) { return GetInt(-1, id); }
  void SetInt(int bank, int id, int value);
  int IsValidInt(int bank, int id, int value, int extra);  // 1
  const char* GetString(int bank, int id);                 // null
  void SetString(int bank, int id, const char* text);
  void SetString(int id, const char* text) { SetString(-1, id, text); }
  void GetIntArray(int bank, int id, int* values, int count);
  void SetIntArray(int bank, int id, int* values, int count);
  int IsValidOption(int bank, int id);  // 0
  int GetRowState(int bank, int id, int row);
  void SetRowState(int bank, int id, int row, int state);
  int GetColState(int bank, int id, int column);
  void SetColState(int bank, int id, int column, int state);
  int GetStringCollection(int bank, int id, char*** out);  // 0 and a null list
  int GetStringMatrixCollection(int bank, int id, char*** out, int& columns);
  void FreeStringCollection(int bank, int id, char** list, unsigned count);
  int GetTextureCollection(int bank, int id, GMTextureInfo_t* out, unsigned& per_row);
  int GetTextureCollection(int id, GMTextureInfo_t* out, unsigned& per_row) {
    return GetTextureCollection(-1, id, out, per_row);
  }
  void FreeTextureCollection(int bank, int id, GMTextureInfo_t* list);
  void FreeTextureCollection(int id, GMTextureInfo_t* list) { FreeTextureCollection(-1, id, list); }
  // 2011, 2016 and 2017 with parameters go to the node parameter 0 names (the last two as 2000
  // and 2001) and give 1; any other action is offered to every bank and gives 0.
  int HandleAction(ScreenMgr* manager, const ScreenAction* action);
  // Null object: the first bank; a control: the bank whose option range holds its option id.
  void HandleEvent(ScreenObject* object, int event, int param);

 private:
  GameVariables* m_head = nullptr;
};

// The engine's one dispatcher (ScreenControl::m_pGameVariables points at it).
extern GameVariableDispatcher _staticDispatcher;

// ---- The set's section in the client's art slot ------------------------------------------------
struct rv_file_table;
// Where a set's blocks lie once its section is loaded.
struct ScreenSetSection {
  int file_id;  // the section's 0-based position among the slot's files
  void* strings;
  u32 strings_length;
  void* screen;
  u32 screen_length;
};
// Makes the bundle current, finds "scr_<set name>.sec" in it, queues it into the slot unless it
// is there already and waits for it; fills out (missing blocks: null and 0). False when the
// section is not in the bundle, or when its block is instanced by another live set (the slot is
// then left as it was and the set owns no file).
bool screen_set_load_section(ScreenSet* set, rv_file_table* bundle, s32 slot,
                             ScreenSetSection* out);
// Unloads the slot's last file until only file_id files remain (negative: nothing).
void screen_set_unload_sections(s32 slot, int file_id);
