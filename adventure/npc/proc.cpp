// proc.cpp -- a shown NPC's own process: made when the NPC is shown, it loads the model at its
// first slice and then runs the NPC's current event script one slice at a time, sleeping where a
// command waits; its wake hook fades the model by distance and resolves the events, its sleep
// hook keeps the collision cylinder, the ground and the row's position up to date. Hiding the NPC
// parks the script in the record, so that the manager takes it up where it stood. Also the
// region's NPC art and animations.
#include <cfloat>
#include <cstring>

#include "adventure/npc/npc.h"
#include "adventure/world/world.h"
#include "fight/collision/collision.h"
#include "fight/game/game_info.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/section/section.h"
#include "platform/os.h"
#include "scene/anim/rv_anim.h"
#include "scene/cmds/script_cmds.h"
#include "scene/light/light.h"
#include "scene/obj/rv_obj.h"

addr32<anim_script> npc_fast_anims[NPC_FAST_ANIMS] = {};

namespace {

constexpr s32 NPC_LOADER_PID = 0xa01b;
constexpr s32 NPC_LOADER_PRIORITY = 31;
constexpr sec_slot_handle NPC_ART_SLOT = 0x6002b;
constexpr sec_slot_handle NPC_ANIM_SLOT = 0x6002e;
constexpr u32 DIALOG_BANK_ID = 0x20000;  // string table 2, which the dialog rows read
constexpr f32 NPC_GRAVITY = -0.00325f;
constexpr f32 GROUND_PROBE = 50.0f;
constexpr f32 SHAPE_BELOW = 1.0f;
constexpr s32 FALLING_OBJECT_ID = 0x9010;

f32 p_npc_end() { return -1.0f; }

cmo* region_script() { return tarvel_pdata ? tarvel_pdata->region_script : nullptr; }

npc_process_data* data_of(rvproc* p) {
  return p ? reinterpret_cast<npc_process_data*>(pdata_of_proc(p)) : nullptr;
}

rvpdata_anim* anim_of(const npc_process_data* d) {
  return d ? as_rvpdata_anim(item_check(&d->anim)) : nullptr;
}

bool during_teleport() {
  const s32 mode = get_tarvel_game_mode();
  return mode == TGM_TELEPORT || mode == TGM_PORTAL;
}

// The object's state as the current event finds it, given back when the event ends.
void remember_object_state(tarvel_npc_struct* npc) {
  npc_process_data* d = npc->pdata;
  rvobj* obj = npc_model_object(npc);
  rvpdata_anim* a = anim_of(d);
  if (!obj || !a) return;
  npc->anim_speed = a->cur.speed;
  obj->frame_flags &= u8(~RVOBJ_PIN_BONE);
  npc->saved_object_flags = npc_object_flag_word(obj);
  npc->saved_gravity = obj->gravity;
}

// Runs the current event's script in the running process, taken up or started; its waiting
// commands sleep the process.
void run_event_script(tarvel_npc_struct* npc) {
  cmo* script = region_script();
  cmdscript* state = active_cmdscript;
  const s32 f = npc->slots[npc->event].script;
  if (!script || !state || !f) return;
  npc_take_up_or_start(npc, script, state, f);
  cmdscript_execute(script);
  npc->wait_counter = 0.0f;
}

f32 p_npc_load_model() {
  npc_process_data* d = data_of(aproc);
  if (d && d->owner) load_model_for_npc(d->owner);
  return -1.0f;
}

// A unique NPC's model is loaded by a process of its own, which shares the NPC's process data
// without owning it and dies with it.
bool start_loader(tarvel_npc_struct* npc) {
  rvproc* loader = create_rvproc(NPC_LOADER_PRIORITY, get_rvproc_bigstack(nullptr), NPC_LOADER_PID,
                                 p_npc_load_model, nullptr);
  if (!loader) return false;
  rv_insert_no_own(&npc->pdata->hdr, &loader->data_list);
  loader->flags |= RVPROC_DIES_WITH_DATA;
  return true;
}

// The ground under the object: gravity on and the floor's height when a quad of the static
// collision lies within 50 units above or below, else an object that had a floor is put at
// height 0 without gravity.
void ground_object(rvobj* obj) {
  const RVVECTOR top{obj->pos.x, obj->pos.y + GROUND_PROBE, obj->pos.z};
  const RVVECTOR bottom{obj->pos.x, obj->pos.y - GROUND_PROBE, obj->pos.z};
  RVVECTOR hit{};
  if (collide_segment_against_global_collision_list_quads(&top, &bottom, &hit)) {
    obj_set_gravity(obj, NPC_GRAVITY);
    obj->ground_y = hit.y;
  } else if (obj->ground_y != 0.0f) {
    RVVECTOR pos = obj->pos;
    pos.y = 0.0f;
    obj_set_pos(obj, &pos);
    obj_turn_gravity_off(obj);
    obj->ground_y = 0.0f;
  }
}

// A name column of the map data row: a text of the region script's string pool, else null (a
// column that points elsewhere is reported, not read).
const char* pool_text(u32 word, const char* column) {
  const cmo* script = region_script();
  if (!word || !script || !script->string_pool) return nullptr;
  const char* pool = script->string_pool.get();
  const char* text = word_to_addr<const char>(word);
  const s32 bytes = script->string_pool_bytes;
  if (text >= pool && text < pool + bytes && std::memchr(text, 0, size_t(pool + bytes - text)))
    return text;
  OSReport("the region's map data names its %s outside the script's texts; none is loaded\n",
           column);
  return nullptr;
}

}  // namespace

