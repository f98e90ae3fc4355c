// window.cpp -- the shared text window: a word-wrapped text with prompt pictures that waits for the
// player's answer in text_window_state (1 confirm, 2 back, 3 timed out), and show_text, the
// adventure's own use of it.

#include <cstdio>
#include <cstring>

#include "adventure/mission/mission.h"
#include "adventure/mission/mission_local.h"
#include "audio/game/game_sound.h"
#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"
#include "renderkit/rwcore.h"
#include "saves/card/memcard.h"
#include "particles/twod/pfx2d.h"
#include "kernel/section/section.h"
#include "scene/art/art.h"
#include "scene/twod/twod.h"

namespace {

// Shows a wrapped text in a process of its own, with optional frame and button pictures, and hands
// the answer back through one shared variable. A caller fills in the settings, sets
// text_window_state to 0 and starts the process, which works on its own copy. The process builds
// its pictures, fades in, checks pad and clock on each tick, fades out, destroys what it made and
// only then stores the answer. The mission windows sleep until that value changes, while the
// ending text returns at once. Two windows open together would share the same answer.
constexpr s32 SHOW_TEXT_PRIORITY = 4;
constexpr s32 SHOW_TEXT_TIMEOUT_LEAD = 24;
constexpr s32 TEXT_OBJ_ID = 0x9002, PROMPT_OBJ_ID = 0x9004;
constexpr s32 GAME_STATE_TEXT_WINDOW = 21;
constexpr s32 ROW_CONFIRM = 6, ROW_BACK = 7;

bool row_pressed(s32 port, s32 row) { return check_switch_edge(port, row) != 0; }

rvpdata_screen_obj* prompt_picture(const text_window_pdata* w, const char* name, bool right,
                                   s32 text_height) {
  rvpdata_screen_obj* p =
      load_named_2d_pfxobj(sec_slot_handle(w->art_slot), PROMPT_OBJ_ID, name, 0, w->priority - 1);
  if (!p) return nullptr;
  const s32 picture_width = p->raster ? RwRasterGetWidth(p->raster) : 0;
  // A right-hand picture is aligned by its right edge: with x 100, width 300 and a picture 40
  // wide, it starts at 360.
  p->x = right ? w->x + w->width - picture_width : w->x;
  // Sits 8 above the top of the text, so the text must be wrapped and measured before the prompts
  // are made.
  p->y = w->y - text_height - 8;
  return p;
}

void set_frame_alpha(rvhdr* const frame[9], u8 alpha) {
  for (s32 k = 0; k < 9; ++k)
    if (frame[k]) pfx_2d_obj_set_alpha(reinterpret_cast<rvpdata_screen_obj*>(frame[k]), alpha);
}

// The nine frame pictures, items "JNY_WINDOW01" and the eight after it, hidden at first.
void make_frame(const text_window_pdata* w, rvhdr* frame[9]) {
  const sec_slot_handle slot = sec_slot_handle(w->art_slot);
  const u32 first = get_artid_of_named_item_in_slot(slot, "JNY_WINDOW01");
  // Without the art the array stays null, and so does the entry of a single picture that fails to
  // load; the later frame steps skip null entries.
  if (!first) return;
  for (s32 k = 0; k < 9; ++k) {
    rvpdata_screen_obj* p = load_2d_pfxobj(slot, PROMPT_OBJ_ID, first + u32(k), 0, w->priority);
    if (!p) continue;
    // Kept out of sight until place_frame has set position and scale.
    hide_screen_obj(p);
    frame[k] = &p->hdr;
  }
}

void place_frame(const text_window_pdata* w, s32 font_height, rvhdr* const frame[9]) {
  frame_piece pieces[9];
  text_window_frame_layout(w->x, w->y, w->width, w->height, font_height, pieces);
  for (s32 k = 0; k < 9; ++k) {
    auto* p = reinterpret_cast<rvpdata_screen_obj*>(frame[k]);
    if (!p) continue;
    p->x = pieces[k].x;
    p->y = pieces[k].y;
    p->scale_x = pieces[k].scale_x;
    p->scale_y = pieces[k].scale_y;
    unhide_screen_obj(p);
  }
}

}  // namespace

