// spellhud.cpp -- the spell menu: its process (pid 0xC022, own stack) with the list that unrolls
// at the side's screen edge, the highlight over the available spells, the rescue choice by class
// portrait, the targeting with its scroll and help texts, and the fade processes of its texts and
// pictures. Human sides and the computer post the same commands into the record's input.

#include <algorithm>

#include "audio/game/game_sound.h"
#include "boardgame/boardgame.h"
#include "fight/camera/camera.h"
#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "particles/twod/pfx2d.h"
#include "platform/os.h"
#include "renderkit/rwcore.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

namespace {

// The manager's spell pictures.
constexpr s32 TOP = 0, BOTTOM = 1, BACKGROUND = 2, GREYED = 3, HIGHLIGHT = 11, SCROLL = 12;
// Pictures SCROLL + 0 to SCROLL + 6, that is 12 to 18. The first four (12 to 15) are the upper
// half and the last three the lower half; pose_scroll() tells the halves apart by that order
// alone, so the numbers can't be shuffled.
constexpr s32 SCROLL_PICTURES = 7;
constexpr s32 UPPER_ROLLS[2] = {12, 13}, UPPER_PAPERS[2] = {14, 15};
constexpr s32 LOWER_ROLLS[2] = {16, 17}, LOWER_PAPER = 18;
// The greyed bars are pictures GREYED + 0 to GREYED + 7, so 3 to 10, and HIGHLIGHT follows at 11.
// A ninth list entry would take the highlight picture as its bar.
constexpr s32 LIST_ENTRIES = 8;

constexpr s32 SND_OPEN = 916, SND_UNROLL = 917, SND_CLOSE = 918, SND_ROLL_UP = 919;
constexpr s32 SND_MOVE = 914, SND_CONFIRM = 915, SND_MARKER = 877, SND_REFUSED = 880;

constexpr u32 STRINGS_BANK = 3u << 16;  // the board's string bank, in script slot 2
constexpr u32 STRING_RESCUE_PROMPT = 0x1E;
constexpr s32 TEXT_ID = RVC_SPELL_HUD_PID, TEXT_LAYER = 0x54;
constexpr s32 NAME_FONT = 8, PAGE_FONT = 8, PAGE_HEIGHT_FONT = 6;
constexpr u8 CLASS_3_COLOUR[3] = {19, 138, 252}, CASTER_COLOUR[3] = {252, 132, 26};
constexpr u8 PAGE_COLOUR[3] = {102, 51, 0};

// Horizontal positions of the bars for the left side; rest_x() and off_x() give the right side's.
// BAR_GAP is how far the bottom bar lies under the top one while the list is rolled up.
constexpr s32 OFF_LEFT = -255, REST_LEFT = -35, BAR_GAP = 32;
constexpr s32 ENTRY_STEP = 28;
constexpr f32 ROLL_UP_SCALE_STEP = 0.07f, UNROLL_SCALE_STEP = 0.06f, BACKGROUND_START_SCALE = 0.25f;
constexpr f32 BACKGROUND_STEP = 8.0f;
constexpr s32 BACKGROUND_REST_Y = 370;
// Heights grow upwards in this menu: the top bar opens to half the screen height plus 118, the
// bottom one to half minus 150. Starting from the middle and from 32 below it, both travel the
// same 118, so they arrive together.
constexpr s32 TOP_OPEN_DROP = 118, BOTTOM_OPEN_RISE = 150;
constexpr s32 HIGHLIGHT_TOP_Y = 341;

constexpr s32 TEXT_FADE = -20, TEXT_FADE_SLOW = -10, RESCUE_TEXT_FADE = -25, RESCUE_TEXT_IN = 25;
constexpr s32 IMAGE_FADE = 20;

constexpr s32 MARKER_START = 5;
constexpr s32 PAPER_LOW = 51, PAPER_DOWN = 10, PAPER_UP = 5;
// Limits for the marker's offset along the camera's up and forward axes, in world units;
// fade_papers() compares them with its dot products.
constexpr f32 UP_BELOW = -5.2f, UP_ABOVE = 5.8f, FORWARD_WITHIN = 2.25f;
constexpr f32 PAPER_WIDEN = 0.122f, SCROLL_SLIDE = 8.0f;
constexpr s32 UPPER_REST_Y = 8, LOWER_REST_Y_FROM_BOTTOM = 96, SCROLL_OFF = 140;
constexpr s32 BOTTOM_TEXT_FROM_BOTTOM = 67;
constexpr s32 ROLL_SOUND_DELAY = 5;
constexpr s32 PAPER_HALF_WIDTH = 150;  // how far each roller moves out as the papers open

using spell_callback = void(rv_chess_spell_record*);

// Gives null without board data, for an index out of range or when the item holds no object.
// show(), hide(), place() and join_images() all accept that null, so a missing picture never stops
// a menu step.
rvpdata_screen_obj* picture(s32 i) {
  if (!rv_chess_pdata || i < 0 || i >= RVC_SPELL_PICTURES) return nullptr;
  return reinterpret_cast<rvpdata_screen_obj*>(
      item_check(&rv_chess_pdata->manager.spell_pictures[i]));
}
rvpdata_screen_obj* screen_object(const item* it) {
  return reinterpret_cast<rvpdata_screen_obj*>(item_check(it));
}
rvpdata_string_obj* text_object(const item* it) {
  return reinterpret_cast<rvpdata_string_obj*>(item_check(it));
}
s32 width_of(const rvpdata_screen_obj* p) {
  const RwRaster* raster = p ? p->raster.get() : nullptr;
  return raster ? raster->width : 0;
}
void show(rvpdata_screen_obj* p) {
  if (p) unhide_screen_obj(p);
}
void hide(rvpdata_screen_obj* p) {
  if (p) hide_screen_obj(p);
}
void place(rvpdata_screen_obj* p, s32 x, s32 y) {
  if (!p) return;
  p->x = x;
  p->y = y;
}

// The cast cuts towards zero: -25 at half speed gives -12, not -13.
s32 times_speed(f32 k) { return s32(k * game_speed); }
// Mirrors a horizontal motion for side 1, whose menu comes in from the right edge. Speed and
// acceleration must both go through here, or the bars would slow down and turn round.
s32 sided(const rv_chess_spell_record* r, s32 v) { return r->side == 1 ? -v : v; }
// The list's column: 118 from the left edge, or 101 from the right one.
s32 list_x(const rv_chess_spell_record* r) { return r->side == 1 ? screen_width - 101 : 118; }
s32 rest_x(const rv_chess_spell_record* r) { return r->side == 1 ? screen_width - 255 : REST_LEFT; }
s32 off_x(const rv_chess_spell_record* r) { return r->side == 1 ? screen_width : OFF_LEFT; }

void controllers(bool on) {
  if (on)
    SERVICE(main_loop_services, turn_controllers_on)();
  else
    SERVICE(main_loop_services, turn_controllers_off)();
}

// Only the low 16 bits of the id count, the bank is put above them: 0x1E becomes 0x3001E. A string
// that isn't found turns into an empty one, so callers need no null test.
const char* bank_text(u32 id) {
  const char* text = get_string_by_id(STRINGS_BANK | (id & 0xFFFF));
  return text ? text : "";
}

// Makes a centred text and links it into the record's text list, which is what later fades and
// removes it. A null rgb keeps the colours the string was created with; the result is null if no
// string could be made.
rvpdata_string_obj* text_at(rv_chess_spell_record* r, s32 font, const char* text, s32 x, s32 y,
                            const u8* rgb) {
  rvpdata_string_obj* s = string_center_xy(TEXT_ID, font, text, x, y, TEXT_LAYER);
  if (!s) return nullptr;
  for (s32 c = 0; rgb && c < 3; ++c) s->string.first.colour[c] = rgb[c];
  rv_insert_no_own(&s->hdr, &r->texts);
  return s;
}

bool has_texts(rv_chess_spell_record* r) { return first_rvptr(&r->texts) != nullptr; }

// The running process's data, but only while the manager still names it as the current spell. The
// processes call this at their start and again after every sleep, because the record may have been
// dropped in the meantime; null means the process has to end.
rv_chess_spell_record* running_record() {
  auto* r = reinterpret_cast<rv_chess_spell_record*>(apdata);
  if (!r || !rv_chess_pdata || rv_chess_pdata->manager.spell_record != r) return nullptr;
  return r;
}

// The record a fade process was started for, while it is still the current spell.
rv_chess_spell_record* still_current(const item* record) {
  rvhdr* h = item_check(record);
  if (!h || !rv_chess_pdata || &rv_chess_pdata->manager.spell_record->hdr != h) return nullptr;
  return rv_chess_pdata->manager.spell_record;
}

// ---- The fades
// -----------------------------------------------------------------------------------

struct string_fade_pdata {
  // The header must stay the first member, since the process data is handed over as an rvhdr
  // pointer and cast. The list only links the texts. The record is held as an item, so that a fade
  // can outlive the spell it was started for.
  rvhdr hdr;
  rvlist list;
  spell_callback* callback;
  s32 step;
  item record;
  s32 alpha;
};
// As for the texts, but without a step: pictures only ever fade out, at the fixed IMAGE_FADE.
struct image_fade_pdata {
  rvhdr hdr;
  spell_callback* callback;
  rvlist list;
  item record;
  s32 alpha;
};

// One tick of a text fade; 1.0 asks for the next tick and -1.0 ends the process. With a step of
// -20 the alpha goes 235, 215 and so on to 15 on the twelfth tick, and the thirteenth, at -5,
// leaves the range and finishes. The step must not be 0, or the range is never left.
f32 p_rv_chess_spell_hud_string_fade() {
  auto* f = reinterpret_cast<string_fade_pdata*>(apdata);
  if (!f) return -1.0f;
  const s32 next = f->alpha + f->step;
  if (next >= 0 && next <= 255) {
    f->alpha = next;
    for (rvptr* n = first_rvptr(&f->list); n; n = next_rvptr(n))
      set_string_obj_alpha(reinterpret_cast<rvpdata_string_obj*>(n->target.get()),
                           f32(next) / 255.0f);
    return 1.0f;
  }
  // A fade out removes its texts; a fade in leaves them shown at full strength.
  for (rvptr* n = first_rvptr(&f->list); n; n = next_rvptr(n)) {
    auto* s = reinterpret_cast<rvpdata_string_obj*>(n->target.get());
    if (f->step < 0)
      destroy_string_obj(s);
    else
      set_string_obj_alpha(s, 1.0f);
  }
  discard_list(&f->list);
  // The callback comes last, when the texts are dealt with, because it moves the menu's state on.
  // If the spell has been closed or replaced meanwhile, it is skipped, so an old fade can't change
  // a newer record.
  if (rv_chess_spell_record* r = still_current(&f->record); r && f->callback) f->callback(r);
  return -1.0f;
}

f32 p_rv_chess_fade_images() {
  auto* f = reinterpret_cast<image_fade_pdata*>(apdata);
  if (!f) return -1.0f;
  f->alpha -= IMAGE_FADE;
  // The alpha falls from 255 by 20 a tick, 235 down to 35 over eleven ticks; the twelfth gives 15,
  // which is under one step, and counts as the end. This also keeps the value from going negative
  // before the cast to u8.
  const bool done = f->alpha < IMAGE_FADE;
  for (rvptr* n = first_rvptr(&f->list); n; n = next_rvptr(n)) {
    auto* p = reinterpret_cast<rvpdata_screen_obj*>(n->target.get());
    if (!done) {
      pfx_2d_obj_set_alpha(p, u8(f->alpha));
      continue;
    }
    // The pictures belong to the manager and are hidden, not destroyed. Hiding has to come before
    // the alpha is put back to 255, or they would flash up at full strength.
    hide_screen_obj(p);
    pfx_2d_obj_set_alpha(p, 255);  // the menu's pictures are used again
  }
  if (!done) return 1.0f;
  discard_list(&f->list);
  if (rv_chess_spell_record* r = still_current(&f->record); r && f->callback) f->callback(r);
  return -1.0f;
}

// Fades the record's texts by `step` a tick; the callback when done. The texts leave the record's
// list unless `keep` is set.
void fade_texts(rv_chess_spell_record* r, s32 step, spell_callback* callback, bool keep = false) {
  // The fade runs as a process of its own, and this call returns at once. A caller that waits for
  // the end puts the record in a waiting state and lets the callback set the next one.
  rvhdr* data = nullptr;
  _create_rvproc_generic_tinystack(RVC_SPELL_HUD_PID, 31, p_rv_chess_spell_hud_string_fade,
                                   sizeof(string_fade_pdata), &data);
  auto* f = reinterpret_cast<string_fade_pdata*>(data);
  if (f) {
    zero_pdata_payload(sizeof *f, data);
    f->callback = callback;
    f->step = step;
    // Starts at the end of the range the step leads away from: 255 for a fade out, 0 for a fade
    // in.
    f->alpha = step < 0 ? 255 : 0;
    item_set(&f->record, &r->hdr);
  }
  // The texts are linked into the fade's own list, so they go on fading after the record's list is
  // emptied below. Without a process, texts that should fade out are destroyed here directly,
  // unless they are to be kept.
  for (rvptr* n = first_rvptr(&r->texts); n; n = next_rvptr(n)) {
    rvhdr* h = n->target.get();
    if (f)
      rv_insert_no_own(h, &f->list);
    else if (step < 0 && !keep)
      destroy_string_obj(reinterpret_cast<rvpdata_string_obj*>(h));
  }
  if (!keep) discard_list(&r->texts);
  if (!f && callback) callback(r);  // no process: the fade is over at once
}

// Fades the record's images out (they leave the record's list); the callback when done.
void fade_images(rv_chess_spell_record* r, spell_callback* callback) {
  // Works as fade_texts() does: with no process the pictures are hidden immediately and the
  // callback runs inside this call. Callers must therefore set their waiting state before calling,
  // or test the state afterwards.
  rvhdr* data = nullptr;
  _create_rvproc_generic_tinystack(RVC_SPELL_HUD_PID, 31, p_rv_chess_fade_images,
                                   sizeof(image_fade_pdata), &data);
  auto* f = reinterpret_cast<image_fade_pdata*>(data);
  if (f) {
    zero_pdata_payload(sizeof *f, data);
    f->callback = callback;
    f->alpha = 255;
    item_set(&f->record, &r->hdr);
  }
  for (rvptr* n = first_rvptr(&r->images); n; n = next_rvptr(n)) {
    rvhdr* h = n->target.get();
    if (f)
      rv_insert_no_own(h, &f->list);
    else
      hide_screen_obj(reinterpret_cast<rvpdata_screen_obj*>(h));
  }
  discard_list(&r->images);
  if (!f && callback) callback(r);
}

// Pictures in this list leave the screen with the next fade_images(); one that isn't joined stays
// visible.
void join_images(rv_chess_spell_record* r, rvpdata_screen_obj* p) {
  if (p) rv_insert_no_own(&p->hdr, &r->images);
}

// ---- The fades' callbacks ----------------------------------------------------------------------

void spell_text_faded_exit_cb(rv_chess_spell_record* r) {
  r->state = 6;
  snd_req(SND_CLOSE);
}
void completed_all_image_retraction(rv_chess_spell_record* r) {
  r->state = 6;
  snd_req(SND_CLOSE);
}
void completed_all_image_retraction_for_targetting(rv_chess_spell_record* r) {
  r->state = 15;
  snd_req(SND_CLOSE);
}
void names_retracted_move_up_selected_spell(rv_chess_spell_record* r) { r->state = 9; }
void target_1_text_faded_exit_cb(rv_chess_spell_record* r) { r->state = 19; }
// Runs when the first target's text has gone. The second page appears only now, so the two texts
// never overlap, and state 18 lets the targeting loop take input again.
void target_1_text_faded_goto_next_target_cb(rv_chess_spell_record* r) {
  rv_chess_spell_hud_show_page(r, 1);
  r->choosing = 1;
  r->state = 18;
}

// ---- The menu's steps --------------------------------------------------------------------------

void place_bars(rv_chess_spell_record* r) {
  // The bars' positions are kept in the record, heights as floats, and cut to whole pixels only
  // here, so fractional steps add up properly. The background's x is set once when the menu opens.
  place(picture(TOP), r->bar_x, s32(r->top_y));
  place(picture(BOTTOM), r->bar_x, s32(r->bottom_y));
  if (rvpdata_screen_obj* b = picture(BACKGROUND)) {
    b->y = s32(r->background_y);
    b->scale_y = r->background_scale;
  }
}

// State 0: the bars slide in, faster each tick.
void slide_in(rv_chess_spell_record* r) {
  // The offset grows by the step each tick. On the left at speed 1 it is 12, 14, 16 and so on: ten
  // ticks cover 210 of the 220 pixels from -255 to -35, and the eleventh overshoots and is set
  // back to the rest position.
  r->bar_x += r->slide_offset;
  r->slide_offset += r->slide_step;
  const s32 rest = rest_x(r);
  const bool arrived = r->side == 1 ? r->bar_x <= rest : r->bar_x >= rest;
  if (arrived) r->bar_x = rest;
  place_bars(r);
  if (!arrived) return;
  r->state = 1;
  r->slide_offset = times_speed(-10.0f);
  r->slide_step = 0;
  r->background_scale = BACKGROUND_START_SCALE;
  r->background_y = f32(screen_height / 2 - 16);
  if (rvpdata_screen_obj* b = picture(BACKGROUND)) {
    show(b);
    b->scale_y = r->background_scale;
    b->y = s32(r->background_y);
  }
  // A pause of six ticks at speed 1, scaled by the inverse so that it lasts about as long at other
  // speeds. State 1 counts it down.
  r->wait = s32(6.0f * inverse_game_speed);
}

// Moves by at most one step and lands exactly on the target. The callers depend on that: they
// compare floats with == and != to see that a motion is over. The step has to be positive.
f32 toward(f32 v, f32 target, f32 step) {
  return v < target ? std::min(v + step, target) : std::max(v - step, target);
}

// State 2: the list unrolls between the bars.
void unroll(rv_chess_spell_record* r) {
  // At speed 1 the bars need 15 ticks for their 118 pixels at 8 a tick, and the background's scale
  // gets from 0.25 to 1 on the thirteenth. Only the bars decide when the state ends.
  const f32 step = BACKGROUND_STEP * game_speed;
  r->background_scale = std::min(1.0f, r->background_scale + UNROLL_SCALE_STEP * game_speed);
  r->background_y = toward(r->background_y, f32(BACKGROUND_REST_Y), step);
  const f32 top = f32(screen_height / 2 + TOP_OPEN_DROP);
  const f32 bottom = f32(screen_height / 2 - BOTTOM_OPEN_RISE);
  r->top_y = toward(r->top_y, top, step);
  r->bottom_y = toward(r->bottom_y, bottom, step);
  place_bars(r);
  if (r->top_y == top && r->bottom_y == bottom) r->state = 3;
}

// States 6 and 15: the list rolls up and the bars go back together.
void roll_up(rv_chess_spell_record* r, u32 next) {
  // These steps are per tick and not scaled by the game speed. The scale is down to 0 after 15
  // ticks at 0.07, the same number the bars need, and the state ends only when all three are
  // there.
  r->background_scale = std::max(0.0f, r->background_scale - ROLL_UP_SCALE_STEP);
  r->background_y -= BACKGROUND_STEP;
  const f32 top = f32(screen_height / 2), bottom = f32(screen_height / 2 - BAR_GAP);
  r->top_y = toward(r->top_y, top, BACKGROUND_STEP);
  r->bottom_y = toward(r->bottom_y, bottom, BACKGROUND_STEP);
  place_bars(r);
  if (r->top_y != top || r->bottom_y != bottom || r->background_scale > 0.0f) return;
  hide(picture(BACKGROUND));
  r->state = next;
  snd_req(SND_ROLL_UP);
  // slide_off() subtracts the offset, so the same signed values that brought the bars in now take
  // them out. They must be set afresh here, because sliding in has changed them.
  r->slide_offset = sided(r, times_speed(12.0f));
  r->slide_step = sided(r, times_speed(2.0f));
  if (rvhdr* h = item_check(&rv_chess_pdata->marker_cursor.marker)) hide_obj(as_rvobj(h));
}

// States 7 and 16: the bars slide off the screen; true once they are off.
bool slide_off(rv_chess_spell_record* r) {
  // The mirror of slide_in(): the offset is subtracted, and the test for the edge is reversed for
  // each side. The position is clamped to the off-screen one before the bars are placed and
  // hidden.
  r->bar_x -= r->slide_offset;
  r->slide_offset += r->slide_step;
  const s32 off = off_x(r);
  const bool gone = r->side == 1 ? r->bar_x >= off : r->bar_x <= off;
  if (gone) r->bar_x = off;
  place_bars(r);
  if (!gone) return false;
  hide(picture(TOP));
  hide(picture(BOTTOM));
  return true;
}

void close_menu(rv_chess_spell_record* r) {
  // With the manager's record cleared, a new menu can open, and fades still running for this one
  // skip their callbacks. The process that owns the record must end right after this call, as both
  // callers do by returning -1.0.
  rv_chess_pdata->manager.spell_record = nullptr;
  discard_list(&r->images);
  discard_list(&r->texts);
  rv_chess_set_game_mode(RVC_MODE_FREE);
  controllers(true);
}

// The spells of the list in order: caster 0's slots, then caster 1's.
template <typename F>
void each_listed_spell(s32 side, F&& f) {
  // p counts only slots that hold a spell, so the list has no gaps: if caster 0 has spells in
  // slots 0 and 2, they get entries 0 and 1, and caster 1 begins at entry 2. Texts, greyed bars
  // and highlight all use this walk, which keeps their rows in step. It stops at eight entries.
  s32 p = 0;
  for (s32 c = 0; c < RVC_CASTERS; ++c) {
    rv_chess_piece* caster = rv_chess_spell_caster(side, c);
    for (s32 s = 0; caster && s < RVC_SPELL_SLOTS && p < LIST_ENTRIES; ++s)
      if (const rv_chess_spell_row* row = rv_chess_spell_row_of(caster, s)) f(p++, caster, s, row);
  }
}

// A menu slot counts available spells, not rows of the list. No record is passed here, since this
// is only a question; the confirm command passes its record and then reads the caster and spell
// slot from it.
bool menu_slot_available(const rv_chess_spell_record* r, s32 slot) {
  return slot >= 0 && slot < LIST_ENTRIES &&
         rv_chess_spell_hud_locate_spell_num(nullptr, r->side, slot, 0, 0, 0);
}

// With no available spell at the menu slot the highlight is hidden, so a list that is greyed
// throughout shows no cursor.
void place_highlight(rv_chess_spell_record* r) {
  rvpdata_screen_obj* h = picture(HIGHLIGHT);
  if (rv_chess_place_spell_hud_cursor_at_open_slot(h, r->side, r->menu_slot))
    show(h);
  else
    hide(h);
}

// The class portrait and name of the rescue candidate, the highlight behind the name.
void show_candidate(rv_chess_spell_record* r, s32 piece_class) {
  // The portrait shown before is hidden first, so there is one at a time. r->portrait remembers
  // the new one for the next change and for the final fade.
  rv_chess_team* team = rv_chess_pdata->teams[r->side];
  hide(screen_object(&r->portrait));
  item_clear(&r->portrait);
  rvpdata_screen_obj* portrait = screen_object(&team->class_portraits[piece_class]);
  if (portrait) {
    // A picture of 256 pixels or more is moved further left to line up with the narrow ones: on
    // the left side it goes to 52 - 13 = 39, on the right to the screen width minus 283.
    const s32 wide = width_of(portrait) >= 256 ? (r->side == 1 ? 113 : 13) : 0;
    place(portrait, (r->side == 1 ? screen_width - 170 : 52) - wide, 200);
    pfx_2d_obj_set_alpha(portrait, 255);
    show(portrait);
    item_set(&r->portrait, &portrait->hdr);
  }
  // Set even when the class has no portrait, so the choice works without the picture.
  r->rescue_class = piece_class;
}

const char* class_name(s32 piece_class) {
  const rv_chess_class_row* row = g_board_game_controller.classes[piece_class].class_row;
  return row ? bank_text(row->name_string) : "";
}

// State 9: the prompt and the first candidate.
void request_for_target(rv_chess_spell_record* r) {
  const s32 x = list_x(r);
  if (rvpdata_string_obj* prompt = text_at(r, NAME_FONT, bank_text(STRING_RESCUE_PROMPT), x,
                                           screen_height / 2 + 87, nullptr))
    item_set(&r->prompt, &prompt->hdr);
  // Starting from -1 and going up, the first class tried is 0, so this finds the lowest class with
  // a dead piece.
  const s32 candidate = rv_chess_rescue_candidate(r->side, -1, 1);
  if (candidate >= 0) {
    if (rvpdata_screen_obj* h = picture(HIGHLIGHT)) {
      place(h, x - width_of(h) / 2 + 8, 155);
      pfx_2d_obj_set_alpha(h, 255);
      show(h);
    }
    show_candidate(r, candidate);
    text_at(r, NAME_FONT, class_name(candidate), x, 155, nullptr);
    // The fade begins at alpha 0, but its process first runs later. Without this the texts would
    // show at full strength until then.
    for (rvptr* n = first_rvptr(&r->texts); n; n = next_rvptr(n))
      set_string_obj_alpha(reinterpret_cast<rvpdata_string_obj*>(n->target.get()), 0.0f);
    // The texts stay in the list: they are faded out again when the choice ends.
    fade_texts(r, RESCUE_TEXT_IN, nullptr, true);
  } else {
    // The value -1 tells the input step that there is nothing to choose, and it then accepts only
    // cancel.
    r->rescue_class = -1;
  }
  r->state = 11;
  controllers(true);
}

// Both ways out fade the same things; only the state differs. A confirmed choice waits in 13 and
// goes on to 15, towards the targeting; a cancelled one waits in 5 and goes on to 6, where the
// menu closes. The waiting state is set before the fade, whose callback can already run inside the
// call.
void retract_all_during_rescue_select(rv_chess_spell_record* r, s32 confirmed) {
  join_images(r, screen_object(&r->portrait));
  join_images(r, picture(HIGHLIGHT));
  item_clear(&r->portrait);
  r->state = confirmed ? 13 : 5;
  fade_images(r, confirmed ? completed_all_image_retraction_for_targetting
                           : completed_all_image_retraction);
  fade_texts(r, times_speed(f32(RESCUE_TEXT_FADE)), nullptr);
  r->slide_offset = times_speed(10.0f);
}

// The greyed bars joined the image list when the spells were shown, so adding the highlight is
// enough to fade everything on the list. The state changes with the end of the images, not of the
// texts.
void retract_all_for_targetting(rv_chess_spell_record* r) {
  join_images(r, picture(HIGHLIGHT));
  fade_texts(r, TEXT_FADE, nullptr);
  r->state = 13;
  fade_images(r, completed_all_image_retraction_for_targetting);
}

// The marker's offsets in the camera's frame fade the scroll's papers out of its way.
void fade_papers(rv_chess_spell_record* r) {
  // If the camera or the marker is missing, the offsets stay 0. Neither limit is passed then, and
  // the papers return to full strength.
  f32 right = 0.0f, forward = 0.0f, up = 0.0f;
  rvobj* camera = camera_object();
  rvhdr* h = item_check(&rv_chess_pdata->marker_cursor.marker);
  if (camera && h && camera->matrix) {
    const rvobj* marker = as_rvobj(h);
    const RVMATRIX& m = *camera->matrix;
    // The vector from camera to marker, projected on the camera's own axes by dot products, gives
    // its offset right, up and forward as the player sees it.
    const f32 d[3] = {marker->pos.x - m.pos.x, marker->pos.y - m.pos.y, marker->pos.z - m.pos.z};
    right = d[0] * m.right.x + d[1] * m.right.y + d[2] * m.right.z;
    up = d[0] * m.up.x + d[1] * m.up.y + d[2] * m.up.z;
    forward = d[0] * m.at.x + d[1] * m.at.y + d[2] * m.at.z;
  }
  (void)right;
  // The "upper" papers rest at y 8, near the lower edge of the screen, so they are in the way when
  // the marker lies far down the camera's up axis.
  const bool upper_in_way = up < UP_BELOW;
  const bool lower_in_way = up > UP_ABOVE && forward > -FORWARD_WITHIN && forward < FORWARD_WITHIN;
  const s32 papers[3] = {UPPER_PAPERS[0], UPPER_PAPERS[1], LOWER_PAPER};
  for (s32 i = 0; i < 3; ++i) {
    s32& a = r->paper_alpha[i];
    const bool in_way = i < 2 ? upper_in_way : lower_in_way;
    // Fading out is twice as fast as coming back: 255 to 51 takes 21 ticks at 10, the return 41
    // ticks at 5. The floor of 51 keeps the paper faintly visible under its text.
    a = in_way ? std::max(PAPER_LOW, a - PAPER_DOWN) : std::min(255, a + PAPER_UP);
    if (rvpdata_screen_obj* p = picture(papers[i])) pfx_2d_obj_set_alpha(p, u8(a));
  }
}

// x and y must be on the board, since they index its cells without a test; the cursor keys clamp
// them before calling. The object is moved before it is shown, so it doesn't appear at its old
// place.
void place_marker(s32 x, s32 y) {
  rv_chess_cursor& c = rv_chess_pdata->marker_cursor;
  c.x = u8(x);
  c.y = u8(y);
  if (rvhdr* h = item_check(&c.marker)) {
    rvobj* obj = as_rvobj(h);
    const rv_chess_cell* cell = rvc_cell(rv_chess_pdata->board, x, y);
    obj->pos = {cell->position[0], cell->position[1], cell->position[2]};
    update_obj_pos(obj);
    unhide_obj(obj);
  }
}

// Page 0 belongs to the first target and page 1 to the second. Null means there is no help for
// this spell, and the callers then show no page text.
const rv_chess_help_page* help_page(const rv_chess_spell_record* r, s32 page) {
  const rv_chess_piece* caster = r->caster;
  if (!caster || !caster->spells || r->spell_slot < 0 || r->spell_slot >= RVC_SPELL_SLOTS ||
      page < 0 || page > 1)
    return nullptr;
  return caster->spells->help[r->spell_slot][page];
}

// One step of the scroll's motion: the halves at their heights, the papers at their width.
void pose_scroll(s32 upper_y, s32 lower_y, f32 width) {
  // width runs from 0 (rolled up) to 1 (open). The rollers move out by the same share of 150
  // pixels as the papers are stretched, so at 0.5 each is 75 pixels from its centred place and
  // stays at the paper's edge.
  const s32 mid = screen_width / 2;
  for (s32 i = 0; i < SCROLL_PICTURES; ++i) {
    rvpdata_screen_obj* p = picture(SCROLL + i);
    if (!p) continue;
    const bool upper = i < 4;
    s32 x = mid - width_of(p) / 2;
    const s32 pi = SCROLL + i;
    const s32 apart = s32(width * f32(PAPER_HALF_WIDTH));
    if (pi == UPPER_ROLLS[0] || pi == LOWER_ROLLS[0]) x -= apart;
    if (pi == UPPER_ROLLS[1] || pi == LOWER_ROLLS[1]) x += apart;
    if (pi == UPPER_PAPERS[0] || pi == UPPER_PAPERS[1] || pi == LOWER_PAPER) p->scale_x = width;
    place(p, x, upper ? upper_y : lower_y);
  }
}

}  // namespace

