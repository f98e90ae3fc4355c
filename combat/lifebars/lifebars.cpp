// lifebars.cpp -- the life bars: building and taking down the display, the fill quads, the bar
// process that drains the shown lives, the breaker bolts, medals and win-streak text, the
// retract, slide-in, fade-in and slide-off, and the life changes of the fight.

#include "combat/lifebars/lifebars.h"

#include <algorithm>

#include "audio/game/game_sound.h"
#include "combat/lifebars/lifebars_local.h"
#include "fight/camera/camera.h"
#include "fight/fighter/fighter.h"
#include "fight/gameutil/gameutil.h"
#include "fight/util/util.h"

// Keeps the life bars of a fight on screen and applies the life changes behind them. init_pwr_bars
// builds the pictures and starts p_power_bar_proc, which moves a shown life per player toward the
// real one and redraws the fills; damage writes only the real life, so the bar follows over later
// ticks. In fights whose bars slide in, the display starts retracted and the bar process idles
// until extend_powerbars starts the slide, which in turn starts the fade-in. The items at file
// scope are the shared state, looked up through picture_of and string_of because a picture may be
// absent.
SERVICE_TABLE_DEFINE(lifebars_services, LIFEBARS_SERVICES, combat_lifebars);

// The lives as drawn, on the same 0 to 1 scale as the real ones. They start at 0 on every build,
// so the bars fill up from empty unless a forced adjustment makes them jump.
f32 p1_disp_life, p2_disp_life;
// Life moved per tick by chase_life, shared by both players. p_extend_powerbars swaps in
// PBAR_SLIDE_SPEED during the slide and puts PBAR_SPEED back when the bars are open.
f32 bar_speed = PBAR_SPEED;
// One-shot requests to copy the real life straight to the shown one. They stay pending while the
// bars are retracted, because the bar process returns before it reads them.
s32 f_p1_force_adjustment, f_p2_force_adjustment;
// Set the first time the shown life drains to the warning level. Only init_pwr_bars clears them,
// so a player who heals and drops again gets no second warning.
s32 f_p1_warning_given, f_p2_warning_given;
s32 f_powerbars_retracted;
// The breaker counts last drawn. The -1 matches no real count, so the first update after a build
// creates and sets the bolts.
s32 p1_last_combo_break_count = -1, p2_last_combo_break_count = -1;
// The outer x of each sliding piece, saved by retract_power_bars as the place where the slide has
// to stop.
f32 p1_bar_back_start, p1_bar_red_start, p2_bar_back_start, p2_bar_red_start;
item medal_objs[8];
item pwr_bar_proc_item;
item p1_pbar_item, p2_pbar_item, p1_pbar_red_item, p2_pbar_red_item;
item p1_pbar_back_item, p2_pbar_back_item, p1_pbar_backb_item, p2_pbar_backb_item;
item p1_bar_icon_item, p2_bar_icon_item, pbar_cntr_item, pbar_cntr_dragon_item;
item p1_bolt_1_item, p1_bolt_2_item, p1_bolt_3_item;
item p2_bolt_1_item, p2_bolt_2_item, p2_bolt_3_item;
item p1_name_item, p2_name_item;

