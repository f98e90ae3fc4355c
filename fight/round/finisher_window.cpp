// finisher_window.cpp -- the finisher window at the end of a decided match: whether it may open,
// the announcer's call that opens it, the waits for the loser's dizziness and for a finishing
// move, and what follows when none comes, when a big boss lost, or when one was performed.

#include "audio/game/game_sound.h"
#include "combat/states/states.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loading/loading.h"
#include "fight/pads/pads.h"
#include "fight/round/round.h"
#include "fight/round/round_local.h"
#include "fight/util/util.h"
#include "frontend/client/client.h"
#include "kernel/math/mtrand2.h"
#include "particles/twod/pfx2d.h"
#include "scene/twod/twod.h"

namespace {

constexpr s32 TWITCH_DEATH_CHANCE = 75;  // in 100
constexpr f32 FINAL_MUSIC_WAIT = 20.0f;

// The announcer's pictures: the call's word, then the loser's pronoun after it.
constexpr s32 ANNOUNCER_PICTURE_ID = 0x201D, ANNOUNCER_LAYER = 45;
constexpr u32 ART_END_WORD = 0x20025, ART_PRONOUN_MALE = 0x20026, ART_PRONOUN_FEMALE = 0x20027;
constexpr s32 ANNOUNCER_SOUND_DELAY = 20;
constexpr s32 GROW_STEPS = 16;  // scales 0, 2/30 ... 30/30
constexpr f32 GROW_DIVISOR = 30.0f;
constexpr s32 HOLD_TICKS = 90, FADE_TICKS = 30, FADE_ALPHA_STEP = 8;

s32 fighter_state(s32 p) {
  const rvpdata_plyr* record = record_of(p);
  return record ? record->state : 0;
}

bool loser_is_dizzy(s32 loser) { return fighter_state(loser) == STATE_DIZZY; }

bool finisher_started() {
  return f_endstrike_was_done != 0 && get_game_state() == GAME_STATE_FINISHER;
}

// The wait for a finishing move to end, from the ending timings by its kind: the winner's first
// or second finisher, the loser's self-finisher; the one loser with his own wait waits 600.
f32 finisher_wait(s32 winner_player, s32 loser_player) {
  if (player(loser_player).character == LOSER_WITH_OWN_WAIT) return OWN_FINISHER_WAIT;
  switch (g_game_info.endstrike_kind) {
    case 1: return ending_timings_of(player(winner_player).character)->ticks[0];
    case 2: return ending_timings_of(player(winner_player).character)->ticks[1];
    case 3: return ending_timings_of(player(loser_player).character)->ticks[2];
    default: return 0.0f;
  }
}

rvpdata_screen_obj* picture(item* it) {
  return reinterpret_cast<rvpdata_screen_obj*>(item_check(it));
}

f32 picture_width(item* it) {
  const rvpdata_screen_obj* p = picture(it);
  return p && p->raster ? f32(p->raster->width) * p->scale_x : 0.0f;
}

// Both pictures at one scale, side by side, the pair centred on the screen.
void place_pair(item pair[2], f32 scale) {
  for (s32 i = 0; i < 2; ++i)
    if (rvpdata_screen_obj* p = picture(&pair[i])) p->scale_x = p->scale_y = scale;
  f32 left = (f32(screen_width) - picture_width(&pair[0]) - picture_width(&pair[1])) * 0.5f;
  for (s32 i = 0; i < 2; ++i) {
    rvpdata_screen_obj* p = picture(&pair[i]);
    if (!p) continue;
    const f32 height = p->raster ? f32(p->raster->height) * scale : 0.0f;
    p->x = s32(left);
    p->y = s32((f32(screen_height) - height) * 0.5f);
    left += picture_width(&pair[i]);
  }
}

}  // namespace

s32 ck_endstrike_available() {
  if (winner != ROUND_WINNER_P1 && winner != ROUND_WINNER_P2) return 0;
  rvpdata_plyr* w = record_of(winner - 1);
  rvpdata_plyr* l = record_of(2 - winner);
  if (!w || is_big_boss(w) || (l && is_big_boss(l))) return 0;
  const s32 alt_costume = plyr_pdata_is_alt_costume(&player(winner - 1));
  if (!SERVICE(round_services, endstrike_record_ready)(w, alt_costume)) return 0;
  if (get_mode_of_play() == MODE_OF_PLAY_ADVENTURE_FIGHT) return 0;
  if (get_level_endstrike_done_flag_state()) return 0;
  return get_blood_level() != 0 ? 1 : 0;
}