u32 npc_object_flag_word(const rvobj* obj) {
  return u32(obj->motion) << 24 | u32(obj->behaviour) << 16 | u32(obj->frame_flags) << 8 |
         obj->extra;
}

void npc_set_object_flag_word(rvobj* obj, u32 word) {
  obj->motion = u8(word >> 24);
  obj->behaviour = u8(word >> 16);
  obj->frame_flags = u8(word >> 8);
  obj->extra = u8(word);
}

rvobj* npc_model_object(const tarvel_npc_struct* npc) {
  return npc && npc->pdata ? as_rvobj(item_check(&npc->pdata->obj)) : nullptr;
}

rvpdata_anim* npc_anim_data(const tarvel_npc_struct* npc) {
  return npc ? anim_of(npc->pdata) : nullptr;
}

bool npc_model_is_ready(const tarvel_npc_struct* npc) {
  const npc_process_data* d = npc ? npc->pdata : nullptr;
  return d && item_check(&d->obj) && d->anim_process && rvproc_lives(d->anim_process) &&
         item_check(&d->anim);
}

void npc_start_process(tarvel_npc_struct* npc) {
  if (!npc || (npc->process && rvproc_lives(npc->process))) return;
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_bigstack(NPC_PROCESS_PID, NPC_PROCESS_PRIORITY, p_npc_proc,
                                              sizeof(npc_process_data), &data);
  if (!p || !data) {
    OSReport("NPC \"%s\": no process could be made; it stays without a model\n",
             npc->name ? npc->name : "?");
    return;
  }
  set_process_as_scriptable(p);
  p->wake_hook = npc_pre_wake;
  p->sleep_hook = npc_post_sleep;
  auto* d = reinterpret_cast<npc_process_data*>(data);
  std::memset(reinterpret_cast<u8*>(d) + sizeof(rvhdr), 0, sizeof *d - sizeof(rvhdr));
  d->owner = npc;
  npc->process = p;
  npc->pdata = d;
  npc->has_process = 1;
}

void npc_park_process_script(tarvel_npc_struct* npc) {
  if (!npc || !npc->process || !rvproc_lives(npc->process)) return;
  cmdscript* state = get_cmdscript_for_proc(npc->process);
  if (!state || !state->pc) return;
  cmdscript* outer = active_cmdscript;
  active_cmdscript = state;
  const bool parked = cmdscript_park(&npc->parked);
  active_cmdscript = outer;
  if (parked) npc->wait_counter = npc->process->sleep > 0.0f ? npc->process->sleep : 0.0f;
}