namespace {

constexpr s32 X = BAR_BACK_X;

item* const p1_bolts[3] = {&p1_bolt_1_item, &p1_bolt_2_item, &p1_bolt_3_item};
item* const p2_bolts[3] = {&p2_bolt_1_item, &p2_bolt_2_item, &p2_bolt_3_item};
item* const* const bolts_of[2] = {p1_bolts, p2_bolts};

plyr_info_struct& player(s32 p) { return g_game_info.players[p]; }
plyr_info_struct* const P1 = &g_game_info.players[0];
plyr_info_struct* const P2 = &g_game_info.players[1];

// Every picture the slide-off moves and the take-down destroys: the bar pieces, then the light
// frame and lights of player 1 and of player 2, interleaved.
item* const pbar_item_list[] = {&p1_pbar_item,        &p1_pbar_back_item,   &p1_pbar_backb_item,
                                &p1_bar_icon_item,    &p1_pbar_red_item,    &p2_pbar_item,
                                &p2_pbar_back_item,   &p2_pbar_backb_item,  &p2_bar_icon_item,
                                &p2_pbar_red_item,    &pbar_cntr_item,      &pbar_cntr_dragon_item,
                                &p1_bolt_1_item,      &p1_bolt_2_item,      &p1_bolt_3_item,
                                &p2_bolt_1_item,      &p2_bolt_2_item,      &p2_bolt_3_item,
                                &P1->state_lights[0], &P2->state_lights[0], &P1->state_lights[1],
                                &P2->state_lights[1], &P1->state_lights[2], &P2->state_lights[2],
                                &P1->state_lights[3], &P2->state_lights[3], nullptr};

// Pictures hidden while the bars are retracted.
item* const pbar_hide_screen_items[] = {&p1_bar_icon_item,
                                        &p2_bar_icon_item,
                                        &P1->state_lights[0],
                                        &P2->state_lights[0],
                                        &p1_pbar_backb_item,
                                        &p2_pbar_backb_item,
                                        &p1_bolt_1_item,
                                        &p1_bolt_2_item,
                                        &p1_bolt_3_item,
                                        &p2_bolt_1_item,
                                        &p2_bolt_2_item,
                                        &p2_bolt_3_item,
                                        nullptr};

// Strings hidden while retracted, with the highest alpha each fades in to.
struct hidden_string {
  // A null text ends the list.
  item* text;
  u8 alpha;
};
const hidden_string pbar_hide_string_items[] = {{&p1_name_item, 0xff},
                                                {&p2_name_item, 0xff},
                                                {&P1->wins_text, 0xb4},
                                                {&P2->wins_text, 0xb4},
                                                {nullptr, 0}};
// Equal to the 0xb4 in the list above. That one caps the fade-in and this one is used when the
// bars are already open, so the two have to change together.
constexpr u8 WINS_TEXT_ALPHA = 180;

// The win-streak text the one string shows (the 2D layer keeps the caller's text).
char wins_text[32];

// Every string the slide-off moves and the take-down destroys: both names, the round clock's
// text and both win-streak texts.
template <class Fn>
void for_each_pbar_string(Fn fn) {
  // fn is also called with null for a string that does not exist, so every callback has to test
  // its argument.
  for (item* it : {&p1_name_item, &p2_name_item}) fn(string_of(it));
  fn(SERVICE(lifebars_services, round_clock_text)());
  for (s32 p = 0; p < 2; ++p) fn(string_of(&player(p).wins_text));
}

bool both_fills() { return picture_of(&p1_pbar_item) && picture_of(&p2_pbar_item); }

// Round 1 of a fight that is not practice, an adventure fight or a demonstration, with both
// frames and reds: the fights whose bars slide in.
bool bars_slide() {
  const s32 mode = get_mode_of_play();
  return g_game_info.round_number == 1 && mode != MODE_OF_PLAY_PRACTICE &&
         mode != MODE_OF_PLAY_ADVENTURE_FIGHT && !(g_game_info.flags[4] & GI4_ATTRACT_DEMO) &&
         picture_of(&p1_pbar_back_item) && picture_of(&p2_pbar_back_item) &&
         picture_of(&p1_pbar_red_item) && picture_of(&p2_pbar_red_item);
}

// No medals in an adventure fight whose mission hides the standard fight messages.
bool medals_shown() {
  return get_mode_of_play() != MODE_OF_PLAY_ADVENTURE_FIGHT ||
         SERVICE(lifebars_services, mission_shows_fight_messages)();
}

void set_vertex_x(rvpdata_screen_obj* picture, s32 v, f32 x) {
  picture->sprite->vertices[v].x = x;
  picture->sprite->geometry_flag = 1;
}

// The red piece's full quad, vertices in quad order.
void place_red(rvpdata_screen_obj* red, s32 p) {
  const f32 w = f32(screen_width);
  // The outer end is slanted by 7 pixels: X + 24 at PBAR_Y_LOW against X + 17 at PBAR_Y_HIGH. The
  // fill in update_power_bar_verts uses the same slant and the same inner edge, X + 286, so
  // changes to these offsets belong in both places.
  const f32 xs[2][4] = {{X + 24.0f, X + 17.0f, X + 286.0f, X + 286.0f},
                        {w - X - 286, w - X - 286, w - X - 17, w - X - 24 + 1}};
  set_quad(red, xs[p], PBAR_Y_LOW, PBAR_Y_HIGH);
}

// The red gets its full quad here and keeps it while life changes; the fill gets its shape from
// update_power_bar_verts.
void make_fill_and_red(s32 p) {
  const u32 flags = p == 0 ? 0 : PBAR_MIRRORED;
  make_picture(p == 0 ? &p1_pbar_item : &p2_pbar_item, PBAR_ID_BAR, PBAR_ITEM_FILL, flags, 25);
  if (rvpdata_screen_obj* red = make_picture(p == 0 ? &p1_pbar_red_item : &p2_pbar_red_item,
                                             PBAR_ID_BAR, PBAR_ITEM_RED, flags, 26))
    place_red(red, p);
}

// The frame at its place, followed by its second piece beside it (left of it for player 2).
void make_frames(s32 p) {
  rvpdata_screen_obj* frame =
      make_picture(p == 0 ? &p1_pbar_back_item : &p2_pbar_back_item, PBAR_ID_FRAME, PBAR_ITEM_FRAME,
                   p == 0 ? 0 : PBAR_MIRRORED, 24);
  if (!frame) return;
  const s32 width = frame->sprite->texture_width;
  frame->x = p == 0 ? X : screen_width - (X + width);
  frame->y = 393;
  rvpdata_screen_obj* b = make_picture(p == 0 ? &p1_pbar_backb_item : &p2_pbar_backb_item,
                                       PBAR_ID_FRAME, PBAR_ITEM_FRAME_B, 0, 24);
  if (!b) return;
  // Player 2's second piece overlaps the frame by 8 pixels: a piece 64 wide would start 56 to the
  // left of the frame.
  b->x = p == 0 ? frame->x + width : frame->x - (b->sprite->texture_width - 8);
  b->y = 393;
}

// The character's name and small head.
void make_name_and_icon(s32 p) {
  const plyr_info_struct& info = player(p);
  // A character number outside the table gives no name; the name item is then set to null, and the
  // head is still loaded.
  const char* name = info.character >= 0 && info.character < CHARACTER_COUNT
                         ? global_player_data[info.character].name
                         : nullptr;
  rvpdata_string_obj* text = nullptr;
  if (name) {
    text = p == 0 ? string_left_xy(PBAR_ID_NAME, PBAR_FONT_NAME, name, X + 35, 419, 23)
                  : string_right_xy(PBAR_ID_NAME, PBAR_FONT_NAME, name, screen_width - (X + 35),
                                    419, 23);
  }
  item* name_item = p == 0 ? &p1_name_item : &p2_name_item;
  item_set(name_item, text ? &text->hdr : nullptr);
  if (text) unhide_string_obj(text);

  item* icon_item = p == 0 ? &p1_bar_icon_item : &p2_bar_icon_item;
  rvpdata_screen_obj* icon = load_named_2d_pfxobj_xy(
      PBAR_HEAD_SLOT[p], PBAR_ID_HEAD[p], PBAR_HEAD_NAME, p == 0 ? 0 : PBAR_MIRRORED,
      p == 0 ? X + 12 : screen_width - (X + 140), 388, 28);
  item_set(icon_item, icon ? &icon->hdr : nullptr);
  if (icon) unhide_screen_obj(icon);
}

void destroy_medals() {
  for (item& medal : medal_objs) {
    item_destroy(&medal);
    item_clear(&medal);
  }
}

void make_medals() {
  for (s32 p = 0; p < 2; ++p) {
    const plyr_info_struct& info = player(p);
    // Medals run from the centre outward, to the left for player 1 and to the right for player 2.
    const s32 outward = info.plyr_num == 0 ? -PBAR_MEDAL_STEP : PBAR_MEDAL_STEP;
    s32 x = p == 0 ? X + 256 : screen_width - (X + 288);
    // x advances in the loop header, so a medal that fails to load leaves a gap instead of
    // shifting the ones after it. Player 2's slots in medal_objs start at 3.
    for (s32 m = 0; m < info.rounds_won && m < PBAR_MEDALS_PER_PLAYER; ++m, x += outward) {
      rvpdata_screen_obj* medal =
          make_picture(&medal_objs[p * 3 + m], PBAR_ID_MEDAL, PBAR_ITEM_MEDAL, 0, 22);
      if (!medal) continue;
      medal->x = x;
      medal->y = 375;
    }
  }
}

// One player's shown life one tick closer to his life; true when it changed.
bool chase_life(f32* shown, const plyr_info_struct& info, s32* warned) {
  // With a speed of 0.03, a shown life of 0.50 and a real life of 0.46, the first tick gives 0.47
  // and the second 0.44, which is pulled back to 0.46. The clamp keeps the shown life from
  // swinging around its target. The warning belongs to this draining branch alone, so filling up
  // from empty at the start of a round does not trigger it.
  if (*shown > info.life) {
    *shown -= bar_speed;
    if (*shown <= PBAR_WARNING_LIFE && !*warned) {
      // A dead player or a decided match gets no sound, but the warning still counts as given.
      if (info.life > 0.0f && !(g_game_info.flags[1] & GI1_MATCH_DECIDED))
        snd_req(SND_PBAR_LOW_LIFE);
      *warned = 1;
    }
    if (*shown < info.life) *shown = info.life;
    return true;
  }
  if (*shown < info.life) {
    *shown += bar_speed;
    if (*shown > info.life) *shown = info.life;
    return true;
  }
  return false;
}

// The four quads the slide-in opens: each with its remembered outer x and which vertices are its
// outer ones (player 1: the first two, the outer end on the left; player 2: the last two).
struct sliding_quad {
  item* picture;
  // Written by retract_power_bars and read by p_extend_powerbars, so a slide needs a retract
  // before it.
  f32* start;
  s32 player;
};
const sliding_quad sliding_quads[] = {{&p1_pbar_back_item, &p1_bar_back_start, 0},
                                      {&p1_pbar_red_item, &p1_bar_red_start, 0},
                                      {&p2_pbar_back_item, &p2_bar_back_start, 1},
                                      {&p2_pbar_red_item, &p2_bar_red_start, 1}};
constexpr s32 OUTER[2][2] = {{0, 1}, {2, 3}};

// The word start_extend_proc sets to zero, read through the running process's own data. It holds
// the fade's progress between ticks.
s32& fade_counter() { return pdata_words(apdata)[0]; }

rvproc* start_extend_proc(rvproc_entry* entry) {
  rvhdr* data = nullptr;
  rvproc* proc = _create_rvproc_generic_nostack(PID_EXTEND_PBARS, PRIORITY_PBAR_PROCS, entry,
                                                sizeof(rvhdr) + sizeof(s32), &data);
  if (data) pdata_words(data)[0] = 0;
  return proc;
}

// A life change of the fight, on one player's record.
s32 adjust_life(plyr_info_struct* info, f32 amount) {
  const s32 mode = get_mode_of_play();
  // In these modes life is frozen outside the fighting phase. The amount is dropped, and the
  // result only tells whether the player is already dead.
  if ((mode == MODE_OF_PLAY_ARCADE || mode == MODE_OF_PLAY_VERSUS ||
       mode == MODE_OF_PLAY_BOARD_GAME_FIGHT) &&
      !(g_game_info.flags[0] & GI0_FIGHTING))
    return info->life <= 0.0f ? 1 : 0;
  // An amount of exactly -1.0f is a kill, not a subtraction, and it works even in the
  // demonstration, where other amounts leave life alone.
  if (amount == -1.0f)
    info->life = 0.0f;
  else if (!(g_game_info.flags[4] & GI4_ATTRACT_DEMO))
    info->life += amount;
  s32 dead = 0;
  // A gain is capped at 1. Otherwise life 0.2 with amount -0.3 comes to -0.1, which is stored as 0
  // and returned as 1 for dead; in practice the same hit refills life to 1 and returns 0.
  if (amount > 0.0f) {
    if (info->life > 1.0f) info->life = 1.0f;
  } else if (info->life <= 0.0f) {
    if (mode == MODE_OF_PLAY_PRACTICE) {
      info->life = 1.0f;
    } else {
      info->life = 0.0f;
      dead = 1;
    }
  }
  if (mode == MODE_OF_PLAY_PRACTICE) display_debug_damage(info, amount);
  return dead;
}

}  // namespace

