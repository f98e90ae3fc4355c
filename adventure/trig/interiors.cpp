// interiors.cpp -- the insides of buildings: a room assembled about the interior tile's centre
// from the pieces of the shared "BACKGROUND" model that the region script's room tables place and
// texture; entering from a door trigger's function moves the hero, the camera and the interior's
// characters there and adds the exit trigger; leaving puts everything back, exactly, and closes
// the building's door.
#include <cmath>
#include <cstring>
#include <iterator>

#include "adventure/hero/hero.h"
#include "adventure/mission/mission.h"
#include "adventure/npc/npc.h"
#include "adventure/trig/trig.h"
#include "arenas/bgnd/bgnd.h"
#include "fight/camera/camera.h"
#include "fight/cams/cams.h"
#include "fight/collision/collision.h"
#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/section/section.h"
#include "platform/os.h"
#include "scene/anim/rv_anim.h"
#include "scene/art/art.h"
#include "renderkit/rpworld.h"
#include "scene/display/display.h"
#include "scene/light/light.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

// Runs a visit to a building's interior as a chain of process functions that share
// tarv_interior_save_data. start_tarvel_interior, called while a door trigger runs, records the
// building, script functions and room tables, then hands the mode process to the entry point,
// which builds the room and passes on to the loop. The exit button's script moves the process to
// the exit point, which puts back what the entry saved or set aside. The description stays set in
// between, because the camera, pickup and door queries read it. The fight arena set-up uses the
// same piece list without that state.
tarv_interior_state tarv_interior_save_data{};

const s32 wall_id_list[] = {29, 30, 31, 32, 33, 34, 35, 36, 74, 60, 0};
const s32 floor_id_list[] = {1, 0};

const char* global_fight_data_table_name = nullptr;

namespace {

// The interior's characters: each row of the table names an NPC data row; every one added is
// marked as the interior's, and leaving removes the marked ones.
void add_interior_npcs(const void* table, u32 flag) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!table || !d || !d->region_script) return;
  // The loop looks for no end row: the length comes from the region script that holds the table,
  // and an empty reference is skipped.
  const s32 rows = get_row_count_for_table_by_pointer(d->region_script, table);
  const u32* refs = static_cast<const u32*>(table);
  for (s32 k = 0; k < rows; ++k) {
    auto* row = word_to_addr<npc_data_row>(refs[k]);
    if (!row) continue;
    if (tarvel_npc_struct* n = add_npc(row)) n->flags |= flag;
  }
}

void remove_interior_npcs(u32 flag) {
  for (tarvel_npc_struct* n = npc_list_first(); n;) {
    // The next link is read first, since n can't be relied on once remove_npc has run.
    tarvel_npc_struct* next = n->next;
    if (n->flags & flag) remove_npc(n->row);
    n = next;
  }
  npc_build_near_list();
}

// The adventure's screen fade, not waited for. A fade still running is ended first, its box with
// it: the fade refuses to start beside another, and the way in and out fades back before its fade
// out can end, which would leave the screen black.
void fade_screen_now(s32 to_black, s32 step) {
  destroy_fade_box();
  if (to_black)
    tarvel_fade_to_black(step, 0);
  else
    tarvel_fade_from_black(step, 0);
}

}  // namespace

// The entry and exit reach the characters and the fade through these pointers and skip a null one,
// so either can be replaced.
interior_npc_seam interior_npcs{add_interior_npcs, remove_interior_npcs};
void (*interior_fade)(s32 to_black, s32 ticks) = fade_screen_now;

