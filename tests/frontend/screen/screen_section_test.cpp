// screen_section_test.cpp -- sets loaded as the game loads them: the sample disc's common set
// and its child set (written from sample/screens) packed into their sections in the screen bundle
// on a disc, queued into the menus' art slot, its texts in the chosen language, its slide-in
// playing on opening; the child set replacing another, inserting a screen and setting a stage;
// the slot emptied down to a set that goes; a set missing from the bundle; and one section asked
// for twice in a path, which the second set may not take.

#include "tests/frontend/screen/screen_fixture.h"
#include "tests/kernel/section/section_fixture.h"

#include <fstream>
#include <sstream>

#include "kernel/proc/rv_mem.h"
#include "kernel/section/section.h"
#include "scene/art/art.h"
#include "tools/secwriter.h"

namespace {

constexpr s32 MENU_ART = 0x90046;  // the menus' art slot (scheme 4, group 9, slot 70)

// Loads sets from the art slot as the game's client does.
class SlotClient : public TestClient {
 public:
  int LoadScreenSet(ScreenSet* set) override {
    ++loads;
    ScreenSetSection section;
    if (!screen_set_load_section(set, bundle, MENU_ART, &section)) return 0;
    set->SetFileID(section.file_id);
    if (auto* library = static_cast<rvScreenEngineResourceLibrary*>(set->GetResourceLibrary()))
      library->ReadStringData(section.strings, section.strings_length, language);
    ScreenInstancer::LoadSetData(set, section.screen, section.screen_length, nullptr);
    return 1;
  }
  void UnloadScreenSet(int file_id) override {
    unloads.push_back(file_id);
    screen_set_unload_sections(MENU_ART, file_id);
  }
  rv_file_table* bundle = nullptr;
};

section_test::TestBundle screen_bundle;

std::string read_text(const char* path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A set's section: its two blocks and a texture named 8X8; damaged: the SCREEN block's magic
// is lost.
BundleMember set_section(const char* name, const std::string& text, ScreenWriteMap* map,
                         bool damaged = false) {
  ScreenSetDesc desc;
  std::string errors;
  EXPECT_TRUE(screen_parse(text, name, &desc, &errors)) << errors;
  std::vector<u8> screen, strings;
  EXPECT_TRUE(screen_write(desc, &screen, &strings, &errors, map)) << errors;
  if (damaged) screen[0] ^= 0xFF;
  sec_file file;
  file.file_id = 40;
  file.items.push_back(sec_data_item(SEC_KIND_BINARY, "SCREEN", screen));
  file.items.push_back(sec_data_item(SEC_KIND_BINARY, "STRINGS", strings));
  rww_native_texture texture;
  texture.name = "8X8";
  texture.width = texture.height = 8;
  texture.image.assign(8 * 8 * 4, 0xFF);
  file.items.push_back(sec_texture_item("8X8", false, texture));
  BundleMember m{name, BUNDLE_KIND_ART, {}};
  EXPECT_TRUE(sec_write(file, m.data, &errors)) << errors;
  return m;
}

class SectionTest : public RenderKit {
 protected:
  service_guard services_;  // the art loader's entries go back after each test

  void SetUp() override {
    RenderKit::SetUp();
    rv_system_reset();
    set_section_memory_scheme(SMM_MENU);
    art_install();
    static bool made = false;
    if (!made) {
      made = true;
      section_test::make_bundle(
          screen_bundle, "screen_engine.ssf",
          {set_section("scr_common.sec", read_text(SAMPLE_SCREENS "/scr_common.screens"), &common),
           set_section("scr_options.sec", read_text(SAMPLE_SCREENS "/scr_options.screens"),
                       nullptr),
           set_section("scr_child.sec", "screen x\n object root\n end\nend\n", nullptr),
           set_section("scr_other.sec", "screen y\n object root\n end\nend\n", nullptr),
           set_section("scr_bad.sec", "screen x\n object root\n end\nend\n", nullptr, true)});
    }
    client.bundle = screen_bundle.table();
    manager.Init(&client);
  }
  void TearDown() override {
    manager.Dispose(1);
    unload_section_slot(MENU_ART);
    set_section_readers(nullptr);
    ScreenUtil::SetScreenClient(nullptr);
    RenderKit::TearDown();
  }
  s32 slot_files() const { return get_slot_file_count(MENU_ART); }

  SlotClient client;
  ScreenMgr manager;
  static inline ScreenWriteMap common;
};

TEST_F(SectionTest, TheSampleSetLoadsFromTheArtSlotAndItsPanelSlidesIn) {
  client.language = 2;
  ASSERT_TRUE(manager.LoadScreen("common/test", 1));
  Screen* s = manager.GetActiveScreen();
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->GetName(), "test");
  EXPECT_EQ(slot_files(), 1);
  EXPECT_EQ(s->GetSet()->GetFileID(), 0);
  auto* base = reinterpret_cast<u8*>(s->GetSet()->GetBlock());
  auto* title = reinterpret_cast<SEText_t*>(base + common.records.at("test/title"));
  EXPECT_STREQ(title->font, "TITLE_LARGE_FONT");  // the system art's font 6
  EXPECT_STREQ(s->GetSet()->GetResourceLibrary()->GetString(title->key), "Bildschirme");
  auto* quad = reinterpret_cast<SEPoly_t*>(base + common.records.at("test/quad"));
  EXPECT_STREQ(quad->texture, "8X8");
  EXPECT_NE(load_named_tga_from_slot(MENU_ART, quad->texture), nullptr);
  // Opening played the slide-in: the panel moves from -640 to 0 over 400 ms.
  auto* panel = reinterpret_cast<SEObject_t*>(base + common.records.at("test/panel"));
  const f32* x = &panel->transform->position[0];
  for (int i = 0; i < 10; ++i) {
    manager.Idle(20);
    manager.UpdateAnimations(20);
  }
  EXPECT_NEAR(*x, -640.0f * 0.5f, 1e-3);
  for (int i = 0; i < 10; ++i) {
    manager.Idle(20);
    manager.UpdateAnimations(20);
  }
  EXPECT_EQ(*x, 0.0f);
}

TEST_F(SectionTest, ASetThatGoesTakesItsSectionAndEveryLaterOneWithIt) {
  ASSERT_TRUE(manager.LoadScreen("common/child/x", 1));
  EXPECT_EQ(slot_files(), 2);
  EXPECT_EQ(manager.GetCurrentSet()->GetFileID(), 1);
  ASSERT_TRUE(manager.LoadScreen("common/other/y", 1));  // the child set goes first
  EXPECT_EQ(client.unloads, std::vector<int>{1});
  EXPECT_EQ(slot_files(), 2);
  EXPECT_EQ(manager.GetCurrentSet()->GetFileID(), 1);
  EXPECT_EQ(manager.GetActiveScreen(), manager.FindScreen("common/other/y"));
  // A screen of a loaded set is found where it is: the branch stays.
  ASSERT_TRUE(manager.LoadScreen("common/test", 1));
  EXPECT_EQ(slot_files(), 2);
}

// The sample's child set: a request for it while another child is current takes that one down
// (its section unloaded); its list inserts the detail screen above itself,
// whose opening sets stage 1, the same integer as the first user's confirmation.
TEST_F(SectionTest, TheSampleChildSetSwitchesTheBranchInsertsAndSetsAStage) {
  ASSERT_TRUE(manager.LoadScreen("common/child/x", 1));
  ASSERT_TRUE(manager.LoadScreen("common/options/list", 1));
  EXPECT_EQ(client.unloads, std::vector<int>{1});
  EXPECT_EQ(manager.FindScreen("common/child/x"), nullptr);
  Screen* list = manager.GetActiveScreen();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list, manager.FindScreen("common/options/list"));
  EXPECT_EQ(manager.GetNumOpenScreens(), 1);
  EXPECT_EQ(manager.GetStage(1), 0);

