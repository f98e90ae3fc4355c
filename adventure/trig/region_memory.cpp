// region_memory.cpp -- what a region remembers: its triggers' enabled states, its rememberable
// pickups and its characters' places, paths and events, captured into the one region buffer,
// written to and read from the region's block of the card (big-endian only there), and restored
// when the hero comes back; the adventure save that writes the profile and then the block.
#include <algorithm>
#include <cstring>

#include "adventure/hero/hero.h"
#include "adventure/npc/npc.h"
#include "adventure/trig/trig.h"
#include "fight/camera/camera.h"
#include "fight/gameutil/gameutil.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"
#include "saves/card/memcard.h"
#include "scene/obj/rv_obj.h"

// Saving runs from the live lists into one shared buffer, then into a byte image, then to the
// card; loading runs the other way and ends by changing the live triggers, pickups and characters.
// The profile holds two bits per region, one for "saved" and one generation bit that flips at each
// full save, and a buffer or block is matched against them before a saved region is restored from
// it. This makes the order matter: the bits change first, the profile is written next, and the
// buffer is captured and written last. Characters and pickups are reached through function tables,
// so an unfilled table simply contributes nothing.
tarv_region_buffer tarv_region_data_buffer{};
region_memory_seam region_memory_npcs{};
region_memory_pickup_seam region_memory_pickups{};

namespace {

// The card image of the buffer: written from the buffer before a block write, read into before
// the buffer is taken from it.
u8 card_image[MEMCARD_REGION_BLOCK_SIZE];

tarvel_profile* profile() { return p1_profile_tarvel; }

// Region 1 gives 0x01 and region 8 gives 0x80. Any other number gives 0, so tests against the
// profile's masks fail and such a region counts as not saved.
u8 region_bit(s32 region) { return region >= 1 && region <= 8 ? u8(1u << (region - 1)) : 0; }

rvobj* hero_object() { return tarvel_pdata ? as_rvobj(item_check(&tarvel_pdata->hero)) : nullptr; }

// Big-endian words in the image.
void put32(u8* p, u32 v) {
  p[0] = u8(v >> 24);
  p[1] = u8(v >> 16);
  p[2] = u8(v >> 8);
  p[3] = u8(v);
}
// Each of the upper bytes is widened to u32 before its shift, so a top byte of 0x80 or more does
// not shift into the sign bit of an int.
u32 get32(const u8* p) { return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]; }
void putf(u8* p, f32 v) {
  u32 w;
  // The float's bit pattern is copied, not its value converted, so getf gives back exactly the
  // bits stored here.
  std::memcpy(&w, &v, 4);
  put32(p, w);
}
f32 getf(const u8* p) {
  const u32 w = get32(p);
  f32 v;
  std::memcpy(&v, &w, 4);
  return v;
}

}  // namespace

// ---- The card image -----------------------------------------------------------------------------

void region_buffer_to_image(const tarv_region_buffer& b, u8* image) {
  // Clearing first gives the bytes no field covers a fixed value: 2 and 3 of the header, the word
  // at 2016, the last five of each character entry and what follows the 149th entry, which ends at
  // 2020 + 149 * 40 = 7980.
  std::memset(image, 0, MEMCARD_REGION_BLOCK_SIZE);
  image[0] = b.valid;
  image[1] = b.generation;
  put32(image + 4, u32(b.region));
  put32(image + 8, u32(b.pickup_count));
  for (s32 i = 0; i < REGION_PICKUPS; ++i) {
    u8* p = image + REGION_PICKUPS_AT + i * 16;
    put32(p, u32(b.pickups[i].inventory_index));
    for (int k = 0; k < 3; ++k) putf(p + 4 + 4 * k, b.pickups[i].position[k]);
  }
  for (s32 i = 0; i < REGION_TRIGGERS; ++i) {
    u8* p = image + REGION_TRIGGERS_AT + i * 8;
    p[0] = b.triggers[i].state;
    std::memcpy(p + 1, b.triggers[i].pad, 3);
    put32(p + 4, u32(b.triggers[i].id));
  }
  put32(image + REGION_NPC_COUNT_AT, u32(b.npc_count));
  for (s32 i = 0; i < REGION_NPCS_STORED; ++i) {
    u8* p = image + REGION_NPCS_AT + i * 40;
    const region_npc_entry& e = b.npcs[i];
    put32(p, e.flags);
    putf(p + 4, e.x);
    putf(p + 8, e.z);
    putf(p + 12, e.heading);
    put32(p + 16, u32(e.path));
    putf(p + 20, e.target_x);
    putf(p + 24, e.target_z);
    put32(p + 28, e.events);
    // The three waypoint values are signed bytes: a current of -1 goes out as 0xFF, and the s8
    // cast on reading turns it back into -1.
    p[32] = u8(e.current);
    p[33] = u8(e.target);
    p[34] = u8(e.direction);
  }
}

