// signs.cpp -- the fighting-style sign: a picture with the style's name that slides in under the
// top edge of the screen when a fighter changes style, run through by a long bar (the skewer),
// and replaced by a finishing-move hint while the player may do one.

#include "combat/looks/looks.h"
#include "fight/game/game_info.h"
#include "fight/loading/loading.h"
#include "kernel/proc/rv_pdata.h"
#include "particles/twod/pfx2d.h"
#include "platform/os.h"

// Keeps one picture per fighting style on its moveset and lets one process per player swap what is
// on screen. The load functions must have made a style's picture first, since show_fighting_style
// does nothing for a style without a live one. It then starts the player's process or sends the
// running one back to its beginning; the process slides the old sign out and the new one in,
// moving the skewer at each step. The handles in shown_sign_item decide what counts as shown, and
// the flags for the hint carry over from one run of the process to the next.
rvpdata_screen_obj* player_fstyle_sign[2];
item p1_skewer_item, p1_skewer_tip_item, p2_skewer_item, p2_skewer_tip_item;
// 1 while the shown picture is the hint and not a style's sign. It selects the width used for
// sliding and tells the clean-up that the picture belongs to no moveset.
s32 f_p1_showing_endsttrike, f_p2_showing_endsttrike;
// Set when a run begins with the hint up, so that this run brings in the style's sign even if the
// finishing move is still possible. It is cleared once a style's sign has slid all the way in.
s32 f_p1_show_endstrike_off, f_p2_show_endstrike_off;

namespace {

// The shown signs as weak handles, so that a sign destroyed elsewhere is never used.
item shown_sign_item[2];

// The process copies style at its start, so a new style written here takes effect only when the
// process is sent back to its beginning.
struct fstyle_sign_pdata {
  rvhdr hdr;
  moveset* style;
  s32 player;
};

rvpdata_screen_obj* picture_of(const item* it) {
  return reinterpret_cast<rvpdata_screen_obj*>(item_check(it));
}

item* skewer_item(s32 p) { return p == 0 ? &p1_skewer_item : &p2_skewer_item; }
item* tip_item(s32 p) { return p == 0 ? &p1_skewer_tip_item : &p2_skewer_tip_item; }
s32* showing_hint(s32 p) { return p == 0 ? &f_p1_showing_endsttrike : &f_p2_showing_endsttrike; }
s32* hint_off(s32 p) { return p == 0 ? &f_p1_show_endstrike_off : &f_p2_show_endstrike_off; }

// Looks the sign up through its weak handle and refreshes the raw pointer in player_fstyle_sign,
// which therefore turns null here once the picture is gone.
rvpdata_screen_obj* shown_sign(s32 p) {
  rvpdata_screen_obj* sign = picture_of(&shown_sign_item[p]);
  player_fstyle_sign[p] = sign;
  return sign;
}

// Handle and raw pointer are changed together; setting one alone would let other readers see a
// different sign.
void set_shown_sign(s32 p, rvpdata_screen_obj* sign) {
  item_set(&shown_sign_item[p], sign ? &sign->hdr : nullptr);
  player_fstyle_sign[p] = sign;
}

void destroy_picture_item(item* it) {
  item_destroy(it);
  item_clear(it);
}

void kill_skewer(s32 p) {
  destroy_picture_item(skewer_item(p));
  destroy_picture_item(tip_item(p));
}

// The sign of a style: its picture in the art section the style table names.
rvpdata_screen_obj* make_sign(moveset* style, sec_slot_handle slot) {
  const style_table_row* row = style->style_table;
  if (!row || !row->sign_name || !row->sign_section) return nullptr;
  rvpdata_screen_obj* sign =
      load_named_2d_pfxobj(slot, FSTYLE_SIGN_ID, row->sign_name, 0, FSTYLE_SIGN_LAYER);
  if (!sign) {
    OSReport("duelforge: the style sign %s is missing from %s\n", row->sign_name.get(),
             row->sign_section.get());
    return nullptr;
  }
  // A new sign waits outside the display until the sign process inserts it.
  pull_screen_obj(sign);
  return sign;
}

// Makes the part on first use and finds it again through its handle afterwards, so this can be
// called on every step of a slide. After kill_skewer the next call makes a new one.
rvpdata_screen_obj* make_skewer_part(item* it, s32 p, u32 art_item) {
  if (rvpdata_screen_obj* part = picture_of(it)) return part;
  rvpdata_screen_obj* part = load_2d_pfxobj(
      COMMON_ART_SLOT, p == 0 ? FSTYLE_SKEWER_ID_P1 : FSTYLE_SKEWER_ID_P2, common_art_id(art_item),
      p == 0 ? 0 : SCREEN_OBJ_MIRRORED, FSTYLE_SKEWER_LAYER);
  item_set(it, part ? &part->hdr : nullptr);
  return part && part->sprite ? part : nullptr;
}

s32 height_of(const rvpdata_screen_obj* picture) {
  return picture->sprite ? picture->sprite->texture_height : 0;
}

// The width the sign shown now takes: the hint's while it is up, else the active style's.
s32 shown_width(s32 p) {
  if (*showing_hint(p)) return FSTYLE_HINT_WIDTH;
  const rvpdata_plyr* record = g_game_info.players[p].pdata;
  return record ? fstyle_sign_width(record->active_moveset) : 0;
}

fstyle_sign_pdata* sign_pdata() { return reinterpret_cast<fstyle_sign_pdata*>(apdata); }

// Sleeps a tick; false when the sign went away meanwhile.
bool next_tick(s32 p, rvpdata_screen_obj* sign) {
  rvproc_sleep(1.0f);
  // Comparing with the sign the caller holds catches both a destroyed picture and one replaced by
  // another during the sleep.
  return shown_sign(p) == sign;
}

}  // namespace