namespace {

constexpr sec_slot_handle INTERIORS_SLOT = 0xA002F;
constexpr u32 ROOM_PIECE_FLAGS = 0x80 | 0x10;
// Marks the characters added on entry. On the way out a character carrying this bit is removed,
// whoever set it.
constexpr u32 INTERIOR_NPC_FLAG = 0x00400000;
constexpr s32 DOOR_BITS = 12;
constexpr s32 FADE_TICKS = 4;

// The region's background lights while the hero is inside, set aside out of the world.
rvlist saved_region_lights;
// Set by interior_load_lights and cleared by interior_restore_lights, so the region's lights are
// neither set aside twice nor put back twice.
bool region_lights_saved = false;

// The pieces of the room model and the collision items of each.
struct room_sobj_row {
  s32 id;
  const char* collision;  // null: none
};
// Lookups go by id and stop at the 0 row. A piece has to be listed here to be hidden between rooms
// and to get collisions, and a new row needs the count in the assert below raised.
const room_sobj_row room_sobj_list[] = {
    {1, "HUTINTERIOR"},
    {5, "INVISI_WALL_1"},
    {6, "INVISI_WALL_1"},
    {7, "INVISI_WALL_1"},
    {8, "INVISI_WALL_1"},
    {9, "COLUMN"},
    {10, "COLUMN"},
    {28, nullptr},
    {29, "ROUNDWALL"},
    {30, "ROUNDWALL"},
    {31, "ROUNDWALL"},
    {32, "ROUNDWALL"},
    {33, "LONG_WALL_W_DOOR"},
    {34, "ROUNDWALL"},
    {35, "ROUNDWALL"},
    {36, "ROUNDWALL"},
    {37, nullptr},
    {50, "TABLE"},
    {70, "CHAIR"},
    {71, "CHAIR"},
    {72, "CHAIR"},
    {73, "CHAIR"},
    {74, "ROUNDWALL"},
    {75, nullptr},
    {77, nullptr},
    {25, "BUSH_1"},
    {76, nullptr},
    {27, nullptr},
    {62, nullptr},
    {61, nullptr},
    {63, nullptr},
    {64, nullptr},
    {65, nullptr},
    {66, nullptr},
    {60, "ROUNDWALL"},
    {44, "TORCH_1"},
    {22, nullptr},
    {23, nullptr},
    {24, nullptr},
    {26, nullptr},
    {46, nullptr},
    {81, nullptr},
    {82, nullptr},
    {83, nullptr},
    {84, nullptr},
    {85, nullptr},
    {86, nullptr},
    {87, nullptr},
    {88, nullptr},
    {89, nullptr},
    {90, nullptr},
    {91, nullptr},
    {92, nullptr},
    {93, nullptr},
    {94, nullptr},
    {95, nullptr},
    {96, nullptr},
    {97, nullptr},
    {98, nullptr},
    {99, nullptr},
    {100, nullptr},
    {101, nullptr},
    {102, nullptr},
    {78, nullptr},
    {79, nullptr},
    {170, "OFFICEINTERIOR"},
    {0, nullptr},
};
static_assert(std::size(room_sobj_list) == 67);  // 66 pieces and the end row

bool listed(const s32* list, s32 id) {
  for (; *list; ++list)
    if (*list == id) return true;
  return false;
}

tarvel_pdata_t* mode() { return tarvel_pdata; }
rvobj* hero_object() { return tarvel_pdata ? as_rvobj(item_check(&tarvel_pdata->hero)) : nullptr; }
rvobj* room_model() { return as_rvobj(item_check(&tarv_interior_save_data.room_model)); }
const RVVECTOR kCentre = {INTERIOR_CENTRE, 0.0f, INTERIOR_CENTRE};

void hide_room_pieces(rvobj* room) {
  if (!room) return;
  for (const room_sobj_row* r = room_sobj_list; r->id; ++r)
    if (rvsobj* s = obj_find_sobj_by_id(room, u32(r->id))) hide_sobj(s);
}

// Null stands both for a piece without collisions and for an id that isn't listed.
const char* collision_of(s32 id) {
  for (const room_sobj_row* r = room_sobj_list; r->id; ++r)
    if (r->id == id) return r->collision;
  return nullptr;
}

// The region-script function of a description's word (0 none), run to its end.
void run_interior_function(s32 function) {
  tarvel_pdata_t* d = mode();
  if (!d || !d->region_script || function <= 0) return;
  cmdscript_call(d->region_script, function);
}

void fade(s32 to_black) {
  if (interior_fade) interior_fade(to_black, FADE_TICKS);
}

void sleep_ticks(f32 ticks) {
  // Only a process with its own stack can sleep in the middle of a function; otherwise the caller
  // goes straight on.
  if (aproc && rvproc_has_stack(aproc)) rvproc_sleep(ticks);
}

// Places one room table's pieces; with collisions when asked.
void place_rows(room_object_row* table, bool collisions) {
  rvobj* room = room_model();
  if (!room || !table) return;
  for (room_object_row* row = table; row->id; ++row) {
    rvsobj* s = obj_find_sobj_by_id(room, u32(row->id));
    if (!s) continue;
    sobj_set_priority(s, row->priority);
    // The texture-swap table: pairs {material index, texture name} ended by a zero index.
    for (const u32* pair = word_to_addr<const u32>(row->textures); pair && pair[0]; pair += 2)
      if (RwTexture* tex =
              load_named_tga_from_slot(INTERIORS_SLOT, word_to_addr<const char>(pair[1])))
        sobj_swap_material_texture(s, pair[0], tex);
    unhide_sobj(s);
    const RVVECTOR at = {row->position[0], row->position[1], row->position[2]};
    const RVVECTOR ang = {0.0f, row->turn, 0.0f};
    sobj_set_pos(s, &at);
    sobj_set_ang(s, &ang);
    s->motion |= u8(ROOM_PIECE_FLAGS);
    if (!collisions) continue;
    const char* name = collision_of(row->id);
    const u32 art = name ? get_artid_of_named_item_in_slot(INTERIORS_SLOT, name) : 0;
    if (!art) continue;
    collision_obj_list* list = get_collision_obj_list();
    if (!list) continue;
    // The piece itself is set relative to the room model, but collision objects need world
    // coordinates, so the centre is added: a piece at x 2 collides at kCentre.x + 2.
    const RVVECTOR where = {kCentre.x + at.x, kCentre.y + at.y, kCentre.z + at.z};
    generate_collision_objects(INTERIORS_SLOT, art, &where, &ang, &list->list);
    row->collisions = addr_to_word(list);
  }
}

void remove_rows(room_object_row* table) {
  for (room_object_row* row = table; row && row->id; ++row) {
    if (auto* list = word_to_addr<collision_obj_list>(row->collisions))
      rvhdr_destroy(as_rvhdr(list));
    // Cleared so that a second pass destroys nothing twice; the way out does make two passes.
    row->collisions = 0;
  }
}

// The description's room tables.
room_object_row* room_table(u32 word) { return word_to_addr<room_object_row>(word); }

// Writes into the room table itself, so it has to run before the pieces are placed.
void swap_textures(u32 table, u32 textures, const s32* ids) {
  for (room_object_row* row = room_table(table); row && row->id; ++row)
    if (listed(ids, row->id)) row->textures = textures;
}

}  // namespace

