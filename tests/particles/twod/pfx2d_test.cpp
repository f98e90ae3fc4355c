// pfx2d_test.cpp -- the sprite pool, instancing and batches.

#include "tests/particles/twod/twod_fixture.h"

namespace {
// Gives back every slot, so that each test starts from a free pool.
void free_pool() {
  for (s32 i = 0; i < PFX2D_POOL_SIZE; i++) pfx2d_free_obj(get_initialized_2d_object_by_index(i));
}

std::vector<u8> read_screen() {
  std::vector<u8> px(size_t(screen_width) * screen_height * 4);
  gx_host_read_efb(0, 0, u32(screen_width), u32(screen_height), px.data());
  return px;
}
const u8* pixel(const std::vector<u8>& px, s32 x, s32 y_from_top) {
  return &px[(size_t(y_from_top) * size_t(screen_width) + size_t(x)) * 4];
}
}  // namespace

using Sprites = TwodTest;

TEST_F(Sprites, PoolCyclesAfterTheLastSlotAndRefusesWhenFull) {
  free_pool();
  pfx2d_obj* first = pfx2d_alloc_obj();
  ASSERT_NE(first, nullptr);
  const s32 start = first->pool_index;
  for (s32 i = 1; i < PFX2D_POOL_SIZE; i++) ASSERT_NE(pfx2d_alloc_obj(), nullptr);
  EXPECT_EQ(pfx2d_alloc_obj(), nullptr);  // all 500 in use

  // A freed slot is found again only when the cyclic search comes round to it.
  const s32 freed = (start + 10) % PFX2D_POOL_SIZE;
  pfx2d_free_obj(get_initialized_2d_object_by_index(freed));
  pfx2d_obj* again = pfx2d_alloc_obj();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->pool_index, freed);
  EXPECT_EQ(again->src_blend, rwBLENDSRCALPHA);
  EXPECT_EQ(again->dst_blend, rwBLENDINVSRCALPHA);
  EXPECT_EQ(again->alpha_map.get(), nullptr);
  free_pool();
}

TEST_F(Sprites, InstancingHitsTexelCentresAndFlipsToTheTopLeftOrigin) {
  free_pool();
  pfx2d_obj* s = pfx2d_alloc_obj();
  s->texture = solid(4, 4, 255, 255, 255);
  s->texture->raster->originalWidth = 1;  // an image one texel wide in its raster
  pfx2d_build_default_geometry(s);
  EXPECT_EQ(s->texture_width, 1);
  EXPECT_EQ(s->texture_height, 4);
  s->position_x = 100;
  s->position_y = 50;
  s->scale_x = -2;  // extends to the left of its position
  pfx2d_begin_render();
  pfx2d_render(s);
  EXPECT_EQ(pfx2d_queued_count(), 1);
  pfx2d_end_render();
  // Corners (0,0) (0,1) (1,1) (1,0): a texture one texel wide samples s = 0.5 at both edges.
  for (const pfx2d_instanced_vertex& v : s->instanced) EXPECT_FLOAT_EQ(v.s, 0.5f);
  EXPECT_EQ(s->instanced[0].x, 100);
  EXPECT_EQ(s->instanced[2].x, 98);
  EXPECT_EQ(s->instanced[0].y, screen_height - 50);    // v = 0: the bottom
  EXPECT_EQ(s->instanced[1].y, screen_height - 54);    // v = 1: four pixels higher
  EXPECT_FLOAT_EQ(s->instanced[0].t, (0.5f + 3) / 4);  // bottom row of the image
  EXPECT_FLOAT_EQ(s->instanced[1].t, 0.5f / 4);        // top row
  EXPECT_EQ(s->instanced[0].colour, 0xFFFFFFFFu);
  free_pool();
}

