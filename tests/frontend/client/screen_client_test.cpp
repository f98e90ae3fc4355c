// screen_client_test.cpp -- the game's screen client on sets loaded from the menus' art slot: the
// quads (their corners, "8X8" for an empty name, the walk's colour kept to its low 8 bits, the
// frame's transform), texts and the font cache, the word wrap over a font's metrics, and the
// client's answers to actions and events walked through their tables, with the later screens'
// callees, the sounds and the 2D layer recorded.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "audio/game/game_sound.h"
#include "kernel/proc/rv_proc.h"
#include "fight/game/game_info.h"
#include "frontend/client/client.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/section/section.h"
#include "scene/art/art.h"
#include "saves/card/memcard.h"
#include "scene/twod/twod.h"
#include "tests/kernel/section/section_fixture.h"
#include "tests/renderkit/rk_fixture.h"
#include "tools/screenwriter.h"
#include "tools/secwriter.h"

namespace {

constexpr s32 MENU_ART = 0x90046;     // the menus' art slot
constexpr int STAGE_VARIABLE = 8148;  // the game variable of pprofile_stage_var

// ---- Recorders of the later screens' callees and of the sound and movie requests ----
std::vector<std::string> calls;
std::vector<std::string> sounds;

}  // namespace

// The client's sound requests reach these in place of the game's (the test links with
// --wrap for them): each is recorded; a request hands out a handle made from its id.
extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  sounds.push_back("play " + std::to_string(id));
  return hsl_sound_handle(0x10000 + id);
}
extern "C" void __wrap__Z11set_snd_voljif(hsl_sound_handle handle, s32 id, f32 volume) {
  sounds.push_back("volume " + std::to_string(handle) + " " + std::to_string(id) + " " +
                   std::to_string(volume));
}
extern "C" void __wrap__Z12snd_stop_allv() { sounds.push_back("stop all"); }
// The texture movies' requests are recorded the same way, among the walk's calls.
extern "C" void __wrap__Z14rvMovieTexInitiPvii(s32 slot, void* polygon, s32 width, s32 height) {
  calls.push_back("rvMovieTexInit " + std::to_string(slot) + (polygon ? " poly " : " null ") +
                  std::to_string(width) + " " + std::to_string(height));
}
extern "C" void __wrap__Z18movie_player_resetv() { calls.push_back("movie_player_reset"); }
extern "C" void __wrap__Z14rvMovieTexStopi(s32 slot) {
  calls.push_back("rvMovieTexStop " + std::to_string(slot));
}

namespace {

template <size_t N>
struct entry_name {
  char text[N];
  constexpr entry_name(const char (&s)[N]) { std::copy_n(s, N, text); }
};
std::string arg(s32 v) { return std::to_string(v); }
std::string arg(const char* v) { return v ? v : "null"; }
std::string arg(const plyr_info_struct* v) {
  return v == &g_game_info.players[0]   ? "player 1"
         : v == &g_game_info.players[1] ? "player 2"
                                        : "?";
}
std::string arg(const ScreenObject* v) { return v ? "object" : "null"; }
std::string arg(const ScreenParams*) { return "params"; }
std::string rgba_text(const u8* b) {
  return arg(b[0]) + " " + arg(b[1]) + " " + arg(b[2]) + " " + arg(b[3]);
}
template <entry_name Name, class R, class... A>
R record(A... a) {
  std::string line = Name.text;
  ((line += " " + arg(a)), ...);
  calls.push_back(line);
  return R{};
}
template <entry_name Name, class R, class... A>
void recorded(R (*&entry)(A...)) {
  entry = &record<Name, R, A...>;
}

// ---- The art section: the set's blocks, textures and eight fonts ----
std::vector<u8> big_endian(const std::vector<f32>& floats) {
  std::vector<u8> out;
  for (f32 f : floats) {
    u32 w;
    std::memcpy(&w, &f, 4);
    for (int s = 24; s >= 0; s -= 8) out.push_back(u8(w >> s));
  }
  return out;
}

// A metrics block: spacing 1, space 4, every glyph 5 wide and 10 high.
std::vector<f32> metrics_floats() {
  std::vector<f32> f(sizeof(font_metrics) / 4, 0.0f);
  f[9] = 10.0f;   // nominal height
  f[10] = 1.0f;   // letter spacing
  f[11] = 12.0f;  // line height
  f[12] = 4.0f;   // space width
  for (int g = 0; g < FONT_GLYPH_COUNT; ++g) {
    f32* glyph = &f[13 + 9 * g];
    glyph[0] = 5.0f, glyph[1] = 10.0f, glyph[5] = 0.1f, glyph[7] = 0.1f, glyph[8] = 5.0f;
  }
  return f;
}

rww_native_texture texture(const char* name) {
  rww_native_texture t;
  t.name = name;
  t.width = t.height = 8;
  t.image.assign(8 * 8 * 4, 0xFF);
  return t;
}

const char* const kSet = R"(
string English-US GREETING "Hello"
string English-US OTHER "Other words"
screen elements
  object root
    poly blank
      corner 0 0 0 0 0 color 200 10 20 255
      corner 100 0 0 1 0
      corner 100 100 0 1 1
      corner 0 100 0 0 1
    end
    poly named texture art\quad repeat
      corner 0 0 0 0 0
      corner 8 0 0 1 0
      corner 8 8 0 1 1
      corner 0 8 0 0 1
    end
    text hello key GREETING font f1 at 10 20 box 200 40 color 1 2 3 4 align 0 0
    text nofont key GREETING font NOSUCHFONT at 0 0 box 10 10
    particle sparks effect 3 at 320 240 0
    model clouds CLOUDS
  end
end
)";