// ---- Opening -----------------------------------------------------------------------------------

void rv_chess_show_spell_hud(u32 side) {
  rv_chess_pdata_t* d = rv_chess_pdata;
  if (!d || side >= u32(RVC_SIDES)) return;
  rv_chess_manager_info& m = d->manager;
  if (m.spell_record) return;  // one menu at a time
  if (rv_chess_piece* under = rv_chess_fetch_piece_at_cursor()) m.last_picked[side] = under;
  // Information panels of both teams make room for the menu: one that is shown is remembered in
  // panel_to_show and sent out, one that is still moving is turned outwards.
  for (rv_chess_team* team : d->teams) {
    rv_chess_team_monitor_pdata* tm = team ? team->team_monitor_data : nullptr;
    if (!tm) continue;
    if (tm->panel_shown) {
      tm->panel_to_show = tm->panel_shown;
      tm->panel_shown = nullptr;
      tm->flags |= RVC_TM_PANEL_OUT | RVC_TM_PANEL_MOVING;
    } else if (tm->flags & RVC_TM_PANEL_MOVING) {
      tm->flags |= RVC_TM_PANEL_OUT;
    }
  }
  rvhdr* data = nullptr;
  // The big stack is needed because this process later becomes the targeting, which sleeps in the
  // middle of its loops and must keep its local variables.
  _create_rvproc_generic_bigstack(RVC_SPELL_HUD_PID, 31, p_rv_chess_spell_hud,
                                  sizeof(rv_chess_spell_record), &data);
  auto* r = reinterpret_cast<rv_chess_spell_record*>(data);
  if (!r) return;
  zero_pdata_payload(sizeof *r, data);
  rv_chess_set_game_mode(RVC_MODE_SPELLS);
  // The record has to be registered before the process first runs: running_record() compares the
  // two, and the process would otherwise end on its first tick.
  m.spell_record = r;

  r->side = s32(side);
  r->state = 0;
  snd_req(SND_OPEN);
  r->slide_offset = sided(r, times_speed(12.0f));
  r->slide_step = sided(r, times_speed(2.0f));
  r->input = RVC_SPELL_INPUT_NONE;
  r->menu_slot = 0;
  r->cast = 0;
  r->rescue_class = -1;
  for (s32 t = 0; t < 2; ++t) r->target_x[t] = r->target_y[t] = RVC_NO_CELL;
  for (s32& a : r->paper_alpha) a = 255;

  r->bar_x = off_x(r);
  r->top_y = f32(screen_height / 2);
  r->bottom_y = f32(screen_height / 2 - BAR_GAP);
  r->background_y = f32(BACKGROUND_REST_Y);
  place_bars(r);
  show(picture(TOP));
  show(picture(BOTTOM));
  if (rvpdata_screen_obj* b = picture(BACKGROUND)) {
    hide(b);
    place(b, side == 1 ? screen_width - 255 : 0, BACKGROUND_REST_Y);
  }
  if (rvpdata_screen_obj* h = picture(HIGHLIGHT)) {
    hide(h);
    pfx_2d_obj_set_alpha(h, 255);
    place(h, side == 1 ? screen_width - 222 : 2, HIGHLIGHT_TOP_Y);
  }
  // Input stays off while the menu unrolls; state 3 turns it on again once the spells are shown.
  controllers(false);
}

