// finisher_fx.cpp -- single characters' finisher props and effects: ice chunks on the severed
// limbs, the ice man and the growing ice block, the sonic rings, the summoned lightning bolt, the
// folded arms, and the props taken into the hand (jug or gourd, torch and its flame, doll).

#include <cmath>
#include <numbers>

#include "audio/game/game_sound.h"
#include "combat/states/states.h"
#include "fight/camera/camera.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "finishers/endstrike/endstrike.h"
#include "finishers/gore/gore.h"
#include "finishers/moves/moves.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "scene/anim/rv_anim.h"
#include "scene/cloth/cloth.h"
#include "scene/debris/rv_pebble.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/morph/morph.h"
#include "scene/obj/rv_obj.h"
#include "scene/pfx/rv_particle.h"
#include "scene/pipes/pipes.h"

// Builds the props and effects from models in the player's art slots, hangs them on the performer
// and, where they must change over time, gives them a small process. A starter fills the process's
// data block with items naming its models; the process function then reads that block through
// apdata, looks its models up again on each run and returns either a wait before the next run or
// -1 to end. The ring and bolt starters hand the block to the caller, and their stop functions
// just set a field for the process to act on later. Hand-held props are tied to a bone by a
// matcher instead, whose address goes into the shared finisher state. That state also names the
// performer, the victim and the side that decides mirroring.
#define MOVES(entry) SERVICE(moves_services, entry)