// The screen of the actions that dress its elements or reach the game's settings and sounds:
// event 9800 + i runs the i-th action of kDressing.
const char* const kDressingScreen = R"(
screen dressing
  object root
    object panel
      transform
    end
    poly corner
      corner 0 0 0 0 0
      corner 8 0 0 1 0
      corner 8 8 0 1 1
      corner 0 8 0 0 1
    end
    text words key GREETING font f1 at 0 0 box 200 40
    event 9800
      action 5011 node words color 10 20 30 40
    end
    event 9801
      action 5012 node corner int 0 color 1 2 3 4
    end
    event 9802
      action 5013 object panel color 255 0 51 255
    end
    event 9803
      action 11002 node words string OTHER
    end
    event 9804
      action 1 int 0 resource 8148
    end
    event 9805
      action 5010 int 0
    end
    event 9806
      action 9050 int 0
    end
    event 9807
      action 11400 int 0
    end
    event 9808
      action 13000 int 0
    end
    event 9809
      action 12000 int 0
    end
  end
  scene slide
    track 0
      effect panel
        channel position
          key 0 linear values 0 0 0
          key 400 linear values 100 0 0
        end
      end
    end
  end
end
)";

section_test::TestBundle bundle;
ScreenWriteMap set_map;

// The screen of the action walk: event 9000 + i runs the case's action, with object "sub"
// given to its node parameters.
struct action_case {
  const char* action;  // "ID PARAMETERS"
  s32 param;           // the action's param (a player for controller events)
  const char* expect;  // the calls recorded, joined by "; "
};
const action_case kActions[] = {
    {"5031 int 2", 0, "movelist_change_style 2"},
    {"5032 int 0", 0, "start_movelist"},
    {"5033 object root", 0, "spreadsheet_selected_item object; movelist_change_move 0"},
    {"8000 int 2 int 7", 0, "pselect_update_selbox_pos 1 7; send_player_status_msg player 2"},
    {"8000 int 3 int 7", 0, ""},
    {"8002 int 5", 0, "bg_pselect_set_character 4"},
    {"8003 int 0", 2, "pselect_start_code_entry 1 1"},  // 8000 gave port 1
    {"8004 int 0", 0, "pselect_background_select_available"},
    {"8006 int 0", 0, "set_ppwls_input_done"},
    {"8007 int 0", 0, "reset_ppwls_timeout"},
    {"8009", 0, "format_or_recreate_left_device"},   // written without parameters, as the
    {"8010", 0, "format_or_recreate_right_device"},  // card screen writes them
    {"8013 int 0", 0, "pselect_handicap_show 0 0"},
    {"8014 int 0", 0, "pselect_handicap_show 1 0"},
    {"8015 int 0", 0, "start_loading_vistry_image"},
    {"8016 int 0", 0, "count_all_profiles"},
    {"8018 int 0", 1, "bg_pselect_save_team 0"},
    {"8019 int 0", 2, "bg_pselect_load_team 1"},
    {"8024 int 0", 0, "wager_completed"},
    {"8025 int 0", 0, "wager_cancelled"},
    {"8026 int 0", 0, "ck_increment_bet"},
    {"8027 int 0", 0, "ck_decrement_bet"},
    {"8028 int 0", 0, "ck_decrement_wager_zell_type"},
    {"8029 int 0", 0, "ck_increment_wager_zell_type"},
    {"8031 int 0", 2, "pselect_random_select 1"},
    {"8032 int 0", 0, "play_current_soundtrack"},
    {"8035 int 1", 0, "pselect_player_canceled 0"},
    {"8036 int 0", 1, "pselect_is_random 0"},
    {"8037 int 0", 0, "kill_vistry_bio_text"},
    {"8038 int 0", 0, "unhide_vistry_bio_text"},
    {"8039 int 0", 0, "hide_vistry_bio_text"},
    {"9001 int 0 resource 12", 0, "screen_engine_play_movie 12"},
    {"2019 int 0", 0, "refresh option"},  // the screen's one control, "options"
    {"2020 int 0", 0, "refresh collection"},
    {"9000 int 1 node film", 0, "rvMovieTexInit 1 poly 256 256"},
    {"9000 int 0 node film int 64 int 32", 0, "rvMovieTexInit 0 poly 64 32"},
    {"9000 int 0 node film int 64", 0, "rvMovieTexInit 0 poly 256 256"},  // not four: 256
    {"9000 int 1 int 5", 0, "rvMovieTexInit 1 null 256 256"},             // no node
    {"9002 int 0", 0, "movie_player_reset"},
    {"9003 int 1", 0, "rvMovieTexStop 1"},
    {"11009 resource 777000", 0, "set string 777000 \"\"; refresh option"},
    {"12001 int 0", 2, "pselect_start_code_entry 0 1"},
    {"12002 int 0", 0, "reset_video_defaults"},
    {"14000 int 0", 0, "reset_video_defaults"},
    {"14002 int 0", 0, "adjust_screen_reset"},
    {"14003 int 3", 0, "adjust_screen_position 3"},
    {"16711687 string \"K\"", 0, "pp_name_entry_proces_char_entry K"},
    {"8017 int 1", 0, "profile_is_loaded 0"},
    {"8022 int 0", 0, "fire_screen_forge_event 8100 0"},
    {"8023 int 0", 0, "fire_screen_forge_event 8100 1"},
    {"7777 int 0", 0, ""},  // an id of no row
};
// The walk's screen holds a control whose refreshes the walk sees and a quad for the movies.
const char* const kActionChildren = R"(    object options
      control LIST int 0
    end
    poly film
      corner 0 0 0 0 0
      corner 8 0 0 1 0
      corner 8 8 0 1 1
      corner 0 8 0 0 1
    end
)";
// The control of "options": its refreshes join the walk's calls.
class RefreshRecorder : public ScreenControl {
 public:
  void RefreshOption() override { calls.push_back("refresh option"); }
  void RefreshCollection() override { calls.push_back("refresh collection"); }
};
// A bank of the one string variable 777000, ahead of the game's, whose writes join the calls.
class StringRecorder : public GameVariables {
 public:
  StringRecorder() { SetOptionRange(777000, 777000); }
  int GetInt(int) override { return 0; }
  void SetInt(int, int) override {}
  f32 GetFloat(int) override { return 0; }
  void SetFloat(int, f32) override {}
  const char* GetString(int) override { return nullptr; }
  void SetString(int id, const char* text) override {
    calls.push_back("set string " + std::to_string(id) + " \"" + arg(text) + "\"");
  }
  void GetIntArray(int, int*, int) override {}
  void SetIntArray(int, int*, int) override {}
  int GetStringCollection(int, char***) override { return 0; }
  int GetStringMatrixCollection(int, char***, int&) override { return 0; }
  void FreeStringCollection(int, char**, unsigned) override {}
  int GetNumStrings(int) override { return 0; }
  int GetTextureCollection(int, GMTextureInfo_t*, unsigned&) override { return 0; }
  void FreeTextureCollection(int, GMTextureInfo_t*) override {}
} string_recorder;
// Sub-actions: each case's event runs its action with one sub-action, 8006, that the walk sees.
struct sub_case {
  const char* action;
  bool runs;
};

