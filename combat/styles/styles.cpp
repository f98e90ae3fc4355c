// styles.cpp -- the change of a fighter's active style, the style-change button and the finisher
// stance it opens, the weapon-style test and the computer opponent's row counts of a style table.

#include "combat/styles/styles.h"

#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/stance/stance.h"
#include "combat/states/states.h"
#include "fight/pads/pads.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "platform/os.h"
#include "scene/cmds/script_cmds.h"

// Moves a fighter on to his next style and keeps the record's active index, moveset, style table
// and weapon record in step. The button's handler tests the player first, then sends his process
// into a body below, changes the record itself or starts the partner switch. The finisher body
// makes the same change from inside the fighter process and then waits; both bodies leave by a
// shared exit. Calls into other subsystems go through service tables, and styles_install puts
// these functions into the tables of their callers.
SERVICE_TABLE_DEFINE(styles_services, STYLES_SERVICES, combat_styles);

namespace {

constexpr s32 STYLES_PER_FIGHTER = 3;
constexpr s32 PARTNER_STYLES = 2;  // the partner character's: one a partner
// The mission's statistics: the value a style change counts, and the attack it reports.
constexpr s32 TRIAL_STYLE_CHANGES = 16;
constexpr s32 TRIAL_STYLE_ATTACK = 99;
constexpr f32 STANCE_BLEND = 0.1f;

bool has_style_table(const moveset* style) { return style && style->style_table; }

// The index after `index`, back to 0 past the last style.
s32 next_index(s32 index) { return index + 1 >= STYLES_PER_FIGHTER ? 0 : index + 1; }

// A partner switch's process data: the fighter record first.
struct sidekick_switch_data {
  // Has to stay first: creation hands the block back as an rvhdr pointer, which is then cast to
  // this type.
  rvhdr hdr;
  addr32<rvpdata_plyr> record;
  u32 unused[2];
};

void start_partner_switch(rvpdata_plyr* f) {
  rvhdr* data = nullptr;
  rvproc_entry* entry = SERVICE(styles_services, p_plyr_sidekick_switch);
  // The pid is the base plus the player number, which tells the two players' switches apart. If
  // creation fails, the press has no effect on the record.
  if (!_create_rvproc_generic_bigstack(PID_PLYR_SIDEKICK + f->plyr_num, PRIORITY_PLYR, entry,
                                       sizeof(sidekick_switch_data), &data))
    return;
  reinterpret_cast<sidekick_switch_data*>(data)->record = f;
}

// The counter of the finisher stance running out while finishing moves stay available.
void hold_finisher_stance(rvpdata_plyr* f) {
  // Takes one off per sleep of 1.0, so 480 lasts at most 480 sleeps. Losing the finishing moves
  // ends the wait early and leaves the counter above zero.
  while (f->finisher_style != 0) {
    rvproc_sleep(1.0f);
    if (!f_endstrike_available) return;
    --f->finisher_style;
  }
}

// Last step of both process bodies. The jump does not come back, which is why the callers need no
// return statement.
[[noreturn]] void back_to_stance_and_exit() {
  SERVICE(combat_anim_services, blend_to_stance)(STANCE_BLEND);
  set_ani_speed(1.0f);
  jump_sleep(script_exit_table[SCRIPT_EXIT_J_EXIT].get(), 0.0f);
}

}  // namespace

// ---- The active style ---------------------------------------------------------------------------

void advance_active_moveset(rvpdata_plyr* f) {
  if (!f || !f->styles[0]) return;  // styles are set up with the fighter's animations
  const s32 player = f->plyr_num;
  SERVICE(stance_services, trial_increment_state_value)(player, TRIAL_STYLE_CHANGES, 0);
  // Reported before the index moves, so the style named is the one being left. The mask keeps the
  // low byte: -1, no style yet, goes out as 255.
  SERVICE(styles_services, trial_register_attack)
  (player, f->active_style & 0xff, TRIAL_STYLE_ATTACK);
  SERVICE(styles_services, drop_active_weapon_to_original_position)(f);
  // Must run while weapon_record still belongs to the style being left; a negative index means
  // there is no such style.
  if (f->active_style >= 0 && is_weapon_style(f->active_moveset))
    SERVICE(styles_services, plyr_weapon_hide)(0, f->weapon_record, f);

  const bool partners = f->character == CHAR_PARTNERS;
  s32 index = f->active_style + 1;
  // An ordinary fighter goes 0, 1, 2, 0. The partner character goes from 0 to 1, and from 1 to 2,
  // which passes here and becomes 0 on the next line.
  if (index >= STYLES_PER_FIGHTER) index = partners && f->sidekick_active == 1 ? 1 : 0;
  if (partners && index >= PARTNER_STYLES) index = 0;
  // Tries one style further: if 1 has no table, 2 is tested, and if that has none either, 0 is
  // taken untested. The test at the top of the function guarantees that styles[0] exists.
  if (!has_style_table(f->styles[index])) {
    index = next_index(index);
    if (!has_style_table(f->styles[index])) index = 0;
  }

  moveset* style = f->styles[index];
  // Set before the weapons are grabbed, because the grab bound to the service finds its slot
  // through active_moveset.
  f->active_style = index;
  f->active_moveset = style;
  f->style_table = style->style_table;
  f->weapon_record = style->weapons;
  if (is_weapon_style(style)) {
    for (s32 slot = 0; slot < 4; ++slot)
      if (rvhdr* weapon = item_check(&style->weapons[slot]))
        SERVICE(styles_services, plyr_weapon_grab)(f, slot, as_rvobj(weapon));
    SERVICE(styles_services, plyr_weapon_show)(1, f->weapon_record, f);
    if (f->moveset_callback) f->moveset_callback(f, f->weapon_record);
  }
  if (f->moveset_callback) f->moveset_callback(f, f->weapon_record);
  SERVICE(styles_services, show_fighting_style)(style, player);
}