namespace {

constexpr f32 kPi = std::numbers::pi_v<f32>;
constexpr s32 PRIORITY_FX = 31;
constexpr s32 ICE_CHUNK_OID = 0x6014, CURL_OID = 0x6012, SPARKS_OID = 0x6013, BOLT_OID = 0x2099;
constexpr s32 PRIORITY_SOBJ_19 = 19;
// Height at which idle rings and their curl pebbles are parked, so they can stay loaded and be
// reused without being hidden or destroyed.
constexpr f32 OUT_OF_SIGHT = -10000.0f;

// One sub-object of the chunk model and how many pebbles, that is drawn copies with their own
// matrix, it gets.
struct chunk_row {
  s32 sobj_id;
  s32 pebbles;
};
// The pebble counts add up to 15, the length of the limb list below, and have to keep doing so
// because the process walks that list with one running index.
constexpr chunk_row fq_hk_icechunk_map[ICE_CHUNKS] = {{1, 2}, {2, 2}, {3, 2}, {4, 1}, {5, 1},
                                                      {6, 1}, {7, 2}, {8, 2}, {9, 2}};
// Limb number for each pebble, in the order the chunk rows hand them out: row 0 has two pebbles
// and takes limbs 10 and 7, while row 3 has one and takes the seventh entry, limb 13. Each limb
// from 0 to 14 appears once.
constexpr s32 fq_hk_icechunk_map_array[15] = {10, 7, 11, 8, 12, 9, 13, 14, 0, 6, 3, 5, 2, 4, 1};
// Turn of each chunk against its limb, in radians. This table and the next are indexed by limb
// number, not by pebble order, so reordering the limb list leaves them valid.
constexpr RVVECTOR fq_ice_chunk_ang_fix[15] = {
    {0.707f, -1.5708f, 0.0f},  {0.0f, 3.0f, -0.3f},      {0.0f, 2.7f, -0.2f},
    {3.1416f, 1.5708f, 0.0f},  {0.0f, 3.0f, -0.3f},      {0.0f, 3.8f, 0.2f},
    {0.707f, -1.5708f, 0.0f},  {2.2f, -1.05f, 0.0f},     {1.9f, -1.5708f, 0.0f},
    {1.5708f, 1.5708f, 0.0f},  {1.9f, -1.4f, 0.0f},      {0.0f, 0.1f, 2.0f},
    {0.7854f, -0.4f, 1.5708f}, {1.5708f, 0.0f, 1.5708f}, {1.5708f, 0.0f, 1.5708f}};
constexpr RVVECTOR fq_ice_chunk_pos_fix[15] = {
    {-0.05f, 0.05f, 0.0f},      {-0.2f, -0.05f, -0.11f}, {-0.12f, -0.025f, -0.06f},
    {-0.025f, -0.025f, -0.15f}, {-0.2f, -0.025f, 0.07f}, {-0.15f, 0.0f, 0.05f},
    {-0.025f, -0.025f, 0.12f},  {0.12f, 0.0f, -0.03f},   {0.22f, 0.08f, 0.0f},
    {0.32f, -0.1f, -0.03f},     {0.1f, -0.07f, -0.025f}, {0.2f, 0.125f, -0.025f},
    {0.35f, -0.05f, 0.07f},     {0.05f, 0.01f, 0.0f},    {-0.35f, -0.025f, -0.025f}};

// Items are resolved again on each use because the object may have been destroyed between two
// runs; callers treat null as the sign to stop or skip.
rvobj* live(const item& it) { return as_rvobj(item_check(&it)); }
endstrike_state* state() { return get_endstrike_state_ptr(); }
rvobj* performer_obj() {
  endstrike_state* s = state();
  return s ? s->performer_obj.get() : nullptr;
}
// Without a finisher state this reads as false, so callers fall back to the unmirrored placement.
bool side_flag() {
  endstrike_state* s = state();
  return s && s->side == 1;
}

// A named model of the player's two art slots, the first that has it.
rvobj* load_for_player(const char* name, s32 player, s32 oid, s32 translucent) {
  // Two neighbouring slots per player: player 0 tries 0x3000A and then 0x3000B, and any other
  // number tries 0x4000A and then 0x4000B.
  const sec_slot_handle base = player == 0 ? 0x3000A : 0x4000A;
  rvobj* o = MOVES(load_model_from_slot)(base, name, oid, translucent);
  return o ? o : MOVES(load_model_from_slot)(base + 1, name, oid, translucent);
}

// A prop held by a bone matcher: without a tag list of its own, its model's nodes become its
// bones in their order, so that the matcher can hold its root.
rvobj* load_held_prop_for_player(const char* name, s32 player) {
  rvobj* o = load_for_player(name, player, player, 0);
  if (o) build_bones_tbl(o, nullptr);
  return o;
}

// A prop goes with the performer: foreground, his render group, owned by his object.
void attach_prop(rvobj* prop, rvobj* performer) {
  insert_fgnd_rvobj(prop);
  // The starting light flags come from the performer; a caller that wants others has to set them
  // after this call, as the ice block does.
  prop->light_flags = performer->light_flags;
  rv_insert(as_rvhdr(prop), &performer->attachments);
}

// The chunk sub-objects' set-up: moved with the object, no z writes, drawn translucent.
void chunk_sobj_setup(rvsobj* s, f32 depth, bool moves) {
  // Assigns the motion flags rather than adding to them, so whatever the sub-object had before is
  // dropped.
  s->motion = u8(RVOBJ_POS_SET | (moves ? RVOBJ_ANG_SET : 0));
  s->render = u8(RVSOBJ_NO_ZWRITE | RVSOBJ_NO_CULL | RVSOBJ_DEBRIS_NO_CULL | 0x02);
  s->z_offset = depth;
  sobj_set_priority(s, RVSOBJ_PRIORITY_TRANSLUCENT);
  s->pos = {0.0f, 0.0f, 0.0f};
}

// A matcher's address kept in the finisher state at the byte offset, as a 32-bit word.
template <class T>
void endstrike_store_word(s32 offset, T* p) {
  if (endstrike_state* s = state())
    *reinterpret_cast<u32*>(reinterpret_cast<u8*>(s) + offset) = addr_to_word(p);
}

// The veil: the performer's material it covers, the model's bones and their mirror map, the
// animation it plays and where it starts against the performer's cloth bone.
constexpr s32 VEIL_MATERIAL = 12, VEIL_ANIM = 36, VEIL_CLOTH_TAG = 7;
constexpr u32 VEIL_ANIM_FLAGS = 3;
// Nine bone tags closed by a 0. The mirror map below covers the same nine bones by position, so
// the two have to change together.
constexpr s32 veil_bones[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
// Only the address of the table header is handed over, so the nine entries have to lie directly
// behind it. The map swaps 0 with 6, 1 with 7 and 2 with 8 and leaves 3, 4 and 5 in place;
// applying it twice gives the original order.
constexpr struct {
  flip_bone_table table;
  s32 map[9];
} veil_flipped_bones = {{9}, {6, 7, 8, 3, 4, 5, 0, 1, 2}};
constexpr RVVECTOR kVeilOffset = {0.0f, 0.075f, -0.14f};

// The flame's texture: an item of the performer's shared art.
constexpr artid FLAME_TEXTURE = (0x86 << 16) | 0x0b;

// Turns a bone pointer into its index by comparing addresses, since cloth records hold pointers
// while the bone position calls take an index. Gives -1 when the bone is not in the object's
// table.
s32 bone_index_of(const rvobj* obj, const rvbone* bone) {
  for (s32 i = 0; i < obj->bone_count; ++i)
    if (obj->bones.get()[i].get() == bone) return i;
  return -1;
}

constexpr RwRGBA kIceBlockColour = {255, 255, 255, 180};

// A material id the model lacks is passed over silently, so callers need not know which ids each
// model has.
void set_material_rgba(rvobj* obj, u32 id, RwRGBA c) {
  if (RpMaterial* m = obj_find_material_by_id(obj, id)) RpMaterialSetColor(m, &c);
}

}  // namespace

// ---- Ice chunks --------------------------------------------------------------------------------

void frimmel_start_ice_chunks(rvpdata_plyr* fighter) {
  // Creates the process first and then the model, and undoes both if any of the nine sub-objects
  // or its pebbles can't be made. A partial set would be of no use, since the process ends as soon
  // as one pebble block is absent or has the wrong count.
  rvobj* performer = performer_obj();
  if (!fighter || !performer) return;
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_nostack(PID_ICE_CHUNK, PRIORITY_FX, p_frimmel_ice_chunk,
                                             sizeof(ice_chunk_pdata), &data);
  if (!p || !data) return;
  zero_pdata_payload(sizeof(ice_chunk_pdata), data);
  auto* d = reinterpret_cast<ice_chunk_pdata*>(data);
  item_set(&d->performer, as_rvhdr(performer));
  rvobj* chunks = load_for_player("ICESUICIDE", fighter->plyr_num, ICE_CHUNK_OID, 1);
  if (!chunks) {
    rvhdr_destroy(as_rvhdr(p));
    return;
  }
  item_set(&d->chunks, as_rvhdr(chunks));
  obj_create_sobjs(chunks);
  attach_prop(chunks, performer);
  set_material_rgba(chunks, 0, {255, 255, 255, 160});
  for (s32 i = 0; i < ICE_CHUNKS; ++i) {
    rvsobj* s = obj_find_sobj_by_id(chunks, u32(fq_hk_icechunk_map[i].sobj_id));
    pebble* pb = s ? create_pebble_userdata(s, fq_hk_icechunk_map[i].pebbles, 0) : nullptr;
    if (!pb) {
      rvhdr_destroy(as_rvhdr(chunks));
      rvhdr_destroy(as_rvhdr(p));
      return;
    }
    // Slot i of the items matches row i of the chunk table; the process relies on that when it
    // checks the counts.
    item_set(&d->pebbles[i], as_rvhdr(pb));
    chunk_sobj_setup(s, -49.0f, true);
  }
}

// Puts each chunk back on its severed limb on every run, since the limbs move on their own. The
// first missing object, pebble block or limb matrix ends the whole effect rather than leaving
// single chunks hanging in the air.
f32 p_frimmel_ice_chunk() {
  auto* d = reinterpret_cast<ice_chunk_pdata*>(apdata);
  rvobj* performer = d ? live(d->performer) : nullptr;
  rvobj* chunks = d ? live(d->chunks) : nullptr;
  // The limb lookup wants the player record, not the object, so the record is found by matching
  // its object. The test on the performer keeps a null from matching a player without an object.
  plyr_info_struct* info = nullptr;
  for (plyr_info_struct& i : g_game_info.players)
    if (performer && i.obj.get() == performer) info = &i;
  bool end = !performer || !chunks || !info;
  const bool mirror = side_flag();
  s32 k = 0;
  for (s32 i = 0; i < ICE_CHUNKS && !end; ++i) {
    auto* pb = reinterpret_cast<pebble*>(item_check(&d->pebbles[i]));
    if (!pb || pb->count != fq_hk_icechunk_map[i].pebbles) {
      end = true;
      break;
    }
    for (s32 j = 0; j < pb->count; ++j) {
      // The index runs on across the chunk rows and is never reset, which is what pairs the
      // pebbles with the flat limb list.
      const s32 limb = fq_hk_icechunk_map_array[k++];
      rvobj* lo = limb_sever_limb_obj(info, limb);
      const RVMATRIX* lm = lo ? lo->matrix.get() : nullptr;
      if (!lm) {
        end = true;
        break;
      }
      RVMATRIX turn;
      YXZ_angles_to_RVMATRIX(&fq_ice_chunk_ang_fix[limb], &turn);
      RVMATRIX* m = pebble_matrix(pb, j);
      // The fixed turn is combined with the limb's matrix, so the chunk keeps its attitude
      // relative to the limb however the limb tumbles.
      mat_x_mat(m, &turn, lm);
      RVVECTOR fix = fq_ice_chunk_pos_fix[limb];
      // On the other side the offset is turned half round the vertical axis: limb 7's (0.12, 0,
      // -0.03) becomes (-0.12, 0, 0.03). The angles are used unchanged.
      if (mirror) fix.x = -fix.x, fix.z = -fix.z;
      RVVECTOR turned;
      v3_x_mat(&turned, &fix, lm);
      // The offset was rotated as a direction, without translation, so the limb's position is
      // added here; this also replaces whatever position the matrix product left.
      m->pos = {lo->pos.x + turned.x, lo->pos.y + turned.y, lo->pos.z + turned.z};
    }
  }
  if (!end) return 1.0f;
  // The process destroys what it had created, the pebbles and the chunk model. The performer is
  // merely referenced by his item and is left alone.
  for (item& it : d->pebbles) item_destroy(&it);
  item_destroy(&d->chunks);
  return -1.0f;
}

// ---- Ice man and ice block ---------------------------------------------------------------------

namespace {
// Order in which the ice man's materials appear. All of his materials start at alpha 0, and the
// fade process raises just the ids listed here.
constexpr s32 ICEMAN_MATERIALS[ICEMAN_FADES] = {0, 2, 3, 4, 5, 6};
// The alpha climbs 0, 10, 20 up to 160, so a material takes 16 runs. Alpha is a byte, so a new
// target and step must not be able to carry it past 255.
constexpr u8 ICEMAN_ALPHA = 160, ICEMAN_ALPHA_STEP = 10;
// Performer materials that get a depth bias while the ice man is shown, one list per costume. The
// loop stops at the first negative id, so each list needs its closing -1.
constexpr s32 ICEMAN_BIAS_NORMAL[] = {10, 50, 20, 130, 121, 100, 91, 140, -1};
constexpr s32 ICEMAN_BIAS_ALTERNATE[] = {10, 50, 20, 130, 120, 100, 90, 141, -1};
}  // namespace

// Places the ice man at the performer and starts his fade. Returns null if the performer, the
// model or the process is missing; a model already loaded is destroyed when its process can't be
// made.
rvobj* frimmel_start_iceman() {
  endstrike_state* s = state();
  rvobj* performer = performer_obj();
  rvpdata_plyr* me = s ? s->performer.get() : nullptr;
  if (!performer || !me) return nullptr;
  rvobj* man = load_for_player("ICEMAN", me->plyr_num, me->plyr_num, 1);
  if (!man) return nullptr;
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_nostack(PID_ICEMAN, PRIORITY_FX, p_frimmel_iceblock_alpha,
                                      sizeof(iceman_pdata), &data) ||
      !data) {
    rvhdr_destroy(as_rvhdr(man));
    return nullptr;
  }
  zero_pdata_payload(sizeof(iceman_pdata), data);
  auto* d = reinterpret_cast<iceman_pdata*>(data);
  item_set(&d->man, as_rvhdr(man));
  const RwRGBA clear = {255, 255, 255, 0};
  // Starts fully transparent, because the process brings the materials in one after another;
  // without this he would show at once.
  obj_set_color_for_all_materials(man, &clear);
  obj_create_sobjs(man);
  obj_set_all_sobjs_priority(man, PRIORITY_SOBJ_19);
  attach_prop(man, performer);
  RVVECTOR right;
  rvobj_get_matrix_right(performer, &right);
  const f32 along = side_flag() ? 0.05f : -0.05f;
  // Height comes from the ground, not from the performer, so the ice man stands right even if the
  // performer's origin is raised at that moment. The small sideways shift and the quarter turn
  // both change sign with the side.
  man->pos = {performer->pos.x + right.x * along, g_game_info.bgnd.ground_height - 0.075f,
              performer->pos.z + right.z * along};
  man->ang = {0.0f, performer->ang.y + (side_flag() ? -kPi / 2.0f : kPi / 2.0f), 0.0f};
  man->motion |= RVOBJ_POS_SET | RVOBJ_POS_CHANGED | RVOBJ_ANG_SET | RVOBJ_ANG_CHANGED;
  plyr_info_struct* info = s->performer_info.get();
  const s32* biased =
      info && plyr_pdata_is_alt_costume(info) ? ICEMAN_BIAS_ALTERNATE : ICEMAN_BIAS_NORMAL;
  for (const s32* id = biased; *id >= 0; ++id)
    if (RpMaterial* m = obj_find_material_by_id(performer, u32(*id))) material_set_zbias(m, 0.25f);
  return man;
}