s32 fstyle_sign_width(const moveset* style) {
  return style && style->style_table ? style->style_table->sign_width : 0;
}

// Returns null for an index outside 0 to 2, an empty style slot or a picture that no longer lives.
RwTexture* fstyle_sign_texture(rvpdata_plyr* record, s32 i) {
  if (!record || i < 0 || i >= 3 || !record->styles[i]) return nullptr;
  const rvpdata_screen_obj* sign = picture_of(&record->styles[i]->style_sign);
  return sign && sign->sprite ? sign->sprite->texture.get() : nullptr;
}

void load_player_fstyle_signs(rvpdata_plyr* record) {
  if (!record) return;
  const s32 p = record->plyr_num;
  if (p != 0 && p != 1) return;
  for (s32 i = 0; i < 3; ++i) {
    moveset* style = record->styles[i];
    if (!style || !style->style_table || !style->style_table->sign_section) continue;
    const sec_slot_handle slot = fstyle_sign_slot(p, i);
    load_art_section_by_name(slot, style->style_table->sign_section);
    // A repeated load first destroys the picture of the earlier one, whose handle would otherwise
    // be overwritten.
    destroy_picture_item(&style->style_sign);
    rvpdata_screen_obj* sign = make_sign(style, slot);
    item_set(&style->style_sign, sign ? &sign->hdr : nullptr);
  }
  item_clear(skewer_item(p));
  item_clear(tip_item(p));
  *showing_hint(p) = 0;
  *hint_off(p) = 0;
  set_shown_sign(p, nullptr);
}

void load_bgnd_fstyle_sign(s32 n) {
  if (n != 0 && n != 1) return;
  moveset* style = &global_movesets[6 + n];
  if (!style->style_table || !style->style_table->sign_section) return;
  add_art_section_by_name_async(ARENA_ART_SLOT, style->style_table->sign_section);
  // make_sign looks the picture up by name in this slot, so the asynchronous load has to finish
  // first.
  wait_for_slot_load(ARENA_ART_SLOT);
  destroy_picture_item(&style->style_sign);
  rvpdata_screen_obj* sign = make_sign(style, ARENA_ART_SLOT);
  item_set(&style->style_sign, sign ? &sign->hdr : nullptr);
}