void text_window_frame_layout(s32 x, s32 y, s32 width, s32 height, s32 font_height,
                              frame_piece out[9]) {
  // y is the bottom of the text and grows downward. For x 100, y 200, width 300, height 60 and
  // font height 20: l = 85, r = 415, t = 130, b = 223.
  const s32 l = x - 15, r = x + width + 15;
  const s32 t = y - height - font_height / 2, b = y + font_height + 3;
  // Edges and centre begin 3 past the corner and are stretched over the remaining length in units
  // of 16. The same example gives 327 / 16 = 20.4375 across and 90 / 16 = 5.625 down.
  const f32 across = f32(r - l - 3) / 16.0f, down = f32(b - t - 3) / 16.0f;
  // Bottom-left, bottom edge, bottom-right, left edge, centre, right edge, top-left, top edge,
  // top-right: the order of the art.
  out[0] = {l, b, 1.0f, 1.0f};
  out[1] = {l + 3, b, across, 1.0f};
  out[2] = {r, b, 1.0f, 1.0f};
  out[3] = {l, t + 3, 1.0f, down};
  out[4] = {l + 3, t + 3, across, down};
  out[5] = {r, t + 3, 1.0f, down};
  out[6] = {l, t, 1.0f, 1.0f};
  out[7] = {l + 3, t, across, 1.0f};
  out[8] = {r, t, 1.0f, 1.0f};
}

// Button reads go through this table, so another reader can be put in place of the pads.
text_window_calls text_window_io = {row_pressed};

s32 show_text_timeout(s32 timeout, s32 flags) {
  if (timeout < 0) return -1;  // never
  const f32 ticks =
      (flags & TW_TIMEOUT_GAME_SPEED) ? f32(timeout) * inverse_game_speed : f32(timeout);
  // A timeout of 100 becomes 76. One of 10 would become -14, which the window reads as never, so
  // it is held at 0 and ends on the first step.
  const s32 t = s32(ticks) - SHOW_TEXT_TIMEOUT_LEAD;
  return t < 0 ? 0 : t;
}

// Called once per tick; 0 means keep waiting.
s32 text_window_wait_step(text_window_pdata* w) {
  if (mcard_msg_active) return 0;  // a card message holds the window and its clock
  // A press counts only when the flags offer that answer. Confirm is tested first and wins when
  // both buttons are pressed together.
  if (text_window_io.pressed(w->port, ROW_CONFIRM) &&
      (w->flags & (TW_OK | TW_TRY_AGAIN | TW_CONFIRM_WITHOUT_PICTURE))) {
    snd_req(TEXT_WINDOW_PRESS_SOUND);
    return 1;
  }
  if (text_window_io.pressed(w->port, ROW_BACK) && (w->flags & (TW_CANCEL | TW_RETURN))) {
    snd_req(TEXT_WINDOW_PRESS_SOUND);
    return 2;
  }
  if (w->timeout >= 0) {
    // Lowered before the test, so a timeout of 1 ends on this very step; negative values skip the
    // clock.
    if (w->timeout > 0) --w->timeout;
    if (w->timeout == 0) return 3;
  }
  return 0;
}