// ---- The menu's process ------------------------------------------------------------------------

f32 p_rv_chess_spell_hud() {
  // Does one step a tick according to the state. Opening runs 0, 1, 2, 3, 4. Cancelling goes 5, 6,
  // 7 and ends. An ordinary spell goes 14, 13, 15, 16 into the targeting; one for a dead piece
  // goes 8, 9, 11, 13, 15, 16.
  rv_chess_spell_record* r = running_record();
  if (!r) return -1.0f;
  switch (r->state) {
    case 0: slide_in(r); break;
    case 1:
      if (--r->wait <= 0) {
        r->state = 2;
        snd_req(SND_UNROLL);
      }
      break;
    case 2: unroll(r); break;
    case 3:
      rv_chess_spell_hud_show_my_spells(r);
      place_highlight(r);
      r->state = 4;
      controllers(true);
      break;
    case 4: rv_chess_spell_hud_pick_a_spell_input(r); break;
    case 6: roll_up(r, 7); break;
    case 7:
      if (slide_off(r)) {
        close_menu(r);
        return -1.0f;
      }
      break;
    case 9: request_for_target(r); break;
    case 11: rv_chess_spell_hud_pick_a_piece_for_rescue(r); break;
    case 14: retract_all_for_targetting(r); break;
    case 15: roll_up(r, 16); break;
    case 16:
      // The same process carries on with another function and keeps the record as its data, which
      // is how the targeting finds it.
      if (slide_off(r)) jump_sleep(p_rv_chess_spell_targetting_hud, 0.0f);
      break;
    default: break;  // 5, 8, 12, 13: a fade's callback moves on
  }
  return 1.0f;
}

