// effects.cpp -- what a round shows around the fight: the ending timing tables, the round's
// announcement, the winner's text and awards, the floating combo texts, and the removal of the
// fight's 2D objects.

#include <algorithm>
#include <cstring>

#include "audio/game/game_sound.h"
#include "combat/lifebars/lifebars.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loading/loading.h"
#include "fight/round/round.h"
#include "fight/round/round_local.h"
#include "fight/util/util.h"
#include "kernel/script/rv_cmdscript.h"
#include "saves/card/memcard.h"
#include "particles/twod/pfx2d.h"
#include "scene/twod/twod.h"

// Every character waits the same until the disc's finishing moves are timed one by one; the end
// row serves any character not listed.
#define DEFAULT_ENDING_TICKS \
  { 1500.0f, 1500.0f, 1500.0f, 120.0f, 60.0f, 120.0f, 5.0f, 140.0f }
// Stages what the player sees at a round's start and end, and during combos. do_fight_effect and
// do_win_effect sleep between their steps, so they must be called from within a process, and the
// round's caller waits until they are done. The combo texts instead get a process each and run
// beside the fight. Because objects can disappear during a sleep, they are kept as items and
// looked up again before each use. The tables here supply the waits of do_win_effect: entries 3
// and 4 of a row after a finishing move, 5 to 7 after an ordinary win.
const plyr_ending_timing_row plyr_ending_timings[PLYR_ENDING_TIMING_ROWS] = {
    {0, DEFAULT_ENDING_TICKS},  {1, DEFAULT_ENDING_TICKS},  {2, DEFAULT_ENDING_TICKS},
    {3, DEFAULT_ENDING_TICKS},  {4, DEFAULT_ENDING_TICKS},  {5, DEFAULT_ENDING_TICKS},
    {6, DEFAULT_ENDING_TICKS},  {7, DEFAULT_ENDING_TICKS},  {8, DEFAULT_ENDING_TICKS},
    {9, DEFAULT_ENDING_TICKS},  {10, DEFAULT_ENDING_TICKS}, {11, DEFAULT_ENDING_TICKS},
    {12, DEFAULT_ENDING_TICKS}, {13, DEFAULT_ENDING_TICKS}, {14, DEFAULT_ENDING_TICKS},
    {15, DEFAULT_ENDING_TICKS}, {16, DEFAULT_ENDING_TICKS}, {17, DEFAULT_ENDING_TICKS},
    {18, DEFAULT_ENDING_TICKS}, {19, DEFAULT_ENDING_TICKS}, {20, DEFAULT_ENDING_TICKS},
    {21, DEFAULT_ENDING_TICKS}, {22, DEFAULT_ENDING_TICKS}, {23, DEFAULT_ENDING_TICKS},
    {24, DEFAULT_ENDING_TICKS}, {25, DEFAULT_ENDING_TICKS}, {-1, DEFAULT_ENDING_TICKS},
};
#undef DEFAULT_ENDING_TICKS

// The arena's finishing move (kind 0) shows its work a little longer than an ordinary win.
const deathtrap_ending_timing_row deathtrap_ending_timings[] = {
    {0, {120.0f, 60.0f, 140.0f}},
    {-1, {0.0f, 0.0f, 0.0f}},
};

// Never returns null: the search stops at the row with character -1, whose times then serve.
const plyr_ending_timing_row* ending_timings_of(s32 character) {
  const plyr_ending_timing_row* row = plyr_ending_timings;
  while (row->character >= 0 && row->character != character) ++row;
  return row;
}

// Unlike the characters' table, the end row is not handed out. An unlisted kind gives null, and
// do_win_effect then uses the character's ordinary waits.
const deathtrap_ending_timing_row* deathtrap_timings_of(s32 kind) {
  for (const deathtrap_ending_timing_row* row = deathtrap_ending_timings; row->kind >= 0; ++row)
    if (row->kind == kind) return row;
  return nullptr;
}

