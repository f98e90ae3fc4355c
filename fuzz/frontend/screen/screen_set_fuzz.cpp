// screen_set_fuzz.cpp -- a screen set from outside bytes: its texts read in every language, its
// SCREEN block loaded by the manager (refused unchanged, or relocated and instanced), every screen
// opened, fired at, broadcast to, ticked with its actions and scenes, drawn, then the set
// disposed, loaded again from the relocated block, and disposed; every block is given back.
//
// Input: the STRINGS block's length (4 bytes, big-endian), the STRINGS block, then the SCREEN
// block.

#include <cstring>

#include "frontend/screen/screen.h"
#include "fuzz/fuzz_support.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_mem.h"
#include "renderkit/rwcore.h"
#include "scene/gcinit/rwmem.h"

namespace {

constexpr u32 kMaxBytes = 0x40000;

// Reads every parameter of a control in every way a widget may.
class FuzzControl : public ScreenControl {
 public:
  void ProcessParams(ScreenParams* params) override {
    for (int i = 0; i <= params->GetCount(); ++i) {
      params->GetInt(i);
      params->GetFloat(i);
      if (const char* name = params->GetName(i)) sink += std::strlen(name);
      if (ScreenNode* node = params->GetScreenNode(i)) node->IsVisible();
    }
  }
  static inline size_t sink = 0;
};

class FuzzElement : public ScreenNode {
 public:
  void SetVisible(unsigned v) override { visible = v; }
  unsigned IsVisible() override { return visible; }
  void SetComponent(ScreenAnimControl*, f32* value, int bytes) override {
    for (int i = 0; i < bytes / 4; ++i) last += value[i];
  }
  unsigned visible = 1;
  f32 last = 0;
};

class FuzzClient : public ScreenClient {
 public:
  void* Malloc(unsigned long size, int, const char*) override {
    return size > 0xFFFFFFF ? nullptr : _hvMemMalloc(wave_heap, u32(size), 4, nullptr, nullptr, 0);
  }
  void Free(void* block) override { _hvMemFree(block); }
  ScreenResourceLibrary* CreateResourceLibrary(ScreenResourceLibrary* parent) override {
    return new (SCREEN_MEM_INIT, "SS-Library") rvScreenEngineResourceLibrary(parent, wave_heap);
  }
  void DestroyResourceLibrary(ScreenResourceLibrary* library) override { delete library; }
  ScreenMatrixStack* CreateMatrixStack() override {
    return new (SCREEN_MEM_INIT, "SS-Stack") rvScreenEngineMatrixStack;
  }
  void DestroyMatrixStack(ScreenMatrixStack* stack) override { delete stack; }
  ScreenNode* CreateElement(ScreenMgr*, Screen*, ScreenObject*, void*) override {
    return new (SCREEN_MEM_INIT, "SS-Element") FuzzElement;
  }
  ScreenControl* CreateInstance(ScreenMgr*, int code, ScreenParams*) override {
    return code & 1 ? new (SCREEN_MEM_INIT, "SS-CtrlData") FuzzControl : nullptr;
  }
  // Only the set named "fuzz" exists: the input's blocks.
  int LoadScreenSet(ScreenSet* set) override {
    if (std::strcmp(set->GetName(), "fuzz")) return 0;
    if (ScreenInstancer::IsBlockInUse(screen, screen_length)) return 0;
    set->SetFileID(0);
    auto* library = static_cast<rvScreenEngineResourceLibrary*>(set->GetResourceLibrary());
    if (library) library->ReadStringData(strings, strings_length, language);
    ScreenInstancer::LoadSetData(set, screen, screen_length, nullptr);
    return 1;
  }
  int LoadScreen(ScreenSet*, Screen*, unsigned) override { return 1; }
  void UnloadScreen(Screen* screen) override { ScreenInstancer::DestroyScreen(screen); }
  void UnloadScreenSet(int) override {}
  void PreRender() override {}
  void PostRender() override {}
  void SetCurrent(ScreenSet*) override {}
  void Reset() override {}
  void SetRootTransformation(ScreenMatrixStack*) override {}
  void ReportError(const char*, const char*, int) override {}

  void* screen = nullptr;
  u32 screen_length = 0;
  const void* strings = nullptr;
  u32 strings_length = 0;
  s32 language = 0;
};

void start() {
  static bool started = false;
  if (started) return;
  started = true;
  fuzz_start_heaps();
  fuzz_require(RwEngineInit(setup_memory_functions(), 0, 0x48000) && RwEngineOpen(nullptr) &&
                   RwEngineStart(),
               "fuzz: the renderer did not start");
}

// Opens what it can of the set's screens and runs them for a few ticks.
void exercise(ScreenMgr& manager) {
  ScreenSet* set = manager.GetRootSet();
  if (!set || !set->IsInited()) return;
  for (int i = 0; i < set->GetNumScreens() && i < ScreenMgr::MAX_OPEN; ++i) {
    Screen* screen = set ? set->GetScreen(i) : nullptr;
    if (!screen) break;
    manager.AppendScreen(screen);
    manager.OpenScreen(screen);
    set = manager.GetRootSet();  // the screens' own actions may have changed the tree
  }
  static const int events[] = {1006, 1010, 1012, 1016, 1017, 1029, 1025, 8000};
  for (int tick = 0; tick < 12; ++tick) {
    manager.FireEvent(events[tick % 8], tick & 3, 0);
    if (tick % 4 == 0) manager.BroadcastEvent(1002, tick & 1, 1);
    if (Screen* top = manager.GetActiveScreen())
      for (int i = 0; i < top->GetNumAnimScenes(); ++i)
        if (ScreenAnimScene* scene = top->GetAnimScene(i)) scene->Play(ANIM_FORWARD, 1);
    manager.Idle(16);
    manager.UpdateAnimations(16);
    manager.Render();
  }
  while (manager.GetActiveScreen()) manager.RemoveTopScreen();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  start();
  if (size < 4 || size > kMaxBytes) return 0;
  FuzzHeapGuard guard;
  u32 strings_length = u32(data[0]) << 24 | u32(data[1]) << 16 | u32(data[2]) << 8 | data[3];
  if (strings_length > size - 4) strings_length = u32(size - 4);
  const u32 screen_length = u32(size - 4 - strings_length);
  FuzzClient client;
  client.strings = data + 4;
  client.strings_length = strings_length;
  client.screen_length = screen_length;
  client.screen = get_mem(screen_length ? screen_length : 4);
  fuzz_require(client.screen != nullptr, "no memory for %u bytes", screen_length);
  std::memcpy(client.screen, data + 4 + strings_length, screen_length);
  client.language = s32(size % 6);

  ScreenMgr manager;
  manager.Init(&client);
  const bool loaded =
      manager.LoadScreen("fuzz/x", 0) && manager.GetRootSet() && manager.GetRootSet()->IsInited();
  if (!loaded)
    fuzz_require(std::memcmp(client.screen, data + 4 + strings_length, screen_length) == 0,
                 "a refused block was changed");
  exercise(manager);
  manager.Dispose(0);
  if (loaded) {
    // The relocated block is recognised and instanced again.
    fuzz_require(
        manager.LoadScreen("fuzz/x", 0) && manager.GetRootSet() && manager.GetRootSet()->IsInited(),
        "a loaded block was refused when loaded again");
    exercise(manager);
  }
  manager.Dispose(1);
  ScreenUtil::SetScreenClient(nullptr);
  free_mem(client.screen);
  return 0;
}