// ---- Pieces ------------------------------------------------------------------------------------

rvpdata_screen_obj* picture_of(const item* it) {
  // The cast does not check the type, so the item must have been set from a picture. The result
  // can be null.
  return reinterpret_cast<rvpdata_screen_obj*>(item_check(it));
}

rvpdata_string_obj* string_of(const item* it) {
  return reinterpret_cast<rvpdata_string_obj*>(item_check(it));
}

// The item is set even when loading fails, so it then holds null and not an earlier picture.
rvpdata_screen_obj* make_picture(item* it, s32 id, u32 art_item, u32 flags, s32 layer) {
  rvpdata_screen_obj* picture =
      load_2d_pfxobj(PBAR_ART_SLOT, id, pbar_art_id(art_item), flags, layer);
  item_set(it, picture ? &picture->hdr : nullptr);
  return picture;
}

// Vertices 0 and 1 form the left edge, 2 and 3 the right; 0 and 3 sit at y_low, 1 and 2 at y_high.
// The slide relies on this order to pick the outer vertices.
void set_quad(rvpdata_screen_obj* picture, const f32 xs[4], s32 y_low, s32 y_high) {
  pfx2d_vertex* v = picture->sprite->vertices;
  const s32 ys[4] = {y_low, y_high, y_high, y_low};
  for (s32 i = 0; i < 4; ++i) {
    v[i].x = xs[i];
    v[i].y = f32(ys[i]);
  }
  picture->sprite->geometry_flag = 1;
}