TEST_F(Sprites, BatchDrawsEachWithItsOwnBlendAndRestoresTheStates) {
  free_pool();
  RwRenderStateSet(rwRENDERSTATECULLMODE, rwRenderStateValue(rwCULLMODECULLFRONT));
  pfx2d_obj* red = pfx2d_alloc_obj();
  red->texture = solid(8, 8, 255, 0, 0);
  pfx2d_build_default_geometry(red);
  red->position_x = 10;
  red->position_y = screen_height - 20;  // top-left corner of the screen
  pfx2d_obj* add = pfx2d_alloc_obj();
  add->texture = solid(8, 8, 0, 0, 255);
  pfx2d_build_default_geometry(add);
  add->position_x = 14;
  add->position_y = screen_height - 20;
  add->src_blend = rwBLENDONE;  // additive over the red one
  add->dst_blend = rwBLENDONE;
  pfx2d_begin_render();
  pfx2d_render(red);
  pfx2d_render(add);
  pfx2d_end_render();
  const std::vector<u8> px = read_screen();
  const u8* only_red = pixel(px, 11, 15);
  const u8* both = pixel(px, 16, 15);
  const u8* only_blue = pixel(px, 20, 15);
  EXPECT_GT(only_red[0], 200);
  EXPECT_LT(only_red[2], 50);
  EXPECT_GT(both[0], 200);
  EXPECT_GT(both[2], 200);
  EXPECT_LT(only_blue[0], 50);
  EXPECT_GT(only_blue[2], 200);

  u32 v = 0;
  RwRenderStateGet(rwRENDERSTATECULLMODE, &v);
  EXPECT_EQ(v, u32(rwCULLMODECULLFRONT));
  RwRenderStateGet(rwRENDERSTATESRCBLEND, &v);
  EXPECT_EQ(v, u32(rwBLENDSRCALPHA));
  RwRenderStateGet(rwRENDERSTATEDESTBLEND, &v);
  EXPECT_EQ(v, u32(rwBLENDINVSRCALPHA));
  RwRenderStateGet(rwRENDERSTATEZTESTENABLE, &v);
  EXPECT_EQ(v, 1u);
  RwRenderStateGet(rwRENDERSTATEZWRITEENABLE, &v);
  EXPECT_EQ(v, 1u);
  free_pool();
}

TEST_F(Sprites, AlphaMapGreenChannelGivesAlpha) {
  free_pool();
  pfx2d_obj* s = pfx2d_alloc_obj();
  s->texture = solid(8, 8, 255, 255, 255);
  s->alpha_map = solid(8, 8, 0, 0, 0);  // green 0: transparent
  pfx2d_build_default_geometry(s);
  s->position_x = 30;
  s->position_y = screen_height - 20;
  pfx2d_obj* plain = pfx2d_alloc_obj();
  plain->texture = solid(8, 8, 255, 255, 255);
  pfx2d_build_default_geometry(plain);
  plain->position_x = 50;
  plain->position_y = screen_height - 20;
  pfx2d_begin_render();
  pfx2d_render(s);
  pfx2d_render(plain);
  pfx2d_end_render();
  const std::vector<u8> px = read_screen();
  EXPECT_LT(pixel(px, 33, 15)[0], 20);   // masked out
  EXPECT_GT(pixel(px, 53, 15)[0], 230);  // the sprite after it draws with one stage
  free_pool();
}

TEST(SpriteColours, PackingTruncatesWithoutClamping) {
  u8 rgba[4];
  pfx_native_set_rgba(rgba, 255.9f, 256.0f, -1.0f, 12.7f);
  EXPECT_EQ(rgba[0], 255);
  EXPECT_EQ(rgba[1], 0);    // low byte of 256
  EXPECT_EQ(rgba[2], 255);  // low byte of -1
  EXPECT_EQ(rgba[3], 12);
  f32 r, g, b, a;
  pfx_native_get_rgba(rgba, &r, &g, &b, &a);
  EXPECT_EQ(r, 255.0f);
  EXPECT_EQ(a, 12.0f);
}