// Nothing is checked here: valid, generation, region and both counts are taken as they stand in
// the image. Code that uses the buffer must compare the header with the profile and bound the
// counts by the array sizes, as load_tarv_memory_from_tvd_buffer does.
void region_buffer_from_image(const u8* image, tarv_region_buffer* b) {
  *b = tarv_region_buffer{};
  b->valid = image[0];
  b->generation = image[1];
  b->region = s32(get32(image + 4));
  b->pickup_count = s32(get32(image + 8));
  for (s32 i = 0; i < REGION_PICKUPS; ++i) {
    const u8* p = image + REGION_PICKUPS_AT + i * 16;
    b->pickups[i].inventory_index = s32(get32(p));
    for (int k = 0; k < 3; ++k) b->pickups[i].position[k] = getf(p + 4 + 4 * k);
  }
  for (s32 i = 0; i < REGION_TRIGGERS; ++i) {
    const u8* p = image + REGION_TRIGGERS_AT + i * 8;
    b->triggers[i].state = p[0];
    std::memcpy(b->triggers[i].pad, p + 1, 3);
    b->triggers[i].id = s32(get32(p + 4));
  }
  b->npc_count = s32(get32(image + REGION_NPC_COUNT_AT));
  for (s32 i = 0; i < REGION_NPCS_STORED; ++i) {
    const u8* p = image + REGION_NPCS_AT + i * 40;
    region_npc_entry& e = b->npcs[i];
    e.flags = get32(p);
    e.x = getf(p + 4);
    e.z = getf(p + 8);
    e.heading = getf(p + 12);
    e.path = s32(get32(p + 16));
    e.target_x = getf(p + 20);
    e.target_z = getf(p + 24);
    e.events = get32(p + 28);
    e.current = s8(p[32]);
    e.target = s8(p[33]);
    e.direction = s8(p[34]);
  }
}

// ---- The buffer -------------------------------------------------------------------------------

void clear_region_buffer() { tarv_region_data_buffer = tarv_region_buffer{}; }

namespace {

// Without a profile or a saved bit there is nothing to contradict, so the answer is 1 whatever the
// buffer holds. Otherwise all three header values must agree: for region 3 with region_generations
// 0x04 the expected generation is 1, and a block still carrying 0 is refused as belonging to
// another save.
s32 buffer_stands_for(u8 valid, u8 generation, s32 buffer_region, s32 region) {
  const tarvel_profile* p = profile();
  if (!p || !(p->regions_saved & region_bit(region))) return 1;
  const u8 bit = (p->region_generations & region_bit(region)) ? 1 : 0;
  return valid && generation == bit && buffer_region == region ? 1 : 0;
}

}  // namespace

s32 validate_region_buffer(s32 region) {
  const tarv_region_buffer& b = tarv_region_data_buffer;
  return buffer_stands_for(b.valid, b.generation, b.region, region);
}

