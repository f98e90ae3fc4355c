// cracks.cpp -- floor cracks: a decal drawn up to ten times through the debris draw, one copy per
// crack, placed where a slammed fighter's body first touches the floor; when all ten are placed
// the oldest placements are overwritten in turn.

#include "arenas/bgnd/bgnd.h"

#include "arenas/bgnd/bgnd_local.h"
#include "audio/game/game_sound.h"
#include "kernel/proc/rv_pdata.h"
#include "scene/debris/rv_pebble.h"
#include "scene/obj/rv_obj.h"

// Shows floor cracks as copies of one decal model, each with a record and a matrix that set_crack
// keeps in step. bgnd_start_cracks must come first, as it builds the copies from preloaded model 0
// and parks them. Each request then starts a small process that compares the fighter's bones with
// the ground height, places one crack at the first contact and ends. The arena's reaction_value
// counts the placements.
pebble* g_bgnd_cracks = nullptr;
// In spite of its name, this is the slot that the next overwrite will take.
s32 g_bgnd_last_crack_overwritten = 0;

namespace {

constexpr f32 DECAL_Z_OFFSET = -50.0f;
constexpr f32 DECAL_SCALE = 3.0f;
constexpr s32 DECAL_PRIORITY = 9;
constexpr s32 DECAL_ALPHA = 170, DECAL_SPECULAR = 170;
// With the ground at 0, a bone at height 0.25 counts as touching for the body list but not for the
// limb list.
constexpr f32 BODY_THRESHOLD = 0.27f, LIMB_THRESHOLD = 0.2f;
constexpr s32 BODY_BONES[] = {0, 16, 3};
constexpr s32 LIMB_BONES[] = {10, 11};

struct crack_placer_data {
  rvhdr hdr;
  addr32<plyr_info_struct> info;
  addr32<pebble> cracks;
  s32 countdown;
};

bgnd_crack* record(s32 i) {
  // Nothing is checked here: callers make sure that the cracks exist and that i is in range.
  return reinterpret_cast<bgnd_crack*>(g_bgnd_cracks->user_data.get()) + i;
}

void set_crack(s32 i, f32 x, f32 y, f32 z, u32 placed) {
  bgnd_crack* c = record(i);
  *c = {x, y, z, placed};
  RVMATRIX* m = pebble_matrix(g_bgnd_cracks, i);
  RVMatrixSetIdentity(m);
  m->pos = {x, y, z};
}

// The first of the bones within the threshold of the floor, or -1.
s32 touching_bone(const rvobj* obj, const s32* bones, s32 count, f32 threshold, RVVECTOR* at) {
  // The position passed back is meaningful only when a bone is returned; on -1 it holds the last
  // bone tested.
  const f32 floor = g_game_info.bgnd.ground_height + threshold;
  for (s32 i = 0; i < count; ++i) {
    get_bone_world_pos(obj, bones[i], at);
    if (at->y <= floor) return bones[i];
  }
  return -1;
}

void place_crack(const RVVECTOR& at) {
  s32 chosen = -1;
  for (s32 i = 0; i < BGND_CRACKS && chosen < 0; ++i)
    if (!record(i)->placed) chosen = i;
  if (chosen < 0) {
    // Slots fill from 0 to 9 first, so the eleventh crack replaces slot 0 and moves the index to
    // 1; after slot 9 it returns to 0.
    chosen = g_bgnd_last_crack_overwritten;
    g_bgnd_last_crack_overwritten = (g_bgnd_last_crack_overwritten + 1) % BGND_CRACKS;
  }
  // Grows on overwrites too, so it can exceed the number of cracks on the floor.
  g_game_info.bgnd.reaction_value += 1.0f;
  set_crack(chosen, at.x, g_game_info.bgnd.ground_height, at.z, 1);
  snd_req(BGND_CRACK_SOUND);
}

}  // namespace