void ck_do_endstrike() {
  if (get_mode_of_play() == MODE_OF_PLAY_BOARD_GAME_FIGHT &&
      !SERVICE(round_services, rv_chess_check_for_endstrike)())
    return;
  if (winner != ROUND_WINNER_P1 && winner != ROUND_WINNER_P2) return;  // no decided match
  f_endstrike_finished = 0;
  const s32 winner_player = winner - 1, loser = 2 - winner;
  f_endstrike_available = ck_endstrike_available();
  rvpdata_plyr* loser_record = record_of(loser);
  const bool boss_lost = loser_record && is_big_boss(loser_record);

  if (f_endstrike_available) {  // never with an arena finishing move or a big boss
    // Without the announcer the window still opens, silently.
    if (proc_create(p_say_end_him, PID_ANNOUNCER))
      pdata_words(kiq_generic_pdata)[0] = am_i_female(loser_record);
    finish_music();
    for (f32 t = 0.0f; t < DIZZY_WAIT_TICKS && !loser_is_dizzy(loser); t += 1.0f)
      rvproc_sleep(1.0f);
    for (f32 t = 0.0f; t < DIZZY_HOLD_TICKS && loser_is_dizzy(loser) && !finisher_started();
         t += 1.0f)
      rvproc_sleep(1.0f);
  }
  turn_controllers_off();
  f_endstrike_available = 0;

  if (boss_lost) {
    // The boss dies his own way, which ends like a finishing move.
    f_endstrike_finished = 0;
    f_endstrike_was_done = 1;
    if (rvproc* proc = player(loser).proc.get())
      xfer_proc(proc, SERVICE(round_services, big_boss_death));
  } else if (!f_endstrike_was_done) {
    end_music();
    if (randu0(100) < TWITCH_DEATH_CHANCE) go_into_twitch_death_please = 1;
    f_endstrike_finished = 1;
    return;
  }
  for (f32 w = finisher_wait(winner_player, loser); !f_endstrike_finished && w > 0.0f;
       w -= game_speed)
    rvproc_sleep(1.0f);
  SERVICE(round_services, play_final_endstrike_music)();
  rvproc_sleep(FINAL_MUSIC_WAIT);
}

f32 p_say_end_him() {
  const bool female = apdata && pdata_words(apdata)[0] != 0;
  snd_req_delay(female ? ANNOUNCER_SOUND_FEMALE : ANNOUNCER_SOUND_MALE, ANNOUNCER_SOUND_DELAY);
  item pair[2];
  const u32 art[2] = {ART_END_WORD, female ? ART_PRONOUN_FEMALE : ART_PRONOUN_MALE};
  for (s32 i = 0; i < 2; ++i) {
    item_clear(&pair[i]);
    if (rvpdata_screen_obj* p =
            load_2d_pfxobj(FIGHTING_ART_SLOT, ANNOUNCER_PICTURE_ID, art[i], 0, ANNOUNCER_LAYER))
      item_set(&pair[i], &p->hdr);
  }
  for (s32 step = 0; step < GROW_STEPS; ++step) {
    place_pair(pair, f32(2 * step) / GROW_DIVISOR);
    rvproc_sleep(1.0f);
  }
  for (s32 t = 0; t < HOLD_TICKS && f_endstrike_available; ++t) rvproc_sleep(1.0f);
  for (s32 step = 1; step <= FADE_TICKS; ++step) {
    for (item& it : pair)
      if (rvpdata_screen_obj* p = picture(&it))
        pfx_2d_obj_set_alpha(p, u8(255 - FADE_ALPHA_STEP * step));
    rvproc_sleep(1.0f);
  }
  for (item& it : pair)
    if (rvpdata_screen_obj* p = picture(&it)) destroy_screen_obj(p);
  return -1.0f;
}