// Only the first eight bytes of the image are read, so this can judge a block without unpacking it
// or touching the shared buffer.
s32 validate_region_block(const u8* image) {
  const tarvel_profile* p = profile();
  if (!image || !p) return 1;
  return buffer_stands_for(image[0], image[1], s32(get32(image + 4)), p->current_region);
}

s32 save_tarv_memory_to_tvd_buffer(s32 region) {
  tarv_region_buffer& b = tarv_region_data_buffer;
  tarvel_pdata_t* d = tarvel_pdata;
  // 1. The triggers of the region, temporary ones skipped, at most 200.
  std::memset(b.triggers, 0xFF, sizeof b.triggers);
  // The fill with 0xFF leaves id -1 in each unused entry, which is where the restoring loop stops.
  // With all 200 entries used there is no such end mark, and the loop's index bound stops it
  // instead.
  s32 n = 0;
  for (rvptr* node = d ? first_rvptr(&d->trigger_world) : nullptr; node && n < REGION_TRIGGERS;
       node = next_rvptr(node)) {
    const auto* t = reinterpret_cast<const trigger_struct*>(node->target.get());
    // Skipped triggers do not advance n, so the recorded entries stay contiguous.
    if (t->flags & TRF_TEMPORARY) continue;
    bool on = t->definition->enabled != 0;
    // A pending timed change is recorded as if it had already happened, because the entry has no
    // room for the timer. A trigger that is off now but waiting for a timed enable is stored as
    // on.
    if (t->timed_action == TRIGGER_TIMED_DISABLE) on = false;
    if (t->timed_action == TRIGGER_TIMED_ENABLE) on = true;
    // Only bit 7 differs between the two values; restoring shifts it down, so 0xFF gives 1 and
    // 0x7F gives 0.
    b.triggers[n].state = on ? 0xFF : 0x7F;
    b.triggers[n].id = t->id;
    ++n;
  }
  // 2. The pickups worth remembering, at most 25.
  std::memset(b.pickups, 0, sizeof b.pickups);
  b.pickup_count =
      region_memory_pickups.capture ? region_memory_pickups.capture(b.pickups, REGION_PICKUPS) : 0;
  if (b.pickup_count > REGION_PICKUPS) b.pickup_count = REGION_PICKUPS;
  // 3. The characters: at most 149 entries, so that the card's integrity word in the buffer's
  // last four bytes never lands on one; the count is the list's true length.
  std::memset(b.npcs, 0, sizeof b.npcs);
  b.npc_count = 0;
  if (region_memory_npcs.count && region_memory_npcs.capture) {
    // The count is kept even when it exceeds the entries: with 160 characters, 149 are captured
    // and npc_count stays 160, which lets the restore see that the record is incomplete.
    b.npc_count = region_memory_npcs.count();
    for (s32 i = 0; i < b.npc_count && i < REGION_NPCS_STORED; ++i)
      region_memory_npcs.capture(i, &b.npcs[i]);
  }
  // 4. Whose it is.
  b.region = region;
  b.valid = 1;
  const tarvel_profile* p = profile();
  // The bit is read from the profile at this moment, so a full save must flip it before calling
  // this, or the block would carry the previous generation.
  b.generation = p && (p->region_generations & region_bit(region)) ? 1 : 0;
  return 1;
}