// Entry p has its text at half height + 101 - 28 * p, so entry 2 is at half height + 45 and its
// greyed bar at half height + 26. The bars join the image list so that they fade out with the
// highlight.
void rv_chess_spell_hud_show_my_spells(rv_chess_spell_record* r) {
  if (!r) return;
  const s32 x = list_x(r);
  const s32 h = screen_height / 2;
  each_listed_spell(
      r->side, [&](s32 p, rv_chess_piece* caster, s32 s, const rv_chess_spell_row* row) {
        const u8* colour = caster->piece_class == 3 ? CLASS_3_COLOUR : CASTER_COLOUR;
        text_at(r, NAME_FONT, bank_text(row->name), x, h + 101 - ENTRY_STEP * p, colour);
        if (rv_chess_spell_available(caster, s)) return;
        rvpdata_screen_obj* bar = picture(GREYED + p);
        if (!bar) return;
        place(bar, (r->side == 1 ? screen_width - 151 : 70) - width_of(bar) / 2,
              h + 82 - ENTRY_STEP * p);
        pfx_2d_obj_set_alpha(bar, 255);
        show(bar);
        join_images(r, bar);
      });
}

// Turns a menu slot into a row by counting available entries only. If entry 1 of four is greyed,
// slot 1 is entry 2, and the highlight goes to 341 - 56 = 285. Returns 0 when there are fewer
// available spells than that; a null highlight still gets the answer.
s32 rv_chess_place_spell_hud_cursor_at_open_slot(rvpdata_screen_obj* highlight, s32 side,
                                                 s32 slot) {
  s32 n = 0, found = -1;
  each_listed_spell(side, [&](s32 p, rv_chess_piece* caster, s32 s, const rv_chess_spell_row*) {
    if (found < 0 && rv_chess_spell_available(caster, s) && n++ == slot) found = p;
  });
  if (found < 0) return 0;
  if (highlight) highlight->y = HIGHLIGHT_TOP_Y - ENTRY_STEP * found;
  return 1;
}

