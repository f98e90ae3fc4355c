// cutscene.cpp -- the frame around a cut scene of the region script: entering and leaving the
// cut-scene game mode with the hero and the camera parked, the NPCs that take part (kept shown,
// the others hidden), the per-tick housekeeping with region 0's skip button, the loading of a
// scene's animation and art sections and the waits for the region to be loaded.
#include <algorithm>
#include <cstdio>

#include "adventure/hero/hero.h"
#include "adventure/npc/npc.h"
#include "fight/camera/camera.h"
#include "fight/cams/cams.h"
#include "fight/pads/pads.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/section/section.h"
#include "platform/os.h"
#include "scene/anim/rv_anim.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

addr32<void> tarv_nis_anims[NIS_ANIMS] = {};

namespace {

// The NPC's animation process while it lives.
rvproc* own_anim_process(tarvel_npc_struct* npc) {
  rvproc* p = npc && npc->pdata ? npc->pdata->anim_process : nullptr;
  return p && rvproc_lives(p) ? p : nullptr;
}

constexpr const char* STAND_STILL = "stand_around_still_no_travel";

std::vector<nis_participant> participants;

bool can_sleep() { return aproc && rvproc_has_stack(aproc); }

// The body the NPC's animation process runs now, or null without one.
rvproc_entry* anim_entry(tarvel_npc_struct* npc) {
  rvproc* p = own_anim_process(npc);
  return p ? p->entry.get() : nullptr;
}

bool model_ready(const tarvel_npc_struct* npc) { return npc->model_ready && npc_model_object(npc); }

s32 stand_still_function() {
  cmo* script = tarvel_pdata ? tarvel_pdata->region_script : nullptr;
  return script ? get_script_function_by_name(script, STAND_STILL) : 0;
}

// Whether the record is still the live NPC of its row (a removed NPC's record is gone).
bool lives(const nis_participant& p) { return p.npc && find_npc_by_data(p.row) == p.npc; }

// The data of the load process: the slot and the two section names.
struct nis_load_pdata {
  rvhdr hdr;
  s32 slot;
  const char* anims;
  const char* art;
};

// Makes the region's bundle the current one; false when the disc has no such region.
bool open_region_bundle() {
  const tarvel_region_row* row =
      tarvel_pdata ? tarvel_region(tarvel_pdata->region_number) : nullptr;
  if (!row || !row->bundle) return false;
  load_ssf(row->bundle);
  return true;
}

}  // namespace

const std::vector<nis_participant>& nis_participants() { return participants; }

void tarvel_nis_init() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  tarvel_push_game_mode(TGM_CUT_SCENE);
  if (rvobj* cam = camera_object())
    cam->motion &= u8(~(RVOBJ_ANG_SET | RVOBJ_ANG_VEL | RVOBJ_POS_SET | RVOBJ_POS_VEL));
  if (!find_rvproc_pid(PID_NIS_HOUSEKEEPING)) {
    rvhdr* data = nullptr;
    if (!_create_rvproc_generic_tinystack(PID_NIS_HOUSEKEEPING, NIS_PRIORITY,
                                          p_tarvel_nis_housekeeping, sizeof(rvhdr) + 8, &data))
      OSReport("duelforge: the cut scene's housekeeping could not start; it cannot be skipped\n");
  }
  stop_hero_collisions();
  xfer_camera(p_idle, 0);
  idle_hero_anim_proc();
  d->camera_turned = 0;
  participants.clear();
  if (tarvel_npc_struct* hero_npc = npc_hero_npc) {
    npc_idle(hero_npc);
    hero_npc->flags &= ~NPC_NO_GROUNDING;
  }
}

void nis_register_participant(s32 kind, const void* row) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  if (kind == NIS_KIND_NPC) {
    tarvel_npc_struct* npc = find_npc_by_data(row);
    if (!npc) return;
    npc->flags |= NPC_CUT_SCENE | NPC_KEEP_SHOWN;
    // A knocked-out NPC stands in the scene: it is shown, and it is no longer knocked out.
    npc->flags &= ~NPC_KNOCKED_OUT;
    npc_make_visible(npc);
    // The model comes with the NPC's process; wait for it only while a process can bring it.
    while (!model_ready(npc) && can_sleep() && (npc->flags & NPC_SHOWN) && npc_view.start_process)
      rvproc_sleep(1.0f);
    if (npc->event == NPC_EV_OVERRIDE)
      if (const s32 f = stand_still_function()) npc_take_control_of_him(npc, f);
    participants.push_back({NIS_KIND_NPC, npc, npc->row, anim_entry(npc)});
  } else if (kind == NIS_KIND_HERO) {
    tarvel_npc_struct* hero_npc = npc_hero_npc;
    if (!item_check(&d->hero) || !hero_npc) return;
    hero_npc->flags |= NPC_CUT_SCENE;
    participants.push_back({NIS_KIND_HERO, hero_npc, hero_npc->row, nullptr});
    npc_force_state_for_npc(hero_npc, NPC_EV_NORMAL);
  }
}

