// screen_list.cpp -- pictures (textured quads over a sprite) and the one layer-ordered list of
// everything drawn flat on the screen, with its two drawing passes and its suppression switch.

#include <cstring>
#include <utility>

#include "renderkit/rwdraw.h"
#include "scene/twod/twod_local.h"

// Keeps pictures, text objects and screen-engine entries in one list sorted from high layer to
// low, so that walking it paints back to front. Loaders build a picture around a pooled sprite and
// hand it to insert_2d_obj, which finds its place from sort_key. render_2d_objs then walks the
// list once per pass and dispatches each item on its vtable. Position, scale and flags are read at
// draw time, so changes show on the next draw, whereas the layer takes effect only at insertion.
rvlist screen_obj_list;
s32 suppress_normal_2d_items = 0;
s32 kill_id = 0;
u32 kill_mask = 0;

namespace {
// Pictures above layer 17 are drawn before screen-engine entries and so lie behind them; those
// below 17 land in front.
constexpr s32 SCREEN_ENGINE_KEY = 17;

// The picture owns its pool sprite, so the sprite goes back before the record that points to it is
// freed. The texture is not released here.
void vdestroy_screen_obj(rvhdr* object) {
  auto* picture = reinterpret_cast<rvpdata_screen_obj*>(object);
  if (picture->sprite) pfx2d_free_obj(picture->sprite);
  picture->hdr.instance = 0;
  rvhdr_memfree(object);
}

bool is_picture(const rvhdr* item) { return item->vtbl == &vtbl_rvpdata_screen_obj; }
bool is_string(const rvhdr* item) { return item->vtbl == &vtbl_rvpdata_string_obj; }
bool is_screen_engine(const rvhdr* item) { return SERVICE(twod_services, is_screen_engine)(item); }

// A picture's or text object's layer; 17 for a screen-engine entry.
s32 sort_key(const rvhdr* item) {
  if (is_picture(item)) return reinterpret_cast<const rvpdata_screen_obj*>(item)->layer;
  if (is_string(item)) return reinterpret_cast<const rvpdata_string_obj*>(item)->layer;
  return SCREEN_ENGINE_KEY;
}

void set_blend(s32 src, s32 dst) {
  RwRenderStateSet(rwRENDERSTATESRCBLEND, rwRenderStateValue(src));
  RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwRenderStateValue(dst));
}

// Every picture is a sprite batch of its own.
void render_picture(rvpdata_screen_obj* picture, s32 pass) {
  // The flag test yields 0x04000000 rather than 1, so it is reduced to 0 or 1 before being
  // compared with the pass number.
  if (((picture->flags & SCREEN_OBJ_PASS_1) ? 1 : 0) != pass) return;
  // With depth testing and writing off, list order alone decides what covers what.
  RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwRenderStateValue(0));
  RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwRenderStateValue(0));
  RwRenderStateSet(rwRENDERSTATESHADEMODE, rwRenderStateValue(2));
  pfx2d_begin_render();
  const bool suppressed =
      suppress_normal_2d_items && !(picture->flags & SCREEN_OBJ_SHOW_SUPPRESSED);
  pfx2d_obj* sprite = picture->sprite;
  if (!(picture->flags & SCREEN_OBJ_HIDDEN) && !suppressed && sprite) {
    // The source factor sits in the high half and the destination in the low: 0x00050002 sets
    // source 5 and destination 2.
    if (picture->blend) set_blend(s32(picture->blend >> 16), s32(picture->blend & 0xFFFF));
    sprite->position_x = picture->x;
    sprite->position_y = picture->y;
    sprite->scale_x = picture->scale_x;
    sprite->scale_y = picture->scale_y;
    pfx2d_render(sprite);
    // Puts back ordinary alpha blending, because a picture whose blend is 0 sets no blend state
    // and would inherit this one's.
    if (picture->blend) set_blend(rwBLENDSRCALPHA, rwBLENDINVSRCALPHA);
  }
  pfx2d_end_render();
}

// Carries the pass number to render_item, since the list callback receives only the item.
s32 render_pass = 0;

void render_item(rvhdr* item) {
  if (is_picture(item))
    render_picture(reinterpret_cast<rvpdata_screen_obj*>(item), render_pass);
  else if (is_string(item))
    render_string_obj(reinterpret_cast<rvpdata_string_obj*>(item));
  else if (is_screen_engine(item))
    SERVICE(twod_services, screen_engine_render)(item, render_pass);
}
}  // namespace

const rv_vtbl vtbl_rvpdata_screen_obj = {not_rvproc, is_rvpdata, not_rvsobj, not_rvmaterial,
                                         vdestroy_screen_obj};

RwTexture* twod_load_tga(sec_slot_handle slot, u32 art_id) {
  return SERVICE(twod_services, load_tga)(slot, art_id);
}

// ---- Pictures -----------------------------------------------------------------------------------