void set_picture_alpha(rvpdata_screen_obj* picture, u8 alpha) {
  pfx_2d_obj_set_alpha(picture, alpha);
}

void set_string_alpha(rvpdata_string_obj* text, u8 alpha) {
  if (text) text->string.first.colour[3] = alpha;
}

// ---- Building and taking down ------------------------------------------------------------------

void init_pwr_bars() {
  // This only forgets the old references. Destroying what they point to is the work of
  // destroy_pwr_bars.
  for (item* const* it = pbar_item_list; *it; ++it) item_clear(*it);
  item_clear(&p1_name_item);
  item_clear(&p2_name_item);
  item_clear(&pwr_bar_proc_item);
  p1_disp_life = p2_disp_life = 0.0f;
  f_p1_warning_given = f_p2_warning_given = 0;
  f_powerbars_retracted = 0;
  bar_speed = PBAR_SPEED;
  p1_last_combo_break_count = p2_last_combo_break_count = -1;

  if (get_mode_of_play() == MODE_OF_PLAY_BOARD_GAME_FIGHT) {
    f_p1_force_adjustment = f_p2_force_adjustment = 1;
    // Board game fights may begin with partial life. A start_life of 0 means none was given and
    // becomes full life, and the forced adjustment above makes the bars jump to it instead of
    // filling from empty.
    for (s32 p = 0; p < 2; ++p)
      player(p).life = player(p).start_life != 0.0f ? player(p).start_life : 1.0f;
  } else {
    f_p1_force_adjustment = f_p2_force_adjustment = 0;
  }

  make_fill_and_red(0);
  make_fill_and_red(1);
  make_frames(0);
  make_frames(1);
  make_name_and_icon(0);
  make_name_and_icon(1);
  update_power_bar_verts();

  const bool untimed = b_game_timer_off || (g_game_info.flags[4] & GI4_ATTRACT_DEMO) ||
                       get_mode_of_play() == MODE_OF_PLAY_PRACTICE;
  rvpdata_screen_obj* centre =
      untimed ? make_picture(&pbar_cntr_dragon_item, PBAR_ID_CENTRE, PBAR_ITEM_CENTRE, 0, 21)
              : make_picture(&pbar_cntr_item, PBAR_ID_CENTRE, PBAR_ITEM_RING, 0, 24);
  if (centre) {
    centre->x = PB_CNTR_RING_X;
    centre->y = 357;
    pull_screen_obj(centre);
    insert_screen_obj(&centre->hdr);
  }

  for (item& medal : medal_objs) item_clear(&medal);
  if (medals_shown()) {
    // The medal items have just been cleared, so medals left from before can only be found by
    // their id.
    delete_screen_obj_oid(PBAR_ID_MEDAL);
    make_medals();
  }

  start_powerbar_monitor();
  init_fighting_state_lights();
  update_combo_break_counts();
  // Has to come last: it saves the vertices of the finished frames and reds, and sets to zero the
  // alpha of pictures and strings that must exist by now, the bolts among them.
  retract_power_bars();
}

