// screen_test.cpp -- the screen list's order and passes, fades, animated textures, texture
// scrolling, and a text screen in two languages half way through a fade.

#include <cmath>

#include "renderkit/rpmatfx.h"
#include "tests/scene/twod/scene_fixture.h"

namespace {
// Walks the list from its head and returns the targets in list order, so a test can compare the
// order and not just the membership.
std::vector<rvhdr*> list_items() {
  std::vector<rvhdr*> out;
  for (rvptr* n = first_rvptr(&screen_obj_list); n; n = next_rvptr(n)) out.push_back(n->target);
  return out;
}

// The service callbacks below are lambdas that capture nothing, so what they record or compare has
// to live at namespace scope. It outlasts a test, which is why the test clears it before drawing.
std::vector<std::pair<rvhdr*, s32>> drawn;
const rv_vtbl* engine_vtbl = nullptr;
}  // namespace

using ScreenList = SceneTwod;

TEST_F(ScreenList, LayersRunFromHighToLowAndNewItemsGoBehindTheirEquals) {
  RwTexture* t = solid(4, 4, 255, 255, 255);
  rvpdata_screen_obj* a = load_2d_pfxobj_with_texture(1, t, 0, 5);
  rvpdata_screen_obj* b = load_2d_pfxobj_with_texture(2, t, 0, 10);
  rvpdata_screen_obj* c = load_2d_pfxobj_with_texture(3, t, 0, 5);
  rvpdata_screen_obj* d = load_2d_pfxobj_with_texture(4, t, 0, 0);
  // Layers 10, 5, 5, 0. Of the two at layer 5, c was loaded later and stands ahead of a: an equal
  // layer puts the newcomer first in the list.
  EXPECT_EQ(list_items(), (std::vector<rvhdr*>{&b->hdr, &c->hdr, &a->hdr, &d->hdr}));
  // Masking with both flags and comparing with one checks two things at once: live is set and
  // cleared is not.
  EXPECT_EQ(a->flags & (SCREEN_OBJ_LIVE | SCREEN_OBJ_CLEARED), SCREEN_OBJ_LIVE);

  // Pulling takes the item off the list without destroying it. The instance number stays nonzero,
  // so the same object can be inserted again.
  pull_screen_obj(c);
  EXPECT_EQ(list_items().size(), 3u);
  EXPECT_NE(c->hdr.instance, 0u);  // pulled, alive
  insert_screen_obj(&c->hdr);
  EXPECT_EQ(list_items().size(), 4u);
}

TEST_F(ScreenList, PassesSuppressionAndDeletionById) {
  // A screen-engine entry stands for the front end: it records the passes it is drawn in.
  static const rv_vtbl engine = {not_rvproc, not_rvpdata, not_rvsobj, not_rvmaterial,
                                 vdestroy_rvhdr_generic};
  // Has to be set before anything asks is_screen_engine, which recognises the entry by comparing
  // its vtable pointer with this one.
  engine_vtbl = &engine;
  twod_services.is_screen_engine = [](const rvhdr* e) { return e->vtbl.get() == engine_vtbl; };
  twod_services.screen_engine_render = [](rvhdr* e, s32 pass) { drawn.push_back({e, pass}); };
  drawn.clear();
  rvhdr* entry = get_rvhdr(&engine, sizeof(rvhdr));
  insert_2d_obj(entry);

  load_sample_font(0);
  RwTexture* t = solid(4, 4, 255, 0, 0);
  rvpdata_screen_obj* pass1 = load_2d_pfxobj_with_texture(7, t, SCREEN_OBJ_PASS_1, 3);
  pass1->x = 2;
  // Screen y runs upward while the read-back counts rows from the top. The 4 x 4 picture at x 2
  // and y height - 6 therefore covers columns and rows 2 to 5, which include the pixel (3, 3) read
  // below.
  pass1->y = screen_height - 6;
  rvpdata_string_obj* text = string_left_xy(7, 0, "A", 0, 0, 2);
  ASSERT_NE(text, nullptr);

  render_2d_objs(0);
  std::vector<u8> px(gxtest::kSize * gxtest::kSize * 4);
  gx_host_read_efb(0, 0, gxtest::kSize, gxtest::kSize, px.data());
  EXPECT_LT(gxtest::at(px, 3, 3)[0], 50);  // pass-1 picture not in pass 0
  render_2d_objs(1);
  gx_host_read_efb(0, 0, gxtest::kSize, gxtest::kSize, px.data());
  EXPECT_GT(gxtest::at(px, 3, 3)[0], 200);
  // The entry is handed to the engine callback once in each pass, with the pass number, whereas
  // the picture shows up in pass 1 alone.
  EXPECT_EQ(drawn, (std::vector<std::pair<rvhdr*, s32>>{{entry, 0}, {entry, 1}}));

  // The argument says whether normal items are drawn, so 0 raises the suppress flag to 1. The flag
  // is global, hence the call with 1 before going on.
  toggle_normal_2d_rendering(0);
  EXPECT_EQ(suppress_normal_2d_items, 1);
  toggle_normal_2d_rendering(1);

  // The picture and the text share id 7. Each delete call reaches its own kind of object, so it
  // takes both to clear the id; an instance number of 0 marks a destroyed object.
  delete_screen_obj_oid(7);
  EXPECT_EQ(rv_read_instance(&pass1->hdr), 0u);
  EXPECT_NE(rv_read_instance(&text->hdr), 0u);  // text objects stay
  del_string_obj_by_id(7);
  EXPECT_EQ(rv_read_instance(&text->hdr), 0u);
  EXPECT_EQ(list_items(), (std::vector<rvhdr*>{entry}));
}