// A screen whose event first + i runs action i (with a sub-action 8006 when subs is set), its
// root holding the children given.
std::string events_screen(const char* name, int first, const std::vector<std::string>& actions,
                          bool subs, const char* children = "") {
  std::string s = std::string("screen ") + name + "\n  object root\n" + children;
  for (size_t i = 0; i < actions.size(); ++i) {
    s += "    event " + std::to_string(first + int(i)) + "\n      action " + actions[i];
    s += subs ? " do\n        action 8006 int 0\n      end\n" : "\n";
    s += "    end\n";
  }
  return s + "  end\nend\n";
}

std::vector<std::string> walk_actions() {
  std::vector<std::string> out;
  for (const action_case& c : kActions) out.push_back(c.action);
  return out;
}

const std::vector<std::string> kRecordActions = {
    "8005 int 0",       "11000 resource 8148 int 7", "11011 resource 8148 int 3",
    "5002 resource 61", "5002 resource 3",           "5001 int 6",
};
const std::vector<std::string> kSubActions = {
    "26000 resource 8148 int 3 int 5",  // stage >= 5
    "1074 int 2",
    "1074 int 1",
    "8004 int 0",
    "8034 int 0",
    "25069 int 0",
    "8001 int 0",
    "8016 int 0",  // profiles on the cards
    "8017 int 1",  // player 1's saved team
    "8017 int 2",  // player 2's saved team
    "8008 int 0",
};

BundleMember set_section() {
  ScreenSetDesc desc;
  std::string errors;
  EXPECT_TRUE(
      screen_parse(std::string(kSet) + kDressingScreen +
                       events_screen("actions", 9000, walk_actions(), false, kActionChildren) +
                       events_screen("subs", 9500, kSubActions, true) +
                       events_screen("records", 9700, kRecordActions, false),
                   "common", &desc, &errors))
      << errors;
  std::vector<u8> screen, strings;
  EXPECT_TRUE(screen_write(desc, &screen, &strings, &errors, &set_map)) << errors;
  sec_file file;
  file.file_id = 40;
  file.items.push_back(sec_data_item(SEC_KIND_BINARY, "SCREEN", screen));
  file.items.push_back(sec_data_item(SEC_KIND_BINARY, "STRINGS", strings));
  const std::vector<u8> metrics = big_endian(metrics_floats());
  for (int n = 1; n <= 8; ++n)
    file.items.push_back(sec_data_item(SEC_KIND_BINARY, "F" + std::to_string(n) + "_MET", metrics));
  file.items.push_back(sec_texture_item("8X8", false, texture("8X8")));
  file.items.push_back(sec_texture_item("QUAD", false, texture("QUAD")));
  file.items.push_back(sec_texture_item("NOMET", false, texture("NOMET")));
  for (int n = 1; n <= 8; ++n) {
    const std::string name = "F" + std::to_string(n);
    file.items.push_back(sec_texture_item(name, false, texture(name.c_str())));
  }
  BundleMember m{"scr_common.sec", BUNDLE_KIND_ART, {}};
  EXPECT_TRUE(sec_write(file, m.data, &errors)) << errors;
  return m;
}

class ClientTest : public RenderKit {
 protected:
  service_guard services_;

  void SetUp() override {
    RenderKit::SetUp();
    art_install();
    twod_install();  // the kernel's start-up then starts the font system
    rv_system_reset();
    set_section_memory_scheme(SMM_MENU);
    client_install();
    sounds.clear();
    static bool made = false;
    if (!made) {
      made = true;
      section_test::make_bundle(bundle, "screen_engine.ssf", {set_section()});
      ScreenControl::RegisterGameVariables(0, &string_recorder);
      ScreenControl::RegisterGameVariables(0, &game_variables);
    }
    screen_engine_client.SetBundle(bundle.table());
    screen_engine_client.SetArtSlot(MENU_ART);
    manager.Init(&screen_engine_client);
    g_game_info = {};
    pprofile_stage_var = 0;
    calls.clear();
#define RECORD(entry, ...) recorded<#entry>(screen_client_services.entry);
    SCREEN_CLIENT_SERVICES(RECORD)
#undef RECORD
    recorded<"profile_is_loaded">(gamevar_services.profile_is_loaded);
    recorded<"pselect_set_arena">(gamevar_services.pselect_set_arena);
    recorded<"fire_screen_forge_event">(client_services.fire_screen_forge_event);
  }
  void TearDown() override {
    manager.Dispose(1);
    screen_engine_client.ForgetFonts();
    unload_section_slot(MENU_ART);
    set_section_readers(nullptr);
    ScreenUtil::SetScreenClient(nullptr);
    RenderKit::TearDown();
  }

