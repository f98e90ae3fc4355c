// effects.cpp -- the board's special effects: the numbered effects that the piece and spell
// scripts launch (flames, blood, glows, fades, beams, rings, blasts, the shape-change cloud), the
// attachments that stay on a piece for some turns (the protection markers, the cage) with the
// walks that end them, and the sending of a spell's target piece into a script. Their script
// commands are bound here.

#include <algorithm>
#include <cstring>
#include <iterator>

#include "audio/game/game_sound.h"
#include "boardgame/boardgame.h"
#include "boardgame/effects_local.h"
#include "boardgame/pieces_local.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loading/loading.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "platform/os.h"
#include "scene/art/art.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

#include "arenas/bgnd/bgnd.h"

namespace {

// Process priority of the piece fade made in fade_piece. The FX_PRIORITY_ values below are of
// another sort: they are render priorities for particle effects.
constexpr s32 TINY_PRIORITY = 31;
constexpr pfx_field_id FX_POSITION = 514;  // an effect's position vector
constexpr s32 FX_PRIORITY_FLAMES = 19;
constexpr s32 FX_PRIORITY_PUDDLE = 12;
constexpr s32 FX_PRIORITY_SPURT = 16;
constexpr s32 FX_PRIORITY_GLOW = 18;
constexpr s32 SND_KILL_FLAMES = 0x373, SND_CAGE = 0x390, SND_PROTECTION = 0x398;
constexpr s32 SND_EFFECT_18 = 0x39e, SND_LIFE = 0x3a0;
constexpr u32 BEAM_KIND = 16, EFFECT_KIND = 13;
// A ring is first laid at FLOOR_HEIGHT and each later restart puts it at RING_HEIGHT; ground
// blasts use FLOOR_HEIGHT.
constexpr f32 RING_HEIGHT = 0.02f, FLOOR_HEIGHT = 0.0001f;
// The cage's vertical scale runs from 0 to CAGE_TOP in steps of CAGE_STEP, so it takes about 15
// ticks to rise and about as many to sink.
constexpr f32 CAGE_TOP = 1.5f, CAGE_STEP = 0.1f;
constexpr f32 MARKER_SPIN = 0.065f;

rv_chess_manager_info* manager() { return rv_chess_pdata ? &rv_chess_pdata->manager : nullptr; }
// Without board data the turn counts as 0. Expiry turns are absolute values of this counter, so
// they are compared with it and not counted down.
u32 turn_counter() { return rv_chess_pdata ? rv_chess_pdata->manager.turn_counter : 0; }

// Records hold objects through items because an object may be destroyed while the record still
// exists. Fetch it through here on every use and treat null as gone; do not keep the pointer from
// one tick to the next.
rvobj* live_object(const item& it) {
  rvhdr* h = item_check(&it);
  return h ? as_rvobj(h) : nullptr;
}

// The bounds test comes before rvc_cell, so a piece standing off the board gives null here and not
// a cell outside the array.
rv_chess_cell* board_cell(s32 x, s32 y) {
  if (!rv_chess_pdata || !rv_chess_pdata->board || !rvc_on_board(x, y)) return nullptr;
  return rvc_cell(rv_chess_pdata->board, x, y);
}

// What an effect acts on: the piece (possibly none) and the cell (the piece's own when there is
// a piece, else the target cell; none outside the board or without a running spell).
struct fx_target {
  rv_chess_piece* piece = nullptr;
  rv_chess_cell* cell = nullptr;
};

// The running spell's target cell t (0 or 1), or null.
rv_chess_cell* spell_target_cell(s32 t) {
  // The answer is null when there is no board data, no running spell or a target number other than
  // 0 or 1. The low byte alone of each stored coordinate counts: 0x0103 is read as 3. board_cell
  // then rejects what lies off the board.
  const rv_chess_manager_info* m = manager();
  const rv_chess_spell_record* spell = m ? m->spell_record : nullptr;
  if (!spell || t < 0 || t > 1) return nullptr;
  return board_cell(s32(spell->target_x[t] & 0xFF), s32(spell->target_y[t] & 0xFF));
}

// For a spell target the cell is found first and the piece is whoever stands on it; an empty cell
// is kept with a null piece. For the active piece it goes the other way round.
fx_target resolve_target(s32 target) {
  fx_target out;
  if (target == RVC_FX_ACTIVE_PIECE) {
    out.piece = g_active_piece;
  } else {
    out.cell = spell_target_cell(target);
    out.piece = out.cell ? out.cell->piece : nullptr;
  }
  // A piece's own coordinates have the last word on the cell, so if they lie off the board the
  // cell becomes null even though a piece was found.
  if (out.piece) out.cell = board_cell(out.piece->x, out.piece->y);
  return out;
}

RwRGBA white(u8 alpha) { return RwRGBA{255, 255, 255, alpha}; }

// Callers pass 255 minus a growing product, which can fall below zero. Without the clamp the cast
// to u8 would wrap, and -20 would show as 236, nearly opaque, at the end of a fade.
void set_alpha(rvobj* obj, s32 alpha) {
  if (!obj) return;
  const RwRGBA c = white(u8(std::clamp(alpha, 0, 255)));
  obj_set_color_for_all_materials(obj, &c);
}

// ---- Common steps ------------------------------------------------------------------------------

void place_effect(const char* name, const RVVECTOR& at, s32 priority) {
  // The effect is looked up by name and not created, so launching the same name again moves and
  // restarts the effect that is already there. The position is written before the emission
  // resumes, so that new particles start at the new place. An unknown name does nothing.
  const fx_handle effect = fx_by_owner(name, FX_OWNER_ARENA);
  if (!effect) return;
  fx_set_param_v3(effect, FX_POSITION, at.x, at.y, at.z);
  fx_reset(effect);
  fx_resume_emit(effect);
  fx_set_render_priority(effect, priority);
}

// Works on the active piece whatever target the launch was given, which is why the effects that
// use it ask for NEED_ACTIVE.
void start_on_bone(const char* name, s32 bone) {
  if (!g_active_piece || !g_active_piece->object) return;
  bgnd_launch_fx_at_bid_of_rvobj(name, g_active_piece->object, bone);
}

void pause_effect(const char* name) {
  if (const fx_handle effect = fx_by_owner(name, FX_OWNER_ARENA)) fx_pause_emit(effect);
}

void set_priority(const char* name, s32 priority) {
  if (const fx_handle effect = fx_by_owner(name, FX_OWNER_ARENA))
    fx_set_render_priority(effect, priority);
}

// A single-piece fade toward `target` alpha after `delay` ticks by `step` a tick; the piece's
// model starts from full white.
void fade_piece(rv_chess_piece* piece, s32 target, s32 delay, s32 step) {
  // The step carries the direction: effect 19 goes from 255 toward 0 by -3, which is 85 steps,
  // while a fade toward 255 has a positive step. If the process cannot be made, the function
  // returns before it touches the model, so the piece keeps the look it had.
  if (!piece) return;
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_tinystack(RVC_PIECE_FADE_PID, TINY_PRIORITY,
                                        p_rv_chess_fade_single_piece,
                                        sizeof(rv_chess_fade_piece_pdata), &data) ||
      !data)
    return;
  // The new process reads this record on its first run, so every field has to be filled before
  // control returns to the process system. The piece is held as a plain pointer, not through an
  // item.
  auto* r = reinterpret_cast<rv_chess_fade_piece_pdata*>(data);
  r->piece = piece;
  std::fill(std::begin(r->colour), std::end(r->colour), u8(255));
  r->target = target;
  r->delay = delay;
  r->step = step;
  set_alpha(piece->object, 255);
}