// Fades the materials in one at a time. The process ends when the last one has reached its target
// and leaves the ice man standing, since his lifetime belongs to the performer's attachments and
// the caller.
f32 p_frimmel_iceblock_alpha() {
  auto* d = reinterpret_cast<iceman_pdata*>(apdata);
  rvobj* man = d ? live(d->man) : nullptr;
  if (!man) return -1.0f;
  // The newest material once opaque enough hands on to the next, a tick of its own.
  if (d->alpha[d->newest] >= ICEMAN_ALPHA) {
    if (d->newest == ICEMAN_FADES - 1) return -1.0f;
    // Every earlier material has already reached its target by now, so the loop below in effect
    // raises just the newest one.
    ++d->newest;
    return 1.0f;
  }
  for (s32 i = 0; i <= d->newest; ++i) {
    if (d->alpha[i] >= ICEMAN_ALPHA) continue;
    d->alpha[i] = u8(d->alpha[i] + ICEMAN_ALPHA_STEP);
    set_material_rgba(man, u32(ICEMAN_MATERIALS[i]), {255, 255, 255, d->alpha[i]});
  }
  return 1.0f;
}

// Sets a nearly flat block at the victim's place and starts the process that makes it grow. The
// block is attached to the performer, or to the victim if the performer has no object, and is
// returned to the caller.
rvobj* frimmel_start_iceblock() {
  endstrike_state* s = state();
  rvobj* victim = s ? s->victim_obj.get() : nullptr;
  rvpdata_plyr* performer = s ? s->performer.get() : nullptr;
  if (!victim || !performer) return nullptr;
  rvobj* block = load_for_player("ICEBLOCK", performer->plyr_num, performer->plyr_num, 1);
  if (!block) return nullptr;
  obj_create_sobjs(block);
  obj_set_all_sobjs_priority(block, PRIORITY_SOBJ_19);
  obj_set_color_for_all_materials(block, &kIceBlockColour);
  attach_prop(block, performer_obj() ? performer_obj() : victim);
  // Has to follow attach_prop, which has just copied the flags of the object it was attached to;
  // the block should be lit like the victim it encloses.
  block->light_flags = victim->light_flags;
  rvpdata_plyr* v = s->victim.get();
  const bool small = v && v->character == ICE_BLOCK_SMALL_CHARACTER;
  const f32 back = small ? 0.25f : 0.3f;
  RVVECTOR at, right;
  rvobj_get_matrix_at(victim, &at);
  rvobj_get_matrix_right(victim, &right);
  const f32 aside = side_flag() ? 0.1f : -0.1f;
  // Moved back along the victim's facing and a little to the side, but set on the ground level
  // whatever the victim's height.
  block->pos = {victim->pos.x - at.x * back + right.x * aside, g_game_info.bgnd.ground_height,
                victim->pos.z - at.z * back + right.z * aside};
  block->motion |= RVOBJ_POS_SET | RVOBJ_POS_CHANGED | RVOBJ_SCALE;
  // Height starts at 5 percent, and the scale flag set above makes the growing value count.
  block->scale = {1.0f, 0.05f, 1.0f};
  rvhdr* data = nullptr;
  if (_create_rvproc_generic_nostack(PID_ICE_BLOCK, PRIORITY_FX, p_fq2_iceblock_scalar,
                                     sizeof(ice_block_pdata), &data) &&
      data) {
    auto* d = reinterpret_cast<ice_block_pdata*>(data);
    item_set(&d->block, as_rvhdr(block));
    // The small character's block grows taller and faster: from 0.05 in steps of 0.015 it passes
    // 1.0 on the 64th run, at about 1.01. The other block needs about 75 steps of 0.01 to reach
    // 0.8.
    d->end_scale = small ? 1.0f : 0.8f;
    d->step = small ? 0.015f : 0.01f;
  }
  return block;
}

