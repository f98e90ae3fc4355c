// items.cpp -- weapons and objects that an arena lays out on its floor: each a record with its
// objects, the background sub-objects that show it and a collision cylinder that makes it an
// obstacle, on the display list until fighters may pick it up, then on the pick-up list.

#include "arenas/bgnd/bgnd.h"

#include <cstring>

#include "arenas/bgnd/bgnd_local.h"
#include "fight/fighter/fighter.h"
#include "scene/obj/rv_obj.h"

namespace {

// Lays out weapons and objects as records that tie together the models, the background sub-objects
// that show them and a cylinder obstacle. A placing function fills a new record, positions its
// parts, adds the obstacle and puts the record on a list. Objects and weapons that can be taken at
// once go on bgnd_item_list; other weapons wait on bgnd_weapon_list with their obstacle disabled.
// A later call moves such a record across and enables the obstacle. A record that cannot be put on
// its list is destroyed.
constexpr f32 OBJECT_RADIUS = 0.4f;
constexpr f32 OBJECT_HEIGHT = 3.0f;

void zero_payload(bgnd_displayed_item* r) {
  // The header is skipped because it was set up by get_rvhdr_generic; clearing it would undo that.
  std::memset(reinterpret_cast<u8*>(r) + sizeof(rvhdr), 0, sizeof(*r) - sizeof(rvhdr));
}

bgnd_displayed_item* new_item() {
  rvhdr* h = get_rvhdr_generic(sizeof(bgnd_displayed_item));
  if (!h) return nullptr;
  auto* r = reinterpret_cast<bgnd_displayed_item*>(h);
  zero_payload(r);
  // The shift keeps the lowest bit clear: counter values 0, 1, 2 give serials 0, 2, 4.
  r->serial = (g_game_info.bgnd.bgnd_item_serial++) << 1;
  return r;
}

rvsobj* bg_sobj(s32 id) {
  rvobj* bg = retrieve_bgnd_obj();
  return bg ? obj_find_sobj_by_id(bg, u32(id)) : nullptr;
}

void place_sobj(rvsobj* s, const RVVECTOR& pos, const RVVECTOR& ang) {
  if (!s) return;
  s->pos = pos;
  s->ang = ang;
  s->motion |= RVOBJ_POS_SET | RVOBJ_ANG_SET;
  update_rvsobj(s);
}

void place_obj(rvobj* o, const RVVECTOR& pos, const RVVECTOR& ang) {
  if (!o) return;
  o->pos = pos;
  o->ang = ang;
  o->motion |= RVOBJ_POS_SET | RVOBJ_ANG_SET;
  update_rvobj(o);
}

obstacle* make_cylinder(u32 id, const RVVECTOR& base, f32 radius, f32 height) {
  col_shape shape = {};
  build_col_shape_vertical_cylinder(&shape, &base, radius, height);
  // The obstacle id is derived from the item id, so two items laid out with the same id would
  // share an obstacle id.
  return add_shape_to_background_obstacle_list(&shape, id + BGND_ITEM_OBSTACLE_OFFSET);
}

void set_disabled(bgnd_displayed_item* r, bool disabled) {
  obstacle* o = r ? r->obj_obstacle.get() : nullptr;
  if (!o) return;
  o->flags = disabled ? u8(o->flags | OBSTACLE_DISABLED) : u8(o->flags & ~OBSTACLE_DISABLED);
}

rvptr* first_of_kind(u32 kind) {
  // Searches only the display list, so a record already moved to the pick-up list is not found.
  for (rvptr* n = first_rvptr(&g_game_info.bgnd.bgnd_weapon_list); n; n = next_rvptr(n))
    if (reinterpret_cast<bgnd_displayed_item*>(n->target.get())->kind == kind) return n;
  return nullptr;
}

}  // namespace

void bgnd_place_object_at_position(u32 item_id, s32 sobj_id, const RVVECTOR* pos,
                                   const RVVECTOR* ang, u32 extra) {
  if (!pos || !ang) return;
  bgnd_displayed_item* r = new_item();
  if (!r) return;
  r->kind = BGND_ITEM_OBJECT;
  r->item_id[0] = item_id;
  rvsobj* s = bg_sobj(sobj_id);
  r->sobj[0] = s;
  r->pos1 = *pos;
  r->ang1 = *ang;
  place_sobj(s, *pos, *ang);
  r->sobj_id = u32(sobj_id);
  r->extra = extra;
  r->radius = OBJECT_RADIUS;
  r->height = OBJECT_HEIGHT;
  // The cylinder is based at ground height whatever pos->y is: an object placed at height 1.2 over
  // ground at 0 still gets its base at 0.
  r->shape_center = {pos->x, g_game_info.bgnd.ground_height, pos->z};
  r->obj_obstacle = make_cylinder(item_id, r->shape_center, r->radius, r->height);
  set_disabled(r, false);
  if (!rv_insert(as_rvhdr(r), &g_game_info.bgnd.bgnd_item_list)) {
    rvhdr_destroy(as_rvhdr(r));
    return;
  }
  // Shown only once the record is on its list, so a failed insert does not reveal the sub-object.
  if (s) {
    update_rvsobj(s);
    unhide_sobj(s);
  }
}