RVVECTOR cell_position(const rv_chess_cell* cell) {
  return {cell->position[0], cell->position[1], cell->position[2]};
}

RVVECTOR bone_position(const rvobj* obj, s32 bone) {
  RVVECTOR v{};
  get_bone_world_pos(obj, bone, &v);
  return v;
}

// Bits 14 and 15 of the handle hold its kind; they are cleared and set to the emitter kind, and
// the emitter number goes in from bit 16 up. Number 3 adds 0x30000. The upper bits are merged in
// without being cleared, so the handle passed in must be that of the whole effect, with no emitter
// number in it yet.
fx_handle emitter_handle(fx_handle effect, s32 n) {
  return (effect & ~(3u << 14)) | FX_KIND_EMITTER << 14 | u32(n) << 16;
}

// A model of the board art's effect slot, or null.
rvobj* load_fx_model(const char* name) {
  // The caller owns the model. It must either destroy it or hand it to a process that will, as the
  // failure paths of the beam, ring and blast starters show.
  return load_named_model_from_slot(RVC_BOARD_ART_SLOT, name, RVC_FX_OBJECT_ID, 0);
}

// A flat model drawn over the floor: its sub-objects made, kind word 13, priority 9, its first
// sub-object neither testing nor writing depth, on the foreground list.
void prepare_floor_model(rvobj* obj) {
  // The sub-objects have to exist before the next steps, since the priority and the depth flags
  // are set on them. With depth testing off, the draw priority decides what the flat model covers.
  // The object goes on the foreground list last, when it is fully set up.
  obj_create_sobjs(obj);
  obj->further_words[0] = EFFECT_KIND;
  obj_set_all_sobjs_priority(obj, 9);
  if (rvsobj* s = obj_first_sobj(obj)) s->render |= RVSOBJ_NO_ZTEST | RVSOBJ_NO_ZWRITE;
  obj->motion |= RVOBJ_POS_CHANGED;
  insert_fgnd_rvobj(obj);
}

// Spreads the 255 levels of alpha over the growth steps left after the fade begins. For rings,
// (4.0 - 2.75) / 0.055 gives 22 whole steps and 255 / 22 an alpha step of 11; for a small blast,
// (4.0 - 2.5) / 0.2 gives 7 steps of 36. If less than one step remains, the whole alpha goes at
// once, which also avoids a division by zero.
s32 alpha_step_for(f32 largest, f32 fade_start, f32 step) {
  const s32 steps = s32((largest - fade_start) / step);
  return steps > 0 ? 255 / steps : 255;
}

// ---- Attachments -------------------------------------------------------------------------------

tracked_sound* live_sound(const item& it) {
  rvhdr* h = item_check(&it);
  return h ? reinterpret_cast<tracked_sound*>(h) : nullptr;
}

// The sound is taken out of the manager's list before its data is destroyed, so the list is not
// left with a dead entry. The item is then cleared while the flag stays set; a second call finds
// no live sound and does no harm, so hiding and later releasing the same attachment works.
void end_sound(rv_chess_attached_effect* a) {
  if (!(a->flags & RVC_ATTACH_SOUND)) return;
  if (tracked_sound* t = live_sound(a->sound)) {
    if (rv_chess_manager_info* m = manager()) stop_tracked_sound(&m->tracked_sounds, t);
    rvhdr_destroy(&t->hdr);
  }
  item_clear(&a->sound);
}

void pause_emitter(const rv_chess_attached_effect* a) {
  if ((a->flags & RVC_ATTACH_EMITTER) && a->emitter) fx_pause_emit(a->emitter);
}

// The payload is zeroed, so a fresh attachment has no flags, no emitter and no items. It belongs
// to the caller until rv_insert puts it on a piece's list; each path that gives up before that has
// to destroy it.
rv_chess_attached_effect* new_attachment() {
  rvhdr* h = get_rvpdata_generic(sizeof(rv_chess_attached_effect));
  if (!h) return nullptr;
  zero_pdata_payload(sizeof(rv_chess_attached_effect), h);
  return reinterpret_cast<rv_chess_attached_effect*>(h);
}

// Calls fn on every live attachment of the piece; fn may destroy the attachment it is given.
template <class F>
void each_attachment(rv_chess_piece* piece, F fn) {
  if (!piece) return;
  for (rvptr* node = first_rvptr(&piece->attachments); node;) {
    // The following node is read before fn runs, because fn may destroy the current attachment.
    // For the same reason fn must leave the other attachments of the piece alone.
    rvptr* next = next_rvptr(node);
    if (rv_chess_attached_effect* a = rv_chess_attachment(node->target)) fn(a);
    node = next;
  }
}

}  // namespace

// A list node can point at data that has been destroyed; an instance of zero marks that, and
// callers get null and skip the node.
rv_chess_attached_effect* rv_chess_attachment(rvhdr* target) {
  return target && target->instance ? reinterpret_cast<rv_chess_attached_effect*>(target) : nullptr;
}

void rv_chess_end_protections(rv_chess_piece* piece) {
  // Ends the markers before their time, whatever their expiry turn. A cage on the same piece is
  // passed over by the kind test. Emission and sound are stopped first, while the attachment still
  // holds their handles.
  each_attachment(piece, [](rv_chess_attached_effect* a) {
    if (a->kind != RVC_ATTACH_PROTECTION) return;
    pause_emitter(a);
    end_sound(a);
    if (a->flags & RVC_ATTACH_OBJECT) {
      item_destroy(&a->object);
      rvhdr_destroy(&a->hdr);
    }
  });
}

void rv_chess_update_attachments(rv_chess_piece* piece) {
  if (!piece) return;
  // The turn and the cell are taken once for the whole walk. A piece off the board has a null
  // cell: its timed attachments still expire, but none of them is moved.
  const u32 turn = turn_counter();
  const rv_chess_cell* cell = board_cell(piece->x, piece->y);
  each_attachment(piece, [turn, cell](rv_chess_attached_effect* a) {
    // The comparison is strict, so the expiry turn itself still counts. A protection of 3 turns
    // begun on turn 10 expires on 13, lasts through turn 13 and goes on the first update at turn
    // 14. The cage does not carry the timed flag; its own process watches its expiry.
    if ((a->flags & RVC_ATTACH_TIMED) && a->expiry_turn < turn) {
      pause_emitter(a);
      end_sound(a);
      // The cage model belongs to the team and is used again for later imprisonments, so an
      // attachment of that kind must not destroy it.
      if ((a->flags & RVC_ATTACH_OBJECT) && a->kind != RVC_ATTACH_IMPRISONMENT)
        item_destroy(&a->object);
      rvhdr_destroy(&a->hdr);
      return;
    }
    rvobj* obj = live_object(a->object);
    if (!obj || !cell) return;
    // The height is left alone, because the three protection markers hang at different heights and
    // would otherwise fall onto one another.
    obj->pos.x = cell->position[0];
    obj->pos.z = cell->position[2];
    obj->motion |= RVOBJ_POS_CHANGED;
  });
}