f32 p_show_text_window() {
  auto* w = reinterpret_cast<text_window_pdata*>(apdata);
  if (!w) return -1.0f;
  // These locals stay in use across the sleeps below, so the function must run in a process with
  // its own stack.
  rvhdr* pictures[5] = {};
  // The text, owned by the process.
  s32 height = 0;
  rvpdata_string_obj* text = nullptr;
  // If the font or the string cannot be made, text stays null and the height 0, and the window
  // still waits for its answer.
  if (pfxfont_font* font = load_font(w->font)) {
    const s32 halign = (w->flags & TW_CENTRE) ? 1 : (w->flags & TW_ALIGN_2) ? 2 : 0;
    text = create_wrapped_string(TEXT_OBJ_ID, font, w->text, w->x, w->y, w->width, 0, halign, 0);
    if (text) {
      height = text->height;
      // The window is anchored by its bottom line, so the top is known only once wrapping has
      // given the height.
      text->y = w->y - height;
      text->layer = w->priority - 2;
      insert_2d_obj(&text->hdr);
      set_string_obj_alpha(text, 0.0f);
    }
  }
  w->height = height;
  const bool framed = (w->flags & TW_FRAME) != 0;
  rvhdr* frame[9] = {};
  if (framed) make_frame(w, frame);
  const struct {
    s32 flag;
    const char* name;
    bool right;
  } prompts[] = {{TW_OK, "OK_BUTTON", true},
                 {TW_TRY_AGAIN, "TRY_AGAIN_BUTTON", true},
                 {TW_CANCEL, "BUTTONCANCEL", false},
                 {TW_RETURN, "RETURN_BUTTON", false}};
  w->prompt_count = 0;
  for (const auto& p : prompts) {
    if (!(w->flags & p.flag)) continue;
    if (rvpdata_screen_obj* pic = prompt_picture(w, p.name, p.right, height))
      pictures[w->prompt_count++] = &pic->hdr;
  }
  if (framed) {
    place_frame(w, s32(get_font_height(w->font)), frame);
    // Pushed for framed windows only and popped under the same test after the answer; the two must
    // stay paired.
    push_game_state(GAME_STATE_TEXT_WINDOW);
  }
  // Fade in toward the colour's alpha.
  const f32 target = f32(w->colour & 0xFF) / 255.0f;
  const s32 fade_in = (w->flags & TW_FADE_IN_30) ? 30 : (w->flags & TW_FADE_IN_10) ? 10 : 0;
  for (s32 k = 1; k <= fade_in; ++k) {
    if (text) set_string_obj_alpha(text, target * f32(k) / f32(fade_in));
    set_frame_alpha(frame, u8(255.0f * target * f32(k) / f32(fade_in)));
    rvproc_sleep(1);
  }
  // Without a fade-in flag the loop above does not run, and this alone makes the window visible.
  if (text) set_string_obj_alpha(text, target);
  set_frame_alpha(frame, u8(255.0f * target));
  s32 answer = 0;
  while ((answer = text_window_wait_step(w)) == 0) rvproc_sleep(1);
  if (framed) pop_game_state();
  const s32 fade_out = (w->flags & TW_FADE_OUT_30) ? 30 : (w->flags & TW_FADE_OUT_10) ? 10 : 0;
  // With no fade-out k starts at -1, so the body is skipped and nothing is divided by zero.
  for (s32 k = fade_out - 1; k >= 0; --k) {
    if (text) set_string_obj_alpha(text, f32(k) / f32(fade_out));
    set_frame_alpha(frame, u8(255 * k / fade_out));
    rvproc_sleep(1);
  }
  set_frame_alpha(frame, 255);
  for (rvhdr* p : frame)
    if (p) rvhdr_destroy(p);
  for (rvhdr* p : pictures)
    if (p) rvhdr_destroy(p);
  if (text) rvhdr_destroy(&text->hdr);
  // Stored last, because a waiting caller may go on as soon as it changes; by then the pictures
  // are gone.
  text_window_state = answer;
  return -1.0f;
}

rvproc* start_text_window(const text_window_pdata& settings, s32 caller_priority) {
  rvhdr* data = nullptr;
  rvproc* process = _create_rvproc_generic_bigstack(PID_TEXT_WINDOW, caller_priority + 1,
                                                    p_show_text_window, sizeof settings, &data);
  if (!process || !data) {
    OSReport("duelforge: the text window could not be made\n");
    return nullptr;
  }
  // The copy below covers the whole block, header included, so the header the block was created
  // with is saved and put back.
  const rvhdr header = *data;
  std::memcpy(data, &settings, sizeof settings);
  *data = header;
  return process;
}