// Restores the buffer into the live region. The triggers and pickups are already changed when a
// character mismatch returns 0, so 0 does not mean that nothing happened.
s32 load_tarv_memory_from_tvd_buffer() {
  const tarv_region_buffer& b = tarv_region_data_buffer;
  const tarvel_profile* p = profile();
  if (!p) return 0;
  const s32 r = p->current_region;
  const u8 bit = (p->region_generations & region_bit(r)) ? 1 : 0;
  if ((p->regions_saved & region_bit(r)) && (!b.valid || b.generation != bit || b.region != r))
    return 0;
  // Reached with a foreign or empty buffer only when the region was not saved; having nothing to
  // restore counts as success.
  if (!b.valid || b.region != r) return 1;
  for (s32 i = 0; i < REGION_TRIGGERS && b.triggers[i].id != -1; ++i) {
    trigger_struct* t = find_trigger_by_id(b.triggers[i].id);
    // Triggers that no longer exist are passed over, and a state chosen by a script wins over the
    // remembered one. The whole enabled word becomes 0 or 1, so its other bits are dropped.
    if (t && !(t->flags & TRF_SCRIPT_SET)) t->definition->enabled = (b.triggers[i].state >> 7) & 1;
  }
  if (region_memory_pickups.restore)
    for (s32 i = 0; i < b.pickup_count && i < REGION_PICKUPS; ++i)
      region_memory_pickups.restore(&b.pickups[i]);
  // When the save did not keep the hero's place, the characters are left where the region set them
  // up, and this is still a success.
  if (!p->place_saved) return 1;
  const s32 count = region_memory_npcs.count ? region_memory_npcs.count() : 0;
  // Entries carry no character id and are matched by list position alone, so a differing count
  // would give characters each other's places.
  if (b.npc_count != count) {
    OSReport("duelforge: region %d remembers %d characters but has %d; they keep their places\n", r,
             b.npc_count, count);
    return 0;
  }
  if (count > REGION_NPCS_STORED) {
    OSReport(
        "duelforge: region %d has %d characters, more than the %d it remembers; they keep "
        "their places\n",
        r, count, REGION_NPCS_STORED);
    return 0;
  }
  if (region_memory_npcs.restore)
    for (s32 i = 0; i < count; ++i) region_memory_npcs.restore(i, &b.npcs[i]);
  return 1;
}

// ---- The characters -----------------------------------------------------------------------------

namespace {

// Walks the list from its head on each call and returns null past its end, so an index is only
// meaningful while the list order is unchanged.
tarvel_npc_struct* npc_at(s32 index) {
  tarvel_npc_struct* npc = npc_list_first();
  for (; npc && index > 0; --index) npc = npc->next;
  return npc;
}

void capture_npc(s32 index, region_npc_entry* out) {
  *out = region_npc_entry{};
  const tarvel_npc_struct* npc = npc_at(index);
  if (!npc) return;
  // The height is not recorded; restore_npc keeps the one the character's row has at that time.
  out->flags = npc->flags & ~NPC_SHOWN;
  out->x = npc->row->pos[0];
  out->z = npc->row->pos[2];
  out->heading = npc->row->heading;
  const path_data_struct& p = npc->path;
  out->path = p.path_number;
  out->target_x = p.world_target[0];
  out->target_z = p.world_target[2];
  out->current = s8(p.current);
  out->target = s8(p.target);
  out->direction = s8(p.direction);
  // Slot k sets bit k: slots 0 and 2 enabled give 5.
  for (s32 k = 0; k < NPC_ROW_EVENTS; ++k)
    if (npc->slots[k].enabled) out->events |= 1u << k;
}

// The path record by its number: none, a trip to the remembered world target, the home, a door's
// path or a table of the region script. Waypoints outside the table (a block from an older
// script) are brought inside it.
void restore_path(path_data_struct* p, const region_npc_entry& e) {
  p->path_number = e.path;
  p->table = nullptr;
  // One row is the default for path 0 and for a world trip, neither of which has a table.
  p->rows = 1;
  if (e.path == PATH_NEVER) {
    p->rows = 0;
  } else if (e.path == PATH_WORLD_TRIP) {
    p->world_target[0] = e.target_x;
    p->world_target[1] = 0.0f;
    p->world_target[2] = e.target_z;
  } else if (e.path >= DOOR_PATH_FIRST) {
    p->table = npc_hooks.door_path ? npc_hooks.door_path(e.path) : nullptr;
    // A door path or script table that cannot be found leaves a null table with 0 rows, so the two
    // always agree.
    p->rows = p->table ? DOOR_PATH_ROWS : 0;
  } else if (e.path != 0) {
    const cmo* script = tarvel_pdata ? tarvel_pdata->region_script : nullptr;
    p->table = script ? static_cast<const npc_waypoint*>(get_data_table(script, e.path)) : nullptr;
    p->rows = p->table ? get_row_count_for_table(script, e.path) : 0;
  }
  // An empty path still gives 0 here, because a last of -1 would put the upper bound of the
  // target's clamp below its lower one, which std::clamp does not allow. With 4 rows, a remembered
  // target of 6 becomes 3.
  const s32 last = p->rows > 0 ? p->rows - 1 : 0;
  p->current = std::clamp<s32>(e.current, -1, last);  // -1: heading for the path from elsewhere
  p->target = std::clamp<s32>(e.target, 0, last);
  p->direction = e.direction;
}

void restore_npc(s32 index, const region_npc_entry* e) {
  tarvel_npc_struct* npc = npc_at(index);
  if (!npc) return;
  npc_set_row_pos(npc, e->x, npc->row->pos[1], e->z);
  npc->row->heading = e->heading;
  // Only these three flags are taken over; the character's other flags are cleared, whatever they
  // were before the restore.
  npc->flags = e->flags & (NPC_HOLD | NPC_KNOCKED_OUT | NPC_HOLD_2);
  restore_path(&npc->path, *e);
  for (s32 k = 0; k < NPC_ROW_EVENTS; ++k) npc->slots[k].enabled = s32(e->events >> k & 1);
}

}  // namespace