 public:
  Screen* Open(const char* path) {
    if (!manager.LoadScreen(path, 1)) return nullptr;
    return manager.FindScreen(path);
  }
  ScreenNode* Node(Screen* screen, const std::string& name) {
    auto* base = reinterpret_cast<u8*>(screen->GetSet()->GetBlock());
    return reinterpret_cast<SEBaseElement_t*>(
               base + set_map.records.at(std::string(screen->GetName()) + "/" + name))
        ->node;
  }
  // Fires the event at the screen's root and runs the action queue.
  void Fire(Screen* screen, int event, int param) {
    screen->GetRoot()->ProcessEvent(&manager, event, param);
    for (int i = 0; i < 3; ++i) manager.Idle(16);
  }
  static std::string Calls() {
    std::string out;
    for (const std::string& c : calls) out += (out.empty() ? "" : "; ") + c;
    return out;
  }

  ScreenMgr manager;
};

// ---- Quads --------------------------------------------------------------------------------------

TEST_F(ClientTest, AQuadTakesItsCornersThroughTheMapAndItsTextureByName) {
  Screen* s = Open("common/elements");
  ASSERT_NE(s, nullptr);
  auto* blank = dynamic_cast<ScreenPoly*>(Node(s, "blank"));
  auto* named = dynamic_cast<ScreenPoly*>(Node(s, "named"));
  ASSERT_TRUE(blank && named);
  // No name: "8X8"; a path and lower case: the item after the last back-slash, upper-cased.
  EXPECT_EQ(blank->GetTexture(), load_named_tga_from_slot(MENU_ART, "8X8"));
  EXPECT_EQ(named->GetTexture(), load_named_tga_from_slot(MENU_ART, "QUAD"));
  EXPECT_NE(named->GetTexture(), nullptr);
  EXPECT_EQ(named->m_flags, ScreenPoly::REPEAT);
  // Vertex 0 is the file's corner 1 (100, 0 from the top; u 1, v 0), vertex 1 its corner 0.
  const ScreenPoly::Vertex& v0 = blank->m_vertices[0];
  EXPECT_EQ(v0.x, 100.0f);
  EXPECT_EQ(v0.y, 480.0f);
  EXPECT_EQ(v0.u, 1.0f);
  EXPECT_EQ(v0.v, 1.0f);
  const ScreenPoly::Vertex& v1 = blank->m_vertices[1];
  EXPECT_EQ(v1.x, 0.0f);
  EXPECT_EQ(v1.y, 480.0f);
  EXPECT_EQ(std::vector<u8>(v1.rgba, v1.rgba + 4), (std::vector<u8>{200, 10, 20, 255}));
  EXPECT_EQ(blank->m_vertices[2].y, 380.0f);
}

TEST_F(ClientTest, AQuadDrawsThroughItsFrameWithTheWalkColourKeptToItsLowByte) {
  Screen* s = Open("common/elements");
  ASSERT_NE(s, nullptr);
  auto* blank = dynamic_cast<ScreenPoly*>(Node(s, "blank"));
  ASSERT_NE(blank, nullptr);
  rvScreenEngineMatrixStack stack;
  stack.Init();
  stack.SetIdentity();
  const Screen3DVector move = {10, 20, 0};
  stack.Translate(&move);
  ScreenRenderInfo info = {0, &stack, {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}};
  blank->Render(&info);
  EXPECT_EQ(current_render_state, SCREEN_RENDER_SPRITES);
  EXPECT_EQ(pfx2d_queued_count(), 1);
  auto* picture = reinterpret_cast<rvpdata_screen_obj*>(item_check(&blank->m_sprite));
  ASSERT_NE(picture, nullptr);
  for (rvptr* n = first_rvptr(&screen_obj_list); n; n = next_rvptr(n))
    EXPECT_NE(n->target.get(), &picture->hdr) << "only the engine draws the quad";
  // The file's corner 0 lay at the top left; the frame moves it right 10 and down 20.
  const pfx2d_vertex& v = picture->sprite->vertices[1];
  EXPECT_EQ(v.x, 10.0f);
  EXPECT_EQ(v.y, 460.0f);
  // (200 + 127.5) x 1 = 327 keeps 71; 10 -> 137, 20 -> 147, 255 -> 382 keeps 126.
  EXPECT_EQ(std::vector<u8>({v.r, v.g, v.b, v.a}), (std::vector<u8>{71, 137, 147, 126}));
  screen_render_close_batch();
  EXPECT_EQ(current_render_state, SCREEN_RENDER_NONE);
  // Hidden by its component, it queues nothing.
  ScreenAnimControl hide = {};
  hide.component = SCREEN_COMPONENT_HIDDEN;
  f32 zero = 0.0f;
  blank->SetComponent(&hide, &zero, sizeof zero);
  blank->Render(&info);
  EXPECT_EQ(current_render_state, SCREEN_RENDER_NONE);
}

