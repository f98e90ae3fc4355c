// hud.cpp -- what a mission shows beside the fight's own display: the required move's name and
// buttons, the progress counter, the translucent boxes behind them, the round-won sign, the
// currency award's panel and the countdown.

#include <cstdio>
#include <cstring>

#include "adventure/mission/mission.h"
#include "adventure/mission/mission_local.h"
#include "audio/game/game_sound.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/pads/pads.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_proc.h"
#include "platform/os.h"
#include "renderkit/rwcore.h"
#include "scene/twod/twod.h"

// Draws the mission's additions to the fight screen. The move texts, counter, countdown and boxes
// live as handles in the mission record: the first draw makes them, and later draws of the texts
// and boxes change them in place. The round sign and the award panel are instead loaded, faded and
// destroyed within one call, which sleeps in the calling process. String objects keep a pointer to
// the caller's text, so their formatted text sits in static buffers that are rewritten before each
// update. Boxes are sized from the width of the text just drawn, so drawing and measuring go
// together.
const char text_window_charmap[18] = "lrRLYBAX...../.:.";

namespace {

constexpr s32 HUD_LAYER = 34;
// The countdown has an id of its own because it is deleted by id; sharing HUD_TEXT_ID would take
// the move texts and the counter with it.
constexpr s32 HUD_COUNTDOWN_ID = 0x9005, HUD_BOX_ID = 0x9006, HUD_TEXT_ID = 0x9007;
constexpr s32 ROUND_SIGN_ID = 0x9009, ROUND_SIGN_LAYER = 36, ROUND_SIGN_SOUND = 0x15E8;
// Shared by the panel, caption, currency picture and amount, so one call by id fades all four
// together.
constexpr s32 AWARD_ID = 0x9008;
constexpr s32 MOVE_NAME_FONT = 6, MOVE_INPUT_FONT = 7, COUNTER_FONT = 6, COUNTDOWN_FONT = 1;
constexpr s32 AWARD_FONT = 3;
constexpr u32 BOX_FILL_ITEM = 13, BOX_EDGE_ITEM = 14;
constexpr u8 BOX_ALPHA = 165;
constexpr u32 AWARD_PANEL_ITEM = 18;
constexpr u32 kRoundSigns[3] = {15, 16, 17};
constexpr u32 kCurrencyPictures[6] = {19, 20, 21, 22, 23, 24};
constexpr s32 COUNTDOWN_STEP_TICKS = 60;

// The texts the HUD's string objects show (a string object keeps the caller's text).
char move_input_text[TEXT_WINDOW_CHARS];
char counter_text[64];
char countdown_text[16];
char award_amount_text[16];
char award_caption[64];

// Without a stack to sleep on this returns at once, so the fades below run through in a single
// tick instead of failing.
void hud_sleep(f32 ticks) {
  if (aproc && rvproc_has_stack(aproc)) rvproc_sleep(ticks);
}

rvpdata_string_obj* text_of(const item& it) {
  return reinterpret_cast<rvpdata_string_obj*>(item_check(&it));
}

// The text object in `it`, made right- or left-aligned on first use, else changed.
rvpdata_string_obj* draw_text(item* it, s32 font, const char* text, s32 x, s32 y, bool right) {
  // An existing object gets only new font and text; x, y and right count just on first use. Each
  // handle must therefore always be drawn at the same place.
  rvpdata_string_obj* s = text_of(*it);
  if (s) {
    update_string_obj(s, font, text);
    return s;
  }
  s = right ? string_right_xy(HUD_TEXT_ID, font, text, x, y, HUD_LAYER)
            : string_left_xy(HUD_TEXT_ID, font, text, x, y, HUD_LAYER);
  if (s) item_set(it, &s->hdr);
  return s;
}

// The pictures are hidden, not destroyed, so show_background_box can show the same ones again.
void hide_box(mission_state_t* m, s32 box) {
  for (item& it : m->boxes[box])
    if (auto* p = reinterpret_cast<rvpdata_screen_obj*>(item_check(&it))) hide_screen_obj(p);
}

s32 text_width(s32 font, const char* text) { return s32(get_string_width_by_font_num(font, text)); }

// Null when the human has no valid port or map; the caller then shows the input text with its
// letters unchanged.
const switch_map_row* human_switch_rows(const mission_state_t* m) {
  const plyr_info_struct* human = m->human;
  if (!human || human->port < 0 || human->port >= PORT_COUNT) return nullptr;
  const switch_map* map = g_game_info.ports[human->port].map;
  return map ? map->rows : nullptr;
}

// The panel, caption, currency and amount of an award: faded in, held, faded out, deleted.
void show_award_panel(s32 shown, s32 type) {
  // Every position hangs on the screen's centre: at a width of 640 the panel starts at 192, the
  // caption at 207, the currency at 256, and the amount is centred on 343.
  const s32 cx = screen_width / 2;
  rvpdata_screen_obj* panel =
      load_2d_pfxobj_xy(MISSION_ART_SLOT, AWARD_ID, AWARD_PANEL_ITEM, 0, cx - 128, 102, 36);
  std::snprintf(award_caption, sizeof award_caption, "%s",
                mission_complete_caption(get_language()));
  rvpdata_string_obj* caption = nullptr;
  if (pfxfont_font* font = load_font(AWARD_FONT)) {
    // The wrap width of 226 is twice the 113 offset, which centres the caption's column. Unlike
    // the amount, this string needs its layer set and has to be inserted by hand.
    caption = create_wrapped_string(AWARD_ID, font, award_caption, cx - 113, 110, 226, 0, 0, 0);
    if (caption) {
      caption->layer = 34;
      insert_2d_obj(&caption->hdr);
    }
  }
  // Any type outside 0 to 5 shows picture 2, which also keeps the index inside the table.
  const s32 picture_type = type >= 0 && type <= 5 ? type : 2;
  rvpdata_screen_obj* currency = load_2d_pfxobj_xy(
      MISSION_ART_SLOT, AWARD_ID, kCurrencyPictures[picture_type], 0, cx - 64, 182, 35);
  std::snprintf(award_amount_text, sizeof award_amount_text, "%d", shown);
  rvpdata_string_obj* amount =
      string_center_xy(AWARD_ID, AWARD_FONT, award_amount_text, cx + 23, 201, 35);
  // Without the panel nothing is faded or held; the other pieces are removed at once.
  if (panel) {
    // Alpha climbs from 0 to 232 in 30 ticks and then jumps to 255. With the 120 held and 30
    // fading out, the award takes 180 ticks.
    for (s32 a = 0; a < 240; a += 8) {
      pfx_2d_obj_set_alpha_by_id(AWARD_ID, u8(a));
      hud_sleep(1);
    }
    pfx_2d_obj_set_alpha_by_id(AWARD_ID, 255);
    hud_sleep(120);
    for (s32 a = 240; a > 0; a -= 8) {
      pfx_2d_obj_set_alpha_by_id(AWARD_ID, u8(a));
      hud_sleep(1);
    }
    pfx_2d_obj_set_alpha_by_id(AWARD_ID, 0);
  }
  for (rvpdata_screen_obj* p : {panel, currency})
    if (p) destroy_screen_obj(p);
  for (rvpdata_string_obj* s : {caption, amount})
    if (s) destroy_string_obj(s);
}

void show_round_won_sign() {
  snd_req(ROUND_SIGN_SOUND);
  // The offset centres a 640-wide layout: x is 192 at a width of 640 and 299 at 854.
  rvpdata_screen_obj* sign =
      load_2d_pfxobj_xy(MISSION_ART_SLOT, ROUND_SIGN_ID, kRoundSigns[randu0(3)], 0,
                        (screen_width - 640) / 2 + 192, 312, ROUND_SIGN_LAYER);
  // Without the picture the sound still plays, but none of the sign's 150 ticks are waited.
  if (!sign) return;
  for (s32 a = 0; a < 240; a += 8) {
    pfx_2d_obj_set_alpha(sign, u8(a));
    hud_sleep(1);
  }
  hud_sleep(60);
  for (s32 a = 240; a > 0; a -= 8) {
    pfx_2d_obj_set_alpha(sign, u8(a));
    hud_sleep(1);
  }
  destroy_screen_obj(sign);
  hud_sleep(30);
}

}  // namespace