void bgnd_start_cracks() {
  rvobj* m = bgnd_get_preload_obj(0);
  rvsobj* s = m ? obj_first_sobj(m) : nullptr;
  if (!s) {
    DEBUG_REPORT_ONCE("duelforge: bgnd_start_cracks: preloaded model 0 has no sub-object\n");
    return;
  }
  m->light_flags = LIGHT_BGND;
  unhide_obj(m);
  s->motion |= RVOBJ_POS_SET;
  unhide_sobj(s);
  s->z_offset = DECAL_Z_OFFSET;
  s->scale = {DECAL_SCALE, DECAL_SCALE, DECAL_SCALE};
  s->motion |= RVOBJ_SCALE;
  sobj_set_priority(s, DECAL_PRIORITY);
  s->render |= RVSOBJ_NO_ZTEST | RVSOBJ_NO_ZWRITE | RVSOBJ_NO_CULL | RVSOBJ_DEBRIS_NO_CULL;
  obj_sobj_set_material(s, DECAL_ALPHA, DECAL_SPECULAR);
  g_bgnd_cracks = create_pebble_userdata(s, BGND_CRACKS, sizeof(bgnd_crack));
  // Gives every copy a matrix and a parked position before any is placed, and resets the count.
  bgnd_init_cracks();
}

void bgnd_init_cracks() {
  if (!g_bgnd_cracks) return;
  for (s32 i = 0; i < BGND_CRACKS; ++i) set_crack(i, 0.0f, BGND_CRACK_PARK_Y, 0.0f, 0);
  g_bgnd_last_crack_overwritten = 0;
  g_game_info.bgnd.reaction_value = 0.0f;
}

void bgnd_remove_cracks() {
  // Parking needs the pointer, so it comes before the pointer is dropped; placers still waiting
  // then see the change and end.
  bgnd_init_cracks();
  g_bgnd_cracks = nullptr;
}

const bgnd_crack* bgnd_crack_record(s32 i) {
  return g_bgnd_cracks && i >= 0 && i < BGND_CRACKS ? record(i) : nullptr;
}

void bgnd_place_crack_when_plyr_hits_ground(s32 player) {
  rvhdr* data = nullptr;
  rvproc* proc = _create_rvproc_generic_tinystack(BGND_PID_CRACK_PLACER, BGND_CRACK_PRIORITY,
                                                  p_crack_placer, sizeof(crack_placer_data), &data);
  if (!proc || !data) return;
  auto* d = reinterpret_cast<crack_placer_data*>(data);
  d->info = &g_game_info.players[player == 1 ? 1 : 0];
  // Remembered so that the placer can tell whether the cracks it was asked to serve are still the
  // current ones.
  d->cracks = g_bgnd_cracks;
  d->countdown = BGND_CRACK_COUNTDOWN;
  if (rvobj* bg = retrieve_bgnd_obj()) rv_insert(as_rvhdr(proc), &bg->further_list);
}

f32 p_crack_placer() {
  for (;;) {
    auto* d = reinterpret_cast<crack_placer_data*>(apdata);
    // Cracks removed (or made again) since the request: the placer ends without placing.
    if (!d || !g_bgnd_cracks || d->cracks.get() != g_bgnd_cracks) rvproc_die();
    const rvobj* mine = d->info.get()->obj.get();
    // While either fighter's object is missing the placer only waits, and the countdown stands
    // still.
    if (!g_game_info.players[0].obj || !g_game_info.players[1].obj || !mine) {
      rvproc_sleep(1.0f);
      continue;
    }
    RVVECTOR at = {};
    s32 bone = -1;
    // Limbs are ignored until the countdown has run out, while body bones count from the first
    // pass. With a countdown of 3, limbs are first tested on the fourth pass.
    if (d->countdown > 0) {
      --d->countdown;
    } else {
      bone = touching_bone(mine, LIMB_BONES, 2, LIMB_THRESHOLD, &at);
    }
    if (bone < 0) bone = touching_bone(mine, BODY_BONES, 3, BODY_THRESHOLD, &at);
    if (bone >= 0) {
      place_crack(at);
      rvproc_die();
    }
    rvproc_sleep(1.0f);
  }
}

void forget_cracks() {
  // Only the references go; unlike bgnd_remove_cracks, this does not touch the copies themselves.
  g_bgnd_cracks = nullptr;
  g_bgnd_last_crack_overwritten = 0;
}