TEST_F(ClientTest, AnEffectOrModelTheArtLacksDrawsNothing) {
  Screen* s = Open("common/elements");
  ASSERT_NE(s, nullptr);
  // No screen effect bank: the effect element has no effect; no "CLOUDS" model: no element.
  auto* sparks = dynamic_cast<ScreenParticle*>(Node(s, "sparks"));
  ASSERT_NE(sparks, nullptr);
  EXPECT_EQ(sparks->m_effectId, 3);
  EXPECT_EQ(sparks->GetEffect(), nullptr);
  ScreenRenderInfo info = {0, nullptr, {1, 1, 1, 1}, {0, 0, 0, 0}};
  sparks->Render(&info);
  sparks->SetVisible(0);
  EXPECT_EQ(current_render_state, SCREEN_RENDER_NONE);
  EXPECT_EQ(Node(s, "clouds"), nullptr);
}

// ---- Texts and fonts ----------------------------------------------------------------------------

TEST_F(ClientTest, ATextGetsItsStringOnInsertionAndACachedFont) {
  Screen* s = Open("common/elements");
  ASSERT_NE(s, nullptr);
  auto* hello = dynamic_cast<ScreenText*>(Node(s, "hello"));
  auto* nofont = dynamic_cast<ScreenText*>(Node(s, "nofont"));
  ASSERT_TRUE(hello && nofont);
  EXPECT_STREQ(screen_engine_client.GetCachedFont(0).name, "F1");
  EXPECT_EQ(hello->m_font.font, &screen_engine_client.GetCachedFont(0).font);
  rvpdata_string_obj* string = hello->GetString();
  ASSERT_NE(string, nullptr);
  EXPECT_STREQ(string->text, "Hello");
  EXPECT_EQ(string->x, 10);
  EXPECT_EQ(string->y, 460);
  EXPECT_EQ(std::vector<u8>(string->string.first.colour, string->string.first.colour + 4),
            (std::vector<u8>{1, 2, 3, 4}));
  hello->ChangeCase(1);
  EXPECT_STREQ(hello->GetString()->text, "HELLO");
  EXPECT_EQ(hello->GetStringLen(), 5);
  // A font that the art lacks: no font and no string.
  EXPECT_EQ(nofont->m_font.font, nullptr);
  EXPECT_EQ(nofont->GetString(), nullptr);
  int count = 0;
  EXPECT_EQ(nofont->GetStartArray("a b", count), nullptr);
  EXPECT_EQ(count, 1);
}

TEST_F(ClientTest, SevenFontsAreCachedAndAnEighthGetsNone) {
  ASSERT_NE(Open("common/elements"), nullptr);  // its text cached F1 for file id 0
  const pfxfont_font* fonts[8] = {&screen_engine_client.GetCachedFont(0).font};
  for (int n = 2; n <= 7; ++n) {
    fonts[n - 1] = screen_engine_client.FindFont(("f" + std::to_string(n)).c_str(), n).font;
    ASSERT_NE(fonts[n - 1], nullptr) << n;
  }
  EXPECT_EQ(screen_engine_client.FindFont("F8", 8).font, nullptr);
  EXPECT_EQ(screen_engine_client.FindFont("F3", 9).font, fonts[2]);  // a cached name again
  // A set going forgets the fonts it loaded: those of file ids 5 and up.
  screen_engine_client.ForgetFonts(5);
  EXPECT_EQ(screen_engine_client.FindFont("F3", 3).font, fonts[2]);
  EXPECT_EQ(screen_engine_client.FindFont("F1", 3).font, fonts[0]);
  EXPECT_NE(screen_engine_client.FindFont("F8", 8).font, nullptr);
  EXPECT_EQ(screen_engine_client.FindFont("NOMET", 8).font, nullptr);  // no metrics block
  EXPECT_EQ(screen_engine_client.FindFont(nullptr, 8).font, nullptr);
}

TEST_F(ClientTest, TheWordWrapCountsColourTagsAsNothingAndNeverReadsPastTheText) {
  // Native metrics in console memory: spacing 1, space 4, glyphs 5 wide (6 with the spacing).
  const std::vector<f32> floats = metrics_floats();
  auto* block =
      static_cast<f32*>(_hvMemMalloc(wave_heap, u32(floats.size() * 4), 4, nullptr, nullptr, 0));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, floats.data(), floats.size() * 4);
  pfxfont_font font = {};
  font.metrics = reinterpret_cast<font_metrics*>(block);
  const screen_font full = {&font, u32(floats.size() * 4)};
  // The block cut before 'A' (float 21 + 9 x 33): 'A' is 0 wide, with its spacing 1.
  const screen_font cut = {&font, (21 + 9 * ('A' - 32)) * 4};

  struct wrap_case {
    std::string text;
    s32 width;
    screen_font font;
    std::vector<int> starts;
  };
  const wrap_case cases[] = {
      {"AB CD", 0, full, {0}},
      {"AB CD", 15, full, {0, 3}},  // the space takes the line to 16
      {"<COLOR=0xFF0000FF>AB CD", 15, full, {0, 21}},
      {"AB\nCD", 0, full, {0, 3}},
      {"A A A", 7, full, {0, 2, 4}},
      {"A A A", 7, cut, {0, 4}},  // 1, 5, 6, 10: one break
      {"AB<COLOR=0x12", 5, full, {0}},
  };
  for (const wrap_case& c : cases) {
    // The text exactly as long as it is, so that reading past it is caught.
    std::vector<char> text(c.text.begin(), c.text.end());
    text.push_back(0);
    std::vector<int> starts(16, -1);
    const int count = screen_text_line_starts(c.font, text.data(), c.width, starts.data());
    starts.resize(size_t(count));
    EXPECT_EQ(starts, c.starts) << c.text << " in " << c.width;
  }
  _hvMemFree(block);
}

// ---- Actions and events -------------------------------------------------------------------------