void rv_chess_release_attachments(rv_chess_piece* piece) {
  if (!piece) return;
  each_attachment(piece, [](rv_chess_attached_effect* a) {
    pause_emitter(a);
    end_sound(a);
    if (!(a->flags & RVC_ATTACH_OBJECT)) return;
    if (a->kind == RVC_ATTACH_IMPRISONMENT) {
      // The cage is not destroyed here, as it is the team's. The largest possible turn keeps
      // p_rv_chess_imprison out of its lowering branch. Once the list is destroyed below, that
      // process finds its attachment gone, hides the cage and ends.
      a->expiry_turn = u32(-1);
      return;
    }
    item_destroy(&a->object);
    rvhdr_destroy(&a->hdr);
  });
  // Comes after the walk, which still needs the nodes, and takes what is left on the list, the
  // imprisonment among it.
  destroy_list(&piece->attachments);
}

void rv_chess_hide_attachments(rv_chess_piece* piece) {
  // Takes away what can be seen and heard but leaves the attachments on the list with their expiry
  // turns, so they can still be saved, updated or released afterwards.
  each_attachment(piece, [](rv_chess_attached_effect* a) {
    pause_emitter(a);
    end_sound(a);
    if (a->flags & RVC_ATTACH_OBJECT)
      if (rvobj* obj = live_object(a->object)) hide_obj(obj);
  });
}

u32 rv_chess_save_attachments(const rv_chess_piece* piece, rv_chess_saved_effect* out) {
  if (!piece || !out) return 0;
  u32 n = 0;
  // The list helpers take a non-const list; the walk here changes nothing, so the piece can stay
  // const for callers.
  auto* list = const_cast<rvlist*>(&piece->attachments);
  // At most RVC_SAVED_EFFECTS entries are written, and out must have room for that many. Entries
  // from the returned count on are left untouched. One protection makes up to three attachments,
  // so it can fill three entries with the same kind and turn.
  for (rvptr* node = first_rvptr(list); node && n < u32(RVC_SAVED_EFFECTS);
       node = next_rvptr(node)) {
    const rv_chess_attached_effect* a = rv_chess_attachment(node->target);
    if (!a) continue;
    // The turn saved is the absolute expiry and not the number of turns left, so it has meaning
    // only against the matching turn counter.
    out[n++] = {a->kind, a->expiry_turn};
  }
  return n;
}

// ---- Imprisonment ------------------------------------------------------------------------------

void start_imprison_effect(rv_chess_piece* piece, s32 turns) {
  // Puts the team's own cage over the piece and ties three things together: an attachment on the
  // piece's list, the shared model and a process that raises and lowers it. The model is borrowed,
  // so the failure paths hide it and destroy the attachment alone.
  if (!piece || piece->side >= RVC_SIDES || !rv_chess_pdata) return;
  rv_chess_team* team = rv_chess_pdata->teams[piece->side];
  rv_chess_cell* cell = board_cell(piece->x, piece->y);
  if (!team || !cell) return;
  rv_chess_attached_effect* a = new_attachment();
  if (!a) return;
  rvobj* cage = live_object(team->imprison_model);
  if (!cage) {
    rvhdr_destroy(&a->hdr);
    return;
  }
  item_set(&a->object, &cage->hdr);
  a->kind = RVC_ATTACH_IMPRISONMENT;
  // With turn 10 and 3 turns this gives 13: the process holds the cage up through turn 13 and
  // starts to lower it on 14.
  a->expiry_turn = turn_counter() + u32(turns);
  a->flags = RVC_ATTACH_OBJECT;

  // A vertical scale of 0 makes the cage flat at first; the process then lets it grow out of the
  // floor.
  const RVVECTOR flat = {1.0f, 0.0f, 1.0f};
  obj_set_scale(cage, &flat);
  cage->motion |= RVOBJ_POS_CHANGED;
  const RVVECTOR at = cell_position(cell);
  obj_set_pos(cage, &at);
  update_rvobj(cage);
  if (!is_load_meter_active()) snd_req(SND_CAGE);
  cage->pos.y = 0.0f;
  unhide_obj(cage);

  // Up to this point the attachment is on no list, so rvhdr_destroy is enough to drop it. After
  // the insertion it has to be pulled off the list as well, which is why the later failure uses
  // rv_pull_destroy.
  if (!rv_insert(&a->hdr, &piece->attachments)) {
    hide_obj(cage);
    rvhdr_destroy(&a->hdr);
    return;
  }
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_tinystack(RVC_PIECE_PID, RVC_PIECE_PRIORITY, p_rv_chess_imprison,
                                        sizeof(rv_chess_imprison_pdata), &data) ||
      !data) {
    // Without its process the cage would stand for ever and the attachment never end.
    OSReport("duelforge: the cage's process could not be made; the imprisonment ends\n");
    hide_obj(cage);
    rv_pull_destroy(&a->hdr, &piece->attachments);
    return;
  }
  auto* r = reinterpret_cast<rv_chess_imprison_pdata*>(data);
  // The process keeps its own item for the cage beside the one in the attachment. When the
  // attachment has been destroyed with its piece's list, this second item is the one way left to
  // reach the model and hide it.
  item_set(&r->attachment, &a->hdr);
  r->piece = piece;
  item_set(&r->cage, &cage->hdr);
}

f32 p_rv_chess_imprison() {
  // Runs once a tick; returning 1.0 asks for another run and -1.0 ends the process. The attachment
  // is checked first, since it decides whether the cage still has an owner.
  auto* r = reinterpret_cast<rv_chess_imprison_pdata*>(apdata);
  if (!r) return -1.0f;
  rvhdr* ah = item_check(&r->attachment);
  rv_chess_attached_effect* a = ah ? reinterpret_cast<rv_chess_attached_effect*>(ah) : nullptr;
  rvobj* cage = a ? live_object(a->object) : nullptr;
  if (!a) {
    // The attachment went with its piece's list: the cage goes out of sight with it.
    if (rvobj* c = live_object(r->cage)) hide_obj(c);
    return -1.0f;
  }
  // With the model gone there is nothing left to lower, so the attachment is ended at once and
  // does not wait for its turn.
  if (!cage) {
    if (r->piece)
      rv_pull_destroy(&a->hdr, &r->piece->attachments);
    else
      rvhdr_destroy(&a->hdr);
    return -1.0f;
  }
  RVVECTOR scale;
  obj_get_scale(cage, &scale);
  // While the imprisonment lasts, this branch raises the cage and then holds it: min stops the
  // scale at CAGE_TOP however the float steps add up.
  if (turn_counter() <= a->expiry_turn) {
    scale.y = std::min(scale.y + CAGE_STEP, CAGE_TOP);
    obj_set_scale(cage, &scale);
    return 1.0f;
  }
  // The scale equals CAGE_TOP just before the first lowering step, so the sound is asked for once
  // and not on each tick of the descent. A cage whose time runs out before it is fully up sinks
  // without it.
  if (scale.y == CAGE_TOP && !is_load_meter_active()) snd_req(SND_CAGE);
  if (scale.y > 0.0f) {
    scale.y -= CAGE_STEP;
    obj_set_scale(cage, &scale);
  }
  // The test is made after the step and allows for values below zero, because repeated float
  // subtraction need not land on 0 exactly.
  if (scale.y <= 0.0f) {
    hide_obj(cage);
    if (r->piece)
      rv_pull_destroy(&a->hdr, &r->piece->attachments);
    else
      rvhdr_destroy(&a->hdr);
    return -1.0f;
  }
  return 1.0f;
}