// ---- Door numbers and the building
// ---------------------------------------------------------------

s32 get_door_enum_from_exterior_door_bits(s32 bits) {
  // The lowest set bit decides: bits 0b0110 give door 2. With none of the 12 set the answer is
  // door 1.
  for (s32 i = 0; i < DOOR_BITS; ++i)
    if (bits & (1 << i)) return i + 1;
  return 1;
}
s32 get_primary_door_enum_for_exterior() {
  return get_door_enum_from_exterior_door_bits(tarv_interior_save_data.door_bits);
}
s32 get_doors_for_exterior() { return tarv_interior_save_data.door_bits; }
s32 get_building_id_for_exterior() { return tarv_interior_save_data.building; }

void initialize_tarvel_interior() {
  // This drops the handle on the room model as well, so the next entry loads the model again.
  tarv_interior_save_data = tarv_interior_state{};
  // Lights set aside in an earlier region died with its memory.
  saved_region_lights = nullptr;
  region_lights_saved = false;
}

namespace {

// The door piece of the building the hero is in, for the walk out through it.
tarvel_sobj_info* exterior_door() {
  // Gives null once the hero is outside, because the exit clears the description, and also for an
  // interior entered without a building object.
  const tarv_interior_state& s = tarv_interior_save_data;
  if (!s.description || !s.building) return nullptr;
  tarvel_obj* building = find_tarvel_object_struct_by_uid(s.building);
  return building
             ? find_child_subobject_by_enumeration(building, get_primary_door_enum_for_exterior())
             : nullptr;
}

}  // namespace

// ---- Entering
// --------------------------------------------------------------------------------------

