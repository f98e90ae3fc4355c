// screen_fixture.cpp -- the test client and the fixture's set-up.

#include "tests/frontend/screen/screen_fixture.h"

#include <cstring>

#include "kernel/mem/game_heaps.h"

// Gives the screen engine's tests a client that serves sets from memory and notes what the engine
// does with them. AddSet turns a set's text or description into blocks held by the client and
// keeps the writer's record offsets by set name. When a screen is opened, LoadScreenSet copies the
// block into the wave heap and builds the set on that copy, and the lookups add a stored offset to
// its base. Wave heap blocks are counted around each test, so one left behind fails it.
u32 wave_block_count() {
  hvMemHeapInfo info = {};
  hvMemHeapGetInfo(wave_heap, &info);
  return info.blockCount;
}

// The size comes in bytes: 12 bytes make three floats. The values are copied, so a test can read
// them after the call.
void TestElement::SetComponent(ScreenAnimControl* channel, f32* value, int bytes) {
  last_component = channel->component;
  last_value.assign(value, value + bytes / int(sizeof(f32)));
}

void TestElement::Render(ScreenRenderInfo* info) {
  ++renders;
  last_info = *info;
}

// The id is noted before the base class sees the action, so it is listed whatever the base
// returns.
int TestControl::HandleAction(ScreenMgr* manager, const ScreenAction* action) {
  actions.push_back(action->m_id);
  return ScreenControl::HandleAction(manager, action);
}

namespace {

// Holds the queue for integer 0 of its updates, then ends and tells the client.
class TestHoldAction : public ScreenAction {
 public:
  void Update(ScreenMgr* manager, ScreenActionStack&, int) override {
    // The count goes up before the comparison: with 3, two updates return here and the third ends
    // the action. With 0 or no parameters the first update ends it.
    if (++updates < (m_params ? m_params->GetInt(0) : 0)) return;
    m_running = 0;
    m_holds = 0;
    manager->GetClient()->HandleAction(manager, this, 1);
  }
  int updates = 0;
};

}  // namespace

void* TestClient::Malloc(unsigned long size, int, const char*) {
  return _hvMemMalloc(wave_heap, u32(size), 4, nullptr, nullptr, 0);
}

void TestClient::Free(void* block) { _hvMemFree(block); }

ScreenResourceLibrary* TestClient::CreateResourceLibrary(ScreenResourceLibrary* parent) {
  return new (SCREEN_MEM_INIT, "SS-Library") rvScreenEngineResourceLibrary(parent, wave_heap);
}

ScreenNode* TestClient::CreateElement(ScreenMgr*, Screen*, ScreenObject*, void* record) {
  return new (SCREEN_MEM_INIT, "SS-Element") TestElement(static_cast<SEBaseElement_t*>(record));
}

ScreenControl* TestClient::CreateInstance(ScreenMgr*, int code, ScreenParams*) {
  if (u32(code) != TEST_WIDGET) return nullptr;
  return new (SCREEN_MEM_INIT, "SS-CtrlData") TestControl;
}

int TestClient::LoadScreenSet(ScreenSet* set) {
  ++loads;
  auto it = sets.find(set->GetName());
  if (it == sets.end()) return 0;
  const Blocks& blocks = it->second;
  // If the name is not found, index equals slot.size(), which is where push_back then puts the new
  // entry, so slot[index] is valid either way.
  size_t index = 0;
  while (index < slot.size() && slot[index].name != set->GetName()) ++index;
  if (index == slot.size()) {
    // Copied only when the name has no slot. A later load reuses the same memory, including
    // whatever was written into it meanwhile.
    void* block = Malloc(blocks.screen.size(), 0, nullptr);
    std::memcpy(block, blocks.screen.data(), blocks.screen.size());
    slot.push_back({set->GetName(), block});
  }
  void* block = slot[index].block;
  // Refused before the set is given a file id or strings, so a refusal leaves it untouched.
  if (ScreenInstancer::IsBlockInUse(block, u32(blocks.screen.size()))) return 0;
  set->SetFileID(int(index));
  if (auto* library = static_cast<rvScreenEngineResourceLibrary*>(set->GetResourceLibrary()))
    library->ReadStringData(blocks.strings.data(), u32(blocks.strings.size()), language);
  ScreenInstancer::LoadSetData(set, block, u32(blocks.screen.size()), nullptr);
  return 1;
}