TEST_F(ScreenList, AlphaByIdReachesPicturesAndEverySegmentOfTexts) {
  load_sample_font(0);
  rvpdata_screen_obj* p = load_2d_pfxobj_with_texture(9, solid(4, 4, 1, 2, 3), 0, 1);
  // The colour tag splits the text into chained segments, each with a colour of its own. Setting
  // alpha by id must walk the chain, and it also replaces the FF alpha written in the tag.
  rvpdata_string_obj* s = string_left_xy(9, 0, "A<COLOR=0x00FF00FF>B", 0, 0, 1);
  pfx_2d_obj_set_alpha_by_id(9, 77);
  for (const pfx2d_vertex& v : p->sprite->vertices) EXPECT_EQ(v.a, 77);
  for (const pfxfont_segment* seg = &s->string.first; seg; seg = seg->next)
    EXPECT_EQ(seg->colour[3], 77);
  set_string_obj_alpha(s, 2.0f);  // clamped; first segment only
  EXPECT_EQ(s->string.first.colour[3], 255);
  EXPECT_EQ(s->string.first.next->colour[3], 77);
  set_screen_obj_alpha(p, 0.5f);
  // 0.5 * 255 is 127.5, and the fraction is dropped.
  EXPECT_EQ(p->sprite->vertices[0].a, 127);
}

// ---- Fades ------------------------------------------------------------------------------------

namespace {
f32 volume = 1.0f;
s32 controller_out = 0;
std::vector<s32> alphas;
std::vector<f32> volumes;
// The value of ticks when the fade call came back, or -1 while it is still running.
s32 fade_returned_at = -1;
// Number of the frame being run. The test loops advance it and p_fader reads it.
s32 ticks = 0;
s32 fade_step = 8;

// Runs as a process because fade_to_black does not come back until the fade is over. The line
// after the call thus records the tick at which the caller was released.
f32 p_fader() {
  fade_to_black(fade_step, 1);
  fade_returned_at = ticks;
  return -1;
}
}  // namespace

class Fades : public SceneTwod {
 protected:
  // The variables above keep their values from one test to the next, so each is put back here. A
  // test that wants another step or a removed controller changes it after this has run.
  void SetUp() override {
    SceneTwod::SetUp();
    named_["FADEBOX"] = solid(4, 4, 0, 0, 0);
    named_["WHITE_FADEBOX"] = solid(4, 4, 255, 255, 255);
    volume = 1.0f;
    controller_out = 0;
    alphas.clear();
    volumes.clear();
    fade_returned_at = -1;
    ticks = 0;
    fade_step = 8;
    twod_services.snd_get_game_vol = [] { return volume; };
    twod_services.snd_set_game_vol = [](f32 v) { volume = v; };
    twod_services.is_controller_removed = [] { return controller_out; };
  }
  // Finds the first picture in the list by its vtable, passing over other kinds of entry, and
  // gives null when there is none. The cast relies on the header lying at the start of the object.
  rvpdata_screen_obj* box() {
    for (rvhdr* h : list_items())
      if (h->vtbl == &vtbl_rvpdata_screen_obj) return reinterpret_cast<rvpdata_screen_obj*>(h);
    return nullptr;
  }
};