void kill_fstyle_signs_for_plyr(plyr_info_struct* info) {
  if (!info) return;
  // The record's own player number, else its place in the game record.
  s32 p = info->plyr_num;
  if (p != 0 && p != 1) {
    if (info == &g_game_info.players[0])
      p = 0;
    else if (info == &g_game_info.players[1])
      p = 1;
    else
      return;
  }
  // The process goes first, because it moves and inserts the very pictures destroyed below.
  destroy_rvprocs_pid(p == 0 ? PID_FSTYLE_SIGN_P1 : PID_FSTYLE_SIGN_P2);
  for (s32 i = 0; i < 3; ++i) {
    // Without a fighter record the styles come from the global table, three per player: player 2's
    // are entries 3, 4 and 5. Entries 6 and 7 are the background signs, which
    // kill_all_fstyle_signs handles.
    moveset* style = info->pdata ? info->pdata->styles[i] : &global_movesets[3 * p + i];
    if (style) destroy_picture_item(&style->style_sign);
  }
  // The loop above reaches only pictures held by movesets, so the hint is destroyed here, before
  // set_shown_sign drops its handle.
  if (*showing_hint(p)) destroy_picture_item(&shown_sign_item[p]);
  kill_skewer(p);
  set_shown_sign(p, nullptr);
  *showing_hint(p) = 0;
  *hint_off(p) = 0;
}

void kill_all_fstyle_signs() {
  for (plyr_info_struct& info : g_game_info.players) kill_fstyle_signs_for_plyr(&info);
  destroy_picture_item(&global_movesets[6].style_sign);
  destroy_picture_item(&global_movesets[7].style_sign);
}

void show_fighting_style(moveset* style, s32 player) {
  if (!style || get_mode_of_play() == MODE_OF_PLAY_PUZZLE || is_load_meter_active()) return;
  if (player != 0 && player != 1) return;
  rvpdata_screen_obj* sign = picture_of(&style->style_sign);
  if (!sign) return;
  // A sign already up is left alone, unless the finishing move is possible now and the hint may
  // take its place.
  if (sign == shown_sign(player) && !can_i_do_endstrike_now(player)) return;
  const s32 pid = player == 0 ? PID_FSTYLE_SIGN_P1 : PID_FSTYLE_SIGN_P2;
  if (rvproc* running = find_rvproc_pid(pid)) {
    if (auto* d = reinterpret_cast<fstyle_sign_pdata*>(pdata_of_proc(running))) {
      d->style = style;
      // Restarting the body keeps a half-finished slide smooth: it picks up the shown sign at its
      // present x and slides it out from there. The player needs no update, as the pid is per
      // player.
      xfer_proc(running, fighting_style_sign_proc);
      return;
    }
    destroy_rvprocs_pid(pid);
  }
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_bigstack(pid, PRIORITY_FSTYLE_SIGN, fighting_style_sign_proc,
                                       sizeof(fstyle_sign_pdata), &data) ||
      !data)
    return;
  auto* d = reinterpret_cast<fstyle_sign_pdata*>(data);
  d->style = style;
  d->player = player;
}