// Until this has run, a capture records 0 characters, and a restore that reaches the characters
// expects 0.
void tarvel_region_memory_install() {
  region_memory_npcs = {npc_list_count, capture_npc, restore_npc};
}

namespace {

// The calendar (when the mode runs) and the hero's place into the profile.
void save_clock_and_place(tarvel_profile* p) {
  if (const tarvel_pdata_t* d = tarvel_pdata) {
    const tarvel_time& c = d->calendar;
    // This order must match the initialiser in full_tarvel_load_from_memcard, which reads the six
    // words back by position. Without mode data the profile keeps the calendar it had.
    const s32 calendar[6] = {c.year, c.month, c.day, c.weekday, c.hour, c.minute};
    std::memcpy(p->calendar, calendar, sizeof calendar);
  }
  if (const rvobj* hero = hero_object()) {
    p->hero_position[0] = hero->pos.x;
    p->hero_position[1] = hero->pos.y;
    p->hero_position[2] = hero->pos.z;
    p->hero_heading = hero->ang.y;
  }
}

}  // namespace

// Changes the profile in memory only; nothing is written to the card here. Setting both flags
// makes a later full load restore the clock and the hero's place.
void save_tarv_common_data_to_buffer() {
  tarvel_profile* p = profile();
  if (!p || !tarvel_pdata) return;
  save_clock_and_place(p);
  p->place_saved = 1;
  p->clock_saved = 1;
}

// ---- The card
// ------------------------------------------------------------------------------------

s32 (*region_memory_save_profile)(s32 player, s32 kind) = save_profile;

// Returns 1 only when the profile save and the block write both succeed. The profile goes first,
// already carrying the flipped generation, so if the block write then fails, the older block on
// the card no longer matches the profile and is not taken for the new save.
s32 full_tarvel_save_to_memcard(s32 region, s32 place_saved, s32 kind) {
  tarvel_profile* p = profile();
  if (!p) return 0;
  save_clock_and_place(p);
  p->clock_saved = 1;
  p->place_saved = u32(place_saved);
  if (const u8 bit = region_bit(region)) {
    p->regions_saved |= bit;
    // The flip makes consecutive saves of a region differ: region 3 goes from 0 to 0x04 and back
    // to 0 on the next save.
    p->region_generations ^= bit;
  }
  f_writing_tarvel_profile = 1;
  s32 ok = 0;
  if (region_memory_save_profile(0, kind)) {
    // Captured only after the profile save succeeded, so a failed one leaves the buffer's earlier
    // contents alone.
    save_tarv_memory_to_tvd_buffer(region);
    if (p1_profile_status == 1 && validate_tarv_save_location(0) &&
        (p1_profile_device == 0 || p1_profile_device == 1)) {
      region_buffer_to_image(tarv_region_data_buffer, card_image);
      ok = save_tarvel_region_to_memcard_w_error(p1_profile_device, p1_profile_slot, kind,
                                                 tarv_region_data_buffer.region, card_image);
    } else {
      f_writing_to_memcard = 0;
    }
  }
  // Reached on success and on failure alike, so the flag does not stay set after the save ends.
  f_writing_tarvel_profile = 0;
  return ok ? 1 : 0;
}

