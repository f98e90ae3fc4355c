// tiles.cpp -- the region's square grid of 60-unit ground tiles. Only the 5 x 5 neighbourhood of
// the hero's tile is examined: its visible set says which of those tiles are drawn; the tiles
// nearest the camera are clipped exactly and carry collision objects and shadow obstacle lists.
// The record past the grid stands for every interior.
#include <cmath>
#include <cstdio>
#include <vector>

#include "adventure/world/world.h"
#include "adventure/world/world_local.h"
#include "fight/camera/camera.h"
#include "fight/collision/collision.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"
#include "scene/art/art.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/obj/rv_obj.h"

// Keeps ground tiles and their objects shown around the hero and gives collisions to the ones near
// the camera. load_tarvel_tiles loads the model and runs the region's setup function; after that
// update_tile_grid notices when the hero leaves his tile, hides the old neighbourhood, shows the
// new one by its visible set and then sorts the shown tiles by camera distance. The shared state
// is tarvel_world with its tile records and current_tile in tarvel_pdata. set_tile_grid_size must
// come before set_tile_visibility, because it makes the records that the latter fills.
tarvel_world_t tarvel_world;

namespace {

constexpr s32 TILES_OBJ_ID = 0x8302;
constexpr s32 OBJECTS_OBJ_ID = 0x8303;
constexpr s32 PATCH_PRIORITY = 8;
constexpr s32 PATCH_SOBJ_PRIORITY = 9;
constexpr u32 TILE_COLLISION_TOGGLE = 1u << 1;
constexpr u32 TILE_COLLISION_WORLD = 1u << 31;

s32 columns() { return tarvel_pdata ? tarvel_pdata->tile_columns : 0; }
s32 rows() { return tarvel_pdata ? tarvel_pdata->tile_rows : 0; }
// The grid is centred on the world's origin: 10 columns of 60 units reach from -300 to 300.
f32 half_width() { return 0.5f * TILE_SIZE * f32(columns()); }
f32 half_depth() { return 0.5f * TILE_SIZE * f32(rows()); }

rvobj* tiles_model() { return reinterpret_cast<rvobj*>(item_check(&tarvel_world.tiles_model)); }

// Showing and hiding both clear the exact clipping, so a tile that has just appeared is drawn
// without it until the next camera pass decides by distance.
void patch_visible(rvsobj* patch, bool shown) {
  if (!patch) return;
  if (shown)
    unhide_sobj_and_children(patch);
  else
    hide_sobj_and_children(patch);
  set_true_clip_flag_on_sobj_and_children(patch, false);
}

void apply_to_sobjs_with_id(rvobj* obj, u32 id, void (*fn)(rvsobj*)) {
  if (obj) obj_apply_to_sobj_with_id(obj, id, fn);
}

}  // namespace

// ---- The grid -----------------------------------------------------------------------------------

void set_tile_grid_size(s32 c, s32 r) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  // A refused size leaves the old grid and its tiles untouched, as nothing has been changed yet.
  if (c <= 0 || r <= 0 || c > TILE_GRID_MAX || r > TILE_GRID_MAX) {
    OSReport(
        "duelforge: a tile grid of %d x %d is refused (1 to %d each); the grid stays %d x %d\n", c,
        r, TILE_GRID_MAX, d->tile_columns, d->tile_rows);
    return;
  }
  d->tile_columns = c;
  d->tile_rows = r;
  // A new grid drops the tiles of the old one with their collision lists.
  for (tarvel_tile& t : tarvel_world.tiles) remove_collisions_from_tile_and_tile_objects(&t);
  // One record more than the grid has tiles: 10 x 8 gives 81, with number 80 for the interiors.
  // Pointers obtained earlier from get_nth_tile_struct do not survive this call.
  tarvel_world.tiles.assign(size_t(c * r + 1), tarvel_tile{});
  init_interior_tile();
}

// The interior record has no patch, and its visible set names itself alone, so entering a building
// shows none of the outdoor tiles.
void init_interior_tile() {
  if (tarvel_world.tiles.empty()) return;
  tarvel_tile& interior = tarvel_world.tiles.back();
  interior.index = s32(tarvel_world.tiles.size()) - 1;
  interior.centre[0] = INTERIOR_CENTRE;
  interior.centre[1] = 0.0f;
  interior.centre[2] = INTERIOR_CENTRE;
  interior.patch = nullptr;
  interior.objects = nullptr;
  interior.visible_set = 1u << TILE_SELF_BIT;
}