f32 p_fq2_iceblock_scalar() {
  auto* d = reinterpret_cast<ice_block_pdata*>(apdata);
  rvobj* block = d ? live(d->block) : nullptr;
  if (!block) return -1.0f;
  block->scale.y += d->step;
  // The height isn't clamped, so the block may end up to one step above its target. Ending the
  // process leaves the block in place.
  return block->scale.y > d->end_scale ? -1.0f : 1.0f;
}

// ---- Sonic rings -------------------------------------------------------------------------------

sonic_waves_pdata* vaelith_sonic_waves(f32 duration) {
  rvpdata_plyr* me = get_my_plyr_pdata();
  rvobj* obj = get_my_plyr_obj();
  if (!me || !obj) return nullptr;
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_nostack(PID_SONIC_WAVES, PRIORITY_FX, p_vh_sonic_waves,
                                             sizeof(sonic_waves_pdata), &data);
  if (!p || !data) return nullptr;
  zero_pdata_payload(sizeof(sonic_waves_pdata), data);
  auto* w = reinterpret_cast<sonic_waves_pdata*>(data);
  item_set(&w->performer, as_rvhdr(obj));
  const bool finisher = f_endstrike_was_done != 0;
  w->finisher = finisher ? 1 : 0;
  // Shared way out for a load that fails halfway. It can run over all the ring items, even those
  // not yet filled, because the block was zeroed beforehand.
  auto fail = [&]() -> sonic_waves_pdata* {
    item_destroy(&w->curl);
    for (item& r : w->rings) item_destroy(&r);
    rvhdr_destroy(as_rvhdr(p));
    return nullptr;
  };
  rvobj* curl = load_for_player("SW_CURL", me->plyr_num, CURL_OID, 1);
  if (!curl) return fail();
  item_set(&w->curl, as_rvhdr(curl));
  obj_create_sobjs(curl);
  attach_prop(curl, obj);
  rvsobj* first = obj_first_sobj(curl);
  // One curl pebble per ring: index k names the ring model, its timing record and its pebble
  // alike.
  pebble* pb = first ? create_pebble_userdata(first, SONIC_RINGS, 0) : nullptr;
  if (!pb) return fail();
  item_set(&w->curl_pebbles, as_rvhdr(pb));
  chunk_sobj_setup(first, 0.0f, false);
  for (s32 k = 0; k < SONIC_RINGS; ++k) {
    rvobj* ring = load_for_player("SW_SPARKS", me->plyr_num, SPARKS_OID, 1);
    if (!ring) return fail();
    item_set(&w->rings[k], as_rvhdr(ring));
    insert_fgnd_rvobj(ring);
    ring->pos = {obj->pos.x, OUT_OF_SIGHT, obj->pos.z};
    ring->ang = {0.0f, obj->ang.y, 0.0f};
    ring->motion |= RVOBJ_POS_SET | RVOBJ_POS_CHANGED | RVOBJ_ANG_SET | RVOBJ_SCALE;
    if (finisher) {
      ring->ang.z = f32(k) * kPi;
      ring->ang_vel = {0.0f, 0.0f, 0.942478f};
      ring->motion |= RVOBJ_ANG_VEL;
    } else {
      ring->ang.z = am_i_on_the_left() ? 0.0f : kPi;
      ring->ang_vel = {0.0f, 0.0f, 0.628319f};
    }
    RVMATRIX* pm = pebble_matrix(pb, k);
    pm->pos.y = OUT_OF_SIGHT;
  }
  const rvbone* mouth = obj_bone(obj, 16);
  // Offset in the bone's own space, taken to world space once, here. The launch point therefore
  // stays where it was when the effect began and doesn't follow the head afterwards.
  const RVVECTOR mouth_local = {0.0f, 0.075f, 0.23f};
  if (mouth)
    p3_x_mat(&w->mouth, &mouth_local, &mouth->world);
  else
    w->mouth = {obj->pos.x + mouth_local.x, obj->pos.y + mouth_local.y, obj->pos.z + mouth_local.z};
  const f32 heading = obj->ang.y;
  // Built from the performer's heading, with a slight rise: heading 0 gives (0, 0.005, 0.05) and a
  // quarter turn gives (0.05, 0.005, 0). It isn't updated if he turns later.
  w->direction = {0.05f * std::sin(heading), 0.005f, 0.05f * std::cos(heading)};
  w->duration = duration;
  // One bit per player: 1 for player 0 and 2 for the other.
  w->owner_mask = 1 << (me->plyr_num == 0 ? 0 : 1);
  if (finisher) {
    w->sounds[0] = snd_req(807);
    w->sounds[1] = snd_req(808);
  } else {
    w->sounds[0] = snd_req(795);
  }
  return w;
}