TEST_F(ClientTest, EveryActionRowCallsItsCalleeWithItsArguments) {
  screen_client_services.create_text_list = [](ScreenParams*) -> ScreenControl* {
    return new (SCREEN_MEM_INIT, "SS-CtrlData") RefreshRecorder;
  };
  Screen* s = Open("common/actions");
  ASSERT_NE(s, nullptr);
  for (size_t i = 0; i < std::size(kActions); ++i) {
    calls.clear();
    Fire(s, int(9000 + i), kActions[i].param);
    EXPECT_EQ(Calls(), kActions[i].expect) << kActions[i].action;
  }
}

TEST_F(ClientTest, ActionsOnTheGameStateAndTheVariables) {
  Screen* s = Open("common/actions");
  ASSERT_NE(s, nullptr);
  Fire(s, 9003, 0);  // 8000 for player 2
  EXPECT_EQ(g_game_info.players[1].port, 1);
  Fire(s, 9000 + int(std::size(kActions)) - 3, 0);  // 8022
  EXPECT_EQ(g_game_info.players[0].control_state, PLYR_CONTROL_JOINED);
  s = Open("common/records");
  ASSERT_NE(s, nullptr);
  Fire(s, 9700, 1);  // 8005 from player 1, then player 2
  EXPECT_EQ(g_game_info.players[0].flags[0], PLYR_ALT_COSTUME);
  EXPECT_EQ(g_game_info.players[1].flags[0], 0);
  Fire(s, 9700, 2);
  EXPECT_EQ(g_game_info.players[1].flags[0], PLYR_ALT_COSTUME);
  Fire(s, 9701, 0);
  EXPECT_EQ(pprofile_stage_var, 7);
  Fire(s, 9702, 0);
  EXPECT_EQ(pprofile_stage_var, 10);
  Fire(s, 9703, 0);  // UI sound 61: nothing
  EXPECT_TRUE(sounds.empty());
  Fire(s, 9704, 0);
  EXPECT_EQ(sounds, (std::vector<std::string>{"play 6822"}));
  // 5001 from player 2 chooses mode 6: player 2 joins, player 1 is the computer, the screens go.
  g_game_info.players[0].control_state = PLYR_CONTROL_HUMAN;
  Fire(s, 9705, 2);
  EXPECT_EQ(menu_player, 1);
  EXPECT_EQ(target_game_mode, 6);
  EXPECT_EQ(g_game_info.players[1].control_state, PLYR_CONTROL_JOINED);
  EXPECT_EQ(g_game_info.players[0].control_state, PLYR_CONTROL_COMPUTER);
  EXPECT_EQ(manager.GetNumOpenScreens(), 0);
  set_target_game_mode(0, 7);
  EXPECT_EQ(g_game_info.players[0].control_state, PLYR_CONTROL_JOINED);
  EXPECT_EQ(g_game_info.players[1].control_state, PLYR_CONTROL_JOINED);
  set_target_game_mode(1, 3);  // another mode leaves the states
  EXPECT_EQ(target_game_mode, 3);
  EXPECT_EQ(g_game_info.players[0].control_state, PLYR_CONTROL_JOINED);
  target_game_mode = TARGET_GAME_MODE_NONE;
  menu_player = 0;
}

TEST_F(ClientTest, SubActionsRunOnlyWhenTheirConditionHolds) {
  Screen* s = Open("common/subs");
  ASSERT_NE(s, nullptr);
  auto runs = [&](int i) {
    calls.clear();
    Fire(s, 9500 + i, 0);
    for (const std::string& c : calls)
      if (c == "set_ppwls_input_done") return true;
    return false;
  };
  // 26000: the stage variable >= 5.
  pprofile_stage_var = 4;
  EXPECT_FALSE(runs(0));
  pprofile_stage_var = 5;
  EXPECT_TRUE(runs(0));
  pprofile_stage_var = 9;
  EXPECT_TRUE(runs(0));
  EXPECT_TRUE(runs(1));   // 1074 with 2
  EXPECT_FALSE(runs(2));  // 1074 with 1
  EXPECT_FALSE(runs(3));  // 8004: the arena choice is not open
  screen_client_services.pselect_background_select_available = [] { return s32(1); };
  EXPECT_TRUE(runs(3));
  EXPECT_FALSE(runs(4));  // 8034: no bet
  g_game_info.bet_placed = 1;
  EXPECT_TRUE(runs(4));
  EXPECT_FALSE(runs(5));  // 25069 off line
  g_game_info.flags[4] = GI4_ONLINE;
  EXPECT_TRUE(runs(5));
  EXPECT_TRUE(runs(6));  // 8001: its only sub-action, drawn at random
  // 8008: both bits 6 and 7 of the fifth flag byte.
  for (const u8 bits : {0x00, 0x40, 0x80}) {
    g_game_info.flags[4] = bits;
    EXPECT_FALSE(runs(10)) << int(bits);
  }
  g_game_info.flags[4] = 0xC0;
  EXPECT_TRUE(runs(10));
  g_game_info.flags[4] = 0;
}