namespace {

// ---- The round's announcement ------------------------------------------------------------------

constexpr s32 ANNOUNCE_ID = 0x201D, ANNOUNCE_LAYER = 44;
constexpr const char* round_numbers_tbl[] = {"ROUND_1", "ROUND_2", "ROUND_3", "ROUND_4", "ROUND_5"};
constexpr s32 ROUND_CALLS = 5;
constexpr s32 SOUND_ROUND_1 = 0x46, SOUND_FIGHT = 0;
constexpr s32 FIGHT_CALL_AFTER = 110, FIGHT_CALL_AFTER_LATE_ROUND = 30;
constexpr f32 ANNOUNCE_SHOWN = 100.0f, ANNOUNCE_HELD = 60.0f;
constexpr s32 ANNOUNCE_GROW_STEPS = 30;
// Where the pictures stand (the 2D layer's y runs upward): the round and its number on one line
// above the screen's middle, "FIGHT" below it.
constexpr s32 ANNOUNCE_LINE_Y = 290, ANNOUNCE_FIGHT_Y = 190, ANNOUNCE_GAP = 16;

// A picture without a raster counts as 0 wide, so the placing code needs no test of its own.
s32 picture_width(const rvpdata_screen_obj* p) { return p->raster ? p->raster->width : 0; }
s32 picture_height(const rvpdata_screen_obj* p) { return p->raster ? p->raster->height : 0; }

// Places a picture's centre at (cx, cy) at its scale.
void centre_picture(rvpdata_screen_obj* p, f32 cx, f32 cy) {
  // x and y are the picture's corner, so half the scaled size is taken off. A picture 100 wide at
  // scale 2 centred on 320 gets x = 320 - 100 = 220.
  p->x = s32(cx - f32(picture_width(p)) * p->scale_x * 0.5f);
  p->y = s32(cy - f32(picture_height(p)) * p->scale_y * 0.5f);
}

// The centre is stored because the corner moves while the picture grows; each growth step works it
// out again from here.
struct announce_picture {
  item it;
  f32 cx, cy;
};

rvpdata_screen_obj* picture_of(const announce_picture& a) {
  return reinterpret_cast<rvpdata_screen_obj*>(item_check(&a.it));
}

// ---- The winner's texts ------------------------------------------------------------------------

constexpr u32 STRING_WINS = 0x10004, STRING_DRAW = 0x10005;
constexpr s32 FIGHT_MESSAGE_ID = 0x2022;
constexpr s32 WIN_TEXT_ID = 0x2023, WIN_TEXT_LAYER = 0x11, WIN_TEXT_FONT = 29, WIN_TEXT_Y = 340;
constexpr s32 FLAWLESS_STRING = 6, FLAWLESS_Y = 300, SOUND_FLAWLESS = 0x16;
constexpr f32 WIN_TEXT_FADE_TICKS = 16.0f;
constexpr s32 AWARD_Y = 63, AWARD_Y_UNDER_STREAK = 88;
constexpr f32 AWARD_SHOWN = 60.0f;
constexpr s32 PROFILE_SAVE_NOW = 5;
// Kept outside the function because the text object reads these characters for as long as it is
// shown.
char win_text[128];

// ---- The combo texts ---------------------------------------------------------------------------

constexpr s32 COMBO_TEXT_ID = 0x201C, COMBO_TEXT_FONT = 29, COMBO_PRIORITY = 31;
constexpr s32 STRING_HITS = 8, STRING_DAMAGE = 9;
constexpr s32 COMBO_SLIDE_SPEED = 7, COMBO_SLIDE_TICKS = 25, COMBO_FADE_TICKS = 61;
constexpr s32 COMBO_ALPHA_STEP = 4;
// The characters are part of the process's data, so the text's buffer lasts as long as the process
// that moves it, and several combo texts can be up at once.
struct combo_text_pdata {
  rvhdr hdr;
  s32 side, x, y, size;
  item text;
  char chars[48];
};

s32 plyr_character(s32 p) { return g_game_info.players[p].character; }

}  // namespace