// Only leaves a request: on its next run the ring process sees the mark, drops the curl and all
// rings and stops the sounds. A flag other than 0 does nothing.
void vaelith_sonic_sounds(sonic_waves_pdata* w, s32 flag) {
  if (w && item_check(&w->curl) && flag == 0) w->stop = 1;
}

// Called from the process of the fighter who reacts, not the one who screams: the opponent has to
// be the sonic character, and the sound is kept in the reacting fighter's own data.
void vaelith_scream_react_sound_start() {
  rvpdata_plyr* me = get_my_plyr_pdata();
  rvpdata_plyr* him = get_his_plyr_pdata();
  if (me && him && him->character == SONIC_CHARACTER) me->reaction_sound = plyr_snd_req(68);
}

// Runs all rings from one process. An age of 0 marks a ring as idle; the ring whose turn it is
// starts when the spawn timer has run out and duration is left, and then ages by the game speed up
// to 20. The process lasts while at least one ring is in flight, so a duration of 0 ends it on the
// first run.
f32 p_vh_sonic_waves() {
  auto* w = reinterpret_cast<sonic_waves_pdata*>(apdata);
  if (!w) return -1.0f;
  rvobj* curl = live(w->curl);
  auto* pb = reinterpret_cast<pebble*>(item_check(&w->curl_pebbles));
  bool active = false;
  if (curl && pb && !w->stop) {
    rvobj* obj = live(w->performer);
    RVVECTOR p = {0.0f, 0.0f, 0.0f};
    if (obj) get_bone_world_pos(obj, 13, &p);
    const f32 gs = game_speed;
    bool started = false;
    for (s32 k = 0; k < SONIC_RINGS; ++k) {
      rvobj* ring = live(w->rings[k]);
      if (!ring) continue;
      sonic_ring& r = w->ring[k];
      if (r.age <= 0.0f) {
        // Idle rings wait for their turn, so just one of them counts the timer down; otherwise
        // several would consume it in the same run.
        if (k != w->next) continue;
        if (w->spawn_timer > 0.0f) {
          w->spawn_timer -= gs;
          if (w->spawn_timer < 0.0f) w->spawn_timer = 0.0f;
          continue;
        }
        if (w->duration <= 0.0f) continue;
        r.scale = {0.01f, 0.01f, 0.01f};
        r.travel = p;
        // At game speed 1 the timer takes four runs to reach 0 and the ring starts on the fifth,
        // so finisher rings follow five runs apart and the others nine, provided the next ring is
        // idle again.
        w->spawn_timer = w->finisher ? 4.0f : 8.0f;
        started = true;
      }
      active = true;
      r.age += gs;
      // A spent ring is parked and its age set back to 0, which makes it available for another
      // launch. It has already counted as active, so the process survives this run.
      if (r.age >= 20.0f) {
        r.age = 0.0f;
        ring->pos.y = OUT_OF_SIGHT;
        ring->motion |= RVOBJ_POS_CHANGED;
        pebble_matrix(pb, k)->pos.y = OUT_OF_SIGHT;
        continue;
      }
      if (w->finisher) {
        r.scale.x += 0.15f * gs, r.scale.y += 0.15f * gs, r.scale.z += 0.15f * gs;
        // The step grows with the ring's size, so a ring speeds up as it opens. On its first run
        // at speed 1 the scale is 0.16 and the factor 0.8, which moves it 0.04 along the heading.
        const f32 f = r.scale.x * 5.0f * gs;
        r.travel = {r.travel.x + w->direction.x * f, r.travel.y + w->direction.y * f,
                    r.travel.z + w->direction.z * f};
        // Added after the travel step and on z alone, so the ring stretches four times as fast
        // along its own z axis as across it.
        r.scale.z += 0.45f * gs;
      } else {
        const f32 f = gs < 1.0f ? 1.0f + 1.35f * gs : 1.35f * gs;
        r.scale.x *= f, r.scale.y *= f, r.scale.z *= f;
        const f32 t = r.scale.z * 5.0f * gs;
        r.travel = {r.travel.x + w->direction.x * t, r.travel.y + w->direction.y * t,
                    r.travel.z + w->direction.z * t};
      }
      ring->pos = {w->mouth.x + r.travel.x, w->mouth.y + r.travel.y, w->mouth.z + r.travel.z};
      ring->scale = r.scale;
      ring->motion |= RVOBJ_POS_CHANGED;
      // Fades with age but never out completely: about 245 at age 1 and 79 at age 19. The value
      // stays between 70 and 255 and so fits the byte.
      obj_for_all_atomics_set_material_alpha(ring,
                                             u8(s32(70.0f + 185.0f * (1.0f - r.age / 20.0f))));
      RVMATRIX* m = pebble_matrix(pb, k);
      const RVVECTOR turn = {0.0f, obj ? obj->ang.y : 0.0f, 0.0f};
      YXZ_angles_to_RVMATRIX(&turn, m);
      // The curl grows with its ring up to full size and then stops, while the ring goes on
      // growing.
      const f32 s = r.scale.x < 1.0f ? r.scale.x : 1.0f;
      const RVVECTOR shape = {1.0f * s, 0.1f * s, 0.1f * s};
      mat_scaled_by_v3(m, m, &shape);
      // Spreads the curls above and below their rings: ring 1 gets +0.1, ring 2 gets -0.2 and ring
      // 3 gets +0.3.
      const f32 lift = (k & 1) ? 0.1f * f32(k) : -0.1f * f32(k);
      m->pos = {ring->pos.x, ring->pos.y + lift, ring->pos.z};
    }
    // The turn passes on after the loop, not inside it; otherwise the following ring would already
    // be next in the same pass and use up part of its waiting time.
    if (started) w->next = (w->next + 1) % SONIC_RINGS;
    if (active) {
      w->duration -= gs;
      return 1.0f;
    }
  }
  item_destroy(&w->curl_pebbles);
  item_destroy(&w->curl);
  for (item& r : w->rings) item_destroy(&r);
  // Sounds are cut off only on request; when the rings simply run out, they are left to finish.
  if (w->stop) {
    snd_stop(w->sounds[0]);
    snd_stop(w->sounds[1]);
  }
  return -1.0f;
}