TEST_F(Fades, FadeToBlackReachesOpaqueOnThe32ndStepWithTheVolume) {
  ASSERT_NE(create_rvproc(10, get_rvproc_bigstack(nullptr), 1, p_fader, nullptr), nullptr);
  frame();  // the call's own step, then the fade process's first turn in the same pass
  ASSERT_NE(find_rvproc_pid(FADE_PID), nullptr);
  rvpdata_screen_obj* b = box();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->layer, 19);
  alphas.push_back(b->sprite->vertices[0].a);
  volumes.push_back(volume);
  // A second fade returns at once.
  fade_to_white(8, 0);
  // The bound of 40 turns a fade that never returns into a failed check instead of an endless
  // loop.
  for (ticks = 1; ticks < 40 && fade_returned_at < 0; ticks++) {
    frame();
    alphas.push_back(b->sprite->vertices[0].a);
    volumes.push_back(volume);
  }
  // Frame k shows step k + 2.
  ASSERT_GE(alphas.size(), 31u);
  EXPECT_EQ(alphas[0], 16);
  EXPECT_EQ(alphas[29], 8 * 31);  // step 31
  // Step 32 would give 8 * 32 = 256, which is held at 255; reaching it ends the fade.
  EXPECT_EQ(alphas[30], 255);     // step 32
  // The volume falls as 1 - alpha / 255, so alpha 16 leaves about 0.937. At the end it must be
  // exactly 0, not the slightly negative value that 256 would give.
  EXPECT_NEAR(volumes[0], 1.0f - 16.0f / 255, 1e-5);
  EXPECT_NEAR(volumes[29], 1.0f - 31 * 8.0f / 255, 1e-4);
  EXPECT_EQ(volumes[30], 0.0f);
  EXPECT_EQ(find_rvproc_pid(FADE_PID), nullptr);
  EXPECT_NE(b->hdr.instance, 0u);  // the opaque box stays
}

TEST_F(Fades, GuardCutsAFadeThatNeverEndsAndStopsWhileAControllerIsOut) {
  // With a step of 0 the alpha never rises, so nothing but the guard's tick count can end this
  // fade.
  fade_step = 0;  // never reaches opaque
  controller_out = 1;
  ASSERT_NE(create_rvproc(10, get_rvproc_bigstack(nullptr), 1, p_fader, nullptr), nullptr);
  frame();
  for (ticks = 1; ticks <= 100; ticks++) frame();
  EXPECT_EQ(fade_returned_at, -1);  // not counted while the controller is out
  controller_out = 0;
  // Enters with ticks at 101, the first frame that counts, because frames 0 to 100 ran with the
  // controller out. The limit of 400 leaves room beyond the expected 361.
  for (; ticks <= 400 && fade_returned_at < 0; ticks++) frame();
  EXPECT_EQ(fade_returned_at, 101 + 260);  // the 261st counted tick
  EXPECT_EQ(find_rvproc_pid(FADE_PID), nullptr);
  // A fade cut short takes its box away, unlike one that reaches opaque.
  EXPECT_EQ(box(), nullptr);
}

// ---- Animated textures and scrolling ----------------------------------------------------------

using AniTextures = SceneTwod;