s32 load_tarvel_shadow_collisions() {
  tarvel_pdata_t* d = tarvel_pdata;
  // Without the item in the region's art the function returns 0 and hero_shadow_strength keeps its
  // value. That strength is a factor of the hero's shadow in p_adjust_directional_light.
  const u32 item = d ? get_artid_of_named_item_in_slot(REGION_ART_SLOT, SHADOW_COLLISION_ITEM) : 0;
  if (!item) return 0;
  for (tarvel_tile& t : tarvel_world.tiles)
    if (!t.obstacles) t.obstacles = get_collision_obj_list();
  generate_shadow_collision_objects(REGION_ART_SLOT, item);
  d->hero_shadow_strength = 1.0f;
  return 1;
}

// Tiles are numbered from 0 here but from 1 in the art: n = 0 looks for patch id 1 with
// TILE_PATCH_ID_BIT and for the item "TILE1". The interior record lies past the accepted range.
// The whole record is reset, object list included, so a tile is declared before objects are put on
// it.
void set_tile_visibility(s32 n, u32 visible_set) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d || n < 0 || n >= d->tile_columns * d->tile_rows ||
      size_t(n) >= tarvel_world.tiles.size()) {
    OSReport("duelforge: set_tile_visibility(%d) is outside the grid; ignored\n", n);
    return;
  }
  rvobj* model = tiles_model();
  rvsobj* patch = model ? obj_find_sobj_by_id(model, u32(n + 1) | TILE_PATCH_ID_BIT) : nullptr;
  // Tests and tools without art declare tiles without patches; the data then has no model.
  if (model && !patch) return;
  if (!model && !tarvel_world.tiles_optional) return;
  if (patch) {
    set_true_clip_flag_on_sobj_and_children(patch, false);
    patch->priority = PATCH_PRIORITY;
  }
  tarvel_tile& t = tarvel_world.tiles[size_t(n)];
  // The collision lists are released while the record still points to them; the reset on the next
  // line would lose them.
  remove_collisions_from_tile_and_tile_objects(&t);
  t = tarvel_tile{};
  t.index = n;
  t.shown = 0;
  // The 30 is half a tile. In a grid of 10 x 8, tile 23 is column 3 of row 2, so its centre is x =
  // 180 - 300 + 30 = -90 and z = 120 - 240 + 30 = -90.
  t.centre[0] = TILE_SIZE * f32(n % d->tile_columns) - half_width() + 30.0f;
  t.centre[1] = 0.0f;
  t.centre[2] = TILE_SIZE * f32(n / d->tile_columns) - half_depth() + 30.0f;
  t.patch = patch;
  t.visible_set = visible_set;
  char name[16];
  std::snprintf(name, sizeof name, "TILE%i", n + 1);
  t.collision_item = model ? get_artid_of_named_item_in_slot(REGION_ART_SLOT, name) : 0;
  patch_visible(patch, false);
}

rvsobj* get_tile_sobj_by_id(s32 id) {
  rvobj* model = tiles_model();
  if (!model) return nullptr;
  if (id != 79) return obj_find_sobj_by_id(model, u32(id));
  // Id 79 names the third sub-object carrying it.
  s32 seen = 0;
  for (rvptr* n = first_rvptr(&model->sobjs); n; n = next_rvptr(n)) {
    rvsobj* s = as_rvsobj(n->target.get());
    // The id is compared by its low 12 bits, and seen grows only on a match. With fewer than three
    // matches the result is null.
    if ((s->id & 0xFFFu) == 79u && ++seen == 3) return s;
  }
  return nullptr;
}

rvobj* get_tarvel_tile_objects_obj() {
  return reinterpret_cast<rvobj*>(item_check(&tarvel_world.objects_model));
}

// Gives the interior record's number for any x from INTERIOR_X on and -1 outside the grid; height
// plays no part. In a grid of 10 x 8, x = -90 and z = -90 give column 210 / 60 = 3 and row 150 /
// 60 = 2, hence tile 23.
s32 get_tile_from_position(const f32 pos[3]) {
  const s32 c = columns(), r = rows();
  if (pos[0] >= INTERIOR_X) return c * r;
  // Truncation toward zero: up to one tile below or left of the grid still reads as 0.
  const s32 row = s32((pos[2] + half_depth()) / TILE_SIZE);
  const s32 column = s32((pos[0] + half_width()) / TILE_SIZE);
  if (row < 0 || row >= r || column < 0 || column >= c) return -1;
  return row * c + column;
}