void bgnd_place_weapon_at_position(const bgnd_weapon_place& w) {
  bgnd_displayed_item* r = new_item();
  if (!r) return;
  moveset& style = global_movesets[BGND_STYLE_MOVESET];
  const s32 parts = w.two_weapons ? 2 : 1;
  r->kind = w.two_weapons ? BGND_ITEM_TWO_WEAPONS : BGND_ITEM_ONE_WEAPON;
  r->pos1 = w.pos1;
  r->ang1 = w.ang1;
  if (w.two_weapons) {
    r->pos2 = w.pos2;
    r->ang2 = w.ang2;
  }
  for (s32 i = 0; i < parts; ++i) {
    // The weapon models are not loaded here but taken from the style moveset. A missing one is
    // stored as null, and the helpers and the loop below skip it.
    rvobj* o = as_rvobj(item_check(&style.weapons[i]));
    rvsobj* s = bg_sobj(w.sobj_id[i]);
    r->obj[i] = o;
    r->sobj[i] = s;
    r->item_id[i] = w.item_id[i];
    place_obj(o, i ? w.pos2 : w.pos1, i ? w.ang2 : w.ang1);
    place_sobj(s, i ? w.pos2 : w.pos1, i ? w.ang2 : w.ang1);
  }
  r->sobj_id = u32(w.sobj_id[0]);
  r->second_id = w.two_weapons ? u32(w.sobj_id[0]) : 0;
  r->show_id = w.show_id;
  r->radius = w.radius;
  r->height = w.height;
  r->shape_center = w.shape_center;
  // A pair of weapons shares one cylinder, whose id comes from the first weapon.
  r->obj_obstacle = make_cylinder(w.item_id[0], w.shape_center, w.radius, w.height);
  // The pickupable flag decides both the obstacle state and the list, and the two must agree.
  set_disabled(r, !w.pickupable);
  rvlist* list =
      w.pickupable ? &g_game_info.bgnd.bgnd_item_list : &g_game_info.bgnd.bgnd_weapon_list;
  if (!rv_insert(as_rvhdr(r), list)) {
    rvhdr_destroy(as_rvhdr(r));
    return;
  }
  for (s32 i = 0; i < parts; ++i) {
    if (rvobj* o = r->obj[i].get()) {
      // The weapon object may already be on the foreground list, so it is looked up first to avoid
      // a second entry.
      if (!find_in_rvlist(as_rvhdr(o), &fgnd_rvobj_list)) insert_fgnd_rvobj(o);
      update_rvobj(o);
      // The weapon object is hidden while the background sub-object stands in for it on the floor.
      hide_obj(o);
    }
    if (rvsobj* s = r->sobj[i].get()) {
      update_rvsobj(s);
      unhide_sobj(s);
    }
  }
}

bgnd_displayed_item* bgnd_get_item_from_displayed_list(u32 kind) {
  rvptr* n = first_of_kind(kind);
  return n ? reinterpret_cast<bgnd_displayed_item*>(n->target.get()) : nullptr;
}

void bgnd_make_displayed_item_pickupable_at_active_sobj_pos(u32 kind) {
  rvptr* n = first_of_kind(kind);
  if (!n) return;
  auto* r = reinterpret_cast<bgnd_displayed_item*>(n->target.get());
  // The first sub-object moves to the active one's position; with no active sub-object it stays
  // where it was laid out.
  if (rvsobj* s = r->sobj[0].get()) {
    if (const rvsobj* active = bgnd_active_sobj()) {
      r->pos1 = active->pos;
      s->pos = active->pos;
      s->motion |= RVOBJ_POS_SET;
      update_rvsobj(s);
    }
  }
  // Off the display list without destroying the record, onto the pick-up list.
  rvptr* moved = rv_pull(as_rvhdr(r), &g_game_info.bgnd.bgnd_weapon_list);
  if (!moved) return;
  // Only the pulled list node is discarded; the record lives on and is inserted again below.
  discard_rvptr(moved);
  set_disabled(r, false);
  if (!rv_insert(as_rvhdr(r), &g_game_info.bgnd.bgnd_item_list)) {
    // At this point the record is on neither list, so it would be lost if it were not destroyed.
    rvhdr_destroy(as_rvhdr(r));
    return;
  }
  // A show_id of 0 means that there is no further sub-object to reveal.
  if (r->show_id) bgnd_unhide_sobj(s32(r->show_id));
}

void disable_bgnd_obj_repel(bgnd_displayed_item* record) { set_disabled(record, true); }
void enable_bgnd_obj_repel(bgnd_displayed_item* record) { set_disabled(record, false); }

// The combat code names a record by its 32-bit address: only a record still on one of the two
// lists is touched.
void bgnd_enable_obj_repel_word(s32 word) {
  rvhdr* h = word_to_addr<rvhdr>(u32(word));
  if (!h) return;
  // The lists are searched before the record's fields are used, so a word that matches no listed
  // record changes nothing.
  if (find_in_rvlist(h, &g_game_info.bgnd.bgnd_item_list) ||
      find_in_rvlist(h, &g_game_info.bgnd.bgnd_weapon_list))
    enable_bgnd_obj_repel(reinterpret_cast<bgnd_displayed_item*>(h));
}