TEST_F(AniTextures, FramesAdvanceByGameSpeedAndWrap) {
  std::vector<RwTexture*> frames;
  for (u8 i = 0; i < 8; i++) frames.push_back(solid(4, 4, i, 0, 0));
  // A static local can be used by a lambda without being captured, so the callback reaches the
  // frames through this pointer.
  static std::vector<RwTexture*>* wiff = nullptr;
  wiff = &frames;
  twod_services.get_wiff_atc_block = [](sec_slot_handle, u32) {
    ani_texture_control* c = get_ani_texture_control();
    set_ani_texture_numframes(c, 8);
    for (s32 i = 0; i < 8; i++) set_ani_texture_rwtexture(c, i, (*wiff)[size_t(i)]);
    set_ani_texture_framerate(c, 0.5f);
    return c;
  };
  start_ani_texture_control();
  ani_texture_control* c = nullptr;
  rvpdata_screen_obj* p = load_wiff_screen_pfxobj(0, 1, 3, &c, 0, 1);
  ASSERT_NE(p, nullptr);
  std::vector<s32> shown;
  for (int i = 0; i < 17; i++) {
    frame();
    shown.push_back(c->frame_index);
  }
  // The position grows by 0.5 a tick and the index is its whole part: 0.5 shows 0, 1.0 and 1.5
  // show 1. The 16th tick reaches 8.0, the frame count, and wraps to 0.
  EXPECT_EQ(shown, (std::vector<s32>{0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 0, 0}));
  EXPECT_EQ(p->sprite->texture.get(), frames[0]);

  speed = 1.2f;  // 50 Hz: 0.6 frames a tick
  // Puts the position back to 0 so that one tick gives exactly one step, 0.5 * 1.2 = 0.6.
  set_ani_texture_frame(c, 0);
  frame();
  EXPECT_NEAR(c->current_frame, 0.6f, 1e-5);
  // A rate of 0 holds whatever frame is set by hand, however many ticks pass.
  set_ani_texture_framerate(c, 0);
  set_ani_texture_frame(c, 3);
  frame();
  EXPECT_EQ(c->frame_index, 3);

  // Frame counts and frames beyond the 44 a control holds are refused.
  set_ani_texture_numframes(c, 45);
  EXPECT_EQ(get_ani_texture_numframes(c), 8);
  // Valid indices are 0 to 43, so 44 is the first one refused; reading it back gives null.
  set_ani_texture_rwtexture(c, 44, frames[0]);
  EXPECT_EQ(get_ani_texture_rwtexture(c, 44), nullptr);

  destroy_screen_obj(p);
  frame();  // the control of a dead picture frees itself
  EXPECT_EQ(rv_read_instance(&c->hdr), 0u);
  stop_ani_texture_control();
}

TEST_F(AniTextures, AppendToAFullControlIsRefused) {
  RpClump* clump = RpClumpCreate();
  RpAtomic* atomic = RpAtomicCreate();
  // The smallest model that will do: one atomic whose geometry has three vertices, one triangle
  // and one textured material.
  RpGeometry* g = RpGeometryCreate(3, 1, rpGEOMETRYTEXTURED);
  RpMaterial* m = RpMaterialCreate();
  RpMaterialSetTexture(m, solid(4, 4, 9, 9, 9));
  _rpMaterialListAppendMaterial(&g->matList, m);
  RpAtomicSetGeometry(atomic, g, 0);
  RpClumpAddAtomic(clump, atomic);
  static rvhdr* owner = nullptr;
  static s32 frames = 0;
  // The clump_object service names this header as the clump's owner, giving the appended control a
  // live object to belong to.
  owner = get_rvhdr_generic(sizeof(rvhdr));
  twod_services.clump_object = [](RpClump*) { return owner; };
  twod_services.get_wiff_atc_block = [](sec_slot_handle, u32) {
    ani_texture_control* c = get_ani_texture_control();
    set_ani_texture_numframes(c, frames);
    return c;
  };
  start_ani_texture_control();
  frames = ANI_TEXTURE_MAX_FRAMES;
  // The material's own texture needs a slot as well, so a control that is already full has no room
  // and the append gives null.
  EXPECT_EQ(append_wiff_to_clump_material(0, 1, clump, nullptr), nullptr);
  frames = 2;
  ani_texture_control* c = append_wiff_to_clump_material(0, 1, clump, nullptr);
  ASSERT_NE(c, nullptr);
  // The two frames of the block plus the material's own texture.
  EXPECT_EQ(c->frame_count, 3);
  EXPECT_EQ(c->frames[0].get(), m->texture);  // frame 0 is the material's own
  stop_ani_texture_control();
  rvhdr_destroy(owner);
  RpMaterialDestroy(m);
  RpGeometryDestroy(g);
  RpClumpDestroy(clump);
}