void rv_chess_spell_hud_pick_a_spell_input(rv_chess_spell_record* r) {
  if (!r) return;
  const u32 command = r->input;
  // Each command is taken out as it is read, so it acts once and the next tick doesn't repeat it.
  r->input = RVC_SPELL_INPUT_NONE;
  switch (command) {
    case RVC_SPELL_INPUT_UP:
      snd_req(SND_MOVE);
      if (r->menu_slot > 0 && menu_slot_available(r, r->menu_slot - 1)) {
        --r->menu_slot;
      } else {
        // From the first slot the cursor wraps to the last available one, found by searching down
        // from the end because the number of available spells isn't stored.
        for (s32 s = LIST_ENTRIES - 1; s >= 0; --s)
          if (menu_slot_available(r, s)) {
            r->menu_slot = s;
            break;
          }
      }
      place_highlight(r);
      break;
    case RVC_SPELL_INPUT_DOWN:
      snd_req(SND_MOVE);
      if (r->menu_slot + 1 < LIST_ENTRIES && menu_slot_available(r, r->menu_slot + 1))
        ++r->menu_slot;
      else if (menu_slot_available(r, 0))
        r->menu_slot = 0;
      place_highlight(r);
      break;
    case RVC_SPELL_INPUT_CONFIRM: {
      // If no spell is found at the slot, the state stays 4 and the player can go on choosing.
      if (!rv_chess_spell_hud_locate_spell_num(r, r->side, r->menu_slot, 0, 0, 0)) return;
      const rv_chess_spell_row* row = rv_chess_spell_row_of(r->caster, r->spell_slot);
      r->rule = row ? row->rules[0] : 0;
      snd_req(SND_CONFIRM);
      // A spell on a dead piece has no board cell as its first target, so the class portrait
      // choice takes that place; other spells go straight to the board.
      if (r->rule & RVC_RULE_DEAD_PIECE) {
        join_images(r, picture(HIGHLIGHT));
        fade_images(r, names_retracted_move_up_selected_spell);
        fade_texts(r, times_speed(f32(RESCUE_TEXT_FADE)), nullptr);
        r->slide_offset = times_speed(10.0f);
        // The fade's callback may already have run and set state 9. Setting 8 without the test
        // would overwrite it and leave the menu waiting for good.
        if (r->state == 4) r->state = 8;
      } else {
        r->state = 14;
      }
      controllers(false);
      break;
    }
    case RVC_SPELL_INPUT_CANCEL: {
      join_images(r, picture(HIGHLIGHT));
      // The images fade without a callback here because the texts' fade moves the state on; a
      // callback on both would request the closing sound twice.
      fade_images(r, nullptr);
      r->slide_offset = times_speed(10.0f);
      r->slide_step = 0;
      r->state = 5;
      if (has_texts(r)) {
        fade_texts(r, TEXT_FADE, spell_text_faded_exit_cb);
      } else {
        r->state = 6;
        snd_req(SND_CLOSE);
      }
      controllers(false);
      break;
    }
    default: break;
  }
}