s32 start_tarvel_interior(interior_description* description, u32 second_room_objects, u32 pickups,
                          u32 npcs, u32 wall_textures, u32 floor_textures, s32 door_bits) {
  tarvel_pdata_t* d = mode();
  trigger_struct* t = running_trigger();
  // The trigger being run tells which building this is, so a call made while none is running
  // returns 0.
  if (!d || !t || !description) return 0;
  tarv_interior_state& s = tarv_interior_save_data;
  // A trigger without an object leaves the building and door bits 0, and then no door is looked up
  // or closed on leaving.
  s.building = t->object ? t->object->uid : 0;
  s.door_bits = t->object ? door_bits : 0;
  s.functions[0] = description->on_entry;
  s.functions[1] = description->after_entry;
  s.functions[2] = description->on_exit;
  s.functions[3] = description->after_exit;
  std::memcpy(s.entry_centre, t->definition->centre, sizeof s.entry_centre);
  // Stored in the description because the entry, the pickup query and the removal read them from
  // there later.
  description->second_room_objects = second_room_objects;
  description->pickups = pickups;
  description->npcs = npcs;
  s.description = description;
  const u32 walls =
      wall_textures ? wall_textures : addr_to_word(get_data_table_by_name("default_walls"));
  const u32 floors =
      floor_textures ? floor_textures : addr_to_word(get_data_table_by_name("default_floor"));
  // Only the first room table is retextured; the second keeps the textures its own rows name.
  if (walls) swap_textures(description->room_objects, walls, wall_id_list);
  if (floors) swap_textures(description->room_objects, floors, floor_id_list);
  if (!walls || !floors) {
    OSReport("duelforge: the interior has no %s textures; the building stays shut\n",
             walls ? "floor" : "wall");
    return 0;
  }
  if (d->mode_process) xfer_proc(d->mode_process, p_tarv_interior_entry_point);
  return 1;
}

void interior_save_exterior_place() {
  tarv_interior_state& s = tarv_interior_save_data;
  const interior_description* desc = s.description;
  if (rvobj* hero = hero_object()) {
    s.hero_position = hero->pos;
    // Turned half round, so a hero who walked in facing the door comes out with his back to it: 0
    // is saved as pi.
    s.hero_facing = hero->ang.y + RV_PI;
    if (desc)
      set_monk_position(kCentre.x + desc->hero_offset[0], kCentre.y + desc->hero_offset[1],
                        kCentre.z + desc->hero_offset[2], desc->hero_angles[1]);
  }
  // Read before the last call moves the camera into the room, or the outside view would be lost.
  get_camera_position(&s.camera_position);
  get_camera_angle(&s.camera_angles);
  set_interior_cam_pos_and_ang();
}

void interior_restore_exterior_place() {
  const tarv_interior_state& s = tarv_interior_save_data;
  if (hero_object())
    set_monk_position(s.hero_position.x, s.hero_position.y, s.hero_position.z, s.hero_facing);
  set_camera_position(&s.camera_position);
  set_camera_angle(&s.camera_angles);
  if (rvobj* c = camera_object()) update_rvobj(c);
}