void npc_end_process(tarvel_npc_struct* npc) {
  if (!npc) return;
  // A process already gone (a mode switch destroys every process before the mode's teardown)
  // took its data with it: only the NPC's links to them are left to clear.
  if (npc->process && !rvproc_lives(npc->process)) {
    npc->process = nullptr;
    npc->pdata = nullptr;
    npc->has_process = 0;
    npc->model_ready = 0;
    npc->flags &= ~NPC_IN_WORLD;
    return;
  }
  rvobj* obj = npc_model_object(npc);
  if (obj && !(npc->flags & NPC_INTERIOR)) {
    obj->frame_flags &= u8(~RVOBJ_PIN_BONE);
    npc_set_row_pos(npc, obj->pos.x, obj->pos.y, obj->pos.z);
    npc->row->heading = npc_heading_reduce(obj->ang.y);
  }
  if (rvpdata_anim* a = npc_anim_data(npc)) {
    npc->saved_frame = a->cur.frame;
    npc->saved_anim_mode = s32(a->cur.flags);
  }
  if (!(npc->flags & NPC_INTERIOR)) npc_park_process_script(npc);
  npc_process_data* d = npc->pdata;
  if (d) {
    item_destroy(&d->shape);
    if (d->anim_process && rvproc_lives(d->anim_process) && d->anim_process != aproc)
      rvhdr_destroy(&d->anim_process->hdr);
    d->anim_process = nullptr;
    item_clear(&d->anim);
  }
  // The model stays with its slot; the manager gives the slot back.
  if (obj) {
    obj_for_all_atomics_set_material_alpha(obj, 0);
    remove_fgnd_rvobj(obj);
  }
  rvproc* p = npc->process;
  npc->process = nullptr;
  npc->pdata = nullptr;
  npc->has_process = 0;
  npc->model_ready = 0;
  npc->flags &= ~NPC_IN_WORLD;
  if (p && rvproc_lives(p)) {
    if (p == aproc) {
      // A process cannot destroy itself mid-turn: it forgets its NPC and ends at its next turn.
      if (d) d->owner = nullptr;
      p->entry = p_npc_end;
    } else {
      rvhdr_destroy(&p->hdr);
    }
  }
}

f32 p_npc_proc() {
  npc_process_data* d = data_of(aproc);
  tarvel_npc_struct* npc = d ? d->owner : nullptr;
  if (!npc) return -1.0f;
  if (!d->started) {
    d->started = 1;
    if (!npc_model_is_ready(npc)) {
      if (npc->row->unique == 1) {
        if (start_loader(npc))
          while (find_rvproc_pid(NPC_LOADER_PID) && !npc_model_is_ready(npc)) rvproc_sleep(1.0f);
      } else {
        load_model_for_npc(npc);
      }
      if (!npc_model_is_ready(npc)) {
        // No model: the NPC is hidden again and tried at the next near-list build.
        npc_manager_release_shown(npc);
        return -1.0f;
      }
    }
  }
  if (npc->flags & NPC_KNOCKED_OUT) return 1.0f;
  remember_object_state(npc);
  const s32 event = npc->event;
  for (int i = 0; i < 3; ++i) npc->event_start[i] = npc->row->pos[i];
  npc_run_event_setup(npc);
  if (npc->slots[event].script) {
    run_event_script(npc);
    if (npc->event == event) npc_event_script_ended(npc);
  }
  return 1.0f;
}

f32 p_npc_idle() { return 1.0f; }

tarvel_npc_struct* npc_hero_npc = nullptr;
tarvel_npc_struct* npc_wispel_npc = nullptr;

void suspend_hero_grounding() {
  if (npc_hero_npc) npc_hero_npc->flags |= NPC_NO_GROUNDING;
}

void restore_hero_grounding() {
  if (npc_hero_npc) npc_hero_npc->flags &= ~u32(NPC_NO_GROUNDING);
}

bool npc_is_hero_npc(const tarvel_npc_struct* npc) { return npc && npc == npc_hero_npc; }

namespace {

// A record that is no row of the NPC list: the row found by name, the process idling with the
// hooks of a shown NPC, the given object and animation state; null when any is missing.
tarvel_npc_struct* make_special_npc(const char* name, rvobj* obj, rvpdata_anim* a, u32 flags) {
  auto* row = static_cast<npc_data_row*>(get_data_table_by_name(name));
  if (!row || !obj) return nullptr;
  auto* npc = npc_make_record(row);
  npc->name = name;
  npc->flags = flags;
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_bigstack(NPC_PROCESS_PID, NPC_PROCESS_PRIORITY, p_npc_idle,
                                              sizeof(npc_process_data), &data);
  if (p && data) {
    set_process_as_scriptable(p);
    p->wake_hook = npc_pre_wake;
    p->sleep_hook = npc_post_sleep;
    auto* d = reinterpret_cast<npc_process_data*>(data);
    std::memset(reinterpret_cast<u8*>(d) + sizeof(rvhdr), 0, sizeof *d - sizeof(rvhdr));
    d->owner = npc;
    d->started = 1;
    d->alpha = 255;
    item_set(&d->obj, as_rvhdr(obj));
    if (a) {
      item_set(&d->anim, as_rvhdr(a));
      d->anim_process = reinterpret_cast<rvproc*>(item_check(&a->process));
    }
    npc->process = p;
    npc->pdata = d;
    npc->has_process = 1;
    npc->model_ready = npc_model_is_ready(npc);
  }
  return npc;
}

}  // namespace