// ---- The summoned bolt -------------------------------------------------------------------------

lightning_bolt_pdata* es_ostrand_summon_lightning_bolt(rvpdata_plyr* fighter, s32 bone,
                                                       const char* model) {
  rvobj* obj = fighter ? live(fighter->obj) : nullptr;
  if (!obj || !model) return nullptr;
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_nostack(PID_SUMMONED_BOLT, PRIORITY_FX,
                                             p_ostrand_summon_lightning_bolt,
                                             sizeof(lightning_bolt_pdata), &data);
  if (!p || !data) return nullptr;
  zero_pdata_payload(sizeof(lightning_bolt_pdata), data);
  auto* b = reinterpret_cast<lightning_bolt_pdata*>(data);
  rvobj* bolt =
      MOVES(load_model_from_slot)(fighter->plyr_num == 0 ? 0x3000b : 0x4000b, model, BOLT_OID, 0);
  // The process fades sub-object 1 by its id, so a model without it counts as a failed load and
  // everything made so far is destroyed.
  rvsobj* s = bolt ? obj_create_sobjs_by_id(bolt, 1) : nullptr;
  if (!s) {
    if (bolt) rvhdr_destroy(as_rvhdr(bolt));
    rvhdr_destroy(as_rvhdr(p));
    return nullptr;
  }
  sobj_set_priority(s, RVSOBJ_PRIORITY_TRANSLUCENT);
  s->z_offset = -5.0f;
  attach_prop(bolt, obj);
  hide_obj(bolt);
  bolt->motion |= RVOBJ_POS_SET | RVOBJ_ANG_SET | RVOBJ_SCALE;
  bolt->scale = {0.25f, 0.25f, 0.25f};
  b->fighter = fighter;
  item_set(&b->bolt, as_rvhdr(bolt));
  b->bone = bone;
  return b;
}

// Marks the bolt for removal by giving it an impossible bone. The process checks this when it is
// about to show the bolt, so a fade or hidden spell in progress finishes first.
void kill_ostrand_summon_lightning_bolt(lightning_bolt_pdata* b) {
  if (b) b->bone = -1;
}