// Finds the next class, up or down from `from` and wrapping round, that has a dead piece on this
// side; -1 if there is none. The result is a class, not a particular piece.
s32 rv_chess_rescue_candidate(s32 side, s32 from, s32 direction) {
  if (!rv_chess_pdata || side < 0 || side >= RVC_SIDES) return -1;
  const rv_chess_team* team = rv_chess_pdata->teams[side];
  bool present[RVC_CLASSES] = {};
  // Dead pieces are stored from the end of the team's array backwards, the last entry first. The
  // count is limited to the slots the living leave free, so a living piece is never read as dead.
  const u32 dead = std::min(team->dead_count, u32(RVC_PIECE_SLOTS) - team->live_count);
  bool any = false;
  for (u32 k = 0; k < dead; ++k)
    if (const rv_chess_piece* p = team->pieces[RVC_PIECE_SLOTS - 1 - k];
        p && p->piece_class < u32(RVC_CLASSES))
      any = present[p->piece_class] = true;
  if (!any) return -1;
  const s32 step = direction < 0 ? -1 : 1;
  s32 c = from;
  // One step more than there are classes, so the search can come back to where it started: with a
  // single class present, moving the cursor finds that class again.
  for (s32 i = 0; i <= RVC_CLASSES; ++i) {
    c += step;
    if (c >= RVC_CLASSES) c = 0;
    if (c < 0) c = RVC_CLASSES - 1;
    if (present[c]) return c;
  }
  return -1;
}