rvpdata_screen_obj* load_2d_pfxobj_with_texture(s32 id, RwTexture* texture, u32 flags, s32 layer) {
  if (!texture) return nullptr;
  rvhdr* h = get_rvhdr(&vtbl_rvpdata_screen_obj, sizeof(rvpdata_screen_obj));
  if (!h) return nullptr;
  auto* picture = reinterpret_cast<rvpdata_screen_obj*>(h);
  // Clears only what follows the header, keeping what get_rvhdr set up there.
  std::memset(reinterpret_cast<u8*>(h) + sizeof(rvhdr), 0, sizeof *picture - sizeof(rvhdr));
  picture->scale_x = picture->scale_y = 1.0f;
  pfx2d_obj* sprite = pfx2d_alloc_obj();
  // The sprite is not yet stored in the picture at this point, so a failure must free sprite and
  // record separately.
  if (!sprite || !rv_insert(h, &master_clean_up_list)) {
    if (sprite) pfx2d_free_obj(sprite);
    h->instance = 0;
    rvhdr_memfree(h);
    return nullptr;
  }
  picture->id = id;
  // Passing 0x44000000 stores 0x84000000: the live bit is added, the cleared bit dropped and the
  // pass 1 bit kept.
  picture->flags = (flags | SCREEN_OBJ_LIVE) & ~SCREEN_OBJ_CLEARED;
  picture->layer = layer;
  picture->raster = RwTextureGetRaster(texture);
  // This changes the texture itself, so anything else drawing with it is clamped too.
  RwTextureSetAddressing(texture, rwTEXTUREADDRESSCLAMP);
  picture->sprite = sprite;
  sprite->texture = texture;
  pfx2d_build_default_geometry(sprite);
  // Swapping u between vertices 0 and 3 and between 1 and 2 flips the image left to right. It
  // works on the finished geometry, so setting the flag later has no effect.
  if (picture->flags & SCREEN_OBJ_MIRRORED) {
    pfx2d_vertex* v = sprite->vertices;
    std::swap(v[0].u, v[3].u);
    std::swap(v[1].u, v[2].u);
  }
  // Insertion comes last because it sorts on the layer stored above.
  insert_screen_obj(h);
  return picture;
}

namespace {
RwTexture* named_tga(sec_slot_handle slot, const char* name) {
  return SERVICE(twod_services, load_named_tga_from_slot)(slot, name);
}
}  // namespace

rvpdata_screen_obj* load_2d_pfxobj(sec_slot_handle slot, s32 id, u32 art_id, u32 flags, s32 layer) {
  return load_2d_pfxobj_with_texture(id, twod_load_tga(slot, art_id), flags, layer);
}

rvpdata_screen_obj* load_named_2d_pfxobj(sec_slot_handle slot, s32 id, const char* name, u32 flags,
                                         s32 layer) {
  return load_2d_pfxobj_with_texture(id, named_tga(slot, name), flags, layer);
}

rvpdata_screen_obj* load_2d_pfxobj_xy(sec_slot_handle slot, s32 id, u32 art_id, u32 flags, s32 x,
                                      s32 y, s32 layer) {
  rvpdata_screen_obj* picture = load_2d_pfxobj(slot, id, art_id, flags, layer);
  if (picture) {
    picture->x = x;
    picture->y = y;
  }
  return picture;
}

rvpdata_screen_obj* load_named_2d_pfxobj_xy(sec_slot_handle slot, s32 id, const char* name,
                                            u32 flags, s32 x, s32 y, s32 layer) {
  rvpdata_screen_obj* picture = load_named_2d_pfxobj(slot, id, name, flags, layer);
  if (picture) {
    picture->x = x;
    picture->y = y;
  }
  return picture;
}

void destroy_screen_obj(rvpdata_screen_obj* picture) { rvhdr_destroy(&picture->hdr); }

void hide_screen_obj(rvpdata_screen_obj* picture) { picture->flags |= SCREEN_OBJ_HIDDEN; }

void unhide_screen_obj(rvpdata_screen_obj* picture) { picture->flags &= ~SCREEN_OBJ_HIDDEN; }

// ---- The list
// ---------------------------------------------------------------------------------------

rvhdr* insert_2d_obj(rvhdr* item) {
  const s32 key = sort_key(item);
  // Key 0 skips the search and goes to the end, so among layer 0 items the newest is drawn last,
  // on top.
  if (key != 0) {
    for (rvptr* node = first_rvptr(&screen_obj_list); node; node = next_rvptr(node)) {
      // Stops at the first key not above the new one. With keys 30, 17, 5, 0, a new 17 goes
      // between 30 and the old 17, so among equal non-zero layers the newest is drawn first,
      // underneath.
      if (sort_key(node->target) > key) continue;
      rvptr* fresh = get_rvptr_owns_rvhdr(item);
      if (fresh) insert_rvptr_before(fresh, node);
      return item;
    }
  }
  rv_append(item, &screen_obj_list);
  return item;
}

rvhdr* insert_screen_obj(rvhdr* item) { return insert_2d_obj(item); }

rvhdr* insert_string_obj(rvhdr* item) { return insert_2d_obj(item); }

// The node goes back to the pool without destroying the item.
void pull_from_screen_list(rvhdr* item) { rv_pull_discard(item, &screen_obj_list); }

void pull_screen_obj(rvpdata_screen_obj* picture) { pull_from_screen_list(&picture->hdr); }

void delete_screen_obj_oid(s32 id) {
  // The lambda captures nothing, so the id and mask reach it through globals; a mask of all ones
  // compares the whole id. Text objects with the same id are left alone.
  kill_id = id;
  kill_mask = ~0u;
  apply_to_rvlist(
      [](rvhdr* item) {
        if (is_picture(item) &&
            (u32(reinterpret_cast<rvpdata_screen_obj*>(item)->id) & kill_mask) == u32(kill_id))
          rvhdr_destroy(item);
      },
      &screen_obj_list);
}

// Only forgets the list head; no node or item is released here.
void init_2d_obj_lists() { screen_obj_list = nullptr; }

void render_2d_objs(s32 pass) {
  render_pass = pass;
  apply_to_rvlist(render_item, &screen_obj_list);
}

// The argument is the opposite of the stored switch: 0 turns suppression on, anything else turns
// it off.
void toggle_normal_2d_rendering(s32 on) { suppress_normal_2d_items = on == 0 ? 1 : 0; }