// The controllers, the hero's collisions and his state process are held and released within this
// function. Time, weather, HUD, lights and the game state stay changed until
// p_tarv_interior_exit_point puts them back. A new early return in the middle would have to undo
// what came before it.
f32 p_tarv_interior_entry_point() {
  tarvel_pdata_t* d = mode();
  tarv_interior_state& s = tarv_interior_save_data;
  interior_description* desc = s.description;
  if (!d || !desc) return 0.0f;
  // 1. The hero held still.
  push_game_state(GAME_STATE_INTERIOR);
  turn_controllers_off();
  d->camera_turned = 0;
  hero_stop_moving();
  sleep_ticks(10.0f);
  // 2. Time, the hero and the camera at rest.
  stop_time_passing();
  stop_hero_collisions();
  suspend_hero_state_process();
  xfer_camera(p_idle, 1);
  sleep_ticks(60.0f);
  // 3.
  run_interior_function(s.functions[0]);
  // With the default fade this returns while the screen is still darkening, and the work below
  // goes on meanwhile.
  fade(1);
  // 4. The room model, once for the region.
  if (d->map_data && d->map_data->interiors_section.raw) {
    wait_for_slot_load(INTERIORS_SLOT);
    // The model is shared by the region's interiors: a later visit finds it through the handle and
    // skips the load.
    if (!room_model()) {
      if (rvobj* room =
              load_named_model_from_slot(INTERIORS_SLOT, "BACKGROUND", ROOM_MODEL_OBJ_ID, 0)) {
        obj_create_sobjs(room);
        room->pos = kCentre;
        room->motion |= RVOBJ_POS_SET;
        hide_room_pieces(room);
        room->light_flags = 1;
        item_set(&s.room_model, as_rvhdr(room));
      }
    }
  }
  // 5. - 6.
  pause_weather_effects();
  // Comes before the interior camera takes over, so that the outside view is what gets saved.
  interior_save_exterior_place();
  xfer_camera(p_tarvel_interior_camera_proc, 0);
  // 7. The room's lights and pieces.
  interior_load_lights(desc);
  if (rvobj* room = room_model()) {
    insert_fgnd_rvobj(room);
    update_rvobj(room);
  }
  tarvel_hide_hud();
  // Starts from a room with the listed pieces hidden, then the two tables show their own. Where
  // both name the same piece, the second table's position wins.
  hide_room_pieces(room_model());
  place_interior_room_objects(room_table(desc->room_objects));
  place_interior_room_objects(room_table(desc->second_room_objects));
  // 8. The way out.
  add_temporary_trigger(INTERIOR_EXIT_TRIGGER, TRIGGER_ONE_SHOT, TRIGGER_IN_RANGE, 1,
                        get_script_function_by_name(d->region_script, "standard_ir_exit"),
                        kCentre.x + desc->exit_offset[0], kCentre.y + desc->exit_offset[1],
                        kCentre.z + desc->exit_offset[2], 1.0f);
  update_tile_grid();
  // 9. The interior's characters.
  if (interior_npcs.add) interior_npcs.add(word_to_addr<const void>(desc->npcs), INTERIOR_NPC_FLAG);
  sleep_ticks(1.0f);
  // One pass over characters and triggers before the picture returns, while the hero is still
  // held.
  SERVICE(tarvel_services, npc_update)(1);
  trigger_update(1);
  // 10.
  transition_hero_to_anim_script(INTERIOR_ENTRY_ANIMATION, 0, 0.1f, 1.0f);
  fade(0);
  run_interior_function(s.functions[1]);
  start_hero_collisions();
  resume_hero_state_process();
  restore_hero_grounding();
  turn_controllers_on();
  if (d->mode_process && aproc == d->mode_process) xfer_proc(aproc, p_tarv_interior_loop);
  return 0.0f;
}

f32 p_tarv_interior_loop() {
  // Input reaches the hero only in free roam, but triggers, characters and pickups go on in the
  // other modes.
  if (get_tarvel_game_mode() == TGM_FREE_ROAM) handle_monk_input();
  trigger_update(0);
  SERVICE(tarvel_services, npc_update)(0);
  pui_update();
  return 1.0f;
}

void interior_exit_button_script() {
  tarvel_pdata_t* d = mode();
  if (d && d->mode_process && get_tarvel_game_mode() == TGM_FREE_ROAM)
    xfer_proc(d->mode_process, p_tarv_interior_exit_point);
}

