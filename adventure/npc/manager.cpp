// manager.cpp -- the NPC manager: the near list rebuilt every seven frames from the tiles around
// the hero, the visibility test against the camera, showing at most two newcomers per build with
// room made by evicting the farthest evictable shown NPC, hiding, the model slots chosen and
// given back, and the fade by distance.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "adventure/npc/npc.h"
#include "adventure/world/world.h"
#include "fight/camera/camera.h"
#include "renderkit/rpworld.h"
#include "scene/art/art.h"
#include "scene/display/display.h"
#include "scene/obj/rv_obj.h"

npc_manager_t* npc_manager_pdata = nullptr;

namespace {

constexpr sec_slot_handle NPC_ART_SLOT = 0x6002b;

// Gives the camera's position and a forward vector of length 1. Without a matrix it looks along
// +z; a zero vector stays zero instead of being divided by its length. The outputs are left unset
// when it returns false.
bool game_camera(f32 pos[3], f32 forward[3]) {
  rvobj* cam = camera_object();
  if (!cam) return false;
  pos[0] = cam->pos.x;
  pos[1] = cam->pos.y;
  pos[2] = cam->pos.z;
  const RVMATRIX* m = cam->matrix;
  RVVECTOR at = m ? m->at : RVVECTOR{0.0f, 0.0f, 1.0f};
  const f32 len = std::sqrt(at.x * at.x + at.y * at.y + at.z * at.z);
  const f32 inv = len > 0.0f ? 1.0f / len : 0.0f;
  forward[0] = at.x * inv;
  forward[1] = at.y * inv;
  forward[2] = at.z * inv;
  return true;
}

bool game_sphere_in_view(const f32 centre[3], f32 radius) {
  if (!Camera) return false;
  const RwSphere sphere = {{centre[0], centre[1], centre[2]}, radius};
  // A sphere that only touches the frustum's border counts as in view; just those wholly outside
  // are refused.
  return RwCameraFrustumTestSphere(Camera, &sphere) != rwSPHEREOUTSIDE;
}

u32 art_slot_model(const char* name) {
  return name ? get_artid_of_named_item_in_slot(NPC_ART_SLOT, name) : 0;
}

void destroy_cached_model(void* model) {
  auto* obj = static_cast<rvobj*>(model);
  // The slot holds a plain pointer, so the object is checked to be still alive before it is
  // destroyed.
  if (obj && rv_read_instance(as_rvhdr(obj))) destroy_rvobj(obj);
}

constexpr npc_view_hooks DEFAULT_VIEW = {game_camera,       game_sphere_in_view,
                                         art_slot_model,    destroy_cached_model,
                                         npc_start_process, npc_end_process};

bool is_unique(const tarvel_npc_struct* npc) { return npc->row->unique == 1; }

// Whether the NPC's tile lies in the visible set around the manager's tile.
bool tile_in_view(s32 tile) {
  if (tile < 0 || !get_nth_tile_struct(tile) || !npc_manager_pdata) return false;
  const s32 centre = npc_manager_pdata->tile;
  const u32 set = get_visible_tile_set(centre);
  // Bit k of the set stands for the k-th neighbour of the centre tile: a set of 5 (binary 101)
  // admits neighbours 0 and 2.
  for (s32 k = 0; k < TILE_NEIGHBOURS; ++k)
    if ((set >> k & 1u) && tile_neighbour(centre, k) == tile) return true;
  return false;
}

// The evictable shown NPC farthest from the camera (the first of equals), among the unique ones
// or all.
tarvel_npc_struct* farthest_evictable(bool unique_only) {
  tarvel_npc_struct* best = nullptr;
  for (tarvel_npc_struct* n : npc_manager_pdata->visible) {
    if (!n || !npc_is_evictable(n) || (unique_only && !is_unique(n))) continue;
    // Strictly greater, so the first of several equally distant NPCs is kept as the candidate.
    if (!best || n->camera_distance > best->camera_distance) best = n;
  }
  return best;
}

// Makes room for a newcomer by hiding the farthest evictable NPC; false when none may go.
bool evict_for(tarvel_npc_struct* npc, bool unique_only) {
  tarvel_npc_struct* candidate = farthest_evictable(unique_only);
  if (!candidate) return false;
  // The distances are squared. A newcomer at 900 cannot displace an NPC at 400, and a tie is
  // refused too, so two equally distant NPCs do not keep replacing each other. A newcomer with
  // NPC_KEEP_SHOWN skips the comparison.
  if (!(npc->flags & NPC_KEEP_SHOWN) && candidate->camera_distance <= npc->camera_distance)
    return false;
  npc_make_invisible(candidate);
  return true;
}

// Returns a free slot or null and does not reserve it; npc_make_visible does that. A unique NPC
// gets unique slots only. Another NPC prefers a slot caching its own kind of model, and otherwise
// takes the one that has been free longest, whose model is then destroyed.
npc_model_slot* choose_slot(tarvel_npc_struct* npc) {
  npc_manager_t* m = npc_manager_pdata;
  const char* model = npc->row->model.get();
  if (is_unique(npc)) {
    for (npc_model_slot& s : m->unique_slots)
      if (s.free && model && std::strcmp(s.name, model) == 0) return &s;
    for (npc_model_slot& s : m->unique_slots)
      if (s.free) return &s;
    return nullptr;
  }
  const u32 art = npc_view.model_art_id ? npc_view.model_art_id(model) : 0;
  npc_model_slot* oldest = nullptr;
  for (npc_model_slot& s : m->slots) {
    if (!s.free) continue;
    if (art && s.art_id == art) return &s;  // a cached model of the same kind
    // Ages of 30, 90 and 12 pick the slot at 90; on equal ages the first slot wins.
    if (!oldest || s.age > oldest->age) oldest = &s;
  }
  if (oldest && oldest->model) {
    if (npc_view.destroy_model) npc_view.destroy_model(oldest->model);
    oldest->model = nullptr;
  }
  // These belonged to the destroyed model. A mouth left here would make attach_mouth skip the new
  // model, and the texture list would still point at the old materials.
  if (oldest) {
    oldest->art_id = 0;
    oldest->mouth = nullptr;
    oldest->textures.clear();
  }
  return oldest;
}

// The counts drop only when an entry matches, so a second call for the same NPC changes nothing.
void release_entry(tarvel_npc_struct* npc) {
  npc_manager_t* m = npc_manager_pdata;
  for (tarvel_npc_struct*& e : m->visible)
    if (e == npc) {
      e = nullptr;
      --m->shown;
      if (is_unique(npc)) --m->unique_shown;
    }
}

void release_model(tarvel_npc_struct* npc) {
  npc_model_slot* s = npc->slot;
  npc->slot = nullptr;
  npc->model_ready = 0;
  if (!s) return;
  // Where the slot lies in memory tells its kind: an address inside unique_slots marks a unique
  // one, whose model is not cached.
  const bool unique = s >= npc_manager_pdata->unique_slots &&
                      s < npc_manager_pdata->unique_slots + NPC_UNIQUE_SLOTS;
  if (unique) {
    if (s->model && npc_view.destroy_model) npc_view.destroy_model(s->model);
    *s = npc_model_slot{};
    s->free = 1;
    return;
  }
  // A shared slot keeps its model for the next NPC of its kind.
  s->reserved = nullptr;
  // The age starts from the 0 given at the reservation and grows in npc_update only while the slot
  // is free.
  s->free = 1;
}

}  // namespace