// The profile rows on the card's own callees: the cards' count, the saved team's word of a live
// profile and the unload of an abandoned code entry.
TEST_F(ClientTest, TheProfileRowsReadTheLiveProfilesAndTheCards) {
  Screen* s = Open("common/subs");
  ASSERT_NE(s, nullptr);
  profile_install();
  init_player_profiles();
  auto runs = [&](int i) {
    calls.clear();
    Fire(s, 9500 + i, 0);
    for (const std::string& c : calls)
      if (c == "set_ppwls_input_done") return true;
    return false;
  };
  EXPECT_FALSE(runs(7));  // 8016: no profile on either card
  storage_status[CARD_SLOT_B].profile_count = 1;
  EXPECT_TRUE(runs(7));
  g_game_info.flags[4] = GI4_ONLINE;
  EXPECT_FALSE(runs(7));
  g_game_info.flags[4] = 0;

  EXPECT_FALSE(runs(8));  // 8017: player 1 has no profile
  p1_profile_status = 1;
  EXPECT_FALSE(runs(8));  // ... and then no saved team
  p1_profile.boardgame_team_saved = 1;
  EXPECT_TRUE(runs(8));
  EXPECT_FALSE(runs(9));  // player 2's profile is not player 1's
  p2_profile_status = 1;
  p2_profile.boardgame_team_saved = 1;
  EXPECT_TRUE(runs(9));
  // The word is read only inside a live profile.
  EXPECT_EQ(screen_client_services.profile_word(0, 1300), 1);
  for (s32 offset : {-4, 1302, 1472, 1470})
    EXPECT_EQ(screen_client_services.profile_word(0, offset), 0);
  EXPECT_EQ(screen_client_services.profile_word(2, 1300), 0);

  // 8132: player 1's loaded profile leaves, its card slot is free again; player 2's stays.
  p1_profile_device = CARD_SLOT_A;
  p1_profile_slot = 3;
  storage_status[CARD_SLOT_A].in_use[3] = 1;
  calls.clear();
  screen_engine_client.HandleEvent(nullptr, 8132, 0);
  EXPECT_EQ(p1_profile_status, 0);
  EXPECT_EQ(p1_profile_slot, -1);
  EXPECT_EQ(p1_profile.boardgame_team_saved, 0u);
  EXPECT_EQ(storage_status[CARD_SLOT_A].in_use[3], 0);
  EXPECT_EQ(p2_profile_status, 1);
  EXPECT_EQ(Calls(), "set_profile_code_state 0 0; fire_screen_forge_event 8164 1");
  screen_engine_client.HandleEvent(nullptr, 8133, 0);
  EXPECT_EQ(p2_profile_status, 0);
  EXPECT_EQ(p2_profile.boardgame_team_saved, 0u);

  init_player_profiles();
  storage_status[CARD_SLOT_A].in_use[3] = 0;
  storage_status[CARD_SLOT_B].profile_count = 0;
}

TEST_F(ClientTest, TheUiSoundsPlayTheirTableAndReapplyTheMusicBeforeTheCue) {
  EXPECT_EQ(ui_sound_table[0], 6819);
  EXPECT_EQ(ui_sound_table[50], 6990);
  EXPECT_EQ(ui_sound_table[60], 6981);
  play_ui_sound(61);
  play_ui_sound(-1);
  EXPECT_TRUE(sounds.empty());
  play_ui_sound(50);  // without a mode process there is no music to set again
  EXPECT_EQ(sounds, (std::vector<std::string>{"play 6990"}));
  // The mode process keeps the menu music's voice (handle 77) in its data.
  rvhdr* data = nullptr;
  ASSERT_NE(_create_rvproc_generic_nostack(0x2001, 31, p_idle, sizeof(rvhdr) + 4, &data), nullptr);
  const hsl_sound_handle music = 77;
  std::memcpy(reinterpret_cast<u8*>(data) + sizeof(rvhdr), &music, sizeof music);
  sounds.clear();
  play_ui_sound(3);
  play_ui_sound(50);
  EXPECT_EQ(sounds,
            (std::vector<std::string>{"play 6822", "volume 77 7178 1.000000", "play 6990"}));
  destroy_rvprocs_pid(0x2001);
}

TEST_F(ClientTest, EventsOfTheSelectAndProfileScreens) {
  struct event_case {
    int event, param;
    const char* expect;
  };
  const event_case cases[] = {
      {600100, 2, "pselect_player_selected player 1"},
      {600101, 1, "pselect_player_selected player 2"},  // fired from port 0
      {600102, 0, "bg_pselect_player_canceled 0"},
      {600103, 0, "bg_pselect_player_canceled 1"},
      {600104, 0, "pselect_init_arena_select"},
      {600105, 0, "pselect_init_arena_select"},
      {600106, 0, "pselect_handicap_show 0 1"},
      {600107, 0, "pselect_handicap_show 1 1"},
      {600112, 0, "pselect_player_moved 0"},
      {600113, 0, "pselect_player_moved 1"},
      {8121, 0, "pselect_bgnd_select_done"},
      {8122, 0, "pselect_set_arena -1; pselect_bgnd_select_done"},
      {8132, 0, "profile_is_loaded 0; set_profile_code_state 0 0; fire_screen_forge_event 8164 1"},
      {8133, 0, "profile_is_loaded 1; set_profile_code_state 1 0; fire_screen_forge_event 8164 1"},
      {8175, 0, ""},
      {1002, 0, ""},
  };
  for (const event_case& c : cases) {
    calls.clear();
    screen_engine_client.HandleEvent(nullptr, c.event, c.param);
    EXPECT_EQ(Calls(), c.expect) << c.event;
  }
  // A loaded profile is unloaded.
  gamevar_services.profile_is_loaded = [](s32 player) { return s32(player == 1); };
  calls.clear();
  screen_engine_client.HandleEvent(nullptr, 8133, 0);
  EXPECT_EQ(Calls(),
            "unload_player_profile 1; set_profile_code_state 1 0; "
            "fire_screen_forge_event 8164 1");
}

