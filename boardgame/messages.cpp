// messages.cpp -- the board's short-lived presentations, each driven by a small process that ends
// by itself: pictures that slide in, fade out or grow from a point, a blinking string, the fight
// logo, a piece model faded in or out; the trap-selection screen, the attract demo's caption, the
// glows of the special classes and the effects that piece scripts launch at the active piece.

#include <algorithm>

#include "boardgame/boardgame.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

namespace {

constexpr s32 MESSAGE_PRIORITY = 31;
constexpr s32 MESSAGE_LAYER = 0x52, MESSAGE_DROP = 50;
// Growing from 0.25 to 1.4 covers 1.15, which 0.076667 crosses in 15 steps, so the growth lasts 15
// ticks.
constexpr f32 MESSAGE_START = 0.25f, MESSAGE_STEP = 0.076667f, MESSAGE_END = 1.4f;
constexpr u8 SCALE_FADE_STEP = 10;

// The trap-selection screen.
constexpr u32 STRINGS_BANK = 3u << 16;  // the board's string bank, in script slot 2
constexpr u32 STRING_PROMPT = 52, STRING_MARK = 49, STRING_CONFIRM = 51, STRING_MOVE = 50;
constexpr s32 TITLE_LAYER = 87, TRAP_SCREEN_LAYER = 88;
constexpr s32 TITLE_DROP = 130;
constexpr s32 LEGEND_FONT = 5, GLYPH_FONT = 6;
constexpr s32 TRAP_TEXT_ID = 0xC024;
constexpr s32 BLINK_FIRST = 25, BLINK_PERIOD = 25;
constexpr s32 MARKER_PRIORITY = 0x13;
constexpr u8 TRAP_MARKER_CELLS[RVC_SIDES][2] = {{5, 4}, {5, 5}};

// The attract demo's caption.
constexpr s32 CAPTION_ID = 0x2010, CAPTION_FONT = 0, CAPTION_TEXT = 1, CAPTION_Y = 65;
constexpr s32 CAPTION_LAYER = 0x1D, CAPTION_BLINK = 20;

// The fight logo.
constexpr s32 FIGHT_LOGO_LAYER = 45, FIGHT_LOGO_TICKS = 600;
constexpr f32 FIGHT_LOGO_GROWTH = 0.09f;

// The class glows.
constexpr s32 FX_OWNER_BOARD = 4;
constexpr pfx_field_id FX_POSITION = 514, FX_FADE = 516;
constexpr s32 GLOW_BONE_A = 14, GLOW_BONE_B = 15;

// The processes sleep between uses of a picture, and it may be destroyed meanwhile. The instance
// stamp taken at the start tells whether the pointer still means the same picture; a null picture
// or a zero stamp counts as gone.
rvpdata_screen_obj* live_picture(rvpdata_screen_obj* picture, u32 stamp) {
  return picture && stamp && rv_read_instance(&picture->hdr) == stamp ? picture : nullptr;
}

// Reads the first vertex as standing for the whole picture; one without a sprite counts as opaque.
u8 alpha_of(const rvpdata_screen_obj* picture) {
  return picture->sprite ? picture->sprite->vertices[0].a : 255;
}

// Gives null both when the process can't be created and when it comes without data. The payload is
// zeroed, so fields a starter leaves unset, such as the delay, read as 0.
rvhdr* new_process_data(rvproc_entry* entry, s32 pid, u32 size) {
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_tinystack(pid, MESSAGE_PRIORITY, entry, size, &data) || !data)
    return nullptr;
  zero_pdata_payload(size, data);
  return data;
}

s32 picture_height(const rvpdata_screen_obj* picture) {
  return picture->sprite ? picture->sprite->texture_height : 0;
}

// Centres the picture at its current scale on the point.
void centre_picture(rvpdata_screen_obj* picture, s32 centre_x, s32 centre_y, u32 width) {
  // The position is the top left corner, so it has to move whenever the scale does. With a width
  // of 256 at scale 0.25 the offset is 128 * 0.25 = 32, and x becomes centre_x - 32.
  picture->x = centre_x - s32(f32(width / 2) * picture->scale_x);
  picture->y = centre_y - s32(f32(picture_height(picture) / 2) * picture->scale_y);
}

// The number is merged into the low half of the id, so it must stay below 0x10000 or it would
// change the bank. A missing string becomes an empty one, so callers never pass on a null.
const char* board_string(u32 n) {
  const char* text = get_string_by_id(STRINGS_BANK | n);
  return text ? text : "";
}