const char* mission_complete_caption(s32 language) {
  static const char* const kCaption[6] = {"MISSION COMPLETE",    "MISIÓN COMPLETA",
                                          "AUFTRAG ERFOLGREICH", "MISSION ACCOMPLIE",
                                          "MISSIONE COMPIUTA",   "MISSION COMPLETE"};
  // An unknown language falls back to entry 0, English.
  return kCaption[language >= 0 && language < 6 ? language : 0];
}

void show_background_box(s32 box, s32 x, s32 y, s32 priority, s32 width, s32 height) {
  mission_state_t* m = current_mission();
  // The record holds three boxes, so any other index is refused before it reaches the array.
  if (!m || box < 0 || box > 2) return;
  // One fill inset by a pixel and four edges, with scale used as the size in pixels. A box at (30,
  // 364), 100 by 26, has its fill at (31, 365), 98 by 24, and its edges at x 30 and 130, y 364 and
  // 390.
  const struct {
    u32 art;
    s32 x, y;
    f32 sx, sy;
  } pieces[5] = {
      {BOX_FILL_ITEM, x + 1, y + 1, f32(width - 2), f32(height - 2)},
      {BOX_EDGE_ITEM, x, y, f32(width), 1.0f},
      {BOX_EDGE_ITEM, x, y + height, f32(width), 1.0f},
      {BOX_EDGE_ITEM, x, y, 1.0f, f32(height)},
      {BOX_EDGE_ITEM, x + width, y, 1.0f, f32(height)},
  };
  for (s32 k = 0; k < 5; ++k) {
    auto* p = reinterpret_cast<rvpdata_screen_obj*>(item_check(&m->boxes[box][k]));
    // Each piece has its own handle, so one that failed to load is tried again on the next call
    // while the others still show.
    if (!p) {
      p = load_2d_pfxobj(MISSION_ART_SLOT, HUD_BOX_ID, pieces[k].art, 0, priority);
      if (!p) continue;
      item_set(&m->boxes[box][k], &p->hdr);
    }
    // Place, size and alpha are set on every call, since the text's width can change and hide_box
    // may have hidden the piece.
    p->x = pieces[k].x;
    p->y = pieces[k].y;
    p->scale_x = pieces[k].sx;
    p->scale_y = pieces[k].sy;
    p->layer = priority;
    unhide_screen_obj(p);
    pfx_2d_obj_set_alpha(p, BOX_ALPHA);
  }
}