void destroy_pwr_bars() {
  // The process goes along with its pictures; left running, it would create bolts again at the
  // next change of a breaker count.
  destroy_rvprocs_pid(PID_POWER_BAR);
  item_clear(&pwr_bar_proc_item);
  for (item* const* it = pbar_item_list; *it; ++it) item_destroy(*it);
  delete_screen_obj_oid(PBAR_ID_FRAME);
  for_each_pbar_string([](rvpdata_string_obj* text) {
    if (text) destroy_string_obj(text);
  });
  for (item& medal : medal_objs) item_clear(&medal);
  f_powerbars_retracted = 0;
  for (s32 p = 0; p < 2; ++p) {
    player(p).bgnd_coll_flags = 0;
    for (item& light : player(p).state_lights) item_destroy(&light);
  }
  destroy_rvprocs_pid(PID_STATE_LIGHTS);
}

void update_power_bar_verts() {
  if (!both_fills()) return;
  const f32 w = f32(screen_width);
  for (s32 p = 0; p < 2; ++p) {
    const f32 shown = p == 0 ? p1_disp_life : p2_disp_life;
    // Below half, the bar is drawn 0.02 longer than the life it shows: 0.25 is drawn as 0.27 of
    // PBAR_LENGTH, while 0.75 stays 0.75.
    const f32 length = PBAR_LENGTH * (shown < 0.5f ? shown + 0.02f : shown);
    const bool alive = shown > 0.0f;
    // The inner edge stays fixed and the outer end moves inward as life drops, leftward for player
    // 2 and rightward for player 1. At zero life the slanted corner folds onto the inner edge.
    if (p == 0) {
      const f32 xs[4] = {X + 286 - length, alive ? X + 279 - length : X + 286.0f, X + 286.0f,
                         X + 286.0f};
      set_quad(picture_of(&p1_pbar_item), xs, PBAR_Y_LOW, PBAR_Y_HIGH);
    } else {
      const f32 xs[4] = {w - X - 286, w - X - 286, alive ? w - X - 279 + length : w - X - 286,
                         w - X - 286 + length + 1};
      set_quad(picture_of(&p2_pbar_item), xs, PBAR_Y_LOW, PBAR_Y_HIGH);
    }
  }
}