void nis_remove_non_participants() {
  for (tarvel_npc_struct* n = npc_list_first(); n; n = n->next)
    if (!(n->flags & NPC_CUT_SCENE) && model_ready(n)) npc_make_invisible(n);
}

void nis_end_scene() {
  const s32 stand_still = stand_still_function();
  for (const nis_participant& p : participants) {
    if (!lives(p)) continue;
    tarvel_npc_struct* npc = p.npc;
    if (p.kind == NIS_KIND_HERO) {
      npc_idle(npc);
      continue;
    }
    if (npc->event == NPC_EV_OVERRIDE && stand_still &&
        npc->slots[NPC_EV_OVERRIDE].script == stand_still)
      npc_restart_his_normal_behavior(npc);
    npc->flags &= ~NPC_CUT_SCENE;
    if (!npc->has_process) continue;
    rvproc* process = own_anim_process(npc);
    if (process && p.entry) xfer_proc(process, p.entry);
    if (rvobj* obj = npc_model_object(npc))
      if (rvsobj* first = obj_first_sobj(obj)) first->render &= u8(~RVSOBJ_NO_CULL);
  }
  participants.clear();
}

void tarvel_nis_end() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  while (can_sleep() && is_game_mode_in_stack(TGM_CUT_SCENE) &&
         get_tarvel_game_mode() != TGM_CUT_SCENE)
    rvproc_sleep(1.0f);
  if (get_tarvel_game_mode() == TGM_CUT_SCENE && d->game_mode_top != 0) tarvel_pop_game_mode();
  d->hero_state = HERO_STAND;
  if (d->mode_process) xfer_proc(d->mode_process, p_tarvel_loop);
  start_hero_collisions();
  resume_hero_state_process();
  destroy_rvprocs_pid(PID_NIS_HOUSEKEEPING);
  nis_end_scene();
}

void nis_housekeeping_step() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  if (tarvel_services.update_tile_grid) tarvel_services.update_tile_grid();
  // Only the prologue's scene may be skipped; the press acts once, on its edge.
  if (d->region_number == 0 && check_switch_edge(d->port, NIS_SKIP_SWITCH)) {
    turn_controllers_off();
    fade_to_black(8, 1);
    xfer_camera(p_idle, 0);
  }
}

f32 p_tarvel_nis_housekeeping() {
  for (;;) {
    nis_housekeeping_step();
    rvproc_sleep(1.0f);
  }
}

void wait_for_region_load() {
  while (tarvel_pdata && !(tarvel_pdata->state_flags & TARVEL_REGION_LOADED) && can_sleep())
    rvproc_sleep(1.0f);
}

void nis_wait_for_region_load() {
  wait_for_region_load();
  if (tarvel_pdata && tarvel_pdata->mode_process) xfer_proc(tarvel_pdata->mode_process, p_idle);
}

void tarvel_start_nis_anims_load(const char* anims, const char* art) {
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_bigstack(PID_NIS_ANIMS_LOAD, NIS_PRIORITY, p_tarvel_load_nis_anims,
                                       sizeof(nis_load_pdata), &data) ||
      !data) {
    OSReport("duelforge: the cut scene's sections could not be loaded\n");
    return;
  }
  auto* p = reinterpret_cast<nis_load_pdata*>(data);
  p->slot = NIS_SECTION_SLOT;
  p->anims = anims;
  p->art = art;
}

s32 tarvel_nis_anims_loaded() { return find_rvproc_pid(PID_NIS_ANIMS_LOAD) ? 0 : 1; }

f32 p_tarvel_load_nis_anims() {
  const auto* p = reinterpret_cast<const nis_load_pdata*>(apdata);
  if (p && open_region_bundle()) {
    unload_section_slot(p->slot);
    if (p->anims && *p->anims)
      add_anim_section_by_name_async_pal(p->slot, p->anims, tarv_nis_anims, NIS_ANIMS, 0, 1);
    if (p->art && *p->art) add_art_section_by_name_async(p->slot, p->art);
    wait_for_slot_load(p->slot);
  }
  rvproc_die();
}

void tarvel_load_interior_art() {
  const tarvel_map_data* m = tarvel_pdata ? tarvel_pdata->map_data : nullptr;
  const char* art = m ? m->interiors_section.get() : nullptr;
  if (!art || !*art) return;
  unload_section_slot(NIS_SECTION_SLOT);
  if (open_region_bundle()) load_art_section_by_name_async(NIS_SECTION_SLOT, art);
}

void tarvel_camera_return_to_normal() {
  destroy_rvprocs_pid(PID_CAMERA_SCRIPT);
  xfer_camera(p_tarvel_camera_proc, 0);
}
