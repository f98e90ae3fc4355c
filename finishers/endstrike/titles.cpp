// titles.cpp -- the title pictures of a finishing move: after the winner's text, the finisher
// bundle's art section joins the titles' slot and its numbered title pictures fade in; with the
// round's texts they fade out and are removed.

#include <cstdio>

#include "audio/game/game_sound.h"
#include "fight/game/game_info.h"
#include "fight/loading/loading.h"
#include "fight/round/round.h"
#include "finishers/endstrike/endstrike.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/section/section.h"
#include "platform/os.h"
#include "scene/art/art.h"
#include "scene/twod/twod.h"

namespace {

constexpr const char* TITLE_SECTION = "endstrike_art.sec";
constexpr const char* TITLE_NAME = "ENDSTRIKE_TITLE_%d";
constexpr s32 TITLE_LAYER = 30, TITLE_GAP = 16;
// Two titles stand side by side on the first row, four make a second row below it (the 2D layer's
// y runs upward); both rows lie under the winner's text.
constexpr s32 TITLE_ROW_Y[2] = {200, 128};
constexpr s32 FULL_ALPHA = 255;
constexpr f32 TITLE_FADE_OUT_TICKS = 16.0f;  // as the round's texts

item titles[ENDSTRIKE_TITLES_MAX];

rvpdata_screen_obj* title(s32 i) {
  return reinterpret_cast<rvpdata_screen_obj*>(item_check(&titles[i]));
}

void remove_titles() {
  for (item& it : titles) {
    if (auto* p = reinterpret_cast<rvpdata_screen_obj*>(item_check(&it))) destroy_screen_obj(p);
    item_clear(&it);
  }
}

// The finisher's victim: the round's loser.
rvpdata_plyr* loser() {
  const s32 p = round_winner == ROUND_WINNER_P1 ? 1 : round_winner == ROUND_WINNER_P2 ? 0 : -1;
  return p < 0 ? nullptr : g_game_info.players[p].pdata.get();
}

// How many numbered titles the slot holds: the first four when it has four, the first two when it
// has two or three, none when fewer.
s32 titles_in_slot() {
  s32 found = 0;
  char name[32];
  for (; found < ENDSTRIKE_TITLES_MAX; ++found) {
    std::snprintf(name, sizeof name, TITLE_NAME, found + 1);
    if (!get_artid_of_named_item_in_slot(ENDSTRIKE_TITLES_SLOT, name)) break;
  }
  return found >= 4 ? 4 : found >= 2 ? 2 : 0;
}

// Each row's pictures side by side, centred together on the screen's middle.
void place_titles(s32 count) {
  for (s32 row = 0; row * 2 < count; ++row) {
    s32 width = 0;
    for (s32 i = row * 2; i < row * 2 + 2; ++i)
      if (rvpdata_screen_obj* p = title(i); p && p->raster) width += p->raster->width;
    s32 x = (screen_width - width - TITLE_GAP) / 2;
    for (s32 i = row * 2; i < row * 2 + 2; ++i) {
      rvpdata_screen_obj* p = title(i);
      if (!p) continue;
      const s32 h = p->raster ? p->raster->height : 0;
      p->x = x;
      p->y = TITLE_ROW_Y[row] - h / 2;
      x += (p->raster ? p->raster->width : 0) + TITLE_GAP;
    }
  }
}

}  // namespace

void show_endstrike_titles() {
  remove_titles();
  const s32 kind = g_game_info.endstrike_kind;
  if (kind < ENDSTRIKE_FIRST || kind > ENDSTRIKE_SELF) return;  // refused: no finishing move
  rvpdata_plyr* victim = loser();
  if (!victim || is_big_boss(victim)) return;

  rv_file_table* bundle = SERVICE(endstrike_services, finisher_bundle)();
  if (!bundle) {
    OSReport("duelforge: no finisher bundle; the finisher's titles are skipped\n");
    return;
  }
  load_ssf(bundle);
  rv_file_info* section = find_section_by_name(TITLE_SECTION);
  if (!section) {
    OSReport("duelforge: the finisher bundle has no %s; the finisher's titles are skipped\n",
             TITLE_SECTION);
    return;
  }
  if (!get_sec_slot_from_handle(ENDSTRIKE_TITLES_SLOT)) {
    OSReport("duelforge: no slot 0x%x in this memory scheme; the finisher's titles are skipped\n",
             unsigned(ENDSTRIKE_TITLES_SLOT));
    return;
  }
  add_art_section(ENDSTRIKE_TITLES_SLOT, section);
  const s32 count = titles_in_slot();
  if (count == 0) {
    OSReport("duelforge: %s holds fewer than two title pictures; the titles are skipped\n",
             TITLE_SECTION);
    return;
  }
  char name[32];
  for (s32 i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, TITLE_NAME, i + 1);
    rvpdata_screen_obj* p =
        load_named_2d_pfxobj(ENDSTRIKE_TITLES_SLOT, ENDSTRIKE_TITLES_ID, name, 0, TITLE_LAYER);
    if (!p) {
      OSReport("duelforge: the title picture %s cannot be shown\n", name);
      continue;
    }
    pfx_2d_obj_set_alpha(p, 0);
    item_set(&titles[i], &p->hdr);
  }
  place_titles(count);

  // The fade in, 4 levels a tick: a sound as it starts and another once the titles stand whole.
  snd_req(SND_TITLES_IN);
  for (s32 alpha = ENDSTRIKE_TITLES_ALPHA_STEP;; alpha += ENDSTRIKE_TITLES_ALPHA_STEP) {
    const u8 a = u8(alpha < FULL_ALPHA ? alpha : FULL_ALPHA);
    for (s32 i = 0; i < ENDSTRIKE_TITLES_MAX; ++i)
      if (rvpdata_screen_obj* p = title(i)) pfx_2d_obj_set_alpha(p, a);
    rvproc_sleep(1.0f);
    if (a == FULL_ALPHA) break;
  }
  snd_req(SND_TITLES_SHOWN);
}

void hide_endstrike_titles() {
  bool any = false;
  for (s32 i = 0; i < ENDSTRIKE_TITLES_MAX; ++i) any = any || title(i);
  if (!any) return;
  for (f32 t = TITLE_FADE_OUT_TICKS; t > 0.0f; t -= 1.0f) {
    for (s32 i = 0; i < ENDSTRIKE_TITLES_MAX; ++i)
      if (rvpdata_screen_obj* p = title(i))
        set_screen_obj_alpha(p, (t - 1.0f) / TITLE_FADE_OUT_TICKS);
    rvproc_sleep(1.0f);
  }
  remove_titles();
}