void trial_show_move_message() {
  mission_state_t* m = current_mission();
  if (!m || !m->show_move_message) return;
  if (const char* name = m->move_name.get()) {
    draw_text(&m->move_name_string, MOVE_NAME_FONT, name, 40, 366, false);
    // A name starting with a space counts as blank and hides its box. Otherwise the box starts 10
    // left of the text and is 20 wider, a margin of 10 on each side.
    if (name[0] != ' ')
      show_background_box(1, 30, 364, HUD_LAYER, text_width(MOVE_NAME_FONT, name) + 20, 26);
    else
      hide_box(m, 1);
  }
  if (const char* input = m->move_input.get()) {
    // Letters are rewritten in place, so this works on a copy and leaves the mission's text intact
    // for the next draw. It must precede drawing and measuring, as rewritten letters may differ in
    // width.
    std::snprintf(move_input_text, sizeof move_input_text, "%s", input);
    if (const switch_map_row* rows = human_switch_rows(m))
      rewrite_button_string(movelist_charmap, move_input_text, m->move_message_mirrored, rows);
    draw_text(&m->move_input_string, MOVE_INPUT_FONT, move_input_text, screen_width - 40, 364,
              true);
    // The text ends at screen_width - 40 and the box 10 beyond it: at 640 with a width of 100, the
    // box spans 490 to 610.
    const s32 w = text_width(MOVE_INPUT_FONT, move_input_text);
    if (move_input_text[0] != ' ')
      show_background_box(0, screen_width - 50 - w, 358, HUD_LAYER, w + 20, 34);
    else
      hide_box(m, 0);
  }
}

