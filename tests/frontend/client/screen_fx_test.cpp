// screen_fx_test.cpp -- the screen client's effect and model elements on the menus' art slot, made
// by the client from their records as the engine asks for them: the screen effect bank
// "screen_fx.rvb" loaded for an effect element, its effect started and emptied by actions 5014
// and 5015 and drawn at its frame; the "CLOUDS" model with its sub-objects' priorities, drawn in
// front of the world. Both are drawn in the headless context against reference pictures.

#include <cmath>
#include <optional>

#include "frontend/client/client.h"
#include "kernel/mem/game_heaps.h"
#include "renderkit/rwdraw.h"
#include "scene/obj/rv_obj.h"
#include "scene/render/render.h"
#include "tests/platform/sdl/gx_test_util.h"
#include "tests/scene/fxbank/bank_fixture.h"
#include "tests/scene/fxbank/effect_camera.h"
#include "tools/modelwriter.h"

namespace {

constexpr sec_slot_handle MENU_ART = 0x90046;  // the menus' art slot (effect script slot 18)
constexpr u32 kSide = gxtest::kSize;

// The screen effect bank: effect 1, a steady glow of sparks drifting from its origin.
const char* const kScreenFx = R"(
table bank int int
  row fn:def_glow, 1
end
table glow_texture string int float float
  row "spark", 1, 1.0, 1.0
end
table glow_emitter float float float int
  row 0, 0, 0, fn:glow_emit
end
table glow_behaviors int
  row fn:glow_drift
end
table glow_row string int table table table float word float int float
  row "glow", 1, tab:glow_texture, tab:glow_emitter, tab:glow_behaviors, 6.0, 0, 128.0, 1, 0.0
end

function glow_emit
  _emit_spherical 0x100, 0.1
  _emit_spherical 0x300, 0.03
  _emit_color 0x101, 120, 200, 255, 255
  _emit_in_range 0x102, 0.3, 0.1
  _set_cycle_length 20.0, 0.0
  _set_cycle_emission 40
end
function glow_drift
  _update_add 0x100, 0x300
  _update_copy 0x102
  _update_fade_alpha 0x101, 0x301, 10.0, 10.0
  _kill_on_greater 0x301, 20.0
end
function def_glow
  ldtab r1, glow_row
  feed r1, 1
  _create_step_effect 0
end
)";

// Three flat panels, one sub-object each (ids 1 to 3), overlapping left to right.
const char* const kClouds = R"(
model CLOUDS
texture 16 16
unlit
paint red plain 220 50 40
paint green plain 40 200 70
paint blue plain 50 90 230
atomic 1
box -1 -0.25 1.1 0 0.6 0.6 0.02 red
atomic 2
box -1 0 1 0 0.6 0.6 0.02 green
atomic 3
box -1 0.25 0.9 0 0.6 0.6 0.02 blue
)";

rww_native_texture rgba_texture(const char* name, u32 w, u32 h, const std::vector<u8>& rgba) {
  rww_native_texture t;
  t.name = name;
  t.width = u16(w);
  t.height = u16(h);
  std::string err;
  EXPECT_TRUE(tex_encode(rgba.data(), w, h, GX_TF_RGBA8, 1, t.image, &err)) << err;
  return t;
}

// The mean column of the pixels brighter than the clear colour, or -1 without any.
double lit_column(const std::vector<u8>& px) {
  double sum = 0, count = 0;
  for (u32 y = 0; y < kSide; ++y)
    for (u32 x = 0; x < kSide; ++x)
      if (gxtest::at(px, x, y)[2] > 60) {
        sum += x;
        ++count;
      }
  return count ? sum / count : -1;
}

// Console memory for records the engine would have relocated in its set block.
template <class T>
T* console_record() {
  void* at = _hvMemMalloc(wave_heap, sizeof(T), 4, nullptr, nullptr, 0);
  EXPECT_NE(at, nullptr);
  std::memset(at, 0, sizeof(T));
  return static_cast<T*>(at);
}

class ScreenFx : public BankTest {
 protected:
  void SetUp() override {
    BankTest::SetUp();
    set_section_memory_scheme(SMM_MENU);
    gxtest::fresh_state();
    client_install();

    ModelDesc clouds;
    rww_clump clump;
    std::vector<u8> atlas;
    std::string errors;
    ASSERT_TRUE(model_parse(kClouds, "clouds.model", &clouds, &errors)) << errors;
    ASSERT_TRUE(model_build(clouds, &clump, &atlas, &errors)) << errors;
    sec_file art;
    art.file_id = 40;
    art.items = {sec_model_item("CLOUDS", 0, 0, clump),
                 sec_texture_item(
                     "CLOUDS", true,
                     rgba_texture("CLOUDS", clouds.texture_width, clouds.texture_height, atlas)),
                 sec_texture_item("spark", true, sample_texture("spark"))};
    load(MENU_ART, art);
    add_script(SCREEN_FX_BANK, 18, kScreenFx);
    screen_engine_client.SetArtSlot(MENU_ART);
    ScreenUtil::SetScreenClient(&screen_engine_client);

    camera_.emplace();
    saved_camera_ = Camera;
    Camera = camera_->camera();
  }

  void TearDown() override {
    Camera = saved_camera_;
    camera_.reset();
    ScreenUtil::SetScreenClient(nullptr);
    BankTest::TearDown();
  }