// Frees from the end down to file_id, so the remaining ids still match their indexes: with three
// loaded, unloading 1 also frees 2 and keeps 0. A negative id is only noted.
void TestClient::UnloadScreenSet(int file_id) {
  unloads.push_back(file_id);
  if (file_id < 0) return;
  while (slot.size() > size_t(file_id)) {
    Free(slot.back().block);
    slot.pop_back();
  }
}

void TestClient::HandleEvent(ScreenObject*, int event, int param) {
  log.push_back("event " + std::to_string(event) + " " + std::to_string(param));
}

void TestClient::HandleAction(ScreenMgr*, const ScreenAction* action, int) {
  const int tag = action->GetNumParams() ? action->m_params->GetInt(0) : 0;
  log.push_back("action " + std::to_string(action->m_id) + " " + std::to_string(tag));
}

ScreenAction* TestClient::CreateAction(int id) {
  if (id == TEST_ACTION_HOLD) return new (SCREEN_MEM_ACTION, "Action") TestHoldAction;
  return nullptr;
}

void ScreenTest::SetUp() {
  RenderKit::SetUp();
  // Counted after the kit has started and before the manager does, so the kit's own blocks belong
  // to the baseline.
  wave_blocks_ = wave_block_count();
  manager.Init(&client);
}

void ScreenTest::TearDown() {
  manager.Dispose(1);
  // Id 0 empties every slot. This must come before the count is compared, or the set blocks would
  // show up as left behind.
  client.UnloadScreenSet(0);
  EXPECT_EQ(wave_block_count(), wave_blocks_) << "the engine left blocks in the wave heap";
  ScreenUtil::SetScreenClient(nullptr);
  RenderKit::TearDown();
}

bool ScreenTest::AddSet(const std::string& name, const std::string& text) {
  ScreenSetDesc desc;
  std::string errors;
  if (!screen_parse(text, name, &desc, &errors)) {
    ADD_FAILURE() << errors;
    return false;
  }
  return AddSet(name, desc);
}

bool ScreenTest::AddSet(const std::string& name, const ScreenSetDesc& desc) {
  std::string errors;
  TestClient::Blocks& blocks = client.sets[name];
  if (!screen_write(desc, &blocks.screen, &blocks.strings, &errors, &maps[name])) {
    ADD_FAILURE() << errors;
    return false;
  }
  return true;
}

Screen* ScreenTest::Open(const std::string& path) {
  if (!manager.LoadScreen(path.c_str(), 1)) return nullptr;
  return manager.FindScreen(path.c_str());
}

// Finds the record under "screen/name", such as "s/target", and returns the node pointer stored in
// it.
ScreenNode* ScreenTest::Node(Screen* screen, const std::string& name) {
  if (!screen || !screen->GetSet() || !screen->GetSet()->GetBlock()) return nullptr;
  const auto& records = maps[screen->GetSet()->GetName()].records;
  auto it = records.find(std::string(screen->GetName()) + "/" + name);
  if (it == records.end()) return nullptr;
  auto* base = reinterpret_cast<u8*>(screen->GetSet()->GetBlock());
  return reinterpret_cast<SEBaseElement_t*>(base + it->second)->node;
}

// Unlike Node, the record itself is the scene, so its address is returned directly. The screen
// must be non-null and its set loaded.
ScreenAnimScene* ScreenTest::Scene(Screen* screen, const std::string& name) {
  const auto& records = maps[screen->GetSet()->GetName()].records;
  auto it = records.find(std::string(screen->GetName()) + "/" + name);
  if (it == records.end()) return nullptr;
  auto* base = reinterpret_cast<u8*>(screen->GetSet()->GetBlock());
  return reinterpret_cast<ScreenAnimScene*>(base + it->second);
}

std::vector<std::string> ScreenTest::Logged(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& l : client.log)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}