void do_fight_effect() {
  const s32 round = g_game_info.round_number;
  const f32 cx = f32(screen_width) * 0.5f;
  announce_picture pictures[3] = {};
  // Outside rounds 1 to 5 there is no number picture, and "ROUND" is centred alone.
  const char* names[3] = {
      "ROUND", round >= 1 && round <= ROUND_CALLS ? round_numbers_tbl[round - 1] : nullptr,
      "FIGHT29"};
  s32 line_width = 0;
  for (s32 i = 0; i < 3; ++i) {
    if (!names[i]) continue;
    rvpdata_screen_obj* p =
        load_named_2d_pfxobj_xy(FIGHTING_ART_SLOT, ANNOUNCE_ID, names[i], 0, 0, 0, ANNOUNCE_LAYER);
    if (!p) continue;
    item_set(&pictures[i].it, &p->hdr);
    // Only the first two pictures share the line. With widths of 200 and 50 the line is 200 + 50 +
    // 16 = 266, so it starts 133 left of the middle and the number begins 216 further on.
    if (i < 2) line_width += picture_width(p) + (i == 1 ? ANNOUNCE_GAP : 0);
  }
  // "ROUND" and the number side by side, centred together; "FIGHT" centred below them.
  f32 left = cx - f32(line_width) * 0.5f;
  for (s32 i = 0; i < 2; ++i)
    if (rvpdata_screen_obj* p = picture_of(pictures[i])) {
      pictures[i] = {pictures[i].it, left + f32(picture_width(p)) * 0.5f, f32(ANNOUNCE_LINE_Y)};
      left += f32(picture_width(p) + ANNOUNCE_GAP);
    }
  pictures[2].cx = cx;
  pictures[2].cy = f32(ANNOUNCE_FIGHT_Y);
  for (const announce_picture& a : pictures)
    if (rvpdata_screen_obj* p = picture_of(a)) centre_picture(p, a.cx, a.cy);

  if (round >= 1 && round <= ROUND_CALLS) {
    // The calls for the rounds are consecutive sounds, so round 3 plays 0x46 + 2 = 0x48. Later
    // rounds have no call, and "FIGHT" comes sooner.
    snd_req(SOUND_ROUND_1 + round - 1);
    snd_req_delay(SOUND_FIGHT, FIGHT_CALL_AFTER);
  } else {
    snd_req_delay(SOUND_FIGHT, FIGHT_CALL_AFTER_LATE_ROUND);
  }
  rvproc_sleep(ANNOUNCE_SHOWN);
  for (s32 step = 1; step <= ANNOUNCE_GROW_STEPS; ++step) {
    for (const announce_picture& a : pictures)
      if (rvpdata_screen_obj* p = picture_of(a)) {
        // The scale goes from 1 to 2 in 30 steps, reaching 1.5 at step 15. The corner has to be
        // set again each time, or the picture would grow away from its centre.
        p->scale_x = p->scale_y = 1.0f + f32(step) / f32(ANNOUNCE_GROW_STEPS);
        centre_picture(p, a.cx, a.cy);
      }
    rvproc_sleep(1.0f);
  }
  rvproc_sleep(ANNOUNCE_HELD);
  for (const announce_picture& a : pictures)
    if (rvpdata_screen_obj* p = picture_of(a)) destroy_screen_obj(p);
}