  // The element the client makes for the record, as the engine's instancer asks for it: the
  // record's node then names it.
  template <class T>
  T* Element(void* record, Screen* screen = nullptr) {
    ScreenNode* node = screen_engine_client.CreateElement(nullptr, screen, nullptr, record);
    static_cast<SEBaseElement_t*>(record)->node = node;
    return dynamic_cast<T*>(node);
  }

  // Runs action id with node 0 naming the record's element, as a screen's event would.
  void Act(int id, SEBaseElement_t* record) {
    struct node_params {
      SEAttributes_t list;
      addr32<SEBaseAttribute_T> entry;
      SEBaseAttribute_T node;
    };
    auto* params = console_record<node_params>();
    params->list.count = 1;
    params->entry = &params->node;
    params->node = {SE_PARAM_NODE, addr_to_word(record)};
    ScreenAction action;
    action.m_id = id;
    action.m_params = static_cast<ScreenParams*>(&params->list);
    screen_engine_client.HandleAction(nullptr, &action, 0);
    _hvMemFree(params);
  }

  // What the element draws through a frame at `at`, under the test's camera.
  template <class T>
  std::vector<u8> Draw(T* element, const Screen3DVector& at) {
    return camera_->draw([&] {
      rvScreenEngineMatrixStack stack;
      stack.Init();
      stack.SetIdentity();
      stack.Translate(&at);
      ScreenRenderInfo info = {0, &stack, {1, 1, 1, 1}, {0, 0, 0, 0}};
      element->Render(&info);
      screen_render_close_batch();
    });
  }

  std::optional<EffectCamera> camera_;
  RwCamera* saved_camera_ = nullptr;
};

TEST_F(ScreenFx, AnEffectOfTheScreenBankStartsEmptiesAndDrawsAtItsFrame) {
  auto* record = console_record<SEParticle_t>();
  record->tag = SE_TAG_PARTICLE;
  record->effect = 1;
  record->position[1] = 1.0f;
  auto* glow = Element<ScreenParticle>(record);
  ASSERT_NE(glow, nullptr);
  pfx* effect = glow->GetEffect();
  ASSERT_NE(effect, nullptr) << "the bank is loaded for the menus' process";
  // A second effect element shares the bank that is loaded.
  auto* again = console_record<SEParticle_t>();
  *again = *record;
  auto* second = Element<ScreenParticle>(again);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetEffect(), effect);
  delete second;

  for (int i = 0; i < 4; i++) fx_frame();
  EXPECT_EQ(effect->effect.live_particles, 0) << "nothing emitted before 5014";
  Act(5014, reinterpret_cast<SEBaseElement_t*>(record));  // emit
  for (int i = 0; i < 12; i++) fx_frame();
  ASSERT_GT(effect->effect.live_particles, 10);
  const std::vector<u8> centred = Draw(glow, {0, 1, 0});
  gxtest::expect_ref("screen_fx_glow", centred);
  // The frame moves it: the draw gives the effect the frame's translation as its position, from
  // which the next particles fly.
  const double before = lit_column(centred);
  ASSERT_GT(before, 0);
  Draw(glow, {0.4f, 1, 0});
  for (int i = 0; i < 25; i++) fx_frame();
  EXPECT_GT(std::abs(lit_column(Draw(glow, {0.4f, 1, 0})) - before), 5);
  // Hidden, it draws nothing.
  glow->SetVisible(0);
  EXPECT_EQ(lit_column(Draw(glow, {0, 1, 0})), -1);
  glow->SetVisible(1);

  Act(5015, reinterpret_cast<SEBaseElement_t*>(record));  // emptied
  EXPECT_EQ(effect->effect.live_particles, 0);
  // An action naming a record without an element is ignored.
  auto* other = console_record<SEBaseElement_t>();
  Act(5014, other);
  _hvMemFree(other);
  delete glow;
  _hvMemFree(record);
  _hvMemFree(again);
}

TEST_F(ScreenFx, TheCloudsModelDrawsInFrontWithItsPanelsInPriorityOrder) {
  // The screen's string table names the model.
  struct strings_block {
    SEStringTable_t list;
    addr32<char> entry;
    char name[8];
  };
  auto* strings = console_record<strings_block>();
  std::strcpy(strings->name, "CLOUDS");
  strings->list.count = 1;
  strings->entry = strings->name;
  auto* screen_record = console_record<SEScreen_t>();
  screen_record->magic = SE_MAGIC_SNGC;
  screen_record->strings = &strings->list;
  Screen screen;
  screen.m_record = screen_record;
  auto* record = console_record<SEChar_t>();
  record->tag = SE_TAG_CHAR;
  record->model = 0;

  auto* clouds = Element<ScreenModel>(record, &screen);
  ASSERT_NE(clouds, nullptr);
  rvobj* object = clouds->GetObject();
  ASSERT_NE(object, nullptr);
  EXPECT_NE(object->frame_flags & RVOBJ_HIDDEN, 0u) << "kept out of the world's drawing";
  for (u32 id = 1; id <= 3; ++id) {
    rvsobj* sobj = obj_find_sobj_by_id(object, id);
    ASSERT_NE(sobj, nullptr) << id;
    EXPECT_EQ(sobj->priority, s32(3 - id)) << id;
  }
  gxtest::expect_ref("screen_clouds", Draw(clouds, {0, 0, 0}));
  EXPECT_NE(object->frame_flags & RVOBJ_HIDDEN, 0u) << "hidden again after its draw";

  delete clouds;
  _hvMemFree(record);
  _hvMemFree(screen_record);
  _hvMemFree(strings);
}

}  // namespace
