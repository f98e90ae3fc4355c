// screen_fixture.h -- the screen engine's tests: a client standing in for the game's (memory from
// the wave heap, the game's transform stacks and text libraries, elements and one widget that
// note what reaches them, sets read from blocks the set writer made, a log of the events and
// actions it hears of), and a manager on it with the renderer kit started for the frames.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "frontend/screen/screen.h"
#include "tests/renderkit/rk_fixture.h"
#include "tools/screenwriter.h"

// An element: notes the components, engine events and draws that reach it.
class TestElement : public ScreenNode {
 public:
  explicit TestElement(SEBaseElement_t* record) : record(record) {}
  void SetVisible(unsigned v) override { visible = v; }
  unsigned IsVisible() override { return visible; }
  void SetComponent(ScreenAnimControl* channel, f32* value, int bytes) override;
  void ProcessEngineEvent(ScreenMgr*, int event) override { events.push_back(event); }
  void Render(ScreenRenderInfo* info) override;
  void SetMatrixStack(ScreenMatrixStack* stack) override { this->stack = stack; }
  int NeedIdleProcessing() override { return idle; }
  void Close() override { ++closed; }

  SEBaseElement_t* record;
  unsigned visible = 1;
  int idle = 0;
  int closed = 0;
  ScreenMatrixStack* stack = nullptr;
  std::vector<int> events;
  u32 last_component = ~0u;
  std::vector<f32> last_value;
  int renders = 0;
  ScreenRenderInfo last_info = {};
};

// The one widget (code 'TEST'): notes its parameters, refreshes and the actions handed to it.
class TestControl : public ScreenControl {
 public:
  void ProcessParams(ScreenParams* params) override { param_count = params->GetCount(); }
  void Init() override { ++inits; }
  void RefreshCollection() override { ++collection_refreshes; }
  void RefreshOption() override { ++option_refreshes; }
  int HandleAction(ScreenMgr* manager, const ScreenAction* action) override;
  void HandleEvent(ScreenMgr*, int event, int param) override { events.push_back(event); }

  int param_count = -1;
  int inits = 0;
  int collection_refreshes = 0;
  int option_refreshes = 0;
  std::vector<int> actions;  // ids handed to HandleAction
  std::vector<int> events;
};

constexpr u32 TEST_WIDGET = screen_tag("TEST");
// Client actions of the tests: 9100 holds the queue for integer 0 updates; 9101 is a plain action
// that the client's HandleAction notes.
constexpr int TEST_ACTION_HOLD = 9100;

class TestClient : public ScreenClient {
 public:
  void* Malloc(unsigned long size, int tag, const char* label) override;
  void Free(void* block) override;
  ScreenResourceLibrary* CreateResourceLibrary(ScreenResourceLibrary* parent) override;
  void DestroyResourceLibrary(ScreenResourceLibrary* library) override { delete library; }
  ScreenMatrixStack* CreateMatrixStack() override {
    return new (SCREEN_MEM_INIT, "SS-Stack") rvScreenEngineMatrixStack;
  }
  void DestroyMatrixStack(ScreenMatrixStack* stack) override { delete stack; }
  ScreenNode* CreateElement(ScreenMgr*, Screen*, ScreenObject*, void* record) override;
  ScreenControl* CreateInstance(ScreenMgr*, int code, ScreenParams*) override;
  int LoadScreenSet(ScreenSet* set) override;
  int LoadScreen(ScreenSet*, Screen*, unsigned) override { return 1; }
  void UnloadScreen(Screen* screen) override { ScreenInstancer::DestroyScreen(screen); }
  void UnloadScreenSet(int file_id) override;
  void PreRender() override { log.push_back("pre-render"); }
  void PostRender() override { log.push_back("post-render"); }
  void SetCurrent(ScreenSet* set) override { log.push_back(std::string("set ") + set->GetName()); }
  void Reset() override {}
  void SetRootTransformation(ScreenMatrixStack*) override {}
  void HandleEvent(ScreenObject* object, int event, int param) override;
  void HandleAction(ScreenMgr*, const ScreenAction* action, int handled) override;
  ScreenAction* CreateAction(int id) override;
  void ReportError(const char* text, const char*, int) override { errors.push_back(text); }
  void PreloadData(int id) override { log.push_back("preload " + std::to_string(id)); }
  int IsPreloadDataDone(int) override { return preload_done; }

  // Sets by name: the blocks the writer made. A set's SCREEN block is copied into wave memory the
  // first time it loads and kept there, as a section stays in the art slot, until the set's
  // sections are unloaded.
  struct Blocks {
    std::vector<u8> screen, strings;
  };
  std::map<std::string, Blocks> sets;
  struct Loaded {
    std::string name;
    void* block;
  };
  std::vector<Loaded> slot;  // in load order; a set's file id is its index
  s32 language = 0;
  int preload_done = 1;
  int loads = 0;
  std::vector<std::string> log;
  std::vector<std::string> errors;
  std::vector<int> unloads;  // file ids of UnloadScreenSet
};

class ScreenTest : public RenderKit {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a set from its text form for the client; false (with a failure) when it is refused.
  bool AddSet(const std::string& name, const std::string& text);
  bool AddSet(const std::string& name, const ScreenSetDesc& desc);
  // Loads and opens a screen by path; the screen, or null.
  Screen* Open(const std::string& path);
  // The node of a named record ("node" of the screen) in a loaded set.
  ScreenNode* Node(Screen* screen, const std::string& name);
  ScreenObject* Object(Screen* screen, const std::string& name) {
    ScreenNode* n = Node(screen, name);
    return n && n->IsObject() ? static_cast<ScreenObject*>(n) : nullptr;
  }
  TestElement* Element(Screen* screen, const std::string& name) {
    return static_cast<TestElement*>(Node(screen, name));
  }
  ScreenAnimScene* Scene(Screen* screen, const std::string& name);
  // One tick of the engine: its idle step, then its animations.
  void Tick(int ms = 16) {
    manager.Idle(ms);
    manager.UpdateAnimations(ms);
  }
  // The log's lines that start with prefix, in order.
  std::vector<std::string> Logged(const std::string& prefix) const;
  void ClearLog() { client.log.clear(); }

  TestClient client;
  ScreenMgr manager;
  std::map<std::string, ScreenWriteMap> maps;  // by set name
  u32 wave_blocks_ = 0;
};

// The wave heap's live block count.
u32 wave_block_count();