tarvel_tile* get_nth_tile_struct(s32 n) {
  // The number columns() * rows() is accepted because it is the interior record. Since -1 gives
  // null, results of get_tile_from_position and tile_neighbour can be passed in unchecked.
  if (n < 0 || n > columns() * rows() || size_t(n) >= tarvel_world.tiles.size()) return nullptr;
  return &tarvel_world.tiles[size_t(n)];
}

u32 get_visible_tile_set(s32 n) {
  const tarvel_tile* t = get_nth_tile_struct(n);
  return t ? t->visible_set : 0;
}

s32 tile_neighbour(s32 current, s32 k) {
  const s32 c = columns(), r = rows();
  if (c <= 0) return -1;
  // k counts the 5 x 5 block row by row, with 12 as the tile itself. From tile 45 in a grid 10
  // wide, k = 0 is two rows and two columns back, tile 23, and k = 24 is tile 67.
  const s32 row = current / c + k / 5 - 2;
  const s32 column = current % c + k % 5 - 2;
  // A row equal to r is let through for the interior record: in a grid of 10 x 8 number 80 reads
  // as row 8, column 0, and k = 12 must lead back to 80.
  if (row < 0 || row > r || column < 0 || column > c) return -1;
  const s32 n = row * c + column;
  if (n < 0 || n > c * r) return -1;
  return n;
}

s32 insert_collision_on_proper_tile_list(collision_obj* box) {
  if (!box) return 0;
  RVVECTOR centre{};
  get_center_for_shape(&box->shape, &centre);
  const f32 p[3] = {centre.x, centre.y, centre.z};
  // The centre alone decides, so a box that reaches over several tiles is listed on one of them. A
  // centre outside the grid gives 0 and the box is not listed.
  tarvel_tile* t = get_nth_tile_struct(get_tile_from_position(p));
  if (!t) return 0;
  if (!t->obstacles) t->obstacles = get_collision_obj_list();
  if (!t->obstacles) return 0;
  return insert_on_collision_obj_list(box, t->obstacles) ? 1 : 0;
}

// ---- Streaming ----------------------------------------------------------------------------------

void unhide_tile(tarvel_tile* t) {
  if (!t) return;
  // No collisions are made here. The camera pass makes them later, and it looks only at tiles with
  // this flag set.
  t->shown = 1;
  patch_visible(t->patch, true);
  for (tarvel_obj* o = t->objects; o; o = o->next_on_tile) show_tarvel_object(o);
}

void hide_tile(tarvel_tile* t) {
  if (!t) return;
  t->shown = 0;
  patch_visible(t->patch, false);
  hide_tile_objects(t);
  // The camera pass skips hidden tiles, so their collisions have to go now or they would remain as
  // invisible obstacles.
  remove_collisions_from_tile_and_tile_objects(t);
}

void hide_currently_visible_tiles() {
  if (!tarvel_pdata) return;
  for (s32 k = 0; k < TILE_NEIGHBOURS; ++k) {
    tarvel_tile* t = get_nth_tile_struct(tile_neighbour(tarvel_pdata->current_tile, k));
    if (t && t->shown) hide_tile(t);
  }
}

// Bit k of the current tile's set stands for neighbour k of tile_neighbour, so bit 13 on tile 45
// shows tile 46. With current_tile at -1 the set is 0 and nothing gets shown.
void update_visible_tiles() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  const tarvel_tile* current = get_nth_tile_struct(d->current_tile);
  tarvel_world.visible_set = current ? current->visible_set : 0;
  for (s32 k = 0; k < TILE_NEIGHBOURS; ++k) {
    tarvel_tile* t = get_nth_tile_struct(tile_neighbour(d->current_tile, k));
    if (!t) continue;
    if (tarvel_world.visible_set & (1u << k)) {
      // A tile already shown is left alone; showing it again would clear its clipping flag.
      if (!t->shown) unhide_tile(t);
    } else {
      hide_tile(t);
    }
  }
}