// A string of the trap-selection screen kept in the record's legend list.
void legend_string(rv_chess_trap_placement* traps, s32* next, rvpdata_string_obj* string) {
  // A string that couldn't be made takes no slot, which keeps the list packed. Once the list is
  // full, further strings are not recorded.
  if (!string || *next >= RVC_TRAP_LEGEND_STRINGS) return;
  item_set(&traps->strings[(*next)++], &string->hdr);
}

// Starts the effect's emitter on a bone of the piece's model at the render priority.
u32 glow_on_bone(const char* name, rvobj* obj, s32 bone, s32 priority) {
  const fx_handle effect = fx_by_owner(name, FX_OWNER_BOARD);
  // The caller stores this 0 in class_effects, where it means that no glow was found.
  if (!effect) return 0;
  fx_restart_emit(effect);
  fx_bind_emitter_to_obj_bone(effect, obj, bone);
  fx_resume_emit(effect);
  fx_set_render_priority(effect, priority);
  return effect;
}

}  // namespace

// ---- Slide, fade and scale ---------------------------------------------------------------------

f32 p_rv_chess_slide_display_msg_handler() {
  // Unlike the blink and piece-fade handlers, this one runs once from top to bottom and sleeps
  // inside its loop. Returning -1 ends the process.
  auto* r = reinterpret_cast<rv_chess_display_msg_pdata*>(apdata);
  if (!r) return -1.0f;
  if (r->delay > 0) rvproc_sleep(f32(r->delay));
  rvpdata_screen_obj* picture = live_picture(r->picture, r->picture_stamp);
  // The test looks at the next position, so the picture never passes the target. From x 0 with
  // step 30 and target 100 it goes to 30, 60 and 90, then leaves the loop because 120 is too far.
  // A step of 0, or one pointing away from the target, skips the loop.
  while (picture && r->step != 0 &&
         (r->step < 0 ? picture->x + r->step > r->target_x : picture->x + r->step < r->target_x)) {
    picture->x += r->step;
    rvproc_sleep(1.0f);
    // The picture must be checked again after every sleep before it is touched.
    picture = live_picture(r->picture, r->picture_stamp);
  }
  // Covers the remainder smaller than a step, 90 to 100 in that example.
  if (picture) picture->x = r->target_x;
  // The callback runs even if the picture has gone, so whatever waits for the slide still
  // continues.
  if (r->callback) r->callback();
  return -1.0f;
}

f32 p_rv_chess_fade_display_msg_handler() {
  auto* r = reinterpret_cast<rv_chess_display_msg_pdata*>(apdata);
  if (!r) return -1.0f;
  if (r->delay > 0) rvproc_sleep(f32(r->delay));
  rvpdata_screen_obj* picture = live_picture(r->picture, r->picture_stamp);
  if (!picture) return -1.0f;
  s32 alpha = alpha_of(picture);
  const s32 step = std::max(r->step, 1);  // a step of 0 would never end
  while (alpha > 0) {
    // Stops at 0 rather than going negative, which would wrap in the u8. From 255 with step 100
    // the values are 155, 55 and 0.
    alpha = alpha > step ? alpha - step : 0;
    pfx_2d_obj_set_alpha(picture, u8(alpha));
    rvproc_sleep(1.0f);
    picture = live_picture(r->picture, r->picture_stamp);
    if (!picture) return -1.0f;
  }
  pfx_2d_obj_set_alpha(picture, 0);
  // The fade ends the picture's life as well as its visibility, and a picture that was already
  // transparent comes straight here. Pointers held elsewhere are stale from now on.
  destroy_screen_obj(picture);
  return -1.0f;
}