void advance_my_moveset() {
  snd_req(SND_STYLE_CHANGE);
  const s32 n = aproc && aproc->pid == PID_PLYR_PROC ? 0 : 1;
  advance_active_moveset(g_game_info.players[n].pdata);
}

moveset* get_active_moveset_from_pdata(rvpdata_plyr* record) {
  return record ? record->active_moveset : nullptr;
}

// Reads the descriptions, not the loaded objects, so a style whose models failed to load still
// counts as a weapon style.
s32 is_weapon_style(const moveset* style) {
  const style_table_row* table = style ? style->style_table.get() : nullptr;
  return table && (table->weapon[0] || table->weapon[1]) ? 1 : 0;
}

anim_script* active_style_stance(rvpdata_plyr* record) {
  return record && record->active_moveset ? record->active_moveset->anims[0].get() : nullptr;
}

void generate_ai_table_moveset(moveset* style) {
  if (style_table_row* table = style ? style->style_table.get() : nullptr)
    count_ai_move_rows(style->script, table->ai, "style");
}

// ---- The style-change button and the finisher stance --------------------------------------------

f32 switch_proc_advance_moveset() {
  plyr_info_struct* p = switch_pdata ? switch_pdata->owner.get() : nullptr;
  if (!p) return -1.0f;
  if (rv_mode_of_play() == MODE_OF_PLAY_ADVENTURE_FIGHT &&
      !SERVICE(styles_services, trial_change_style_callback)(p->plyr_num))
    return -1.0f;
  rvpdata_plyr* f = p->pdata;
  const bool controlled =
      p->control_state == PLYR_CONTROL_HUMAN || p->control_state == PLYR_CONTROL_SCRIPTED;
  if (!f || !controlled || p->life <= 0.0f || (f->state & (STATE_ATTACKING | STATE_BLOCKING)) ||
      (f->flags & PLYR_FROZEN_LOOK))
    return -1.0f;

  // Decides whether the process may be moved to a new body. In a move or in the air the plain
  // change still happens on the record, while the move runs on.
  const bool standing_free = !(f->state & STATE_IN_MOVE) && !is_pX_airborn(f->plyr_num);
  if (f_endstrike_available && f->state != STATE_FINISHER_STANCE) {
    if (standing_free) {
      // The new body advances the style itself; advancing here as well would skip one.
      if (p->proc) xfer_player_proc(p->proc, x_advance_endstrike);
      snd_req(SND_FINISHER_STANCE);
    }
    f->finisher_style = FINISHER_STANCE_TICKS;
    return -1.0f;
  }
  // A press during the finisher stance comes here too, and x_advance_moveset then ends the stance.
  if ((standing_free || f->state == STATE_FINISHER_STANCE) && p->proc)
    xfer_player_proc(p->proc, x_advance_moveset);
  // The style is changed here because x_advance_moveset resets the state and the counter but
  // leaves the style alone.
  if (!f->has_sidekick) {
    advance_active_moveset(f);
    snd_req(SND_STYLE_CHANGE);
  } else {
    start_partner_switch(f);
  }
  return -1.0f;
}

f32 x_advance_endstrike() {
  rvpdata_plyr* f = plyr_pdata;
  if (!f) rvproc_die();
  // Set first, so that a further press is taken as the way out of the stance and not as a new
  // request for it.
  set_my_state(STATE_FINISHER_STANCE);
  advance_active_moveset(f);
  f->finisher_style = FINISHER_STANCE_TICKS;
  SERVICE(combat_anim_services, blend_to_stance)(STANCE_BLEND);
  set_ani_speed(1.0f);
  init_ground_move();
  hold_finisher_stance(f);
  back_to_stance_and_exit();
}

f32 x_advance_moveset() {
  rvpdata_plyr* f = plyr_pdata;
  if (!f) rvproc_die();
  set_my_state(0);
  f->finisher_style = 0;
  back_to_stance_and_exit();
}

// ---- Install ------------------------------------------------------------------------------------

void styles_install() {
  fighter_services.advance_active_moveset = advance_active_moveset;
  fighter_services.active_style_stance = active_style_stance;
  fighter_services.generate_ai_table_moveset = generate_ai_table_moveset;
  pads_services.switch_proc_advance_moveset = switch_proc_advance_moveset;
  stance_services.x_advance_endstrike = x_advance_endstrike;
  states_services.is_weapon_style = [](moveset* style) { return is_weapon_style(style); };
  script_services.advance_my_moveset = advance_my_moveset;
  script_services.active_moveset_script = [] {
    return plyr_pdata && plyr_pdata->active_moveset ? plyr_pdata->active_moveset->script : nullptr;
  };
  cmd_combat_services.get_active_moveset_from_pdata = get_active_moveset_from_pdata;
  cmd_combat_services.advance_active_moveset = advance_active_moveset;
}