// collisions_generated lets the camera pass call this repeatedly. Without that guard the
// exclusive-or would flip TILE_COLLISION_TOGGLE back on a second run. The flag is set even when
// the tile has no collision item, so empty tiles are not searched again until their collisions are
// removed.
void generate_collisions_for_tile_and_tile_objects(tarvel_tile* t) {
  if (!t || t->collisions_generated) return;
  if (t->collision_item) {
    if (!t->collisions) t->collisions = get_collision_obj_list();
    if (t->collisions) {
      generate_collision_objects(REGION_ART_SLOT, t->collision_item, nullptr, nullptr,
                                 &t->collisions->list);
      if (first_rvptr(&t->collisions->list)) {
        exclusive_or_flags_for_all_collisions(t->collisions, TILE_COLLISION_TOGGLE);
        set_flag_for_all_collisions(t->collisions, TILE_COLLISION_WORLD);
      }
    }
  }
  for (tarvel_obj* o = t->objects; o; o = o->next_on_tile) {
    const tarvel_sobj_info* first = o->infos;
    if (!first || !o->collision_item) continue;
    if (!o->collisions) o->collisions = get_collision_obj_list();
    if (!o->collisions) continue;
    // An object's collision shapes are placed by its first info record alone, while the tile's own
    // shapes above are made without a position or angles.
    const RVVECTOR at{first->position[0], first->position[1], first->position[2]};
    const RVVECTOR angles{first->rotation[0], first->rotation[1], first->rotation[2]};
    generate_collision_objects(REGION_ART_SLOT, o->collision_item, &at, &angles,
                               &o->collisions->list);
    set_flag_for_all_collisions(o->collisions, TILE_COLLISION_WORLD);
  }
  t->collisions_generated = 1;
}

// Makes one object's collisions at a place given by the caller instead of the one in its info
// record. The tile's collisions_generated is not touched.
void generate_tarvel_object_collisions(tarvel_obj* o, const RVVECTOR* at, const RVVECTOR* angles) {
  if (!o || !o->collision_item) return;
  if (!o->collisions) o->collisions = get_collision_obj_list();
  if (!o->collisions) return;
  generate_collision_objects(REGION_ART_SLOT, o->collision_item, at, angles, &o->collisions->list);
  set_flag_for_all_collisions(o->collisions, TILE_COLLISION_WORLD);
}

void destroy_tarvel_object_collisions(tarvel_obj* o) {
  if (!o || !o->collisions) return;
  rvhdr_destroy(reinterpret_cast<rvhdr*>(o->collisions));
  // The null pointer tells the generating functions to get a new list and keeps the tile's own
  // removal from destroying this one again.
  o->collisions = nullptr;
}

// The objects' lists are reached through t->objects, so this must run before that chain is cut or
// the record is reset.
void remove_collisions_from_tile_and_tile_objects(tarvel_tile* t) {
  if (!t || !t->collisions_generated) return;
  if (t->collisions) {
    rvhdr_destroy(reinterpret_cast<rvhdr*>(t->collisions));
    t->collisions = nullptr;
  }
  for (tarvel_obj* o = t->objects; o; o = o->next_on_tile)
    if (o->collisions) {
      rvhdr_destroy(reinterpret_cast<rvhdr*>(o->collisions));
      o->collisions = nullptr;
    }
  t->collisions_generated = 0;
}

// The tiles are judged by squared distance on the ground plane, without height: a camera 30 units
// off in x and 40 in z has d2 = 2500. Without a camera the global collision list is still purged,
// but no tile changes.
void tarvel_update_true_clipped_tiles_at(const RVVECTOR* camera) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  purge_global_collision_list();
  if (!camera) return;
  for (s32 k = 0; k < TILE_NEIGHBOURS; ++k) {
    tarvel_tile* t = get_nth_tile_struct(tile_neighbour(d->current_tile, k));
    if (!t || !t->shown) continue;
    const f32 dx = camera->x - t->centre[0], dz = camera->z - t->centre[2];
    const f32 d2 = dx * dx + dz * dz;
    if (t->patch) set_true_clip_flag_on_sobj_and_children(t->patch, d2 < TILE_CLIP_D2);
    if (d2 < TILE_COLLISION_D2)
      generate_collisions_for_tile_and_tile_objects(t);
    else
      remove_collisions_from_tile_and_tile_objects(t);
    // in_shadow_lists remembers whether the obstacle list has been handed over, so that it is
    // inserted once on coming near and removed once on going away, not on every pass.
    if (d2 < TILE_CLIP_D2 && t->obstacles && !t->in_shadow_lists) {
      insert_collision_list_on_tarvel_shadow_lists(t->obstacles);
      t->in_shadow_lists = 1;
    } else if (d2 >= TILE_CLIP_D2 && t->in_shadow_lists) {
      if (t->obstacles) remove_collision_list_from_tarvel_shadow_lists(t->obstacles);
      t->in_shadow_lists = 0;
    }
  }
}