// Makes the bolt flicker by alternating shown and hidden runs of random length, and after a few
// showings lets it fade before it vanishes. Each showing places it again at the fighter's bone,
// turned with the camera.
f32 p_ostrand_summon_lightning_bolt() {
  auto* b = reinterpret_cast<lightning_bolt_pdata*>(apdata);
  rvobj* bolt = b ? live(b->bolt) : nullptr;
  if (!bolt) return -1.0f;
  rvsobj* s = obj_find_sobj_by_id(bolt, 1);
  if (b->fade_step != 0.0f) {
    if (s) sobj_set_alpha(s, u8(b->flash_alpha));
    // With a step of 20 the alpha goes 255, 235 and so on down to 75, which is no longer above 80
    // and ends the fade. Fading runs come every tick and aren't counted in ticks.
    if (b->flash_alpha > 80.0f) {
      b->flash_alpha -= b->fade_step;
      return 1.0f;
    }
    b->fade_step = 0.0f;
    // Full alpha is restored for the next showing. Fades start from a shown run, so the code below
    // goes on to the hidden one at once and the bolt doesn't flash back.
    b->flash_alpha = 255.0f;
    if (s) sobj_set_alpha(s, 255);
  }
  const s32 r = s32(randu0(3));
  ++b->ticks;
  // The counter has just been raised, so the first run shows the bolt, the second hides it, and so
  // on.
  if ((b->ticks - 1) & 1) {
    hide_obj(bolt);
    return f32(r + 2);
  }
  rvpdata_plyr* f = b->fighter.get();
  rvobj* obj = f ? live(f->obj) : nullptr;
  if (!obj || b->bone == -1) {
    rvhdr_destroy(as_rvhdr(bolt));
    return -1.0f;
  }
  unhide_obj(bolt);
  get_bone_world_pos(obj, b->bone, &bolt->pos);
  rvobj* cam = camera_object();
  // Angles and position are set afresh from camera and bone on each showing, so the changes made
  // for the phase below don't add up.
  bolt->ang = {0.0f, cam ? cam->ang.y : 0.0f, 0.0f};
  switch (b->phase) {
    case 1: bolt->ang.y += kPi; break;
    case 2:
      bolt->ang.z += kPi;
      bolt->pos.y += 15.3f;
      break;
    case 3:
      bolt->ang.y += kPi;
      bolt->pos.y += 15.3f;
      break;
    default: break;
  }
  b->phase = (b->phase + 1) & 3;
  bolt->motion |= RVOBJ_POS_CHANGED | RVOBJ_ANG_CHANGED;
  update_rvobj(bolt);
  // Counts showings until the next fade. At 0 a new count is drawn: with 2, the next showing
  // leaves 1 and the one after starts the fade.
  if (b->flash_counter != 0) {
    if (--b->flash_counter == 0) {
      b->fade_step = 20.0f + f32(randu0(7));
      b->flash_alpha = 255.0f;
    }
  } else {
    b->flash_counter = 2 + s32(randu0(2));
  }
  return f32(r + 4);
}

// ---- Folded arms and props in the hand ---------------------------------------------------------

void est_thulgar_fold_arms(rvpdata_plyr* fighter, rvobj* obj, f32 speed, s32 flags) {
  if (!fighter || !obj || fighter->character != FOLD_ARMS_CHARACTER) return;
  anim_script* anim = fighter->anims[27].get();
  rvpdata_anim* a = nullptr;
  if (!anim || !create_rvproc_anim(PID_FOLD_ARMS, p_animate, &a) || !a) return;
  item_set(&a->obj, as_rvhdr(obj));
  set_anim_script(a, anim, u32(flags));
  a->cur.speed = speed;
  set_root_and_obj_movement_weights(a, 0.0f, 1.0f);
}

// Changes the starting rotation of the first matcher in the performer's active moveset, whatever
// prop it holds. Without such a matcher the call has no effect.
void fix_axe_angle(const RVVECTOR* angles) {
  endstrike_state* s = state();
  rvpdata_plyr* me = s ? s->performer.get() : nullptr;
  moveset* style = me ? me->active_moveset : nullptr;
  auto* m = style ? reinterpret_cast<bone_matcher*>(item_check(&style->matchers[0])) : nullptr;
  if (!m || !angles) return;
  YXZ_angles_to_quat(angles, &m->start_rot);
  // Mirrored across the plane where x is 0: turns about x stay as they are, while turns about y
  // and z reverse. Both versions have to be set together to agree.
  m->mirrored_start_rot = {m->start_rot.x, -m->start_rot.y, -m->start_rot.z, m->start_rot.w};
}

// Hides the veil on the performer and puts a separate, animated model in its place. The model
// comes from the performer's art, the animation from the player whose process is running.
void es_ysvarra_start_veil_ripoff() {
  endstrike_state* s = state();
  rvobj* performer = performer_obj();
  rvpdata_plyr* me = s ? s->performer.get() : nullptr;
  rvpdata_plyr* current = plyr_pdata;
  if (!performer || !me || !current) return;
  obj_hide_material_by_id(performer, VEIL_MATERIAL);
  rvobj* veil = load_for_player("YSV_VEIL", me->plyr_num, me->plyr_num, 1);
  if (!veil) return;
  if (!build_bones_tbl(veil, veil_bones)) {
    rvhdr_destroy(as_rvhdr(veil));
    return;
  }
  obj_set_flipped_bones(veil, &veil_flipped_bones.table);
  attach_prop(veil, performer);
  anim_script* anim = current->anims[VEIL_ANIM].get();
  rvpdata_anim* a = nullptr;
  if (anim && create_rvproc_anim(PID_VEIL, p_animate, &a) && a) {
    item_set(&a->obj, as_rvhdr(veil));
    set_anim_script(a, anim, VEIL_ANIM_FLAGS);
    set_root_and_obj_movement_weights(a, 0.0f, 1.0f);
  }
  // Starting value in case the cloth bone can't be found; the lookup below replaces the position
  // but keeps the angles.
  veil->pos = performer->pos;
  veil->ang = performer->ang;
  // Three steps lead from the tag to a position: tag to cloth record, record to bone pointer, and
  // pointer to the index that the position call wants.
  const s32 cloth = find_cloth_bone_id_from_tag(performer, VEIL_CLOTH_TAG);
  if (cloth >= 0) {
    const cloth_bone* records = performer->cloth_bones.get();
    const rvbone* bone = records ? records[cloth].bone.get() : nullptr;
    const s32 n = bone ? bone_index_of(performer, bone) : -1;
    if (n >= 0) get_bone_offset_world_pos(performer, n, &kVeilOffset, &veil->pos);
  }
  veil->motion |= RVOBJ_POS_SET | RVOBJ_ANG_SET | RVOBJ_POS_CHANGED | RVOBJ_ANG_CHANGED;
  // The veil is placed at the cloth bone's height, so the flags tying an object to the ground are
  // cleared.
  veil->behaviour &= u8(~(RVOBJ_GROUNDED | RVOBJ_PULL_DOWN));
}