  manager.FireEvent(8000, 0, 1);
  for (int i = 0; i < 4; ++i) manager.Idle(20);
  Screen* detail = manager.FindScreen("common/options/detail");
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(manager.GetNumOpenScreens(), 2);
  EXPECT_EQ(manager.GetOpenScreen(0), list);
  EXPECT_EQ(manager.GetOpenScreen(1), detail);
  EXPECT_EQ(manager.GetStage(1), 1);
  EXPECT_EQ(manager.GetConfirmUser(0), 1);
  EXPECT_EQ(slot_files(), 2);  // the detail screen came from the loaded set

  manager.FireEvent(8001, 0, 1);
  for (int i = 0; i < 4; ++i) manager.Idle(20);
  EXPECT_EQ(manager.GetNumOpenScreens(), 1);
  EXPECT_EQ(manager.GetActiveScreen(), list);
}

TEST_F(SectionTest, ASetMissingFromTheBundleIsNotLoaded) {
  ASSERT_TRUE(manager.LoadScreen("common/test", 0));
  EXPECT_FALSE(manager.LoadScreen("common/nowhere/x", 1));
  EXPECT_EQ(slot_files(), 1);
}

TEST_F(SectionTest, ASetWhoseBlockIsRefusedIsNotLoadedYetOwnsItsSection) {
  ASSERT_TRUE(manager.LoadScreen("common/test", 0));
  EXPECT_FALSE(manager.LoadScreen("common/bad/x", 1));
  EXPECT_EQ(slot_files(), 2);
  EXPECT_FALSE(manager.GetCurrentSet()->IsInited());
  ASSERT_TRUE(manager.LoadScreen("common/other/y", 0));
  EXPECT_EQ(client.unloads, std::vector<int>{1});
  EXPECT_EQ(slot_files(), 2);
}

TEST_F(SectionTest, OneSectionIsNotTakenByTwoSetsOfThePath) {
  ASSERT_TRUE(manager.LoadScreen("common/test", 1));
  EXPECT_FALSE(manager.LoadScreen("common/common/test", 1));
  EXPECT_EQ(slot_files(), 1);
  ScreenSet* inner = manager.GetCurrentSet();
  ASSERT_NE(inner, manager.GetRootSet());
  EXPECT_EQ(inner->GetFileID(), -1);  // it owns no file, so its going unloads nothing
  ASSERT_TRUE(manager.LoadScreen("common/other/y", 0));
  EXPECT_EQ(client.unloads, std::vector<int>{-1});
  EXPECT_EQ(slot_files(), 2);
  EXPECT_TRUE(manager.GetRootSet()->IsInited());
}

}  // namespace