void start_powerbar_monitor() {
  // Keeps a single bar process; a second one would move the shown lives twice per tick.
  if (find_rvproc_pid(PID_POWER_BAR)) return;
  rvhdr* data = nullptr;
  rvproc* proc = _create_rvproc_generic_nostack(PID_POWER_BAR, PRIORITY_POWER_BAR, p_power_bar_proc,
                                                sizeof(rvhdr) + sizeof(s32), &data);
  item_set(&pwr_bar_proc_item, proc ? &proc->hdr : nullptr);
}

s32 are_powerbars_retracted() { return f_powerbars_retracted; }

// ---- The bar process ---------------------------------------------------------------------------

f32 p_power_bar_proc() {
  // While retracted, the shown lives stand still, so the fills only start to grow once the slide
  // has begun.
  if (f_powerbars_retracted) return 1.0f;
  bool changed = false;
  if (f_p1_force_adjustment) {
    f_p1_force_adjustment = 0;
    p1_disp_life = player(0).life;
    changed = true;
  }
  if (f_p2_force_adjustment) {
    f_p2_force_adjustment = 0;
    p2_disp_life = player(1).life;
    changed = true;
  }
  // The |= evaluates its right side every time, so player 2's life still moves on a tick where
  // player 1's has already changed.
  changed |= chase_life(&p1_disp_life, player(0), &f_p1_warning_given);
  changed |= chase_life(&p2_disp_life, player(1), &f_p2_warning_given);
  if (changed) update_power_bar_verts();
  update_combo_break_counts();
  return 1.0f;
}