// The save captures the live lists under previous_region's number, so this must run while they
// still belong to the region being left. A place_saved of 0 keeps the next load from moving the
// hero or the characters to old places.
void profile_region_change() {
  if (const tarvel_profile* p = profile()) full_tarvel_save_to_memcard(p->previous_region, 0, 8);
}

// Makes the shared buffer ready for the player's current region. A result of 1 does not promise
// that the buffer holds that region: region 0 and a region not yet saved also return 1, with the
// buffer untouched.
s32 load_tvd_buffer_from_memcard(s32 player) {
  const tarvel_profile* p = player == 0 ? p1_profile_tarvel : p2_profile_tarvel;
  if (!p) return 0;
  const s32 region = p->current_region;
  if (region == 0) return 1;
  if (region >= 9) return 0;
  // Only the region is compared here, not the generation; load_tarv_memory_from_tvd_buffer makes
  // that check before it restores.
  if (tarv_region_data_buffer.valid && tarv_region_data_buffer.region == region) return 1;
  if (!(p->regions_saved & region_bit(region))) return 1;
  const s32 status = player == 0 ? p1_profile_status : p2_profile_status;
  const s32 device = player == 0 ? p1_profile_device : p2_profile_device;
  const s32 slot = player == 0 ? p1_profile_slot : p2_profile_slot;
  if (status != 1) {
    f_writing_to_memcard = 0;
    return 0;
  }
  if (!validate_tarv_load_location(player)) {
    mcard_msg_card_inaccessable_in_tarv();
    quit_from_tarvel();
    return 0;
  }
  if (device != 0 && device != 1) {
    f_writing_to_memcard = 0;
    return 0;
  }
  // The block is read into the image first, so a failed read leaves the region buffer as it was.
  if (!load_tarvel_region_from_memcard_w_error(device, 1, slot, region, card_image)) return 0;
  region_buffer_from_image(card_image, &tarv_region_data_buffer);
  return 1;
}

// Clock, hero and region memory are restored in that order, each under its own condition, so a
// profile without a saved place can still bring back its region's triggers and pickups.
void full_tarvel_load_from_memcard() {
  const tarvel_profile* p = profile();
  if (!p) return;
  if (p->clock_saved) {
    const tarvel_time t{p->calendar[0], p->calendar[1], p->calendar[2],
                        p->calendar[3], p->calendar[4], p->calendar[5]};
    set_current_time(&t);
  }
  if (p->place_saved && hero_object()) {
    set_monk_position(p->hero_position[0], p->hero_position[1], p->hero_position[2],
                      p->hero_heading);
    if (rvpdata_camera* cam = get_pdata_of_camera()) cam->flags |= CAMERA_CUT_TO_DESTINATION;
    // Called after the hero has been moved, so the grid is updated for his new position.
    SERVICE(tarvel_services, update_tile_grid)();
  }
  if (!p->current_region) return;
  // A buffer already numbered for this region is used without reading the card. For a region not
  // yet saved, the load returns 1 with the other region's buffer still in place, and the restore
  // then changes nothing.
  if (tarv_region_data_buffer.region != p->current_region) {
    if (load_tvd_buffer_from_memcard(0)) load_tarv_memory_from_tvd_buffer();
  } else {
    load_tarv_memory_from_tvd_buffer();
  }
}