tarvel_npc_struct* tarvel_make_monk_an_npc() {
  rvobj* hero = tarvel_pdata ? as_rvobj(item_check(&tarvel_pdata->hero)) : nullptr;
  if (npc_hero_npc || !hero) return npc_hero_npc;
  rvpdata_anim* a = as_rvpdata_anim(item_check(&tarvel_pdata->hero_anim));
  tarvel_npc_struct* npc =
      make_special_npc("hero_npc", hero, a, NPC_SHOWN | NPC_KEEP_SHOWN | NPC_IN_WORLD);
  if (!npc) return nullptr;
  npc_set_row_pos(npc, hero->pos.x, hero->pos.y, hero->pos.z);
  npc->row->heading = hero->ang.y;
  npc->saved_object_flags = npc_object_flag_word(hero) & ~(u32(RVOBJ_PIN_BONE) << 8);
  npc->saved_gravity = hero->gravity;
  // His lines move the face's mouth; the texture lives with the hero object.
  if (npc->pdata) npc->pdata->mouth = tarvel_create_monk_face_ani_texture(as_rvhdr(hero));
  npc_hero_npc = npc;
  return npc;
}

tarvel_npc_struct* make_wispel_npc(rvobj* obj) {
  if (npc_wispel_npc || !obj) return npc_wispel_npc;
  rvpdata_anim* a = nullptr;
  if (!create_rvproc_anim(0x5002, p_anim_idle, &a)) a = nullptr;
  if (a) item_set(&a->obj, as_rvhdr(obj));
  tarvel_npc_struct* npc = make_special_npc(
      "wispel_npc", obj, a, NPC_SHOWN | NPC_KEEP_SHOWN | NPC_IN_WORLD | NPC_NO_GROUNDING);
  if (!npc) return nullptr;
  npc_set_row_pos(npc, obj->pos.x, obj->pos.y, obj->pos.z);
  npc->row->heading = 0.0f;
  npc_wispel_npc = npc;
  return npc;
}

namespace {

void destroy_special_npc(tarvel_npc_struct** n) {
  if (!*n) return;
  const bool lives = (*n)->process && rvproc_lives((*n)->process);
  // A process left running (the caller's own) no longer reaches the record.
  if (lives && (*n)->pdata) (*n)->pdata->owner = nullptr;
  if (g_active_npc == *n) g_active_npc = nullptr;
  if (lives && (*n)->process != aproc) rvhdr_destroy(&(*n)->process->hdr);
  delete *n;
  *n = nullptr;
}

}  // namespace

void destroy_wispel_npc() {
  // The guide's animation process was made for it; the hero's belongs to the hero.
  const tarvel_npc_struct* npc = npc_wispel_npc;
  const bool lives = npc && npc->process && rvproc_lives(npc->process) && npc->pdata;
  rvproc* anim = lives ? npc->pdata->anim_process : nullptr;
  if (anim && rvproc_lives(anim) && anim != aproc) rvhdr_destroy(&anim->hdr);
  destroy_special_npc(&npc_wispel_npc);
}

void npc_special_reset() {
  destroy_special_npc(&npc_hero_npc);
  destroy_wispel_npc();
}

void npc_pre_wake(rvproc* process) {
  npc_process_data* d = data_of(process);
  tarvel_npc_struct* npc = d ? d->owner : nullptr;
  if (!npc) return;
  g_active_npc = npc;
  rvobj* obj = npc_model_object(npc);
  if (obj && !(npc_is_hero_npc(npc) && during_teleport())) {
    s32 priority = NPC_PRIORITY_OPAQUE;
    d->alpha =
        npc_fade_alpha(npc->camera_distance, d->alpha, npc->flags & NPC_CUT_SCENE, &priority);
    npc->alpha = d->alpha;
    npc_set_model_alpha(npc, obj, d->alpha);
    obj_set_all_sobjs_priority(obj, priority);
  }
  npc_resolve_events(npc);
}