f32 fighting_style_sign_proc() {
  fstyle_sign_pdata* d = sign_pdata();
  if (!d) return -1.0f;
  const s32 p = d->player;
  moveset* style = d->style;
  const bool left = p == 0;
  if (*showing_hint(p)) *hint_off(p) = 1;

  // The sign shown now slides out under the edge.
  if (rvpdata_screen_obj* old = shown_sign(p)) {
    const s32 width = shown_width(p);
    bool gone = false;
    // Player 1's sign is gone when its right edge reaches FSTYLE_LFT_START_X, player 2's when its
    // left edge reaches FSTYLE_RGHT_START_X.
    while (left ? old->x > FSTYLE_LFT_START_X - width : old->x < FSTYLE_RGHT_START_X) {
      old->x += left ? -FSTYLE_SLIDE_STEP : FSTYLE_SLIDE_STEP;
      update_skewer_positions(p, old, width);
      if (!next_tick(p, old)) {
        gone = true;
        break;
      }
    }
    if (!gone) {
      pull_screen_obj(old);
      // The hint is a picture of its own; a style's sign stays with its style.
      if (*showing_hint(p)) destroy_picture_item(&shown_sign_item[p]);
    }
    set_shown_sign(p, nullptr);
    *showing_hint(p) = 0;
    // The bar and tip are dropped with the old sign; the first step of the new slide makes them
    // again.
    kill_skewer(p);
    rvproc_sleep(5.0f);
  }

  // Looked up only now, because the style's picture may have been destroyed during the sleeps
  // above.
  rvpdata_screen_obj* sign = picture_of(&style->style_sign);
  if (!sign) return -1.0f;
  insert_screen_obj(&sign->hdr);
  s32 width = fstyle_sign_width(style);
  // If the hint's picture cannot be loaded, the style's sign inserted just above simply stays in
  // use.
  if (can_i_do_endstrike_now(p) && !*hint_off(p)) {
    rvpdata_screen_obj* hint =
        load_2d_pfxobj(COMMON_ART_SLOT, FSTYLE_HINT_ID, common_art_id(COMMON_ITEM_ENDSTRIKE_HINT),
                       left ? 0 : SCREEN_OBJ_MIRRORED, FSTYLE_SIGN_LAYER);
    if (hint) {
      pull_screen_obj(sign);
      sign = hint;
      width = FSTYLE_HINT_WIDTH;
      *showing_hint(p) = 1;
    }
  }
  set_shown_sign(p, sign);
  sign->y = FSTYLE_SIGN_Y;
  sign->x = left ? FSTYLE_LFT_START_X - width : FSTYLE_RGHT_START_X;
  for (;;) {
    if (left) {
      sign->x += FSTYLE_SLIDE_STEP;
      // The clamp makes the equality test below reliable: a sign 3 short of its end with a step of
      // 8 stops on the end, not 5 past it.
      if (sign->x >= FSTYLE_LFT_END_X) sign->x = FSTYLE_LFT_END_X;
    } else {
      sign->x -= FSTYLE_SLIDE_STEP;
      if (sign->x + width <= FSTYLE_RGHT_END_X) sign->x = FSTYLE_RGHT_END_X - width;
    }
    update_skewer_positions(p, sign, width);
    const bool there = left ? sign->x == FSTYLE_LFT_END_X : sign->x == FSTYLE_RGHT_END_X - width;
    if (there) break;
    if (!next_tick(p, sign)) return -1.0f;
  }
  if (!*showing_hint(p)) *hint_off(p) = 0;
  return -1.0f;
}

void update_skewer_positions(s32 p, const rvpdata_screen_obj* sign, s32 width) {
  rvpdata_screen_obj* bar = make_skewer_part(skewer_item(p), p, COMMON_ITEM_SKEWER);
  rvpdata_screen_obj* tip = make_skewer_part(tip_item(p), p, COMMON_ITEM_SKEWER_TIP);
  if (!bar) return;
  // Centres the bar on the sign's height. A sign at y 40 and 30 high with a bar 10 high gives 40 +
  // 15 - 5 = 50, and the tip goes to 49.
  const s32 y = sign->y + height_of(sign) / 2 - height_of(bar) / 2;
  bar->y = y;
  if (p == 0) {
    bar->x = sign->x - SKEWER_LEFT_OVERHANG;
    // Stretches the bar over the sign and both overhangs. With overhangs of 10 and 20, a width of
    // 170 and a texture of 100 the scale is 2.0, and the tip starts 200 right of the bar's x.
    bar->scale_x =
        f32(SKEWER_LEFT_OVERHANG + SKEWER_RIGHT_OVERHANG + width) / f32(SKEWER_TEXTURE_LENGTH);
    if (tip) tip->x = bar->x + s32(f32(SKEWER_TEXTURE_LENGTH) * bar->scale_x);
  } else {
    bar->x = sign->x - SKEWER_RIGHT_OVERHANG;
    // Player 2's bar always runs on to the right screen edge, so its length follows from its x and
    // not from the sign's width.
    bar->scale_x = f32(screen_width - bar->x) / f32(SKEWER_TEXTURE_LENGTH);
    if (tip) tip->x = bar->x - tip->sprite->texture_width;
  }
  if (tip) tip->y = y - 1;
}