npc_view_hooks npc_view = DEFAULT_VIEW;
void npc_view_reset() { npc_view = DEFAULT_VIEW; }

npc_manager_t* npc_manager_start() {
  delete npc_manager_pdata;
  npc_manager_pdata = new npc_manager_t{};
  npc_manager_pdata->tile = tarvel_pdata ? tarvel_pdata->current_tile : -1;
  for (npc_model_slot& s : npc_manager_pdata->slots) s.free = 1;
  for (npc_model_slot& s : npc_manager_pdata->unique_slots) s.free = 1;
  return npc_manager_pdata;
}

// With the pointer null, npc_make_invisible, npc_manager_release_shown and npc_manager_forget
// return at once, so records dropped later do not reach for slots that are gone.
void cleanup_npc_manager() {
  delete npc_manager_pdata;
  npc_manager_pdata = nullptr;
  g_active_npc = nullptr;
}

// Also the guard inside npc_make_invisible, so a kept, engaged or speaking NPC cannot be hidden by
// that way.
bool npc_is_evictable(const tarvel_npc_struct* npc) {
  return (npc->flags & NPC_SHOWN) && !(npc->flags & (NPC_KEEP_SHOWN | NPC_ENGAGED | NPC_SPEAKING));
}

// Returns whether the NPC should be shown and refreshes its squared camera distance, which
// eviction compares. On a refusal before the distance test the old distance stays.
s32 npc_check_visibility_and_calc_dist(tarvel_npc_struct* npc) {
  f32 cam[3], fwd[3];
  const bool camera = npc_view.camera && npc_view.camera(cam, fwd);
  auto distance2 = [&] {
    const f32* p = npc->row->pos;
    const f32 dx = p[0] - cam[0], dy = p[1] - cam[1], dz = p[2] - cam[2];
    return dx * dx + dy * dy + dz * dz;
  };
  // Tested before the knocked-out flag, so an NPC with both still counts as visible, whatever its
  // tile or distance.
  if (npc->flags & NPC_KEEP_SHOWN) {
    if (camera) npc->camera_distance = distance2();
    return 1;
  }
  if (npc->flags & NPC_KNOCKED_OUT) return 0;
  if (!tile_in_view(npc->tile) || !camera) return 0;
  // The sphere tested is not centred on the NPC but moved along the view direction: for an NPC at
  // the origin and a camera looking along +z, the centre is (0, 0, NPC_VIEW_AHEAD).
  const f32 centre[3] = {npc->row->pos[0] + NPC_VIEW_AHEAD * fwd[0],
                         npc->row->pos[1] + NPC_VIEW_AHEAD * fwd[1],
                         npc->row->pos[2] + NPC_VIEW_AHEAD * fwd[2]};
  if (!npc_view.sphere_in_view || !npc_view.sphere_in_view(centre, NPC_VIEW_RADIUS)) return 0;
  npc->camera_distance = distance2();
  return npc->camera_distance <= NPC_SHOW_D2;
}