// ---- Protection --------------------------------------------------------------------------------

void start_protect_effect(rv_chess_piece* piece, s32 turns) {
  // Works in three passes: make the attachments, start the side's three particle effects and link
  // them, then put the complete ones on the piece's list. A marker that fails is dropped alone and
  // the others go on.
  if (!piece || piece->side >= RVC_SIDES) return;
  const rv_chess_cell* cell = board_cell(piece->x, piece->y);
  if (!cell) return;
  static const char* const kNames[RVC_SIDES][3] = {{"blip_1", "blip_2", "blip_3"},
                                                   {"blip_4", "blip_5", "blip_6"}};
  static constexpr f32 kHeights[3] = {2.0f, 3.0f, 1.0f};
  rv_chess_attached_effect* made[3] = {};
  for (s32 i = 0; i < 3; ++i) made[i] = new_attachment();

  for (s32 i = 0; i < 3; ++i) {
    const fx_handle effect = fx_by_owner(kNames[piece->side][i], FX_OWNER_ARENA);
    pfx* p = pfx_from_handle(effect);
    fx_reset(effect);
    rvobj* obj = nullptr;
    if (p) {
      // An effect that already has an object on its emitter keeps it, and a new object is made
      // just when there is none. Starting the effect again therefore does not pile up objects.
      rvhdr* bound = pfx_get_emitter_obj(p, 0);
      obj = bound ? as_rvobj(bound) : pfx_bind_to_new_obj(p, FX_LAUNCH_OBJ_ID);
    }
    if (obj) {
      obj->motion |= RVOBJ_POS_CHANGED;
      // The markers stand over the middle of the cell at heights 2, 3 and 1, in the order of their
      // names.
      const RVVECTOR at = {cell->position[0], kHeights[i], cell->position[2]};
      obj_set_pos(obj, &at);
      update_rvobj(obj);
      fx_resume_emit(effect);
    }
    if (rv_chess_attached_effect* a = made[i]) {
      if (obj) item_set(&a->object, &obj->hdr);
      a->emitter = effect;
    }
  }

  for (s32 i = 0; i < 3; ++i) {
    rv_chess_attached_effect* a = made[i];
    if (!a) continue;
    a->kind = RVC_ATTACH_PROTECTION;
    a->flags = RVC_ATTACH_TIMED | RVC_ATTACH_EMITTER | RVC_ATTACH_OBJECT;
    a->expiry_turn = turn_counter() + u32(turns);
    item_clear(&a->sound);
    rvobj* obj = live_object(a->object);
    // An attachment is of use only with a live object and a place on the list. Setting made[i] to
    // null matters for index 0, since the sound below is hung on that one.
    if (!obj || !rv_insert(&a->hdr, &piece->attachments)) {
      rvhdr_destroy(&a->hdr);
      made[i] = nullptr;
      continue;
    }
    // Each marker starts at angle zero and turns about the vertical axis by MARKER_SPIN.
    obj->motion |= RVOBJ_ANG_VEL | RVOBJ_ANG_SET;
    obj->ang = {0.0f, 0.0f, 0.0f};
    obj->ang_vel = {0.0f, MARKER_SPIN, 0.0f};
  }

  // One sound serves all three markers and is owned by the first, so ending that attachment ends
  // the sound. If the first marker could not be made, the protection is silent.
  rv_chess_attached_effect* first = made[0];
  rv_chess_manager_info* m = manager();
  if (!first || !m) return;
  tracked_sound* t = get_sound_tracker_data();
  if (!t) return;
  t->id = SND_PROTECTION;
  t->position = cell_position(cell);
  t->far_distance = 60.0f;
  t->near_distance = 38.0f;
  t->pan = 1;
  t->enabled = 1;
  t->owner = 0;
  make_new_tracked_sound(&m->tracked_sounds, t);
  item_set(&first->sound, &t->hdr);
  // Set last, when the item points at the sound, because end_sound looks at the flag before it
  // uses the item.
  first->flags |= RVC_ATTACH_SOUND;
}

// ---- Light beams -------------------------------------------------------------------------------

void start_gnd_light_beam_effect(const RVVECTOR& position, const char* model, s32 fade_step,
                                 s32 mode, f32 spread_max, f32 spread_initial, f32 spread_step,
                                 f32 spread_start, f32 rise_max, f32 rise_initial, f32 rise_step,
                                 f32 rise_start, f32 duration) {
  // The model is loaded before the process is made, so a failure of the process has to destroy it
  // here; afterwards the process record holds it and p_gnd_light_beam_fx destroys it at the end.
  rvobj* obj = load_fx_model(model);
  if (!obj) return;
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_tinystack(RVC_FX_PID, RVC_FX_PRIORITY, p_gnd_light_beam_fx,
                                        sizeof(rv_chess_beam_pdata), &data) ||
      !data) {
    rvhdr_destroy(&obj->hdr);
    return;
  }
  zero_pdata_payload(sizeof(rv_chess_beam_pdata), data);
  auto* r = reinterpret_cast<rv_chess_beam_pdata*>(data);
  item_set(&r->model, &obj->hdr);
  std::fill(std::begin(r->colour), std::end(r->colour), u8(255));
  r->age = 0.0f;
  r->duration = duration;
  r->spread_start = spread_start;
  r->spread_max = spread_max;
  r->spread_step = spread_step;
  r->rise_start = rise_start;
  r->rise_max = rise_max;
  r->rise_step = rise_step;
  r->fade_step = fade_step;

  obj_set_pos(obj, &position);
  // One spread value serves both x and z, so the beam stays equally wide both ways, and the rise
  // is the y scale.
  const RVVECTOR scale = {spread_initial, rise_initial, spread_initial};
  obj_set_scale(obj, &scale);
  obj_create_sobjs(obj);
  rvsobj* s = obj_first_sobj(obj);
  // Mode 0 is the standing beam: it still tests depth but does not write it, is drawn at priority
  // 19 and scrolls its texture one way. The other mode is for a flat decal: no depth test or
  // write, priority 9, and the scroll runs in the opposite direction.
  if (mode == 0) {
    obj->further_words[0] = BEAM_KIND;
    if (s) {
      sobj_no_zwrite(s);
      sobj_set_priority(s, 19);
    }
    obj->further_words[0] = EFFECT_KIND;
    obj->motion |= RVOBJ_POS_CHANGED;
    insert_fgnd_rvobj(obj);
    if (s) sobj_start_uv_scroll(&obj->hdr, &s->hdr, 0.0f, 0.02f, 0.0f, 0.0f);
  } else {
    obj->further_words[0] = EFFECT_KIND;
    if (s) {
      sobj_set_priority(s, 9);
      s->render |= RVSOBJ_NO_ZTEST | RVSOBJ_NO_ZWRITE;
    }
    obj->motion |= RVOBJ_POS_CHANGED;
    insert_fgnd_rvobj(obj);
    if (s) sobj_start_uv_scroll(&obj->hdr, &s->hdr, 0.0f, -0.02f, 0.0f, 0.0f);
  }
  update_rvobj(obj);
}