// Reads the result from round_winner, so the winner must be settled before the call. It returns
// only after the texts, and any award, have had their time.
void do_win_effect() {
  const bool draw = round_winner == ROUND_DRAW;
  // A draw also gives 0 here, so its waits come from player 0's character; the winner's name, the
  // flawless text and the awards are kept from it by the tests on draw.
  const s32 w = round_winner == ROUND_WINNER_P2 ? 1 : 0;
  const bool decided = (g_game_info.flags[1] & GI1_MATCH_DECIDED) != 0;
  const bool finisher = f_endstrike_was_done != 0;
  const bool arena_finisher = get_level_endstrike_done_flag_state() != 0;

  // 1. The waits.
  f32 waits[3];
  const plyr_ending_timing_row* row = ending_timings_of(plyr_character(w));
  const deathtrap_ending_timing_row* trap =
      arena_finisher ? deathtrap_timings_of(g_game_info.endstrike_kind) : nullptr;
  // A fighter's finishing move takes precedence over the arena's. Its third wait is 0, since that
  // wait is skipped after a finisher.
  if (finisher) {
    waits[0] = row->ticks[3], waits[1] = row->ticks[4], waits[2] = 0.0f;
  } else if (trap) {
    std::memcpy(waits, trap->ticks, sizeof waits);
  } else {
    std::memcpy(waits, &row->ticks[5], sizeof waits);
  }
  // The waits are stretched with the game's speed factor: a factor of 2 turns 120 ticks into 240.
  for (f32& t : waits) t *= inverse_game_speed;

  // 2. The text of the result, with the winner's name.
  if (draw) {
    const char* text = get_string_by_id(STRING_DRAW);
    format_text(win_text, sizeof win_text, text ? text : "", {});
  } else {
    const s32 character = plyr_character(w);
    // In an adventure fight the mission supplies the name. Elsewhere it comes from the character
    // table, and a character outside the table gives a null name.
    const char* name = get_mode_of_play() == MODE_OF_PLAY_ADVENTURE_FIGHT
                           ? SERVICE(round_services, mission_opponent_name)()
                       : character >= 0 && character < NO_CHARACTER
                           ? global_player_data[character].name
                           : nullptr;
    const char* text = get_string_by_id(STRING_WINS);
    format_text(win_text, sizeof win_text, text ? text : "", {fmt_s(name)});
    SERVICE(round_services, play_name_call)(w);
  }
  item result, flawless;
  // Cleared at the start, because the fade below checks both items even when no flawless text was
  // made.
  item_clear(&flawless);
  item_clear(&result);
  if (rvpdata_string_obj* t = string_center_xy(WIN_TEXT_ID, WIN_TEXT_FONT, win_text,
                                               screen_width / 2, WIN_TEXT_Y, WIN_TEXT_LAYER))
    item_set(&result, &t->hdr);
  rvproc_sleep(waits[0]);

  // 3. A finishing move's titles.
  if (finisher) SERVICE(round_services, show_endstrike_titles)();

  // 4. A flawless win, the waits, and the texts faded out.
  if (!draw && g_game_info.players[w].life == g_game_info.players[w].start_life) {
    if (rvpdata_string_obj* t =
            string_center_xy(WIN_TEXT_ID, WIN_TEXT_FONT, get_string(FLAWLESS_STRING),
                             screen_width / 2, FLAWLESS_Y, WIN_TEXT_LAYER))
      item_set(&flawless, &t->hdr);
    snd_req(SOUND_FLAWLESS);
  }
  rvproc_sleep(waits[1]);
  // The third wait is added only when the match is decided, so texts between rounds go away
  // sooner.
  if (decided && !finisher) rvproc_sleep(waits[2]);
  for (f32 t = WIN_TEXT_FADE_TICKS; t > 0.0f; t -= 1.0f) {
    for (item* it : {&result, &flawless})
      if (auto* text = reinterpret_cast<rvpdata_string_obj*>(item_check(it)))
        set_string_obj_alpha(text, (t - 1.0f) / WIN_TEXT_FADE_TICKS);
    rvproc_sleep(1.0f);
  }
  for (item* it : {&result, &flawless})
    if (auto* text = reinterpret_cast<rvpdata_string_obj*>(item_check(it)))
      destroy_string_obj(text);
  // Called whether or not a finishing move showed titles.
  SERVICE(round_services, hide_endstrike_titles)();

  // 5. The awards of the match.
  if (!decided || draw) return;
  const plyr_info_struct* players = g_game_info.players;
  const s32 humans = (players[0].control_state == PLYR_CONTROL_HUMAN) +
                     (players[1].control_state == PLYR_CONTROL_HUMAN);
  // The award moves to another height when the winner has a wins text, so that the two do not
  // share a line.
  const s32 y = item_check(&players[w].wins_text) ? AWARD_Y_UNDER_STREAK : AWARD_Y;
  // With two humans the award is the bet, if one was paid. init_wagering comes after
  // show_zell_award has been given the bet's amounts.
  if (humans == 2 && g_game_info.bet_paid > 0) {
    show_zell_award(w, g_game_info.bet_paid, g_game_info.bet_currency_row, y);
    game_save_loop_count = PROFILE_SAVE_NOW;
    SERVICE(round_services, init_wagering)();
    rvproc_sleep(AWARD_SHOWN);
  } else if (humans == 1 && get_mode_of_play() == MODE_OF_PLAY_ARCADE &&
             players[w].control_state == PLYR_CONTROL_HUMAN &&
             (w == 0 ? p1_profile_status : p2_profile_status) == 1) {
    show_zell_award(w, g_game_info.last_award, g_game_info.award_kind, y);
    rvproc_sleep(AWARD_SHOWN);
  }
}