TEST_F(AniTextures, ScrollOffsetsWrapAndKeepTheirSign) {
  rvhdr* owner = get_rvhdr_generic(sizeof(rvhdr));
  RpMaterial* a = RpMaterialCreate();
  RpMaterial* b = RpMaterialCreate();
  start_uv_scroll_process();
  uv_scroll_control* up = material_start_uv_scroll(owner, a, 0.25f, 0, 0, 0);
  uv_scroll_control* down = material_start_uv_scroll(owner, b, -0.75f, 0, 0, 0);
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(RpMatFXMaterialGetEffects(a), rpMATFXEFFECTUVTRANSFORM);
  // The owner has two controls, and the lookup returns the one started last.
  EXPECT_EQ(find_uv_scroll_control_for_obj(owner), down);
  std::vector<f32> u, d;
  for (int i = 0; i < 4; i++) {
    frame();
    u.push_back(up->first.pos.x);
    d.push_back(down->first.pos.x);
  }
  // Quarters are exact in binary, so the values can be compared for equality. The fourth step
  // reaches 1.0 and wraps to 0.
  EXPECT_EQ(u, (std::vector<f32>{0.25f, 0.5f, 0.75f, 0.0f}));
  EXPECT_FLOAT_EQ(d[1], -0.5f);  // -1.5 wraps to -0.5, still negative
  RwMatrix* base = nullptr;
  RwMatrix* dual = nullptr;
  RpMatFXMaterialGetUVTransformMatrices(a, &base, &dual);
  // The material points at the matrix inside the control, not at a copy. Freeing a control must
  // therefore detach it from its material first.
  EXPECT_EQ(base, &up->first);
  // A matrix that carries an offset is no identity, so the flag must not claim it is.
  EXPECT_EQ(up->first.flags & rwMATRIXINTERNALIDENTITY, 0u);
  rvhdr_destroy(owner);
  frame();  // controls of a dead owner stand still
  // One more step would have moved it to 0.25.
  EXPECT_EQ(up->first.pos.x, 0.0f);
  // The controls outlive the art's own reference on a material and leave no material pointing
  // at their freed matrices.
  RpMaterialDestroy(a);
  // Material a is released before the stop and b after it, so both orders are exercised; b is the
  // one that can still be asked for its matrices.
  stop_uv_scroll_process();
  RpMatFXMaterialGetUVTransformMatrices(b, &base, &dual);
  EXPECT_EQ(base, nullptr);
  RpMaterialDestroy(b);
}

// ---- A text screen ----------------------------------------------------------------------------

namespace {
s32 screen_language = 5;
}

TEST_F(ScreenList, TextScreenInTwoLanguagesHalfWayThroughAFade) {
  load_sample_font(0);
  // get_string asks for the language at each call, so changing the variable between calls switches
  // just the rows that follow.
  rv_services.get_language_setting = [] { return screen_language; };
  named_["FADEBOX"] = solid(4, 4, 0, 0, 0);
  // Background, then the same rows in English and in German, then a box at half alpha.
  rvpdata_screen_obj* bg = load_2d_pfxobj_with_texture(1, solid(4, 4, 40, 60, 120), 0, 20);
  // The texture is 4 x 4, so these scales give 200 x 160, more than the 160 x 120 corner compared
  // at the end.
  bg->scale_x = 50;
  bg->scale_y = 40;
  screen_language = 5;
  string_center_xy(2, 0, get_string(50), 80, 100, 10);
  string_center_xy(2, 0, get_string(7), 80, 80, 10);
  screen_language = 2;
  string_center_xy(2, 0, get_string(1), 80, 50, 10);
  string_center_xy(2, 0, get_string(9), 80, 30, 10);
  // Layer 13 lies between the background's 20 and the texts' 10. Scaled to 200 x 40 from y 60, the
  // box spans the row at 80 and leaves the two German rows below it uncovered.
  rvpdata_screen_obj* fade = load_named_2d_pfxobj(0, FADEBOX_ID, "FADEBOX", 0, 13);
  fade->x = 0;
  fade->y = 60;
  fade->scale_x = 50;
  fade->scale_y = 10;
  pfx_2d_obj_set_alpha(fade, 128);
  render_2d_objs(0);
  std::vector<u8> px(size_t(screen_width) * 120 * 4);
  // Rows are read from the top, so the bottom 120 start at height - 120.
  gx_host_read_efb(0, u32(screen_height) - 120, u32(screen_width), 120, px.data());
  // The bottom-left 160 x 120 of the screen.
  std::vector<u8> corner(160 * 120 * 4);
  for (u32 y = 0; y < 120; y++)
    std::memcpy(&corner[y * 160 * 4], &px[size_t(y) * size_t(screen_width) * 4], 160 * 4);
  gxtest::expect_ref("text_screen_fade", corner, 160, 120);
}