f32 p_gnd_light_beam_fx() {
  auto* r = reinterpret_cast<rv_chess_beam_pdata*>(apdata);
  if (!r) return -1.0f;
  // Age counts runs of the process and is not scaled by the game speed, so the start and duration
  // values of the beam rows are in ticks.
  r->age += 1.0f;
  rvobj* obj = live_object(r->model);
  if (!obj) return -1.0f;
  if (r->age > r->duration) {
    // The strict comparison keeps the u8 alpha from wrapping below zero. The resurrection beam has
    // duration 135 and step 5: it drops to 250 on tick 136, reaches 5 on tick 185, and on tick 186
    // the model is destroyed and the process ends.
    if (r->colour[3] > r->fade_step) {
      r->colour[3] = u8(r->colour[3] - r->fade_step);
      const RwRGBA c = {r->colour[0], r->colour[1], r->colour[2], r->colour[3]};
      obj_set_color_for_all_materials(obj, &c);
    } else {
      item_destroy(&r->model);
      return -1.0f;
    }
  }
  RVVECTOR scale;
  obj_get_scale(obj, &scale);
  // Growth goes on during the fade as well. The last step is cut back to the maximum, so 0.1
  // growing by 0.03 ends at 1.25 and not just above it. A row whose initial spread equals its
  // maximum, such as the decal's 1.5, keeps its size.
  if (r->age >= r->spread_start && scale.x < r->spread_max) {
    scale.x += r->spread_step;
    scale.z += r->spread_step;
    if (scale.x > r->spread_max) scale.x = scale.z = r->spread_max;
  }
  if (r->age >= r->rise_start && scale.y < r->rise_max)
    scale.y = std::min(scale.y + r->rise_step, r->rise_max);
  obj_set_scale(obj, &scale);
  return 1.0f;
}

// ---- Rings -------------------------------------------------------------------------------------

namespace {

// Ring i starts again from its initial scale at the record's position, shown at full alpha; a
// ring whose model is gone stays inactive.
void restart_ring(rv_chess_rings_pdata* r, s32 i) {
  r->fade_counts[i] = 0;
  // The count is chosen so that count times step continues from the initial scale with one step
  // added. With 1.0 and 0.055 it is about 19.18, which gives a size of 1.055 on the next tick.
  r->growth_counts[i] = 1.0f + r->initial_scale / r->scale_step;
  rvobj* obj = live_object(r->rings[i]);
  r->active[i] = obj ? 1 : 0;
  if (!obj) return;
  const RVVECTOR at = {r->position.x, RING_HEIGHT, r->position.z};
  obj_set_pos(obj, &at);
  const RVVECTOR scale = {r->scale.x * r->initial_scale, r->scale.y * r->initial_scale,
                          r->scale.z * r->initial_scale};
  obj_set_scale(obj, &scale);
  unhide_obj(obj);
  update_rvobj(obj);
  // The ring may come from a finished fade and be almost clear, so its alpha has to be put back
  // before it grows again.
  set_alpha(obj, 255);
}

}  // namespace

void start_magic_rings_effect(const RVVECTOR& position, const RVVECTOR& scale, const char* model,
                              s32 ticks, f32 initial_scale, f32 largest_scale, f32 fade_scale,
                              f32 scale_step) {
  // The step is a divisor below, and a ring that does not grow would not reach its largest scale,
  // so zero and negative steps are refused before anything is loaded.
  if (scale_step <= 0.0f) return;
  rvobj* rings[2] = {load_fx_model(model), load_fx_model(model)};
  // Both models are needed. If just one could be loaded it is destroyed again, so that nothing
  // stays behind.
  if (!rings[0] || !rings[1]) {
    for (rvobj* o : rings)
      if (o) rvhdr_destroy(&o->hdr);
    return;
  }
  rvhdr* data = nullptr;
  rvproc* process = _create_rvproc_generic_tinystack(RVC_FX_PID, RVC_FX_PRIORITY, p_magic_rings_fx,
                                                     sizeof(rv_chess_rings_pdata), &data);
  if (!process || !data) {
    for (rvobj* o : rings) rvhdr_destroy(&o->hdr);
    return;
  }
  zero_pdata_payload(sizeof(rv_chess_rings_pdata), data);
  auto* r = reinterpret_cast<rv_chess_rings_pdata*>(data);
  r->largest_scale = largest_scale;
  r->fade_scale = fade_scale;
  r->scale_step = scale_step;
  r->alpha_step = alpha_step_for(largest_scale, fade_scale, scale_step);
  r->ticks_left = ticks;
  r->second_started = 0;
  r->position = {position.x, RING_HEIGHT, position.z};
  r->initial_scale = initial_scale;
  r->scale = scale;
  for (s32 i = 0; i < 2; ++i) {
    rvobj* obj = rings[i];
    r->fade_counts[i] = 0;
    r->growth_counts[i] = 1.0f + initial_scale / scale_step;
    r->active[i] = 0;
    // The item lets the process notice that a ring has gone; ownership lies with the process's
    // data list, so the process can end without destroying the rings itself.
    item_set(&r->rings[i], &obj->hdr);
    // The rings go with the process; the record stays its first data object.
    rv_append(&obj->hdr, &process->data_list);
    prepare_floor_model(obj);
    const RVVECTOR at = {r->position.x, FLOOR_HEIGHT, r->position.z};
    obj_set_pos(obj, &at);
    const RVVECTOR s = {scale.x * initial_scale, scale.y * initial_scale, scale.z * initial_scale};
    obj_set_scale(obj, &s);
    update_obj_pos(obj);
  }
  // The first ring is active at once. The second stays hidden and inactive until the first begins
  // to fade, which makes the rings follow each other.
  r->active[0] = 1;
  unhide_obj(rings[0]);
  hide_obj(rings[1]);
}