namespace {

// One combo text: in from its side's edge, then slowing and fading, then gone.
f32 p_do_damage_text() {
  auto* d = reinterpret_cast<combo_text_pdata*>(apdata);
  auto* text = reinterpret_cast<rvpdata_string_obj*>(item_check(&d->text));
  if (!text) return -1.0f;
  const f32 font_height = get_font_height(COMBO_TEXT_FONT);
  // The text is scaled to the wanted size: size 15 with a font height of 30 gives 0.5. A font
  // height of 0 would divide by zero, so the scale is then 1.
  const f32 scale = font_height > 0.0f ? f32(d->size) / font_height : 1.0f;
  const f32 transform[16] = {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  pfxfont_set_transform(&text->string, transform);
  const s32 width = s32(f32(text->width) * scale);
  // Its inner edge from the screen's edge: off screen at first, d->x once it has come in.
  s32 inner = d->x - COMBO_SLIDE_SPEED * COMBO_SLIDE_TICKS -
              COMBO_SLIDE_SPEED * (COMBO_SLIDE_SPEED + 1) / 2;
  s32 speed = COMBO_SLIDE_SPEED, alpha = 255;
  for (s32 tick = 0; tick < COMBO_SLIDE_TICKS + COMBO_FADE_TICKS; ++tick) {
    d = reinterpret_cast<combo_text_pdata*>(apdata);
    text = reinterpret_cast<rvpdata_string_obj*>(item_check(&d->text));
    // The text may have been deleted during the sleep, for instance by its id; the process then
    // ends without touching it.
    if (!text) return -1.0f;
    if (tick >= COMBO_SLIDE_TICKS) {
      // After 25 ticks at full speed, the speed falls by 1 a tick until it is 0, while the alpha
      // falls by 4. In 61 ticks the alpha goes from 255 to 11, and the text is then destroyed.
      speed = speed > 0 ? speed - 1 : 0;
      alpha = alpha > COMBO_ALPHA_STEP ? alpha - COMBO_ALPHA_STEP : 0;
      set_string_obj_alpha(text, f32(alpha) / 255.0f);
    }
    inner += speed;
    // Side 0 places the text's right edge at inner; side 1 mirrors this from the right of the
    // screen with the text's left edge.
    text->draw_x = d->side == 0 ? inner - width : screen_width - inner;
    text->draw_y = d->y;
    rvproc_sleep(1.0f);
  }
  d = reinterpret_cast<combo_text_pdata*>(apdata);
  if (auto* t = reinterpret_cast<rvpdata_string_obj*>(item_check(&d->text))) destroy_string_obj(t);
  return -1.0f;
}

void start_damage_text(s32 side, s32 x, s32 y, s32 size, s32 string, s32 value) {
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_tinystack(PID_COMBO_TEXT, COMBO_PRIORITY, p_do_damage_text,
                                        sizeof(combo_text_pdata), &data) ||
      !data)
    return;
  auto* d = reinterpret_cast<combo_text_pdata*>(data);
  d->side = side, d->x = x, d->y = y, d->size = size;
  // The characters go into the new process's data before the text is made, because the text reads
  // them from there.
  format_text(d->chars, sizeof d->chars, get_string(string), {fmt_d(value)});
  // The text is created just outside its side's edge, ending at 0 or beginning at screen_width, so
  // it is out of sight until its process first places it.
  rvpdata_string_obj* text =
      side == 0 ? string_right_xy(COMBO_TEXT_ID, COMBO_TEXT_FONT, d->chars, 0, y, 0)
                : string_left_xy(COMBO_TEXT_ID, COMBO_TEXT_FONT, d->chars, screen_width, y, 0);
  if (text) item_set(&d->text, &text->hdr);
}

}  // namespace

// The texts grow with the combo. Two hits give sizes 15 and 12; the hits text stops growing at 21,
// reached with five hits, while the damage text has no such limit. The damage line is set lower by
// its own size and 5 more: for two hits, 345 - 17 = 328.
void show_damage_text(s32 side, s32 hits, s32 damage) {
  constexpr s32 HITS_X = 135, DAMAGE_X = 90, TEXT_Y = 345, HITS_MAX_SIZE = 21;
  const s32 hits_size = std::min((hits - 1) * 2 + 13, HITS_MAX_SIZE);
  const s32 damage_size = (hits - 1) * 2 + 10;
  start_damage_text(side, HITS_X, TEXT_Y, hits_size, STRING_HITS, hits);
  start_damage_text(side, DAMAGE_X, TEXT_Y - (damage_size + 5), damage_size, STRING_DAMAGE, damage);
}

void destroy_onscreen_fight_2d_objects() {
  // Both kinds of object are removed under each id, since strings and screen pictures are deleted
  // by separate calls.
  for (s32 id : {FIGHT_MESSAGE_ID, CLOCK_TEXT_ID}) {
    del_string_obj_by_id(id);
    delete_screen_obj_oid(id);
  }
  destroy_pwr_bars();
  // Also clears the clock's item, which deleting the text by its id does not do here.
  destroy_clock_text();
}