// Swaps the container modelled on the performer for a loose one held in the hand, chosen by
// costume. The jug is returned even if no matcher could be made.
rvobj* endstrike_grubbel_get_jug(RVVECTOR* angles, const RVVECTOR* offset) {
  endstrike_state* s = state();
  rvobj* performer = performer_obj();
  rvpdata_plyr* me = s ? s->performer.get() : nullptr;
  plyr_info_struct* info = s ? s->performer_info.get() : nullptr;
  if (!performer || !me) return nullptr;
  const bool alt = info && plyr_pdata_is_alt_costume(info);
  rvobj* jug = nullptr;
  if (alt) {
    obj_hide_material_by_id(performer, 154);
    jug = load_held_prop_for_player("GOURD", me->plyr_num);
    if (jug)
      if (RpMaterial* m = obj_find_material_by_id(jug, 154)) material_set_zbias(m, -0.1f);
    // Changes the caller's own vector, and does so for this costume only. Passing the same vector
    // again on that side would turn it back, so it should be filled anew for each call.
    if (angles && side_flag()) angles->x = -angles->x, angles->z = -angles->z;
  } else {
    obj_hide_material_by_id(performer, 153);
    obj_hide_material_by_id(performer, 152);
    jug = load_held_prop_for_player("CANTEEN", me->plyr_num);
  }
  if (!jug) return nullptr;
  if (RpClump* c = jug->clump[0]) specskin_initialize_clump(c);
  attach_prop(jug, performer);
  // Flipping counts only outside a finisher; during one the jug goes to bone 25. When flipped it
  // goes to bone 24 with the offset's x negated, so 0.1 becomes -0.1.
  const bool flipped = !f_endstrike_was_done && (performer->frame_flags & RVOBJ_FLIPPED);
  RVVECTOR off = offset ? *offset : RVVECTOR{0.0f, 0.0f, 0.0f};
  if (flipped) off.x = -off.x;
  bone_matcher* m = start_bone_matcher(performer, flipped ? 24 : 25, jug, 0, 0.0f);
  if (m) {
    m->flags_a |= BM_CHILD_ON_PARENT_BONE;
    rvbone* b = obj_bone(jug, 0);
    if (angles && b && b->local) {
      // The bone holds its rotation both as a matrix and as a quaternion; both are written so that
      // they agree.
      YXZ_angles_to_RVMATRIX(angles, b->local.get());
      YXZ_angles_to_quat(angles, &b->local_rot);
    }
    bone_matcher_parent_set_offset(m, &off);
  }
  // The jug has its own place in the state, while the torch and the doll share another, so of
  // those two the later one replaces the earlier.
  endstrike_store_word(ENDSTRIKE_HELD_JUG_OFFSET, m);
  return jug;
}

rvobj* endstrike_grubbel_get_torch(const RVVECTOR* angles, const RVVECTOR* offset) {
  endstrike_state* s = state();
  rvobj* performer = performer_obj();
  rvpdata_plyr* me = s ? s->performer.get() : nullptr;
  plyr_info_struct* info = s ? s->performer_info.get() : nullptr;
  if (!performer || !me) return nullptr;
  rvobj* torch = load_for_player("TORCH", me->plyr_num, me->plyr_num, 0);
  if (!torch) return nullptr;
  if (RpClump* c = torch->clump[0]) specskin_initialize_clump(c);
  attach_prop(torch, performer);
  // The side picks the hand bone, 25 for side 1 and 24 otherwise. The null is the scale, which the
  // doll passes and the torch doesn't.
  fake_bone_matcher* m = es_fake_bone_matcher(torch, performer, side_flag() ? 25 : 24, angles,
                                              nullptr, offset, 1, 0.0f);
  endstrike_store_word(ENDSTRIKE_HELD_PROP_OFFSET, m);
  if (info && plyr_pdata_is_alt_costume(info))
    if (RpMaterial* mat = obj_find_material_by_id(torch, 1)) material_set_zbias(mat, -0.1f);
  return torch;
}

fx_handle endstrike_grubbel_light_fart_torch(rvobj* obj) {
  if (!obj) return 0;
  // The emitter resumed and bound to the torch itself, so the flame leaves the torch.
  const fx_handle e = pfxhandle_spawn_at_bid_next(fx("gr_flame_throw"), obj, BONE_OBJECT);
  if (!e) return 0;
  // The texture is exchanged only if both performer and emitter can be reached; otherwise the
  // flame keeps the texture it was spawned with and its handle is returned all the same.
  endstrike_state* s = state();
  rvpdata_plyr* me = s ? s->performer.get() : nullptr;
  pfx* flame = pfx_from_emitter(e);
  if (me && flame)
    set_pfx_texture(&flame->effect, get_shared_art_section_for_plyr_pdata(me->plyr_num),
                    FLAME_TEXTURE);
  return e;
}

// Works like the torch but takes a scale as well and uses bones 26 and 27, with side 1 getting the
// lower number.
rvobj* endstrike_ilvane_get_doll(const RVVECTOR* angles, const RVVECTOR* scale,
                                 const RVVECTOR* offset) {
  endstrike_state* s = state();
  rvobj* performer = performer_obj();
  rvpdata_plyr* me = s ? s->performer.get() : nullptr;
  if (!performer || !me) return nullptr;
  rvobj* doll = load_for_player("DOLL", me->plyr_num, me->plyr_num, 0);
  if (!doll) return nullptr;
  attach_prop(doll, performer);
  fake_bone_matcher* m =
      es_fake_bone_matcher(doll, performer, side_flag() ? 26 : 27, angles, scale, offset, 1, 0.0f);
  endstrike_store_word(ENDSTRIKE_HELD_PROP_OFFSET, m);
  return doll;
}