void trial_draw_counter() {
  mission_state_t* m = current_mission();
  if (!m || !m->show_counter) return;
  format_counter(counter_text, sizeof counter_text, m->counter_format.get(), m->progress,
                 m->required);
  draw_text(&m->counter_string, COUNTER_FONT, counter_text, screen_width - 40, 326, true);
  // Measured on every draw, because the box has to grow when a number gains a digit.
  const s32 w = text_width(COUNTER_FONT, counter_text);
  show_background_box(2, screen_width - 50 - w, 324, HUD_LAYER, w + 20, 28);
}

// The counter's format with its two numbers; only %d (and %%) are filled, so a script's format
// can never read past them.
void format_counter(char* out, s32 size, const char* format, s32 progress, s32 required) {
  if (size <= 0) return;
  const s32 values[2] = {progress, required};
  s32 used = 0, n = 0;
  out[0] = 0;
  for (const char* c = format ? format : ""; *c && used < size - 1; ++c) {
    if (c[0] == '%' && c[1] == 'd') {
      // A third %d and later ones print 0, as there are just two values.
      used += std::snprintf(out + used, size_t(size - used), "%d", n < 2 ? values[n] : 0);
      ++n;
      ++c;
    } else if (c[0] == '%' && c[1] == '%') {
      out[used++] = '%';
      ++c;
    } else {
      out[used++] = *c;
    }
    // snprintf returns the full length even when it cuts the text. With size 4 and the value 12345
    // it returns 5, so used is pulled back to 3 and the result is "123".
    if (used > size - 1) used = size - 1;
    out[used] = 0;
  }
}

// ---- The countdown
// --------------------------------------------------------------------------------

f32 p_finish_countdown() {
  rvproc_sleep(1.0f);
  mission_state_t* m = current_mission();
  if (rvpdata_string_obj* text = m ? text_of(m->countdown_string) : nullptr) {
    std::snprintf(countdown_text, sizeof countdown_text, "0");
    update_string_obj(text, COUNTDOWN_FONT, countdown_text);
  }
  rvproc_sleep(60.0f);
  del_string_obj_by_id(HUD_COUNTDOWN_ID);
  return -1.0f;
}

void trial_start_countdown(s32 n, f32 x, f32 y) {
  mission_state_t* m = current_mission();
  if (!m) return;
  load_font(COUNTDOWN_FONT);
  // The old finisher goes first: left running, it would later delete the new countdown, which has
  // the same id.
  destroy_rvprocs_pid(PID_FINISH_COUNTDOWN);
  del_string_obj_by_id(HUD_COUNTDOWN_ID);
  item_clear(&m->countdown_string);
  std::snprintf(countdown_text, sizeof countdown_text, "%d", n);
  // x and y are fractions of the screen, so 0.5 and 0.5 at a width of 640 give (320, 240).
  rvpdata_string_obj* text =
      string_center_xy(HUD_COUNTDOWN_ID, COUNTDOWN_FONT, countdown_text, s32(x * f32(screen_width)),
                       s32(y * 480.0f), HUD_LAYER);
  if (!text) return;
  item_set(&m->countdown_string, &text->hdr);
  // The change is -n, so the count ends at 0. Without a stack the steps are skipped and the
  // finisher simply writes the 0.
  if (aproc && rvproc_has_stack(aproc))
    display_numerical_change(text, COUNTDOWN_FONT, n, -n, COUNTDOWN_STEP_TICKS, 1000);
  rvproc* finisher =
      _create_rvproc_generic_tinystack(PID_FINISH_COUNTDOWN, 31, p_finish_countdown, 0, nullptr);
  // The finisher takes over removing the text; if it could not be made, the text is destroyed here
  // so that it does not stay on screen.
  if (finisher)
    finisher->flags |= RVPROC_GAME_SPEED;
  else
    destroy_string_obj(text);
}

// ---- The calls the flow makes
// ---------------------------------------------------------------------

mission_hud_calls mission_hud = {trial_draw_counter, trial_show_move_message, show_round_won_sign,
                                 show_award_panel};