void update_combo_break_counts() {
  for (s32 p = 0; p < 2; ++p) {
    const rvpdata_plyr* fighter = player(p).pdata.get();
    // Without a fighter record the last count stays untouched, so the update is tried again on the
    // next tick.
    if (!fighter) continue;
    s32& last = p == 0 ? p1_last_combo_break_count : p2_last_combo_break_count;
    const s32 count = fighter->combo_breakers_left;
    if (count == last) continue;
    for (s32 i = 0; i < 3; ++i) {
      item* it = bolts_of[p][i];
      rvpdata_screen_obj* bolt = picture_of(it);
      if (!bolt) {
        bolt = make_picture(it, PBAR_ID_BAR, PBAR_ITEM_BOLT, 0, 27);
        if (!bolt) continue;
        // Bolts are 18 apart and run toward the centre: X + 69, 87 and 105 for player 1, and X +
        // 85, 103 and 121 in from the right edge for player 2.
        bolt->x = p == 0 ? X + 69 + 18 * i : screen_width - (X + 85 + 18 * i);
        bolt->y = 396;
      }
      // A count of 2 shows bolts 0 and 1 and hides bolt 2.
      if (count > i)
        unhide_screen_obj(bolt);
      else
        hide_screen_obj(bolt);
    }
    last = count;
  }
}

// ---- Retract, slide in, fade in, slide off -----------------------------------------------------

void retract_power_bars() {
  // This test also guarantees the four pictures that the loop uses without checking for null.
  if (!bars_slide()) return;
  for (const sliding_quad& q : sliding_quads) {
    rvpdata_screen_obj* picture = picture_of(q.picture);
    pfx2d_vertex* v = picture->sprite->vertices;
    if (q.player == 0) {
      *q.start = v[1].x;
      // Vertex 1 moves to the inner edge first, and vertex 0 then copies its new x, leaving a quad
      // of zero width. The outer x has to be saved before either move; for player 1's red it is X
      // + 17.
      set_vertex_x(picture, 1, v[2].x);
      set_vertex_x(picture, 0, v[1].x);
    } else {
      *q.start = v[2].x;
      set_vertex_x(picture, 2, v[1].x);
      set_vertex_x(picture, 3, v[2].x);
    }
  }
  for (item* const* it = pbar_hide_screen_items; *it; ++it)
    if (rvpdata_screen_obj* picture = picture_of(*it)) set_picture_alpha(picture, 0);
  for (const hidden_string* s = pbar_hide_string_items; s->text; ++s)
    set_string_alpha(string_of(s->text), 0);
  f_powerbars_retracted = 1;
}

void extend_powerbars() {
  if (!bars_slide() || !f_powerbars_retracted) return;
  start_extend_proc(p_extend_powerbars);
  // The second frame pieces appear at once. At alpha 255 they are passed over by the fade-in,
  // which would otherwise restart them from 0.
  for (item* it : {&p1_pbar_backb_item, &p2_pbar_backb_item})
    if (rvpdata_screen_obj* picture = picture_of(it)) set_picture_alpha(picture, 255);
  snd_req(SND_PBAR_SLIDE);
}

f32 p_extend_powerbars() {
  // Ends the slide if any of the four pictures has gone, before any shared state is touched.
  for (const sliding_quad& q : sliding_quads)
    if (!picture_of(q.picture)) return -1.0f;
  // Clearing the flag on the first tick lets the bar process run again, so the fills grow while
  // the frames are still opening.
  f_powerbars_retracted = 0;
  bar_speed = PBAR_SLIDE_SPEED;
  bool open = true;
  for (const sliding_quad& q : sliding_quads) {
    rvpdata_screen_obj* picture = picture_of(q.picture);
    const s32* outer = OUTER[q.player];
    f32 x = picture->sprite->vertices[outer[0]].x;
    x = q.player == 0 ? std::max(x - PBAR_SLIDE_STEP, *q.start)
                      : std::min(x + PBAR_SLIDE_STEP, *q.start);
    set_vertex_x(picture, outer[0], x);
    set_vertex_x(picture, outer[1], x);
    // The exact comparison works because max and min return the saved start itself once the step
    // reaches or passes it. The bars count as open only when all four pieces have arrived.
    open &= x == *q.start;
  }
  if (!open) return 1.0f;
  start_extend_proc(p_unhide_pbar_items);
  shake_camera(3, 0.01f);
  snd_req(SND_PBAR_OPEN);
  bar_speed = PBAR_SPEED;
  return -1.0f;
}