f32 p_magic_rings_fx() {
  auto* r = reinterpret_cast<rv_chess_rings_pdata*>(apdata);
  if (!r) return -1.0f;
  // This is the time in which rings may start again, not the life of the effect. After it reaches
  // 0 a running ring still finishes its growth and then stops.
  if (r->ticks_left > 0) --r->ticks_left;
  for (s32 i = 0; i < 2; ++i) {
    if (!r->active[i]) continue;
    rvobj* obj = live_object(r->rings[i]);
    if (!obj) r->active[i] = 0;
    const f32 s = r->growth_counts[i] * r->scale_step;
    // A cycle ends when the ring is too large or its alpha is used up, whichever comes first,
    // since growth follows the game speed and the fade count does not. At speed 1 the standard
    // rings pass 4.0 on tick 55 of a cycle, when 1 + 55 * 0.055 is 4.025.
    if (s > r->largest_scale || r->fade_counts[i] * r->alpha_step > 255) {
      if (r->ticks_left == 0)
        r->active[i] = 0;
      else
        restart_ring(r, i);
      continue;
    }
    if (s >= r->fade_scale) {
      // Happens once, at the first fade: on tick 32 of the standard rings at speed 1, when the
      // size is 2.76. From then on each ring restarts itself. Ring 1 comes later in this same
      // loop, so it takes its first step in the tick in which it is started.
      if (!r->second_started) {
        restart_ring(r, 1);
        r->second_started = 1;
      }
      set_alpha(obj, 255 - r->fade_counts[i] * r->alpha_step);
      ++r->fade_counts[i];
    }
    if (obj) {
      RVVECTOR scale;
      obj_get_scale(obj, &scale);
      scale.x = scale.z = s;
      obj_set_scale(obj, &scale);
    }
    r->growth_counts[i] += rv_game_speed();
  }
  return r->active[0] || r->active[1] ? 1.0f : -1.0f;
}

// ---- Ground blasts -----------------------------------------------------------------------------

void start_gnd_blast(rv_chess_piece* piece, const RVVECTOR& scale, u32 big, f32 initial_scale) {
  // The blast lies at the middle of the piece's cell and not at the model's position, so a piece
  // that is off the board gets none.
  const rv_chess_cell* cell = piece ? board_cell(piece->x, piece->y) : nullptr;
  if (!cell) return;
  rvobj* obj = load_fx_model("GND_BLAST");
  if (!obj) return;
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_nostack(RVC_FX_PID, RVC_FX_PRIORITY, p_gnd_blast,
                                      sizeof(rv_chess_blast_pdata), &data) ||
      !data) {
    rvhdr_destroy(&obj->hdr);
    return;
  }
  zero_pdata_payload(sizeof(rv_chess_blast_pdata), data);
  prepare_floor_model(obj);
  // prepare_floor_model has written EFFECT_KIND here; the blast replaces it with 0, so this line
  // has to stay after that call.
  obj->further_words[0] = 0;
  auto* r = reinterpret_cast<rv_chess_blast_pdata*>(data);
  item_set(&r->model, &obj->hdr);
  r->piece = piece;
  r->largest_scale = big ? 6.0f : 4.0f;
  r->fade_scale = 2.5f;
  r->scale_step = 0.2f;
  r->alpha_step = alpha_step_for(r->largest_scale, r->fade_scale, r->scale_step);
  r->fade_count = 0;
  r->big = big ? 1 : 0;
  // Same rule as for the rings: an initial scale of 1.0 with step 0.2 gives a count of 6, and so a
  // size of 1.2 on the first tick.
  r->growth_count = 1.0f + initial_scale / r->scale_step;
  const RVVECTOR at = {cell->position[0], FLOOR_HEIGHT, cell->position[2]};
  obj_set_pos(obj, &at);
  const RVVECTOR s = {scale.x * initial_scale, scale.y * initial_scale, scale.z * initial_scale};
  obj_set_scale(obj, &s);
  update_obj_pos(obj);
  unhide_obj(obj);
}

f32 p_gnd_blast() {
  auto* r = reinterpret_cast<rv_chess_blast_pdata*>(apdata);
  if (!r) return -1.0f;
  const f32 s = r->growth_count * r->scale_step;
  rvobj* obj = live_object(r->model);
  // Checked before any drawing step; past the largest scale the blast destroys its model and ends.
  if (s > r->largest_scale) {
    item_destroy(&r->model);
    return -1.0f;
  }
  if (s >= r->fade_scale) {
    // A big blast sends a small one after it when it starts to fade. Clearing the flag keeps this
    // from happening again on the following ticks, and the second blast is started with big at 0,
    // so the chain stops there.
    if (r->big) {
      start_gnd_blast(r->piece, {1.0f, 1.0f, 1.0f}, 0, 1.0f);
      r->big = 0;
    }
    set_alpha(obj, 255 - r->fade_count * r->alpha_step);
    ++r->fade_count;
  }
  if (obj) {
    RVVECTOR scale;
    obj_get_scale(obj, &scale);
    scale.x = scale.z = s;
    obj_set_scale(obj, &scale);
  }
  r->growth_count += rv_game_speed();
  return 1.0f;
}

// ---- The shape-change cloud --------------------------------------------------------------------

void rv_chess_do_smoke_effect() {
  // The cloud is built around the active piece; effect 16 reaches it without using the target.
  rvobj* model = g_active_piece ? g_active_piece->object : nullptr;
  if (!model) return;
  static constexpr s32 kBones[10] = {0, 12, 13, 14, 15, 4, 5, 7, 8, 6};
  static const char* const kNames[2] = {"hero_transform_smoke", "hero_transform_explode"};
  for (s32 k = 0; k < 2; ++k) {
    const fx_handle effect = fx_by_owner(kNames[k], FX_OWNER_ARENA);
    pfx* p = pfx_from_handle(effect);
    if (!p) continue;
    // The effect's first emitter gets an object of its own, put at the place of bone 10 at this
    // moment. The ten numbered emitters below are bound to the model's bones instead.
    if (const fx_handle first = fx_next_emitter(effect)) {
      if (rvobj* obj = pfx_bind_emitter_num_to_new_obj(p, RVC_CLOUD_OBJECT_ID,
                                                       emitter_id_from_handle(first))) {
        const RVVECTOR at = bone_position(model, 10);
        obj_set_pos(obj, &at);
        if (k == 0) update_rvobj(obj);
      }
      fx_restart_emit(first);
    }
    for (s32 n = 1; n <= 10; ++n) {
      // Emitter numbers start at 1 and the table at 0: emitter 1 goes to bone 0 and emitter 6 to
      // bone 4. Each is bound before it is restarted, so it emits from its bone from the start.
      pfx_bind_emitter_num_to_obj_bone(p, model, kBones[n - 1], n);
      fx_restart_emit(emitter_handle(effect, n));
    }
  }
}

// ---- The entry ---------------------------------------------------------------------------------

