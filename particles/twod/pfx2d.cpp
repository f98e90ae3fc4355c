// pfx2d.cpp -- the sprite layer's front: the pool of 500 sprites, their default geometry and the
// batch that queues and draws them.

#include "particles/twod/twod_local.h"
#include "renderkit/rwdraw.h"

namespace {
pfx2d_obj pfx_2d_buffer[PFX2D_POOL_SIZE];
// Runs parallel to pfx_2d_buffer: slot i of the pool is in use exactly when entry i is 1.
u8 is_allocated[PFX2D_POOL_SIZE];
// Only a starting hint for the search. It can reach 500 after the last slot is handed out; the
// modulo in pfx2d_alloc_obj brings that back to slot 0.
s32 first_potentially_available_location = 0;

// Pool indices in drawing order, not copies, so a queued sprite must keep its slot until
// pfx2d_end_render has drawn it.
s32 must_draw[PFX2D_POOL_SIZE];
s32 num_visible_objects = 0;

// The corners' texture coordinates, in drawing order.
constexpr f32 corner_uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};

void set_blend_pair(s32 src, s32 dst) {
  RwRenderStateSet(rwRENDERSTATESRCBLEND, rwRenderStateValue(src));
  RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwRenderStateValue(dst));
}

void pfx2d_init() { native2d_init(PFX2D_POOL_SIZE); }
}  // namespace

pfx2d_obj* pfx2d_alloc_obj() {
  for (s32 count = 0; count < PFX2D_POOL_SIZE; count++) {
    const s32 slot = (first_potentially_available_location + count) % PFX2D_POOL_SIZE;
    if (!is_allocated[slot]) {
      first_potentially_available_location = slot + 1;
      return get_initialized_2d_object_by_index(slot);
    }
  }
  return nullptr;
}

pfx2d_obj* get_initialized_2d_object_by_index(s32 slot) {
  pfx2d_obj* sprite = &pfx_2d_buffer[slot];
  is_allocated[slot] = 1;
  // The index is the sprite's way back to its slot: pfx2d_free_obj and the batch queue rely on it,
  // so callers must leave it alone.
  sprite->pool_index = slot;
  sprite->src_blend = rwBLENDSRCALPHA;
  sprite->dst_blend = rwBLENDINVSRCALPHA;
  native2d_init_object(sprite);
  return sprite;
}

void pfx2d_free_obj(pfx2d_obj* sprite) { is_allocated[sprite->pool_index] = 0; }

void pfx2d_build_default_geometry(pfx2d_obj* sprite) {
  const RwRaster* raster = RwTextureGetRaster(sprite->texture);
  sprite->texture_width = raster->originalWidth;
  sprite->texture_height = raster->originalHeight;
  for (int i = 0; i < 4; i++) {
    pfx2d_vertex& v = sprite->vertices[i];
    v.u = corner_uv[i][0];
    v.v = corner_uv[i][1];
    // A 64 x 32 image gives the corners (0,0), (0,32), (64,32) and (64,0), in the order of
    // corner_uv.
    v.x = f32(sprite->texture_width) * v.u;
    v.y = f32(sprite->texture_height) * v.v;
    v.r = v.g = v.b = v.a = 255;
  }
  sprite->position_x = sprite->position_y = 0;
  sprite->scale_x = sprite->scale_y = 1.0f;
  sprite->geometry_flag = 1;
}

void pfx2d_begin_render() {
  pfx2d_init();
  native2d_begin_render();
  // The queue is emptied here and not at the end of a batch, so pfx2d_queued_count still answers
  // after pfx2d_end_render.
  num_visible_objects = 0;
}

void pfx2d_render(pfx2d_obj* sprite) {
  // The queue holds every sprite of the pool at most once a batch in practice; a longer batch
  // would be a caller's fault, and its excess is not drawn.
  if (num_visible_objects >= PFX2D_POOL_SIZE) return;
  native2d_instance_geometry(sprite);
  must_draw[num_visible_objects++] = sprite->pool_index;
}

void pfx2d_end_render() {
  u32 cull_mode = rwCULLMODECULLBACK;
  RwRenderStateGet(rwRENDERSTATECULLMODE, &cull_mode);
  RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwRenderStateValue(0));
  RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwRenderStateValue(0));
  RwRenderStateSet(rwRENDERSTATECULLMODE, rwRenderStateValue(rwCULLMODECULLNONE));
  RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwRenderStateValue(1));
  native2d_set_renderstate();

  if (num_visible_objects > 0) {
    const pfx2d_obj* first = &pfx_2d_buffer[must_draw[0]];
    // Blend numbers are read from the pool at drawing time, not when the sprite was queued.
    s32 src = first->src_blend, dst = first->dst_blend;
    set_blend_pair(src, dst);
    for (s32 i = 0; i < num_visible_objects; i++) {
      const pfx2d_obj* sprite = &pfx_2d_buffer[must_draw[i]];
      // Sprites keep their queue order, since blending depends on it, and the states are sent only
      // on a change. The pairs A, A, B, A cost three calls of set_blend_pair: the first A, B, and
      // A again.
      if (sprite->src_blend != src || sprite->dst_blend != dst) {
        src = sprite->src_blend;
        dst = sprite->dst_blend;
        set_blend_pair(src, dst);
      }
      native2d_draw(sprite);
    }
  }

  native2d_reset_renderstate();
  RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwRenderStateValue(1));
  RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwRenderStateValue(1));
  RwRenderStateSet(rwRENDERSTATECULLMODE, rwRenderStateValue(s32(cull_mode)));
  // Puts back the pair a new sprite starts with, whatever the last sprite drawn used.
  set_blend_pair(rwBLENDSRCALPHA, rwBLENDINVSRCALPHA);
  native2d_end_render();
}

s32 pfx2d_queued_count() { return num_visible_objects; }