void tarvel_update_true_clipped_tiles() {
  rvobj* cam = camera_object();
  tarvel_update_true_clipped_tiles_at(cam ? &cam->pos : nullptr);
}

void update_tile_grid_at(const RVVECTOR* hero, const RVVECTOR* camera) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  if (hero) {
    const tarvel_tile* current = get_nth_tile_struct(d->current_tile);
    // A tile reaches 30 units either way from its centre, edges included. A hero standing exactly
    // on a shared edge therefore keeps his current tile instead of switching back and forth.
    const bool inside = d->current_tile != -1 && current &&
                        std::fabs(hero->x - current->centre[0]) <= 30.0f &&
                        std::fabs(hero->z - current->centre[2]) <= 30.0f;
    if (!inside) {
      // Hiding works from current_tile and so must come before the new number is stored;
      // afterwards it would search the new neighbourhood and leave old tiles standing.
      hide_currently_visible_tiles();
      const f32 p[3] = {hero->x, hero->y, hero->z};
      d->current_tile = get_tile_from_position(p);
      set_tarvel_tile_label();
      update_visible_tiles();
    }
  }
  // Runs even when the hero stays on his tile, because the camera can move nearer to or farther
  // from a tile on its own.
  tarvel_update_true_clipped_tiles_at(camera);
}

void update_tile_grid() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  rvobj* hero = reinterpret_cast<rvobj*>(item_check(&d->hero));
  rvobj* cam = camera_object();
  update_tile_grid_at(hero ? &hero->pos : nullptr, cam ? &cam->pos : nullptr);
}

void initialize_tile_patch_sobj(rvsobj* sobj) {
  if (!sobj) return;
  sobj->render |= 0x80;
  sobj->priority = PATCH_SOBJ_PRIORITY;
}

// ---- Loading ------------------------------------------------------------------------------------

namespace {

void load_bank_for_objects(const char* name, sec_slot_handle slot) {
  load_context context{};
  context.art_slot = slot;
  context.owner = get_tarvel_tile_objects_obj();
  load_effect_bank_with_context(name, &context);
}

}  // namespace

void load_tarvel_tiles() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d || !d->map_data) return;
  const char* section = d->map_data->tiles_section.get();
  if (!section || !*section) return;
  // The section is loaded first: the model here and the collision items in set_tile_visibility are
  // looked up in this slot.
  load_art_section_by_name(REGION_ART_SLOT, section);
  rvobj* model = load_named_model_from_slot(REGION_ART_SLOT, "TILES", TILES_OBJ_ID, 0);
  if (!model) {
    OSReport(
        "duelforge: the tiles section \"%s\" has no \"TILES\" model; the region has no ground\n",
        section);
    return;
  }
  obj_set_light_flag(model, 1);
  insert_fgnd_rvobj(model);
  obj_create_sobjs(model);
  apply_to_sobjs_with_id(model, TILE_PATCH_SOBJ_ID, initialize_tile_patch_sobj);
  // The model is registered before the setup function runs, since set_tile_visibility finds its
  // patches through it and otherwise returns early unless tiles_optional is set.
  item_set(&tarvel_world.tiles_model, as_rvhdr(model));
  d->current_tile = 0;
  d->state_flags |= TARVEL_TILE_SETUP_RUNNING;
  if (d->region_script && d->map_data->tile_setup_function > 0) {
    cmdscript_setup_execution(d->region_script, d->map_data->tile_setup_function);
    cmdscript_execute(d->region_script);
  }
  d->state_flags &= u8(~TARVEL_TILE_SETUP_RUNNING);
  // This waits for the setup function, because the visible sets are empty until
  // set_tile_visibility has filled them. Tile 0 serves as the starting point until
  // update_tile_grid finds the hero elsewhere.
  update_visible_tiles();
  if (const char* bank = d->map_data->effect_bank.get(); bank && *bank)
    load_bank_for_objects(bank, REGION_ART_SLOT);
  if (rv_file_table* common = tarvel_common_files()) {
    // The common effects come from another file, so the current one is remembered and made current
    // again afterwards; later loads would otherwise read from the common file.
    rv_file_table* previous = get_current_ssf_file();
    load_ssf(common);
    load_bank_for_objects("common_pfx.rvb", COMMON_ART_SLOT_HANDLE);
    if (previous) load_ssf(previous);
  }
}