f32 p_unhide_pbar_items() {
  if (!apdata) return -1.0f;
  s32& counter = fade_counter();
  const u8 a = u8(counter & 0xFF);
  for (item* const* it = pbar_hide_screen_items; *it; ++it) {
    rvpdata_screen_obj* picture = picture_of(*it);
    if (picture && picture->sprite->vertices[0].a < 255) set_picture_alpha(picture, a);
  }
  // Each string stops at its own ceiling: at a counter of 200 the names get 200 and the win-streak
  // texts 180.
  for (const hidden_string* s = pbar_hide_string_items; s->text; ++s)
    set_string_alpha(string_of(s->text), a > s->alpha ? s->alpha : a);
  counter += PBAR_FADE_STEP;
  return counter >= 255 ? -1.0f : 1.0f;
}

f32 p_move_pbars_off_screen() {
  for (s32 tick = 0; tick < PBAR_OFF_TICKS; ++tick) {
    // The tick count lives in a local across rvproc_sleep, while the slide and the fade return
    // after each tick. Pictures are looked up again every tick, since they may vanish during the
    // sleep.
    for (item* const* it = pbar_item_list; *it; ++it)
      if (rvpdata_screen_obj* picture = picture_of(*it)) picture->y += PBAR_OFF_STEP;
    for (item& medal : medal_objs)
      if (rvpdata_screen_obj* picture = picture_of(&medal)) picture->y += PBAR_OFF_STEP;
    for_each_pbar_string([](rvpdata_string_obj* text) {
      if (!text) return;
      text->y += PBAR_OFF_STEP;
      text->draw_y += PBAR_OFF_STEP;
    });
    rvproc_sleep(1.0f);
  }
  return -1.0f;
}

// ---- Medals and the win streak -----------------------------------------------------------------

void update_plyr_medals() {
  if (!medals_shown()) return;
  destroy_medals();
  make_medals();
}

void show_wins_in_a_row() {
  del_string_obj_by_id(PBAR_ID_WINS);
  for (s32 p = 0; p < 2; ++p) {
    plyr_info_struct& info = player(p);
    if (info.wins_in_a_row < 1) continue;
    format_text(wins_text, sizeof wins_text, get_string(PBAR_WINS_TEXT),
                {fmt_d(info.wins_in_a_row)});
    rvpdata_string_obj* text =
        p == 0
            ? string_left_xy(PBAR_ID_WINS, PBAR_FONT_WINS, wins_text, 20, 61, 29)
            : string_right_xy(PBAR_ID_WINS, PBAR_FONT_WINS, wins_text, screen_width - 20, 61, 29);
    item_set(&info.wins_text, text ? &text->hdr : nullptr);
    // While retracted the text starts invisible; p_unhide_pbar_items later brings it in through
    // the wins_text item set above.
    if (f_powerbars_retracted) {
      set_string_alpha(text, 0);
    } else {
      for (rvptr* n = first_rvptr(&screen_obj_list); n; n = next_rvptr(n)) {
        rvhdr* h = n->target;
        // The list holds other kinds of screen objects too, so the vtbl is compared before the
        // cast to a string.
        if (h->vtbl == &vtbl_rvpdata_string_obj &&
            reinterpret_cast<rvpdata_string_obj*>(h)->id == PBAR_ID_WINS)
          set_string_alpha(reinterpret_cast<rvpdata_string_obj*>(h), WINS_TEXT_ALPHA);
      }
    }
    // One text buffer serves both players, so only one streak is shown, and player 1's comes first
    // if both have one.
    return;
  }
}

// ---- Lives -------------------------------------------------------------------------------------

s32 adjust_p1_life(f32 amount) { return adjust_life(&player(0), amount); }

s32 adjust_p2_life(f32 amount) { return adjust_life(&player(1), amount); }

s32 adjust_player_life(s32 p, f32 amount) {
  return p == 0 || p == 1 ? adjust_life(&player(p), amount) : 0;
}

// Any p other than 0 means player 2, whereas adjust_player_life ignores numbers other than 0 and
// 1. Life is written directly, without the mode and demonstration rules of adjust_life and without
// reporting a death. Life 0.9 with offset 0.25 is held at 1, and the bar jumps there instead of
// moving gradually.
void pbar_force_pb_setting_with_offset(s32 p, f32 offset) {
  plyr_info_struct& info = player(p == 0 ? 0 : 1);
  info.life = std::clamp(info.life + offset, 0.0f, 1.0f);
  (p == 0 ? f_p1_force_adjustment : f_p2_force_adjustment) = 1;
}