void rv_chess_spell_hud_pick_a_piece_for_rescue(rv_chess_spell_record* r) {
  if (!r) return;
  const u32 command = r->input;
  r->input = RVC_SPELL_INPUT_NONE;
  const bool held = r->rescue_class >= 0;
  if (!held) {
    // An empty graveyard offers nothing to choose: the choice can only be left.
    if (command == RVC_SPELL_INPUT_CANCEL) {
      controllers(false);
      retract_all_during_rescue_select(r, 0);
    }
    return;
  }
  switch (command) {
    case RVC_SPELL_INPUT_UP:
    case RVC_SPELL_INPUT_RIGHT:
    case RVC_SPELL_INPUT_DOWN:
    case RVC_SPELL_INPUT_LEFT: {
      snd_req(SND_MOVE);
      const bool up = command == RVC_SPELL_INPUT_UP || command == RVC_SPELL_INPUT_RIGHT;
      const s32 next = rv_chess_rescue_candidate(r->side, r->rescue_class, up ? 1 : -1);
      if (next < 0) return;
      show_candidate(r, next);
      // The list holds the prompt and the candidate's name. Everything but the prompt gets the new
      // name, changed in place so that no text has to be removed and made again.
      const rvhdr* prompt = item_check(&r->prompt);
      for (rvptr* n = first_rvptr(&r->texts); n; n = next_rvptr(n))
        if (n->target.get() != prompt)
          update_string_obj(reinterpret_cast<rvpdata_string_obj*>(n->target.get()), NAME_FONT,
                            class_name(next));
      break;
    }
    case RVC_SPELL_INPUT_CONFIRM:
      snd_req(SND_CONFIRM);
      controllers(false);
      retract_all_during_rescue_select(r, 1);
      break;
    case RVC_SPELL_INPUT_CANCEL:
      controllers(false);
      retract_all_during_rescue_select(r, 0);
      break;
    default: break;
  }
}

// ---- The targeting ------------------------------------------------------------------------------

s32 rv_chess_spell_command_direction(u32 command) {
  // Commands 1 to 8 index the table after subtracting 1, so command 3 gives 6; anything else gives
  // -1. The numbers are the directions that move_cursor_based_on_quadrant() takes, which also gets
  // the side.
  constexpr s32 DIRECTIONS[8] = {4, 0, 6, 2, 3, 1, 5, 7};
  return command >= 1 && command <= 8 ? DIRECTIONS[command - 1] : -1;
}

// Departs from 1 half as much again as the game speed does: speed 2 gives 2.5 and speed 0.5 gives
// 0.25. The scroll's loops need a result above 0, which means a game speed above one third.
f32 rv_chess_spell_scroll_speed() {
  if (game_speed == 1.0f) return 1.0f;
  return game_speed + 0.5f * (game_speed - 1.0f);
}

// The first line stands one font height above the second, as heights grow upwards. The texts join
// the record's list and are faded between the targets; the third line is shown apart, at the other
// edge.
void rv_chess_spell_hud_show_page(rv_chess_spell_record* r, s32 page) {
  const rv_chess_help_page* help = r ? help_page(r, page) : nullptr;
  if (!help) return;
  const s32 h = s32(get_font_height(PAGE_HEIGHT_FONT));
  text_at(r, PAGE_FONT, bank_text(help->lines[0]), screen_width / 2, 2 * h + 15, PAGE_COLOUR);
  text_at(r, PAGE_FONT, bank_text(help->lines[1]), screen_width / 2, h + 15, PAGE_COLOUR);
}

// Plays the whole motion before it returns, sleeping a tick after each pose. On a process without
// its own stack it can't sleep and runs straight through to the end pose. The record may be gone
// after the sleeps, so the caller must check running_record() again.
void rv_chess_spell_targetting_display_hud(rv_chess_spell_record* r, s32 closing) {
  if (!r || !rv_chess_pdata) return;
  const f32 factor = rv_chess_spell_scroll_speed();
  const bool can_sleep = aproc && rvproc_has_stack(aproc);
  const s32 upper_rest = UPPER_REST_Y, lower_rest = screen_height - LOWER_REST_Y_FROM_BOTTOM;
  const s32 upper_off = -SCROLL_OFF, lower_off = screen_height + SCROLL_OFF / 2;
  f32 upper = f32(closing ? upper_rest : upper_off), lower = f32(closing ? lower_rest : lower_off);
  f32 width = closing ? 1.0f : 0.0f;
  auto step_sleep = [&] {
    pose_scroll(s32(upper), s32(lower), width);
    if (can_sleep) rvproc_sleep(1.0f);
  };
  if (!closing) {
    snd_req(SND_OPEN);
    const rv_chess_help_page* help = help_page(r, 0);
    // This text is held in bottom_text and not in the record's text list, so it stays while the
    // target pages fade and change. It is hidden until the papers are open.
    if (rvpdata_string_obj* s = string_center_xy(
            TEXT_ID, PAGE_FONT, help ? bank_text(help->lines[2]) : "", screen_width / 2,
            screen_height - BOTTOM_TEXT_FROM_BOTTOM, TEXT_LAYER)) {
      hide_string_obj(s);
      item_set(&r->bottom_text, &s->hdr);
    }
    for (s32 i = 0; i < SCROLL_PICTURES; ++i)
      if (rvpdata_screen_obj* p = picture(SCROLL + i)) {
        pfx_2d_obj_set_alpha(p, 255);
        show(p);
      }
    // At factor 1 the upper half needs 19 ticks for 148 pixels and the lower half 21 for 166, so
    // the loop waits for both. The papers then open in 9 more ticks.
    while (upper != f32(upper_rest) || lower != f32(lower_rest)) {
      upper = toward(upper, f32(upper_rest), SCROLL_SLIDE * factor);
      lower = toward(lower, f32(lower_rest), SCROLL_SLIDE * factor);
      step_sleep();
    }
    snd_req_delay(SND_UNROLL, ROLL_SOUND_DELAY);
    while (width < 1.0f) {
      width = std::min(1.0f, width + PAPER_WIDEN * factor);
      step_sleep();
    }
    if (rvpdata_string_obj* s = text_object(&r->bottom_text)) unhide_string_obj(s);
    return;
  }
  snd_req(SND_CLOSE);
  snd_req_delay(SND_ROLL_UP, ROLL_SOUND_DELAY);
  if (rvpdata_string_obj* s = text_object(&r->bottom_text)) destroy_string_obj(s);
  item_clear(&r->bottom_text);
  // Closing reverses the order: the papers narrow first, then the halves leave the screen. The
  // bottom text is destroyed beforehand, as it would otherwise hang over a closed scroll.
  while (width > 0.0f) {
    width = std::max(0.0f, width - PAPER_WIDEN * factor);
    step_sleep();
  }
  while (upper != f32(upper_off) || lower != f32(lower_off)) {
    upper = toward(upper, f32(upper_off), SCROLL_SLIDE * factor);
    lower = toward(lower, f32(lower_off), SCROLL_SLIDE * factor);
    step_sleep();
  }
  for (s32 i = 0; i < SCROLL_PICTURES; ++i) hide(picture(SCROLL + i));
}