void npc_post_sleep(rvproc* process) {
  npc_process_data* d = data_of(process);
  tarvel_npc_struct* npc = d ? d->owner : nullptr;
  if (!npc) return;
  if (rvpdata_anim* a = anim_of(d)) {
    npc->saved_frame = a->cur.frame;
    npc->saved_anim_mode = s32(a->cur.flags);
  }
  rvobj* obj = as_rvobj(item_check(&d->obj));
  auto* shape = reinterpret_cast<collision_obj*>(item_check(&d->shape));
  if (obj) {
    if (npc->flags & NPC_ENGAGED) obj->frame_flags &= u8(~RVOBJ_PIN_BONE);
    if (npc->flags & NPC_REPEL) {
      // The NPC's own cylinder stands aside meanwhile, so that it does not push the NPC.
      if (shape) shape->shape.kind = 0;  // no kind: no test takes it
      const RVVECTOR from{npc->row->pos[0], npc->row->pos[1], npc->row->pos[2]};
      const RVVECTOR motion{obj->pos.x - from.x, obj->pos.y - from.y, obj->pos.z - from.z};
      RVVECTOR pushed{};
      if (npc_repel_against_global_collision_list(&from, &motion, &pushed, 0)) {
        RVVECTOR pos = obj->pos;
        pos.x = pushed.x;
        pos.z = pushed.z;
        obj_set_pos(obj, &pos);
      }
    }
    if (obj->id != FALLING_OBJECT_ID && !(npc_is_hero_npc(npc) && during_teleport()))
      ground_object(obj);
    if (npc->flags & NPC_NO_GROUNDING)
      obj->behaviour &= u8(~RVOBJ_GROUNDED);
    else
      obj->behaviour |= RVOBJ_GROUNDED;
    npc->row->pos[0] = obj->pos.x;
    npc->row->pos[1] = obj->pos.y;
    npc->row->pos[2] = obj->pos.z;
    npc->row->heading = obj->ang.y;
    npc->tile = get_tile_from_position(npc->row->pos);
  }
  if (obj && shape) {
    const RVVECTOR base{npc->row->pos[0], npc->row->pos[1] - SHAPE_BELOW, npc->row->pos[2]};
    build_col_shape_vertical_cylinder(&shape->shape, &base, NPC_SHAPE_RADIUS, NPC_SHAPE_HEIGHT);
  }
  g_active_npc = nullptr;
}

void npc_xfer(tarvel_npc_struct* npc, rvproc_entry* entry, s32 event) {
  if (!npc) return;
  npc_force_state_for_npc(npc, event);
  if (npc->process && rvproc_lives(npc->process) && npc_model_is_ready(npc) &&
      npc->process != aproc)
    xfer_proc(npc->process, entry);
}

void npc_set_anim_proc(rvproc_entry* entry) {
  tarvel_npc_struct* npc = g_active_npc;
  if (!npc || !npc->pdata || !npc->pdata->anim_process || !rvproc_lives(npc->pdata->anim_process))
    return;
  xfer_proc(npc->pdata->anim_process, entry);
}

void initialize_npc_data() {
  g_active_npc = nullptr;
  for (auto& a : npc_fast_anims) a = nullptr;
  const tarvel_map_data* m = tarvel_pdata ? tarvel_pdata->map_data : nullptr;
  const char* art = m ? pool_text(m->npc_tables[0], "NPC art") : nullptr;
  if (!art || !*art) return;
  const char* anims = pool_text(m->npc_tables[1], "NPC animations");
  const char* dialog = pool_text(m->npc_table_3, "dialog strings");
  if (!load_art_section_by_name(NPC_ART_SLOT, art))
    OSReport("the region's NPC art \"%s\" could not be loaded; its NPCs stay without models\n",
             art);
  unload_section_slot(NPC_ANIM_SLOT);
  if (anims && *anims) {
    add_anim_section_by_name_async(NPC_ANIM_SLOT, anims,
                                   reinterpret_cast<addr32<void>*>(npc_fast_anims), NPC_FAST_ANIMS,
                                   0, 1);
    wait_for_slot_load(NPC_ANIM_SLOT);
  }
  if (dialog && *dialog) load_string_bank(DIALOG_BANK_ID, dialog);
}