f32 p_rv_chess_scale_display_msg_handler() {
  auto* r = reinterpret_cast<rv_chess_scale_msg_pdata*>(apdata);
  if (!r) return -1.0f;
  if (r->delay > 0) rvproc_sleep(f32(r->delay));
  rvpdata_screen_obj* picture = live_picture(r->picture, r->picture_stamp);
  if (!picture) return -1.0f;
  // Done after the delay, so a picture may be kept hidden until its turn comes.
  unhide_screen_obj(picture);
  // Fading, when asked for, starts past this halfway scale: for 0.25 to 1.4 it is 0.25 + 0.575 =
  // 0.825.
  const f32 middle = r->start_scale + (r->end_scale - r->start_scale) / 2.0f;
  // Only the horizontal scale is tested, and the vertical one moves in step with it. A step of 0
  // or less would never reach the end, so it skips the growth and takes the final scale at once.
  while (picture->scale_x < r->end_scale && r->scale_step > 0.0f) {
    picture->scale_x += r->scale_step;
    picture->scale_y += r->scale_step;
    centre_picture(picture, r->centre_x, r->centre_y, r->width);
    rvproc_sleep(1.0f);
    picture = live_picture(r->picture, r->picture_stamp);
    if (!picture) return -1.0f;
    // Each tick past the middle takes 10 off the alpha. With the standard message values this
    // applies from the 8th to the 15th step, so 255 ends at 175.
    if (r->fade && picture->scale_x > middle && alpha_of(picture) > 0) {
      const u8 alpha = alpha_of(picture);
      pfx_2d_obj_set_alpha(picture, alpha > SCALE_FADE_STEP ? u8(alpha - SCALE_FADE_STEP) : 0);
    }
  }
  // Removes the small overshoot left by adding whole steps.
  picture->scale_x = picture->scale_y = r->end_scale;
  if (r->destroy) {
    // The hold matters only for pictures that are to be destroyed; the others stay on screen at
    // their final scale. The picture is checked again because it may vanish during the hold.
    rvproc_sleep(f32(r->hold));
    if ((picture = live_picture(r->picture, r->picture_stamp))) destroy_screen_obj(picture);
  }
  return -1.0f;
}

rv_chess_display_msg_pdata* rv_chess_slide_picture(rvpdata_screen_obj* picture, s32 step,
                                                   s32 target_x, s32 delay, void (*callback)()) {
  if (!picture) return nullptr;
  auto* r = reinterpret_cast<rv_chess_display_msg_pdata*>(new_process_data(
      p_rv_chess_slide_display_msg_handler, RVC_MESSAGE_PID, sizeof(rv_chess_display_msg_pdata)));
  if (!r) return nullptr;
  r->picture = picture;
  // Taken while the picture is known to exist; the handler compares it after each sleep.
  r->picture_stamp = picture->hdr.instance;
  r->callback = callback;
  r->step = step;
  r->target_x = target_x;
  r->delay = delay;
  return r;
}

// The picture is handed over to the process, which destroys it at the end of the fade. The caller
// must not count on it afterwards.
rv_chess_display_msg_pdata* rv_chess_fade_picture(rvpdata_screen_obj* picture, s32 step,
                                                  s32 delay) {
  if (!picture) return nullptr;
  auto* r = reinterpret_cast<rv_chess_display_msg_pdata*>(new_process_data(
      p_rv_chess_fade_display_msg_handler, RVC_MESSAGE_PID, sizeof(rv_chess_display_msg_pdata)));
  if (!r) return nullptr;
  r->picture = picture;
  r->picture_stamp = picture->hdr.instance;
  r->step = step;
  r->delay = delay;
  return r;
}

// The fade flag and the delay are not parameters and start at 0; a caller that wants them sets
// them in the returned record. Null means there is no picture or no process, and then the picture
// is left unchanged.
rv_chess_scale_msg_pdata* rv_chess_show_scale_message(rvpdata_screen_obj* picture, s32 centre_x,
                                                      s32 centre_y, f32 start, f32 step, f32 end,
                                                      s32 destroy, s32 hold) {
  if (!picture) return nullptr;
  auto* r = reinterpret_cast<rv_chess_scale_msg_pdata*>(new_process_data(
      p_rv_chess_scale_display_msg_handler, RVC_MESSAGE_PID, sizeof(rv_chess_scale_msg_pdata)));
  if (!r) return nullptr;
  r->picture = picture;
  r->picture_stamp = picture->hdr.instance;
  r->scale_step = step;
  r->start_scale = start;
  r->end_scale = end;
  r->centre_x = centre_x;
  r->centre_y = centre_y;
  // Without a sprite the width is 0, so the picture's left edge sits on the centre point.
  r->width = picture->sprite ? u32(picture->sprite->texture_width) : 0;
  r->destroy = destroy;
  r->hold = hold;
  // The first scale and position are set here rather than in the process, so the picture is
  // already small and centred during a delay.
  picture->scale_x = picture->scale_y = start;
  centre_picture(picture, centre_x, centre_y, r->width);
  return r;
}