// More than a question: a yes may already have hidden another NPC to make room. In a cut scene
// only NPCs flagged for it pass.
s32 is_it_safe_to_make_this_npc_visible(tarvel_npc_struct* npc) {
  npc_manager_t* m = npc_manager_pdata;
  if (get_tarvel_game_mode() == TGM_CUT_SCENE && !(npc->flags & NPC_CUT_SCENE)) return 0;
  // The unique limit goes first. Evicting a unique NPC lowers both counts, so the general limit
  // below then has room without a second eviction.
  if (is_unique(npc) && m->unique_shown >= NPC_MAX_UNIQUE_SHOWN && !evict_for(npc, true)) return 0;
  if (m->shown >= NPC_MAX_SHOWN && !evict_for(npc, false)) return 0;
  return 1;
}

void npc_make_visible(tarvel_npc_struct* npc) {
  npc_manager_t* m = npc_manager_pdata;
  if (!m || (npc->flags & NPC_SHOWN) || !is_it_safe_to_make_this_npc_visible(npc)) return;
  // Searched after the test above, because an eviction there is what may have emptied an entry.
  tarvel_npc_struct** entry = std::find(std::begin(m->visible), std::end(m->visible), nullptr);
  if (entry == std::end(m->visible)) return;
  ++m->shown;
  if (is_unique(npc) && ++m->unique_shown > NPC_MAX_UNIQUE_SHOWN) {
    --m->shown;
    --m->unique_shown;
    return;
  }
  *entry = npc;
  npc->flags |= NPC_SHOWN;
  npc_model_slot* slot = choose_slot(npc);
  if (!slot) return;  // shown without a model until it leaves the near list
  slot->free = 0;
  slot->reserved = npc->row;
  slot->age = 0.0f;
  // The kind is recorded with the reservation, so that the NPC's next showing finds it.
  if (is_unique(npc)) {
    std::snprintf(slot->name, sizeof slot->name, "%s",
                  npc->row->model ? npc->row->model.get() : "");
  } else {
    slot->art_id = npc_view.model_art_id ? npc_view.model_art_id(npc->row->model.get()) : 0;
  }
  npc->slot = slot;
  // The process is started last, when the slot is reserved and linked, since loading the model
  // depends on npc->slot.
  if (!npc->has_process && npc_view.start_process) npc_view.start_process(npc);
}

// Unlike npc_make_invisible, this takes away even an NPC that is kept, engaged or speaking.
void npc_manager_release_shown(tarvel_npc_struct* npc) {
  if (!npc_manager_pdata || !npc) return;
  release_entry(npc);
  npc->flags &= ~(NPC_SHOWN | NPC_IN_WORLD);
  if (npc->has_process && npc_view.end_process) npc_view.end_process(npc);
  release_model(npc);
}