// The actions on the screen's own elements, the sounds and the settings, each row fired once
// on a fresh screen: what it changed, read back.
TEST_F(ClientTest, ActionsDressTheElementsAndReachTheSettingsAndSounds) {
  struct dressing_case {
    const char* action;
    void (*before)();
    std::string (*observe)(Screen*, ClientTest*);
    const char* expect;
  };
  const dressing_case cases[] = {
      {"5011 text colour", nullptr,
       [](Screen* s, ClientTest* t) {
         auto* text = dynamic_cast<ScreenText*>(t->Node(s, "words"));
         rvpdata_string_obj* string = text ? text->GetString() : nullptr;
         return string ? rgba_text(text->m_color) + " / " + rgba_text(string->string.first.colour)
                       : std::string("no text");
       },
       "10 20 30 40 / 10 20 30 40"},
      // The file's corner 0 is vertex 1.
      {"5012 quad corner colour", nullptr,
       [](Screen* s, ClientTest* t) {
         auto* poly = dynamic_cast<ScreenPoly*>(t->Node(s, "corner"));
         return poly ? rgba_text(poly->m_vertices[1].rgba) : std::string("no quad");
       },
       "1 2 3 4"},
      {"5013 object colour scale", nullptr,
       [](Screen* s, ClientTest* t) {
         auto* panel = dynamic_cast<ScreenObject*>(t->Node(s, "panel"));
         if (!panel || !panel->GetRecord()->transform) return std::string("no object");
         std::string out;
         for (f32 v : panel->GetRecord()->transform->color_scale.v)
           out += (out.empty() ? "" : " ") + std::to_string(v).substr(0, 3);
         return out;
       },
       "1.0 0.0 0.2 1.0"},
      {"11002 text from the set's strings", nullptr,
       [](Screen* s, ClientTest* t) {
         auto* text = dynamic_cast<ScreenText*>(t->Node(s, "words"));
         rvpdata_string_obj* string = text ? text->GetString() : nullptr;
         return string ? std::string(string->text) : std::string("no text");
       },
       "Other words"},
      // The scene plays on to the variable's share of its length: 25% of 400 ms.
      {"1 scene to a variable's share", [] { pprofile_stage_var = 25; },
       [](Screen* s, ClientTest*) {
         ScreenAnimScene* scene = s->GetAnimScene(0);
         if (!scene) return std::string("no scene");
         return arg(scene->GetState()) + " " + arg(s32(scene->stop_time)) + " " +
                arg(scene->GetDirection() == ANIM_FORWARD);
       },
       "1 100 1"},
      {"5010 stop the sounds", nullptr,
       [](Screen*, ClientTest*) { return sounds.empty() ? std::string() : sounds.back(); },
       "stop all"},
      {"9050 stop the sounds (no fade outside a process)", nullptr,
       [](Screen*, ClientTest*) { return sounds.empty() ? std::string() : sounds.back(); },
       "stop all"},
      {"11400 audio defaults", [] { game_settings.volume[0] = game_settings.volume[1] = 0.0f; },
       [](Screen*, ClientTest*) {
         return arg(game_settings.volume[0] == default_game_settings.volume[0] &&
                    game_settings.volume[1] == default_game_settings.volume[1]);
       },
       "1"},
      // Only the gameplay block: the brightness stays.
      {"13000 gameplay defaults",
       [] {
         game_settings.round_time = 20;
         game_settings.death_traps = !default_game_settings.death_traps;
         game_settings.brightness = default_game_settings.brightness + 7;
       },
       [](Screen*, ClientTest*) {
         return arg(game_settings.round_time == default_game_settings.round_time) + " " +
                arg(game_settings.death_traps == default_game_settings.death_traps) + " " +
                arg(game_settings.brightness - default_game_settings.brightness);
       },
       "1 1 7"},
      // The save runs in its own process; a second press while it runs starts no other.
      {"12000 save the settings", [] { destroy_rvprocs_pid(SAVE_SETTINGS_PID); },
       [](Screen* s, ClientTest* t) {
         t->Fire(s, 9809, 0);
         s32 n = 0;
         for (rvptr* node = first_rvptr(&active_proc_list); node; node = next_rvptr(node))
           n += reinterpret_cast<rvproc*>(node->target.get())->pid == SAVE_SETTINGS_PID;
         destroy_rvprocs_pid(SAVE_SETTINGS_PID);
         return arg(n);
       },
       "1"},
  };
  const gsettings saved = game_settings;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const dressing_case& c = cases[i];
    manager.Dispose(1);  // each row on a fresh screen
    Screen* s = Open("common/dressing");
    ASSERT_NE(s, nullptr);
    sounds.clear();
    if (c.before) c.before();
    Fire(s, int(9800 + i), 0);
    EXPECT_EQ(c.observe(s, this), c.expect) << c.action;
  }
  game_settings = saved;
  pprofile_stage_var = 0;
}

TEST_F(ClientTest, TheGameActionKindsAndTheWidgetCodes) {
  for (int id : {8001, 25069, 5004, 5006, 5007, 5020, 5021}) {
    ScreenAction* a = screen_engine_client.CreateAction(id);
    EXPECT_NE(a, nullptr) << id;
    delete a;
  }
  for (int id : {8000, 5001, 1003}) EXPECT_EQ(screen_engine_client.CreateAction(id), nullptr);
  // Until the widgets exist every code gives a plain object; a code is asked of its maker.
  EXPECT_EQ(screen_engine_client.CreateInstance(&manager, screen_tag("LIST"), nullptr), nullptr);
  screen_client_services.create_text_list = [](ScreenParams*) -> ScreenControl* {
    return new (SCREEN_MEM_INIT, "SS-CtrlData") ScreenControl;
  };
  ScreenControl* list = screen_engine_client.CreateInstance(&manager, screen_tag("LIST"), nullptr);
  EXPECT_NE(list, nullptr);
  delete list;
  EXPECT_EQ(screen_engine_client.CreateInstance(&manager, screen_tag("ABCD"), nullptr), nullptr);
}

}  // namespace