void rv_chess_show_scaling_message(const char* name, s32 hold) {
  if (!name) return;
  if (rvpdata_screen_obj* picture =
          load_named_2d_pfxobj(RVC_BOARD_ART_SLOT, RVC_PICTURE_ID, name, 0, MESSAGE_LAYER))
    rv_chess_show_scale_message(picture, RVC_SCREEN_WIDTH / 2, RVC_SCREEN_HEIGHT / 2 + MESSAGE_DROP,
                                MESSAGE_START, MESSAGE_STEP, MESSAGE_END, 1, hold);
}

// ---- Blinking strings --------------------------------------------------------------------------

f32 p_rv_chess_blink_string() {
  auto* r = reinterpret_cast<rv_chess_blink_pdata*>(apdata);
  if (!r) return -1.0f;
  // Looked up anew on each tick, because the string may be gone; the counter then runs on without
  // touching it.
  auto* string = reinterpret_cast<rvpdata_string_obj*>(item_check(&r->string));
  // The counter holds the phase: the string is shown at 0 and hidden at -period, then the count
  // restarts at +period. With 25 and 25, a visible string stays for 50 ticks, then is hidden and
  // shown for 25 ticks each.
  --r->counter;
  if (r->counter == 0) {
    if (string) unhide_string_obj(string);
  } else if (r->counter <= -r->period) {
    if (string) hide_string_obj(string);
    r->counter = r->period;
  }
  return 1.0f;
}

rvproc* rv_chess_blink_string(rvpdata_string_obj* string, s32 counter, s32 period) {
  if (!string) return nullptr;
  rvhdr* data = nullptr;
  // Created directly rather than through new_process_data, because the process itself is needed
  // below to own the string.
  rvproc* process =
      _create_rvproc_generic_tinystack(RVC_BLINK_PID, MESSAGE_PRIORITY, p_rv_chess_blink_string,
                                       sizeof(rv_chess_blink_pdata), &data);
  if (!process || !data) return nullptr;
  zero_pdata_payload(sizeof(rv_chess_blink_pdata), data);
  auto* r = reinterpret_cast<rv_chess_blink_pdata*>(data);
  item_set(&r->string, &string->hdr);
  r->counter = counter;
  // With a period of 0 the counter would restart at 0 and drop to -1 on every tick, so it would
  // never meet 0 again and the string would stay hidden.
  r->period = std::max(period, 1);
  rv_append(&string->hdr, &process->data_list);  // the string goes with the process
  return process;
}

// ---- The trap-selection screen and the demo's caption ------------------------------------------