// One tick of choosing a cell: 1 means chosen, 0 cancelled and 2 still choosing. The marker's
// position is used for both targets, and the chosen cell is stored under the target's number.
s32 rv_chess_spell_hud_choose_target_v2(rv_chess_spell_record* r, s32 target, s32* first_side) {
  if (!r || !rv_chess_pdata || target < 0 || target > 1) return 0;
  fade_papers(r);
  const u32 command = r->input;
  r->input = RVC_SPELL_INPUT_NONE;
  rv_chess_cursor& marker = rv_chess_pdata->marker_cursor;
  if (command >= RVC_SPELL_INPUT_UP && command <= RVC_SPELL_INPUT_DOWN_LEFT) {
    s32 x = marker.x, y = marker.y;
    move_cursor_based_on_quadrant(r->side, &x, &y, rv_chess_spell_command_direction(command), 0,
                                  RVC_BOARD_SIZE);
    place_marker(std::clamp(x, 0, RVC_BOARD_SIZE - 1), std::clamp(y, 0, RVC_BOARD_SIZE - 1));
    snd_req(SND_MARKER);
    return 2;
  }
  if (command == RVC_SPELL_INPUT_CONFIRM) {
    const s32 x = marker.x, y = marker.y;
    const rv_chess_cell* cell =
        rvc_on_board(x, y) ? rvc_cell(rv_chess_pdata->board, x, y) : nullptr;
    // Set before the rules are checked, so the record names the target that is being tested.
    r->choosing = target;
    if (!rv_chess_check_spell_target_rules(r, cell, first_side ? *first_side : 2, x, y)) {
      snd_req(SND_REFUSED);
      return 2;
    }
    snd_req(SND_CONFIRM);
    // The side of the first target's piece is kept for checking the second one. An empty cell
    // leaves it at 2, the value for no side yet.
    if (cell->piece && first_side) *first_side = cell->piece->side;
    r->target_x[target] = u32(x);
    r->target_y[target] = u32(y);
    return 1;
  }
  if (command == RVC_SPELL_INPUT_CANCEL) {
    controllers(false);
    return 0;
  }
  return 2;
}

f32 p_rv_chess_spell_targetting_hud() {
  rv_chess_spell_record* r = running_record();
  if (!r) return -1.0f;
  const rv_chess_spell_row* row = rv_chess_spell_row_of(r->caster, r->spell_slot);
  r->rule = row ? row->rules[0] : 0;
  rv_chess_spell_targetting_display_hud(r, 0);
  // The scroll's opening has slept many ticks, so the record is checked before it is touched
  // again.
  if (!running_record()) return -1.0f;
  if (r->rule & RVC_RULE_DEAD_PIECE) {
    // row can't be null here, because the rule bit was read from it. The rescued class already
    // stands for the first target, so the second rule and the second page apply at once.
    r->rule = row->rules[1];
    rv_chess_spell_hud_show_page(r, 1);
    r->state = 18;
    r->choosing = 1;
  } else {
    rv_chess_spell_hud_show_page(r, 0);
    r->state = 17;
    r->choosing = 0;
  }
  place_marker(MARKER_START, MARKER_START);
  controllers(true);
  r->cast = 0;
  s32 first_side = 2;
  // State 19 is set only by the callback of the last text fade, so the scroll closes after its
  // page text has gone. State 12 waits for a fade and takes no input.
  while (r->state != 19) {
    if (r->state == 17) {
      const s32 result = rv_chess_spell_hud_choose_target_v2(r, 0, &first_side);
      if (result == 1) {
        r->rule = row ? row->rules[1] : 0;
        // A second rule other than 0 means the spell needs another target. Otherwise the first one
        // completes it, and cast is set so that the end of the loop starts the spell.
        if (r->rule != 0) {
          fade_texts(r, TEXT_FADE_SLOW, target_1_text_faded_goto_next_target_cb);
        } else {
          r->cast = 1;
          fade_texts(r, TEXT_FADE, target_1_text_faded_exit_cb);
        }
        // As in the menu, the callback can run inside fade_texts() and has then set 18 or 19
        // already; only an unchanged state becomes the waiting one.
        if (r->state == 17) r->state = 12;
      } else if (result == 0) {
        fade_texts(r, TEXT_FADE, target_1_text_faded_exit_cb);
        if (r->state == 17) r->state = 12;
      }
    } else if (r->state == 18) {
      const s32 result = rv_chess_spell_hud_choose_target_v2(r, 1, &first_side);
      if (result == 1) r->cast = 1;
      if (result != 2) {
        fade_texts(r, TEXT_FADE, target_1_text_faded_exit_cb);
        if (r->state == 18) r->state = 12;
      }
    }
    if (r->state == 19) break;
    rvproc_sleep(1.0f);
    if (!running_record()) return -1.0f;
  }
  rv_chess_spell_targetting_display_hud(r, 1);
  if (!running_record()) return -1.0f;
  if (rvhdr* h = item_check(&rv_chess_pdata->marker_cursor.marker)) hide_obj(as_rvobj(h));
  if (rv_chess_team* team = rv_chess_pdata->teams[r->side]) team->watchdog = RVC_WATCHDOG_TICKS;
  // For a cast the record isn't closed: it stays the manager's current spell, and the casting
  // function takes over this process with the chosen targets in it. A cancelled choice closes the
  // menu and returns to the free mode.
  if (r->cast) {
    controllers(false);
    r->state = 20;
    jump_sleep(p_rv_chess_cast_spell, 0.0f);
  }
  controllers(true);
  close_menu(r);
  return -1.0f;
}