namespace {

// These bits can be combined, and a launch goes ahead when each bit set for the effect is met.
// Effect 20 needs both the target's model and the active piece's, for example. An effect with 0 is
// let through and does its own checks.
enum fx_need : u8 {
  NEED_CELL = 0x01,    // the cell's position
  NEED_PIECE = 0x02,   // the piece's model
  NEED_ACTIVE = 0x04,  // the active piece's model
};
// What each effect reads; an effect whose need is missing is left out.
constexpr u8 kNeeds[RVC_FX_COUNT] = {
    NEED_PIECE | NEED_CELL,    // 0
    NEED_PIECE | NEED_CELL,    // 1
    NEED_PIECE | NEED_CELL,    // 2
    NEED_CELL,                 // 3
    NEED_PIECE | NEED_CELL,    // 4
    NEED_PIECE,                // 5
    NEED_PIECE,                // 6
    0,                         // 7
    NEED_PIECE,                // 8
    NEED_CELL,                 // 9
    NEED_CELL,                 // 10
    NEED_CELL,                 // 11
    NEED_PIECE,                // 12
    NEED_PIECE,                // 13
    NEED_CELL,                 // 14
    NEED_CELL,                 // 15
    NEED_ACTIVE,               // 16
    0,                         // 17
    0,                         // 18
    NEED_PIECE,                // 19
    NEED_PIECE | NEED_ACTIVE,  // 20
    NEED_PIECE,                // 21
    NEED_ACTIVE,               // 22
    NEED_ACTIVE,               // 23
    NEED_ACTIVE,               // 24
    0,                         // 25
    NEED_ACTIVE,               // 26
    0,                         // 27
    NEED_CELL,                 // 28
    0,                         // 29: the piece of spell target 1, whatever the target
    NEED_ACTIVE,               // 30
    NEED_ACTIVE,               // 31
    0,                         // 32
};

// The columns put the initial value before the maximum, while start_gnd_light_beam_effect takes
// the maximum first. beam() sorts this out by field name, so keep to the order given here when
// adding a row.
struct beam_row {
  const char* model;
  s32 mode, fade_step;
  f32 spread_initial, spread_max, spread_step, spread_start;
  f32 rise_initial, rise_max, rise_step, rise_start;
  f32 duration;
};
// The rise of 0.01 a tick would need about 1000 ticks to reach 10, far more than the beam lives,
// so the beam is still rising when it has faded out.
constexpr beam_row kResurrect = {
    "RESURRECT_LIGHT", 0, 5, 0.1f, 1.25f, 0.03f, 30.0f, 0.0f, 10.0f, 0.01f, 1.0f, 135.0f};
constexpr beam_row kTeleport = {
    "TELEPORT_SHARDS", 0, 2, 0.5f, 1.5f, 0.03f, 1.0f, 0.1f, 0.75f, 0.03f, 1.0f, 120.0f};
constexpr beam_row kHealth = {"HEALTH_SHARDS", 0,     2,    0.5f,  1.0f, 0.5f, 1.0f, 0.1f,
                              1.75f,           0.03f, 1.0f, 110.0f};
constexpr beam_row kDecal = {"HEALTH_DECAL", 1,    2,    1.5f, 1.5f, 1.5f,
                             1.0f,           1.0f, 1.0f, 1.0f, 1.0f, 90.0f};

void beam(const beam_row& b, const rv_chess_cell* cell) {
  // The height is set to 0, so the beam stands on the floor plane whatever height the cell has.
  const RVVECTOR at = {cell->position[0], 0.0f, cell->position[2]};
  start_gnd_light_beam_effect(at, b.model, b.fade_step, b.mode, b.spread_max, b.spread_initial,
                              b.spread_step, b.spread_start, b.rise_max, b.rise_initial,
                              b.rise_step, b.rise_start, b.duration);
}

void rings(const char* model, const RVVECTOR& at) {
  start_magic_rings_effect(at, {1.0f, 1.0f, 1.0f}, model, 120, 1.0f, 4.0f, 2.75f, 0.055f);
}

void end_running_fade() {
  // Looks for a running fade by process id, whichever piece it belongs to, so that it does not
  // work against the new one. The test against aproc keeps the running process from destroying
  // itself.
  if (rvproc* fade = find_rvproc_pid(RVC_PIECE_FADE_PID))
    if (fade != aproc) rvhdr_destroy(&fade->hdr);
}

void life_effect() {
  // Takes the piece at the spell's second target directly, without the target given to the launch.
  // When that piece or the effect is missing, the particles are left out but the sound is still
  // asked for.
  const rv_chess_cell* cell = spell_target_cell(RVC_FX_SPELL_TARGET_1);
  rv_chess_piece* piece = cell ? cell->piece : nullptr;
  const fx_handle effect = fx_by_owner("vn_life", FX_OWNER_ARENA);
  if (effect && piece && piece->object) {
    fx_reset_emit(effect);
    if (rvobj* obj = pfx_bind_emitter_num_to_new_obj(pfx_from_handle(effect), FX_LAUNCH_OBJ_ID,
                                                     emitter_id_from_handle(effect))) {
      obj->motion |= RVOBJ_POS_CHANGED;
      const RVVECTOR at = bone_position(piece->object, 6);
      obj_set_pos(obj, &at);
      update_rvobj(obj);
    }
    fx_resume_emit(effect);
  }
  snd_req(SND_LIFE);
}

const char* const kLimbBurns[8] = {"limbburn_1", "limbburn_2", "limbburn_3", "limbburn_4",
                                   "limbburn_5", "limbburn_6", "limbburn_7", "limbburn_8"};

}  // namespace