void npc_make_invisible(tarvel_npc_struct* npc) {
  if (!npc_manager_pdata || !npc_is_evictable(npc)) return;
  release_entry(npc);
  npc->flags &= ~(NPC_SHOWN | NPC_IN_WORLD);
  // The process ends before the model is released, because releasing a unique slot destroys the
  // model.
  if (npc->has_process && npc_view.end_process) npc_view.end_process(npc);
  release_model(npc);
}

// Force rebuilds the near list at once and lifts the limit on newcomers. Timed events are
// dispatched on every call, even between builds or without a manager.
void npc_update(s32 force) {
  npc_dispatch_timed_events_for_all_npcs();
  npc_manager_t* m = npc_manager_pdata;
  if (!m) return;
  for (npc_model_slot& s : m->slots)
    if (s.free) s.age += 1.0f;
  if (!force && --m->countdown > 0) return;
  // With a period of seven, the next six calls return early and the seventh builds again.
  m->countdown = NPC_NEAR_PERIOD;
  npc_build_near_list();
  s32 calls = 0;
  for (tarvel_npc_struct* n : m->near_list) {
    const bool pass = npc_check_visibility_and_calc_dist(n);
    if (pass && !(n->flags & NPC_SHOWN)) {
      // Attempts are counted, not successes: a newcomer refused for lack of room uses up a turn as
      // well.
      if (calls < NPC_NEWCOMERS_PER_BUILD || force) {
        npc_make_visible(n);
        ++calls;
      } else {
        // Newcomers are left over, so the next call takes the countdown to -1 and builds again at
        // once.
        m->countdown = 0;
      }
    } else if (!pass && (n->flags & NPC_SHOWN)) {
      npc_make_invisible(n);
    }
  }
}

void npc_build_near_list() {
  npc_manager_t* m = npc_manager_pdata;
  if (!m) return;
  m->tile = tarvel_pdata ? tarvel_pdata->current_tile : -1;
  m->near_list.clear();
  for (tarvel_npc_struct* n = npc_list_first(); n; n = n->next) {
    if (n->tile < 0 || !get_nth_tile_struct(n->tile)) continue;
    // An NPC whose model is ready stays listed after its tile leaves the view, or npc_update would
    // not meet it to hide it. Inserting at the front reverses the order: A, B, C are visited as C,
    // B, A.
    if (tile_in_view(n->tile) || n->model_ready || (n->flags & NPC_ALWAYS_NEAR))
      m->near_list.insert(m->near_list.begin(), n);
  }
}

s32 npc_fade_alpha(f32 distance2, s32 alpha, bool cut_scene, s32* priority) {
  if (distance2 > NPC_FADE_D2 && !cut_scene) {
    // Falls in a straight line over the squared distance: halfway through the span f is 0.5 and
    // the alpha 127; past its end the clamp holds it at 0.
    const f32 f = std::clamp(1.0f - (distance2 - NPC_FADE_D2) / NPC_FADE_SPAN, 0.0f, 1.0f);
    *priority = NPC_PRIORITY_FADING;
    return s32(255.0f * f);
  }
  // The step that reaches 255 still reports the fading priority; the opaque one comes with the
  // next call.
  if (alpha < 255) {
    *priority = NPC_PRIORITY_FADING;
    return std::min(alpha + NPC_FADE_STEP, 255);
  }
  *priority = NPC_PRIORITY_OPAQUE;
  return 255;
}

// Gives -1 for a material that is not optional, 1 for a listed one and 0 for one to hide. With the
// list 21, 23, -1, id 5 gives -1, id 21 gives 1 and id 22 gives 0. A null list hides every
// optional material.
s32 npc_material_shown(s32 material_id, const s32* list) {
  if (material_id < 20) return -1;
  for (s32 k = 0; list && k < NPC_MATERIAL_LIST && list[k] != -1; ++k)
    if (list[k] == material_id) return 1;
  return 0;
}

void npc_manager_forget(tarvel_npc_struct* npc) {
  npc_manager_t* m = npc_manager_pdata;
  if (!m) return;
  npc_make_invisible(npc);
  // An NPC that may not be hidden (kept, engaged, speaking) still leaves the tables before its
  // record goes.
  if (std::find(std::begin(m->visible), std::end(m->visible), npc) != std::end(m->visible)) {
    release_entry(npc);
    if (npc->has_process && npc_view.end_process) npc_view.end_process(npc);
    release_model(npc);
  }
  // Done even for an NPC that was not shown, as the near list holds plain pointers that would
  // outlive the record.
  m->near_list.erase(std::remove(m->near_list.begin(), m->near_list.end(), npc),
                     m->near_list.end());
}