void rv_chess_show_select_trap_hud() {
  if (!rv_chess_pdata) return;
  rv_chess_manager_info& m = rv_chess_pdata->manager;
  // Only one placement record exists at a time. The pointer is cleared before the new allocation,
  // so a failure leaves null and not a destroyed record.
  if (m.trap_placement) rvhdr_destroy(&m.trap_placement->hdr);
  m.trap_placement = nullptr;
  rvhdr* data = get_rvpdata_generic(sizeof(rv_chess_trap_placement));
  if (!data) {
    OSReport("duelforge: no memory for the trap placement's record\n");
    return;
  }
  zero_pdata_payload(sizeof(rv_chess_trap_placement), data);
  auto* traps = reinterpret_cast<rv_chess_trap_placement*>(data);
  m.trap_placement = traps;

  constexpr s32 W = RVC_SCREEN_WIDTH, H = RVC_SCREEN_HEIGHT;
  if (rvpdata_screen_obj* title = load_named_2d_pfxobj(RVC_BOARD_ART_SLOT, RVC_PICTURE_ID,
                                                       "BOARD_TITLE_LOGO", 0, TITLE_LAYER)) {
    const s32 width = title->sprite ? title->sprite->texture_width : 0;
    title->x = W / 2 - width / 2;
    title->y = H - TITLE_DROP;
    item_set(&traps->title, &title->hdr);
  }

  if (rvpdata_string_obj* prompt = string_center_xy(
          TRAP_TEXT_ID, GLYPH_FONT, board_string(STRING_PROMPT), W / 2, 80, TRAP_SCREEN_LAYER)) {
    // Full red and green with little blue make the prompt yellow.
    prompt->string.first.colour[0] = 255;
    prompt->string.first.colour[1] = 255;
    prompt->string.first.colour[2] = 48;
    rv_chess_blink_string(prompt, BLINK_FIRST, BLINK_PERIOD);
  }

  struct legend_row {
    const char* glyph;
    s32 glyph_x, glyph_y;
    u32 text;
    s32 text_x, text_y;
  };
  static constexpr legend_row LEGEND[] = {{"=", W / 2 - 180, 60, STRING_MARK, W / 2 - 150, 60},
                                          {"+", W / 2 + 65, 47, STRING_CONFIRM, W / 2 + 95, 50},
                                          {"{", W / 2 - 180, 35, STRING_MOVE, W / 2 - 150, 35}};
  // Each row adds its glyph and then its text, so the three rows fill six places in that order,
  // provided every string could be made.
  s32 next = 0;
  for (const legend_row& row : LEGEND) {
    legend_string(traps, &next,
                  string_left_xy(TRAP_TEXT_ID, GLYPH_FONT, row.glyph, row.glyph_x, row.glyph_y,
                                 TRAP_SCREEN_LAYER));
    legend_string(traps, &next,
                  string_left_xy(TRAP_TEXT_ID, LEGEND_FONT, board_string(row.text), row.text_x,
                                 row.text_y, TRAP_SCREEN_LAYER));
  }

  for (s32 side = 0; side < RVC_SIDES; ++side) {
    rv_chess_trap_marker& marker = traps->markers[side];
    // The cell is recorded before the model is made, so the marker has a valid place even if its
    // model is missing.
    marker.x = TRAP_MARKER_CELLS[side][0];
    marker.y = TRAP_MARKER_CELLS[side][1];
    rvobj* obj = rv_chess_make_board_marker(
        side == 0 ? RVC_ITEM_SIDE_0_MARKER : RVC_ITEM_SIDE_1_MARKER, MARKER_PRIORITY);
    if (!obj) continue;
    unhide_obj(obj);
    // The cell's position is the centre worked out by rv_chess_clear_board: board x runs along the
    // first axis and board y along the third.
    const rv_chess_cell* cell = rvc_cell(rv_chess_pdata->board, marker.x, marker.y);
    const RVVECTOR pos = {cell->position[0], cell->position[1], cell->position[2]};
    obj_set_pos(obj, &pos);
    update_rvobj(obj);
    item_set(&marker.object, &obj->hdr);
  }
}

void rv_chess_show_demo_caption() {
  // With both values at 20 the caption stays for 40 ticks first, then alternates between 20 hidden
  // and 20 shown.
  if (rvpdata_string_obj* caption =
          string_center_xy(CAPTION_ID, CAPTION_FONT, get_string(CAPTION_TEXT), RVC_SCREEN_WIDTH / 2,
                           CAPTION_Y, CAPTION_LAYER))
    rv_chess_blink_string(caption, CAPTION_BLINK, CAPTION_BLINK);
}

// ---- The fight logo
// ------------------------------------------------------------------------------

f32 p_rv_chess_show_fight_message() {
  rvpdata_screen_obj* logo =
      load_named_2d_pfxobj(RVC_BOARD_ART_SLOT, RVC_PICTURE_ID, "DRAGON_LOGO", 0, FIGHT_LOGO_LAYER);
  if (!logo || !aproc) return -1.0f;
  rv_append(&logo->hdr, &aproc->data_list);  // it dies with the process
  // Although the process owns the logo, something else may destroy it during a sleep; the stamp
  // reveals that and ends the process early.
  const u32 stamp = logo->hdr.instance;
  const u32 width = logo->sprite ? u32(logo->sprite->texture_width) : 0;
  logo->scale_x = logo->scale_y = 0.0f;
  centre_picture(logo, RVC_SCREEN_WIDTH / 2, RVC_SCREEN_HEIGHT / 2, width);
  for (s32 tick = 0; tick < FIGHT_LOGO_TICKS; ++tick) {
    // Read on each tick, so the growth follows changes of game speed. At speed 1 the logo passes
    // its natural size on the 12th tick, at 1.08, and keeps growing until the tick limit.
    const f32 growth = FIGHT_LOGO_GROWTH * game_speed;
    logo->scale_x += growth;
    logo->scale_y += growth;
    centre_picture(logo, RVC_SCREEN_WIDTH / 2, RVC_SCREEN_HEIGHT / 2, width);
    rvproc_sleep(1.0f);
    if (!live_picture(logo, stamp)) return -1.0f;
  }
  return -1.0f;
}