void show_text(s32 font, u32 colour, s32 text_id, s32 flags, s32 timeout, f32 x, f32 y, f32 width) {
  text_window_pdata w = {};
  w.x = s32(x * f32(screen_width));
  // Positions are fractions of the screen, with y measured from the bottom: 0.25 gives 360.
  w.y = s32(480.0f * (1.0f - y));
  w.width = s32(width * f32(screen_width));
  w.priority = SHOW_TEXT_PRIORITY;
  w.flags = flags;
  w.font = font;
  w.colour = colour;
  w.port = 0;
  w.art_slot = MISSION_ART_SLOT;
  w.timeout = show_text_timeout(timeout, flags);
  const char* text = get_string_by_id(u32(text_id));
  std::snprintf(w.text, sizeof w.text, "%s", text ? text : "");
  // Cleared before the start, or an old answer would end the wait at once. A caller without its
  // own stack does not wait and returns with the window still open.
  text_window_state = 0;
  if (!start_text_window(w, aproc ? aproc->priority : 0)) {
    // A failed start is reported as a timeout, so whoever polls the state does not wait for a
    // window that never opened.
    text_window_state = 3;
    return;
  }
  while (text_window_state == 0 && aproc && rvproc_has_stack(aproc)) rvproc_sleep(1);
}

void show_ending_text_window(const char* text, s32 ticks) {
  text_window_pdata w = {};
  w.x = s32(0.08f * f32(screen_width));
  w.y = 86;
  w.priority = 29;
  w.width = s32(0.85f * f32(screen_width));
  // No answer flag is set, so button presses are ignored and only the clock ends this window, with
  // 3. Negative ticks would leave it open.
  w.flags = TW_FADE_IN_30 | TW_FADE_OUT_30 | TW_CENTRE;
  w.timeout = ticks;
  w.colour = 0xFFFFFFFFu;
  w.font = 8;
  w.port = -1;
  w.art_slot = ENDING_TEXT_ART_SLOT;
  std::snprintf(w.text, sizeof w.text, "%s", text ? text : "");
  text_window_state = 0;
  if (!start_text_window(w, aproc ? aproc->priority : 0)) text_window_state = 3;
}

void text_window_map_buttons(text_window_pdata* w) {
  w->button_map = text_window_charmap;
  // With no valid port, or no map on it, the rewrite is skipped.
  if (w->port >= 0 && w->port < PORT_COUNT)
    if (const switch_map* map = g_game_info.ports[w->port].map)
      rewrite_button_string(text_window_charmap, w->text, w->mirrored, map->rows);
}

void trial_show_text_window(u32 colour, s32 text_id, s32 flags, f32 x, f32 y, f32 width) {
  mission_state_t* m = current_mission();
  if (!m || !m->human) return;
  text_window_pdata w = {};
  w.x = s32(x * f32(screen_width));
  w.y = s32(480.0f * (1.0f - y));
  w.width = s32(width * f32(screen_width));
  w.priority = 36;
  w.flags = flags | TW_FRAME;
  w.font = 6;
  // There is no timeout, so the caller's flags must offer an answer or the wait does not end.
  w.timeout = -1;
  w.colour = colour;
  w.port = m->human->port;
  w.mirrored = mission_fight.right_of_other(mission_human_number());
  w.art_slot = MISSION_ART_SLOT;
  const char* text = get_string_by_id(u32(text_id));
  std::snprintf(w.text, sizeof w.text, "%s", text ? text : "");
  // Has to come before the default switch maps are set, since it reads the map the player is using
  // in the fight.
  text_window_map_buttons(&w);
  text_window_state = 0;
  set_default_switch_maps();
  if (!start_text_window(w, aproc ? aproc->priority : 0)) text_window_state = 3;
  while (text_window_state == 0 && aproc && rvproc_has_stack(aproc)) rvproc_sleep(1);
  // Reached after a failed start too, because state 3 falls straight through the wait, so the game
  // maps come back either way.
  set_game_switch_maps();
}

void trial_show_spoken_text_window(u32 colour, s32 text_id, s32 sound, s32 flags, f32 x, f32 y,
                                   f32 width) {
  if (!current_mission()) return;
  hsl_sound_handle voice{};
  if (sound >= 0) voice = snd_req(sound);
  // Blocks until the window is answered, so the stop below cuts off speech the player did not wait
  // for. A negative sound shows the text without a voice.
  trial_show_text_window(colour, text_id, flags, x, y, width);
  if (sound >= 0) snd_stop(voice);
}