void rv_chess_launch_special_fx(u32 effect, s32 target, s32 parameter) {
  // Must come before kNeeds is indexed, since the number arrives straight from a script.
  if (effect >= RVC_FX_COUNT) return;
  const fx_target t = resolve_target(target);
  rv_chess_piece* piece = t.piece;
  rvobj* model = piece ? piece->object : nullptr;
  rvobj* active = g_active_piece ? g_active_piece->object : nullptr;
  // Needs are checked in one place, so the cases below can use the cell, model and active pointers
  // that their row in kNeeds lists without testing them again. A new case that reads one of them
  // needs its bit there.
  const u8 need = kNeeds[effect];
  if (((need & NEED_CELL) && !t.cell) || ((need & NEED_PIECE) && !model) ||
      ((need & NEED_ACTIVE) && !active))
    return;
  // Zero when there is no cell; the cases that use p all ask for NEED_CELL.
  const RVVECTOR p = t.cell ? cell_position(t.cell) : RVVECTOR{};

  switch (effect) {
    case 0: start_gnd_blast(piece, {1.0f, 1.0f, 1.0f}, 1, 1.0f); break;
    // For protection and imprisonment the parameter is a number of turns; for the fades 12 and 13
    // it is the delay before the fade begins.
    case 1: start_protect_effect(piece, parameter); break;
    case 2: start_imprison_effect(piece, parameter); break;
    case 3:
      place_effect("kill_flames", p, FX_PRIORITY_FLAMES);
      if (randu0(100) < 2) snd_req_delay(SND_KILL_FLAMES, 30);
      break;
    case 4:
      place_effect("est_kill_flames", p, FX_PRIORITY_FLAMES);
      // Collapses bones 1 and 2 and lets the model sink: the old velocity is cleared, then a small
      // downward speed and pull are set. Effect 5 stops this motion and effect 6 restores the two
      // bones, so a script that launches 4 needs them later.
      obj_set_bone_collapse_flag(model, 1);
      obj_set_bone_collapse_flag(model, 2);
      model->pos_vel = {0.0f, 0.0f, 0.0f};
      model->motion |= RVOBJ_GRAVITY | RVOBJ_POS_VEL;
      model->behaviour |= RVC_OBJ_FOLLOW_GROUND;
      model->behaviour &= u8(~RVC_OBJ_GROUND_SNAP);
      model->pos_vel.y = -0.01f;
      model->gravity = -0.01f;
      break;
    case 5: model->motion &= u8(~(RVOBJ_POS_VEL | RVOBJ_GRAVITY)); break;
    case 6:
      pause_effect("kill_flames");
      obj_clear_bone_collapse_flag(model, 1);
      obj_clear_bone_collapse_flag(model, 2);
      // The piece sent to the graveyard is the one at the spell's first target, whatever target
      // was passed, while the bones above are those of the passed target's model.
      if (const rv_chess_cell* c = spell_target_cell(RVC_FX_SPELL_TARGET_0))
        if (c->piece) rv_chess_remove_piece_at_cell_into_graveyard(c->piece->x, c->piece->y);
      break;
    case 7: pause_effect("est_kill_flames"); break;
    // Uses the model's own position, so the rings follow a piece that is not at the middle of its
    // cell; effect 10 uses the cell.
    case 8: rings("GND_BLAST", model->pos); break;
    case 9:
      beam(kResurrect, t.cell);
      fade_piece(piece, 255, 70, 2);
      break;
    case 10: rings("GND_BLAST", p); break;
    case 11: beam(kTeleport, t.cell); break;
    case 12:
      end_running_fade();
      fade_piece(piece, 0, parameter, -2);
      break;
    case 13:
      end_running_fade();
      fade_piece(piece, 255, parameter, 2);
      break;
    case 14: beam(kHealth, t.cell); break;
    case 15: beam(kDecal, t.cell); break;
    case 16: rv_chess_do_smoke_effect(); break;
    case 17: pause_effect("shifter_smoke"); break;
    case 18: snd_req(SND_EFFECT_18); break;
    case 19: fade_piece(piece, 0, 1, -3); break;
    case 20: {
      // Two pieces are involved: the target's bone 10 is collapsed, while the splashes are placed
      // under bone 10 of the active piece, brought down to the floor. Effect 21 restores this bone
      // together with 12 and 13.
      obj_set_bone_collapse_flag(model, 10);
      RVVECTOR q = bone_position(active, 10);
      q.y = 0.0f;
      place_effect("meat_squash", q, FX_PRIORITY_FLAMES);
      place_effect("blood_squash", q, FX_PRIORITY_FLAMES);
      break;
    }
    case 21:
      for (s32 bone : {12, 13, 10}) obj_clear_bone_collapse_flag(model, bone);
      break;
    case 22:
    case 23: {
      RVVECTOR q = bone_position(active, 6);
      q.x -= 0.8f;
      if (effect == 22)
        place_effect("blood_puddle_1", q, FX_PRIORITY_PUDDLE);
      else
        place_effect("blood_spurt", q, FX_PRIORITY_SPURT);
      break;
    }
    case 24:
    case 26: {
      // The two effects differ just in the pair of names they use, so two glows can be on at once;
      // effect 25 stops the first pair and effect 27 the second.
      const bool second = effect == 26;
      const char* a = second ? "sorcerer_big_glow_1_2" : "sorcerer_big_glow_1";
      const char* b = second ? "sorcerer_big_glow_2_2" : "sorcerer_big_glow_2";
      start_on_bone(a, 14);
      start_on_bone(b, 15);
      set_priority(a, FX_PRIORITY_GLOW);
      set_priority(b, FX_PRIORITY_GLOW);
      break;
    }
    case 25:
      pause_effect("sorcerer_big_glow_1");
      pause_effect("sorcerer_big_glow_2");
      break;
    case 27:
      pause_effect("sorcerer_big_glow_1_2");
      pause_effect("sorcerer_big_glow_2_2");
      break;
    case 28: rings("RES_BLAST", p); break;
    case 29: life_effect(); break;
    case 30: {
      static constexpr s32 kBones[4] = {12, 13, 14, 15};
      // Starts the first four burns on bones 12 to 15, while the loop after it sets the priority
      // of all eight. Effect 31 starts all eight on a longer bone list, and effect 32 pauses all
      // eight whichever of the two began them.
      for (s32 i = 0; i < 4; ++i) start_on_bone(kLimbBurns[i], kBones[i]);
      for (const char* name : kLimbBurns) set_priority(name, FX_PRIORITY_FLAMES);
      break;
    }
    case 31: {
      static constexpr s32 kBones[8] = {12, 13, 14, 15, 3, 10, 7, 8};
      for (s32 i = 0; i < 8; ++i) start_on_bone(kLimbBurns[i], kBones[i]);
      break;
    }
    case 32:
      for (const char* name : kLimbBurns) pause_effect(name);
      break;
    default: break;
  }
}

// ---- A spell's target piece sent into a script -------------------------------------------------

s32 rv_chess_xfer_piece_from_scripts(s32 target, u32 script, u32 stack_kind) {
  // Asking for the active piece ends in 0, since that piece is refused below. So do an unknown
  // target number, an empty target cell and a missing spell.
  rv_chess_piece* piece = target == RVC_FX_ACTIVE_PIECE ? g_active_piece : nullptr;
  if (target == RVC_FX_SPELL_TARGET_0 || target == RVC_FX_SPELL_TARGET_1)
    if (const rv_chess_cell* cell = spell_target_cell(target)) piece = cell->piece;
  // The active piece runs the calling script: it is never sent into another.
  if (!piece || piece == g_active_piece) return 0;
  // The small stack is used when it is asked for by its exact value; each other value from the
  // script gets the piece's own stack. The 1 returned means that a piece was found and the start
  // was requested.
  rv_chess_start_piece_script(piece, script,
                              stack_kind == RVC_STACK_SMALL ? RVC_STACK_SMALL : RVC_STACK_OWN);
  return 1;
}

// ---- Script commands ---------------------------------------------------------------------------

namespace {

// 1088 leaves no answer, so a script cannot tell whether the effect was left out for a missing
// need. 1090 puts 0 or 1 in the result register.
const script_binding kEffectBindings[] = {
    SCRIPT_ROW(1088, rv_chess_launch_special_fx,
               rv_chess_launch_special_fx(word_arg(1), int_arg(2), int_arg(3))),
    SCRIPT_ROW(1090, rv_chess_xfer_piece_from_scripts,
               set_r0(u32(rv_chess_xfer_piece_from_scripts(int_arg(1), word_arg(2), word_arg(3))))),
};

}  // namespace

// Separate from boardgame_cmds_install, whose table leaves out these two numbers; start-up has to
// call both.
void boardgame_effects_cmds_install() {
  script_bind_family("boardgame_effects_cmds_install", kEffectBindings);
}