// ---- The single-piece fade ---------------------------------------------------------------------

f32 p_rv_chess_fade_single_piece() {
  auto* r = reinterpret_cast<rv_chess_fade_piece_pdata*>(apdata);
  if (!r || !r->piece) return -1.0f;
  // This handler keeps its state in the record and returns 1 to be called again next tick, so the
  // delay is counted down here instead of slept through.
  if (r->delay > 0) {
    --r->delay;
    return 1.0f;
  }
  rvobj* obj = r->piece->object;
  if (!obj) return -1.0f;
  unhide_obj(obj);
  const s32 alpha = r->colour[3];
  // True when the next step would pass the end. Fading in by 20 to 255 goes up to 240, which is
  // above 235, so the next tick sets 255. Fading out by 20 from 255 reaches 15, which is below 20,
  // so the next tick finishes.
  const bool arrives = r->step < 0 ? alpha < -r->step : alpha > r->target - r->step;
  RwRGBA colour = {r->colour[0], r->colour[1], r->colour[2], 0};
  if (arrives) {
    // Must come after the unhide above, which runs on every tick; a fully faded piece is left
    // hidden, not just transparent.
    if (r->target == 0) hide_obj(obj);
    r->colour[3] = u8(std::clamp(r->target, 0, 255));
    colour.alpha = r->colour[3];
    obj_set_color_for_all_materials(obj, &colour);
    return -1.0f;
  }
  // Clamped before the cast, so the alpha can't wrap around.
  r->colour[3] = u8(std::clamp(alpha + r->step, 0, 255));
  colour.alpha = r->colour[3];
  obj_set_color_for_all_materials(obj, &colour);
  return 1.0f;
}

// ---- Class glows and effects at the active piece -----------------------------------------------

void rv_chess_activate_piece_properties(rv_chess_piece* piece) {
  if (!piece || !piece->object) return;
  rvobj* obj = piece->object;
  // The side only picks the colour variant by name; bones and priorities are the same for both.
  const bool side_1 = piece->side == 1;
  switch (piece->piece_class) {
    case 3:
      piece->class_effects[0] =
          glow_on_bone(side_1 ? "sorcerer_glow_3" : "sorcerer_glow_1", obj, GLOW_BONE_A, 19);
      piece->class_effects[1] =
          glow_on_bone(side_1 ? "sorcerer_glow_4" : "sorcerer_glow_2", obj, GLOW_BONE_B, 19);
      break;
    case 4:
      piece->class_effects[0] =
          glow_on_bone(side_1 ? "sorcerer2_glow_2" : "sorcerer2_glow_1", obj, GLOW_BONE_A, 18);
      break;
    case 5: {
      const fx_handle effect = fx_by_owner(side_1 ? "king_glow_2" : "king_glow_1", FX_OWNER_BOARD);
      // Stored before the check, so a missing effect leaves 0 here and not an old handle.
      piece->class_effects[0] = effect;
      if (!effect) break;
      RVVECTOR a, b;
      get_bone_world_pos(obj, GLOW_BONE_A, &a);
      get_bone_world_pos(obj, GLOW_BONE_B, &b);
      // The glow sits midway between the two bones: x values of 2 and 4 give 3. It is placed once
      // and not bound to a bone, unlike the glows of classes 3 and 4.
      fx_set_param_v3(effect, FX_POSITION, (a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f,
                      (a.z + b.z) * 0.5f);
      fx_reset_emit(effect);
      fx_resume_emit(effect);
      fx_set_render_priority(effect, 18);
      fx_set(effect, FX_FADE, -1.0f);
      break;
    }
    default: break;
  }
}

void rv_chess_launch_fx_at_active_piece_with_offset(const char* name, f32 dx, f32 y, f32 dz) {
  if (!name || !g_active_piece || !g_active_piece->object) return;
  const fx_handle effect = fx_by_owner(name, FX_OWNER_BOARD);
  if (!effect) return;
  const rvobj* obj = g_active_piece->object;
  // The x and z offsets are relative to the piece, but y is an absolute height. For a piece at x
  // 3, z 5, the arguments 1, 2, -1 give the point 4, 2, 4.
  fx_set_param_v3(effect, FX_POSITION, obj->pos.x + dx, y, obj->pos.z + dz);
  fx_reset_emit(effect);
  fx_resume_emit(effect);
}