// Undoes the entry. The room's collision lists go before the hero is moved back. Of the two script
// functions, one runs while he is still inside and the other after the doors are shut. The
// description is cleared near the end because the removal steps and exterior_door still read it.
f32 p_tarv_interior_exit_point() {
  tarvel_pdata_t* d = mode();
  tarv_interior_state& s = tarv_interior_save_data;
  interior_description* desc = s.description;
  if (!d) return 0.0f;
  turn_controllers_off();
  suspend_hero_grounding();
  hero_stop_moving();
  suspend_hero_state_process();
  stop_hero_collisions();
  run_interior_function(s.functions[2]);
  fade(1);
  if (desc) {
    remove_rows(room_table(desc->room_objects));
    remove_rows(room_table(desc->second_room_objects));
  }
  if (rvobj* room = room_model()) remove_fgnd_rvobj(room);
  interior_restore_exterior_place();
  interior_restore_lights();
  resume_weather_effects();
  if (interior_npcs.remove) interior_npcs.remove(INTERIOR_NPC_FLAG);
  remove_interior_room_objects();
  const f32 centre[3] = {kCentre.x, kCentre.y, kCentre.z};
  // The exit trigger goes with the tile at the room's centre, so its offset has to stay within
  // that tile.
  delete_triggers_from_tile(get_tile_from_position(centre));
  update_tile_grid();
  if (s.building) close_exterior_doors(s.building, s.door_bits);
  start_time_passing();
  tarvel_show_hud();
  restore_hero_grounding();
  fade(0);
  run_interior_function(s.functions[3]);
  start_hero_collisions();
  resume_hero_state_process();
  // Matches the push on entry. Once the state is no longer GAME_STATE_INTERIOR, get_ir_cam_pos and
  // get_ir_cam_ang return 0.
  pop_game_state();
  xfer_camera(p_tarvel_camera_proc, 0);
  turn_controllers_on();
  trigger_update(1);
  SERVICE(tarvel_services, npc_update)(1);
  // Outside again: the building is left behind.
  s.description = nullptr;
  if (d->mode_process && aproc == d->mode_process) xfer_proc(aproc, p_tarvel_loop);
  return 0.0f;
}

// ---- The room
// ---------------------------------------------------------------------------------------

void place_interior_room_objects(room_object_row* table) { place_rows(table, true); }

void remove_interior_room_objects() {
  if (const interior_description* desc = tarv_interior_save_data.description) {
    remove_rows(room_table(desc->room_objects));
    remove_rows(room_table(desc->second_room_objects));
  }
  hide_room_pieces(room_model());
}

void close_exterior_doors(s32 uid, s32 door_bits) {
  tarvel_obj* building = find_tarvel_object_struct_by_uid(uid);
  if (!building) return;
  // Only the low 16 bits are passed on, and the lowest one set picks the door: bits 0b0110 shut
  // door 2 and, if it has one, its partner.
  tarvel_sobj_info* door = find_child_subobject_by_enumeration(
      building, get_door_enum_from_exterior_door_bits(door_bits & 0xFFFF));
  if (!door) return;
  object_set_state(door, 0);
  if (tarvel_sobj_info* partner = find_door_partner_sobj(door)) object_set_state(partner, 0);
}

void turn_to_face_interior_door() {
  trigger_struct* t = find_trigger_by_id(INTERIOR_EXIT_TRIGGER);
  rvobj* hero = hero_object();
  if (!t || !hero) return;
  const f32 dx = t->definition->centre[0] - hero->pos.x;
  const f32 dz = t->definition->centre[2] - hero->pos.z;
  // The angle is about the y axis with 0 along +z: a door at dx 1, dz 0 gives a quarter turn.
  hero->ang.y = std::atan2(dx, dz);
  hero->motion |= RVOBJ_ANG_CHANGED;
  update_rvobj(hero);
}

// ---- The camera
// ------------------------------------------------------------------------------------

f32 get_ir_cam_pos(s32 axis, s32 absolute) {
  const interior_description* desc = tarv_interior_save_data.description;
  // Zero is also the answer for a bad axis or a hero outside, so a caller can't tell those from a
  // real 0.
  if (!desc || axis < 0 || axis > 2 || get_game_state() != GAME_STATE_INTERIOR) return 0.0f;
  const f32 centre[3] = {kCentre.x, kCentre.y, kCentre.z};
  return desc->camera_offset[axis] + (absolute ? centre[axis] : 0.0f);
}

f32 get_ir_cam_ang(s32 axis) {
  const interior_description* desc = tarv_interior_save_data.description;
  if (!desc || axis < 0 || axis > 2 || get_game_state() != GAME_STATE_INTERIOR) return 0.0f;
  return desc->camera_angles[axis];
}

void set_interior_cam_pos_and_ang() {
  const interior_description* desc = tarv_interior_save_data.description;
  if (!desc) return;
  const RVVECTOR at = {kCentre.x + desc->camera_offset[0], kCentre.y + desc->camera_offset[1],
                       kCentre.z + desc->camera_offset[2]};
  const RVVECTOR ang = {desc->camera_angles[0], desc->camera_angles[1], desc->camera_angles[2]};
  set_camera_position(&at);
  set_camera_angle(&ang);
  if (rvobj* c = camera_object()) update_rvobj(c);
}

// ---- Pickups of the interior --------------------------------------------------------------------

s32 is_pui_in_current_interior(const void* row) {
  const interior_description* desc = tarv_interior_save_data.description;
  // The row is compared by address, so it has to be the very row the table refers to and not a
  // copy.
  if (!row || !desc || !is_pui_an_interior_item(row)) return 0;
  // The interior's pickup table: item row references ended by 0.
  for (const u32* r = word_to_addr<const u32>(desc->pickups); r && *r; ++r)
    if (word_to_addr<const void>(*r) == row) return 1;
  return 0;
}

// ---- The fight in a building
// ----------------------------------------------------------------------

void setup_interior_fighting_arena(rvobj* background, room_object_row* table) {
  if (!background) return;
  obj_create_sobjs(background);
  hide_room_pieces(background);
  // Places the pieces much as place_rows does, but keeps the textures the model already has and
  // makes no collision objects.
  for (room_object_row* row = table; row && row->id; ++row) {
    rvsobj* s = obj_find_sobj_by_id(background, u32(row->id));
    if (!s) continue;
    unhide_sobj(s);
    const RVVECTOR at = {row->position[0], row->position[1], row->position[2]};
    const RVVECTOR ang = {0.0f, row->turn, 0.0f};
    sobj_set_pos(s, &at);
    sobj_set_ang(s, &ang);
    s->motion |= u8(ROOM_PIECE_FLAGS);
    sobj_set_priority(s, row->priority);
  }
}

void setup_interior_fighting_arena() {
  // Without a room table the fight is not in a building: its arena stays as it is.
  const char* name = global_fight_data_table_name;
  auto* table = name ? static_cast<room_object_row*>(get_data_table_by_name(name)) : nullptr;
  if (table) setup_interior_fighting_arena(retrieve_bgnd_obj(), table);
}

// ---- The lights
// -------------------------------------------------------------------------------------

namespace {

void move_list(rvlist* from, rvlist* to) {
  // Each turn takes the first node off the source list, so the loop ends when that is empty. A
  // node that can't be pulled ends it too, since it would otherwise come up first for ever.
  while (rvptr* n = first_rvptr(from)) {
    rvptr* node = rv_pull(n->target.get(), from);
    if (!node) break;
    insert_rvptr(node, to);
  }
}

}  // namespace

void interior_load_lights(const interior_description* description) {
  // A second call before the restore would move the room's lights in among the region's, so it
  // does nothing.
  if (region_lights_saved) return;
  clear_all_lights_in(&bgnd_light_list);
  move_list(&bgnd_light_list, &saved_region_lights);
  region_lights_saved = true;
  if (const auto* set = description ? word_to_addr<const light_set>(description->lights) : nullptr)
    load_lights(set, &bgnd_light_list);
}

void interior_restore_lights() {
  if (!region_lights_saved) return;
  // The interior's lights die with their carriers; the region's come back into the world.
  clear_all_lights_in(&bgnd_light_list);
  destroy_list(&bgnd_light_list);
  move_list(&saved_region_lights, &bgnd_light_list);
  region_lights_saved = false;
  for (rvptr* n = first_rvptr(&bgnd_light_list); n; n = next_rvptr(n)) {
    rvhdr* h = n->target.get();
    // The list can hold other kinds of carrier; only those with an RpLight are added to the world.
    if (h->vtbl.get() != &vtbl_rvj_rplight) continue;
    RpLight* light = reinterpret_cast<rvj_rplight*>(h)->light.get();
    // A light that already has a world is left there, since RenderWare expects a light to be in
    // one world at a time.
    if (light && !RpLightGetWorld(light)) RpWorldAddLight(World, light);
  }
  force_rw_lights();
}

// Gives code outside this unit its way to ask for the door the hero will leave by.
void tarvel_interiors_install() { exterior_door_of_interior = exterior_door; }
