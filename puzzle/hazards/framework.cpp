// framework.cpp -- what every hazard kind shares: the kind table, the phase tables and their
// dispatchers, the controller's common fields and phases, the random push into the grinder and the
// clean-up.

#include <cmath>

#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/states/states.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/math/mtrand2.h"
#include "platform/os.h"
#include "puzzle/hazards/hazards.h"
#include "scene/anim/rv_anim.h"
#include "scene/fxbank/pfxscript.h"

pz_endstrike_engine g_pz_fighter_endstrike_engine = {};

// The puzzle bundle's file table (the disc's tables).
extern rv_file_table puzzle_file_table[];

namespace {

pz_fighters_engine& E = g_pz_fighters_engine;
pz_endstrike_engine& H = g_pz_fighter_endstrike_engine;

// The rows past the seven kinds have no handlers: a phase of such a kind does nothing and the
// finish ends at once.
constexpr pz_endstrike_row kEmpty = {0, nullptr, 0};

typedef void phase0();
typedef void phase_on(s32 on);
typedef void phase_start(u32 winner, u32 loser);

// Rows by kind: grinder, chomper, crusher, falling objects, lightning, snake, burn; 7 to 9 empty.
#define PZ_KINDS(grinder, chomper, crusher, falling, lightning, snake, burn) \
  { grinder, chomper, crusher, falling, lightning, snake, burn }
constexpr phase0* kPreround[PZ_HAZARD_PHASE_ENTRIES] =
    PZ_KINDS(pz_fighters_grinder_endstrike_preround, pz_fighters_chomper_preround,
             pz_fighters_chomper2_preround, pz_fighters_objects_falling_preround,
             pz_fighters_lightning_preround, pz_fighters_snake_endstrike_preround,
             pz_fighters_burn_endstrike_preround);
constexpr phase_on* kFighting[PZ_HAZARD_PHASE_ENTRIES] =
    PZ_KINDS(pz_fighter_grinder_actively_fighting, pz_fighter_chomper_actively_fighting,
             pz_fighter_chomper2_actively_fighting, pz_fighter_objects_falling_actively_fighting,
             pz_fighter_lightning_actively_fighting, pz_fighter_snake_actively_fighting,
             pz_fighter_burn_actively_fighting);
constexpr phase0* kRoundOver[PZ_HAZARD_PHASE_ENTRIES] = PZ_KINDS(
    pz_fighter_grinder_round_over, pz_fighter_chomper_round_over, pz_fighter_chomper2_round_over,
    pz_fighter_objects_falling_round_over, pz_fighter_lightning_round_over,
    pz_fighter_snake_round_over, pz_fighter_burn_round_over);
constexpr phase_start* kStart[PZ_HAZARD_PHASE_ENTRIES] =
    PZ_KINDS(pz_fighter_grinder_entering_endstrike, pz_fighter_chomper_entering_endstrike,
             pz_fighter_chomper2_entering_endstrike, pz_fighter_objects_falling_entering_endstrike,
             pz_fighter_lightning_entering_endstrike, pz_fighter_snake_entering_endstrike,
             pz_fighter_burn_entering_endstrike);
constexpr phase0* kPrep[PZ_HAZARD_PHASE_ENTRIES] =
    PZ_KINDS(pz_fighters_grinder_endstrike_prep, pz_fighters_chomper_endstrike_prep,
             pz_fighters_chomper2_endstrike_prep, pz_fighters_objects_falling_endstrike_prep,
             pz_fighters_lightning_endstrike_prep, pz_fighters_snake_endstrike_prep,
             pz_fighters_burn_endstrike_prep);
constexpr phase0* kInProgress[PZ_HAZARD_PHASE_ENTRIES] = PZ_KINDS(
    pz_fighters_grinder_endstrike_in_progress, pz_fighters_chomper_endstrike_in_progress,
    pz_fighters_chomper2_endstrike_in_progress, pz_fighters_objects_falling_endstrike_in_progress,
    pz_fighters_lightning_endstrike_in_progress, pz_fighters_snake_endstrike_in_progress,
    pz_fighters_burn_endstrike_in_progress);
constexpr phase0* kUnload[PZ_HAZARD_PHASE_ENTRIES] =
    PZ_KINDS(pz_fighter_grinder_unload, pz_fighter_chomper_unload, pz_fighter_chomper2_unload,
             pz_fighter_objects_falling_unload, pz_fighter_lightning_unload,
             pz_fighter_snake_unload, pz_fighter_burn_unload);
#undef PZ_KINDS

// The handler of the kind in play, or null for a kind outside 0 to 6 or one without it.
template <class F>
F* handler(F* const (&table)[PZ_HAZARD_PHASE_ENTRIES]) {
  const s32 kind = pz_hazard_kind_in_play();
  return kind < 0 ? nullptr : table[kind];
}

// The grinder push: the huge shove's values, with the almost-in-grinder reaction.
constexpr pz_attack_desc kPush = {45.0f, 0.1f,  1.3f,  0x00010001, 0x00070007, 3, 0.4f, 0.8f,
                                  1.1f,  55.0f, 47.0f, 1,          0,          0, 0};
constexpr s32 kPushAnimation = 20;
constexpr s32 kAlmostInGrinder = 33;
constexpr f32 kPushEdge = 0.65f;

}  // namespace

const pz_endstrike_table g_endstrikeTable = {
    0,
    {{0, pz_fighter_load_and_place_initial_grinders, 0},
     {0, pz_fighter_load_and_place_initial_chompers, 0},
     {0, pz_fighter_load_and_place_initial_chompers2, 0},
     {0, pz_fighter_load_and_place_initial_objects_falling, 0},
     {0, pz_fighter_load_and_place_initial_lightning, 0},
     {0, pz_fighter_load_and_place_initial_snake, 0},
     {0, pz_fighter_load_and_place_initial_burn, 0},
     kEmpty,
     kEmpty,
     kEmpty,
     kEmpty,
     kEmpty,
     kEmpty,
     kEmpty,
     kEmpty}};

// ---- Queries ------------------------------------------------------------------------------------

pz_hazard_controller* pz_hazard_ctrl() { return H.controller.get(); }

s32 pz_hazard_kind_in_play() { return E.hazard_kind < PZ_HAZARD_KINDS ? s32(E.hazard_kind) : -1; }

rvobj* pz_hazard_prop(s32 n) {
  return n >= 0 && n < PZ_PROPS ? reinterpret_cast<rvobj*>(item_check(&E.props[n])) : nullptr;
}

// ---- The dispatchers ----------------------------------------------------------------------------

void pz_fighter_load_place_endstrike_elements(u32 kind) {
  H.first = nullptr;
  H.second = nullptr;
  const pz_hazard_loader* loader =
      kind < PZ_HAZARD_KINDS ? g_endstrikeTable.rows[kind].loader : nullptr;
  if (!loader) {
    // Data table 10 names a kind with nothing to load: the match goes on without a hazard.
    OSReport("duelforge: the arena's hazard kind %u is not one the puzzle can load; no hazard\n",
             kind);
    E.hazard_kind = kind < PZ_HAZARD_KINDS ? 0xFFFFFFFFu : kind;
    return;
  }
  loader(&g_endstrikeTable.rows[kind]);
}

void pz_fighters_endstrike_preround_event() {
  if (phase0* f = handler(kPreround)) f();
}
void pz_fighters_endstrike_normal_fighting(s32 on) {
  if (phase_on* f = handler(kFighting)) f(on);
}
void pz_fighters_endstrike_round_over() {
  if (phase0* f = handler(kRoundOver)) f();
}
void pz_fighters_endstrike_start(u32 winner, u32 loser) {
  if (phase_start* f = handler(kStart)) f(winner, loser);
}
void pz_fighters_endstrike_prep_chores() {
  if (phase0* f = handler(kPrep)) {
    f();
    return;
  }
  // No hazard: nothing brings the loser anywhere, and the finish ends at once.
  pz_fighters_no_hazard_prep();
}
void pz_fighters_endstrike_in_progress() {
  if (phase0* f = handler(kInProgress)) f();
}
void pz_fighters_endstrike_unload() {
  if (phase0* f = handler(kUnload)) f();
}

s32 pz_fighter_endstrike_during_round_stuff_over() { return 1; }

// ---- The random push ----------------------------------------------------------------------------

s32 pz_fighter_check_endstrike_random_event() {
  // The pause is cleared before it is tested, so it never holds a push back; it is still stored
  // after a push so that the random draws keep their order.
  E.hazard_words[1] = 0;
  if (pz_fighter_close_enough_to_super_move(0) || pz_fighter_close_enough_to_super_move(1))
    return 0;
  E.current.request_kind = PZ_REQ_MOVE;
  if (E.hazard_kind != PZ_HAZARD_GRINDER) return 0;
  if (E.hazard_words[1] != 0) return 0;
  const f32 p = E.centre_weight;
  u32 pusher;
  if (p < -kPushEdge)
    pusher = 0;
  else if (p > kPushEdge)
    pusher = 1;
  else
    return 0;
  E.current.player = pusher;
  E.move_in_progress = 1;
  pz_fighter_process_random_endstrike_event(&E.current, pz_fighter_attempt_push_into_grinder);
  E.hazard_words[1] = 180u + randu0(120);
  return 1;
}

f32 pz_fighter_attempt_push_into_grinder() {
  pz_attack_desc d = kPush;
  anim_script* anim =
      kPushAnimation < PZ_SHARED_ANI_COUNT ? pz_shared_ani[kPushAnimation].get() : nullptr;
  pz_fighter_attack(anim, &d, kAlmostInGrinder);
  ani_to_end();
  pz_fighter_long_exit();
}

// ---- The clean-up -------------------------------------------------------------------------------

void cleanup_pz_endstrike_stuff() {
  H = {};
  pdata_fleshchunk = nullptr;
  fleshchunk_obj = nullptr;
}

// ---- What the kinds share -----------------------------------------------------------------------

s32 pz_hazard_load_files(const char* section, const char* effects) {
  // The fighters' and the load screen's loads open bundles of their own: the puzzle's again.
  load_ssf(puzzle_file_table);
  const s32 loaded = load_art_section_by_name(PZ_HAZARD_ART_SLOT, section);
  if (!loaded)
    OSReport("duelforge: the puzzle bundle has no %s; the hazard goes without its art\n", section);
  const load_context context = {PZ_HAZARD_ART_SLOT, nullptr, 0};
  if (!load_effect_bank_with_context(effects, &context))
    OSReport(
        "duelforge: the effect bank %s cannot be loaded; the hazard goes without its effects\n",
        effects);
  return loaded;
}

pz_hazard_controller* pz_hazard_make_controller(rvproc_entry* entry) {
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_tinystack(PID_PZ_HAZARD, PZ_HAZARD_PRIORITY, entry,
                                               sizeof(pz_hazard_controller), &data);
  if (!p || !data) {
    OSReport("duelforge: the hazard's controller could not be made; the hazard stands still\n");
    H.controller = nullptr;
    return nullptr;
  }
  auto* c = reinterpret_cast<pz_hazard_controller*>(data);
  // The whole payload starts cleared: a record's memory may hold an earlier record's counters.
  c->unload = c->round_over = c->finishing = c->entering = c->fighting = c->pre_round = 0;
  c->word = 0;
  c->winner = c->loser = 0;
  c->preround_ticks = 0;
  c->sound = 0;
  c->volume = 0.0f;
  for (u32& w : c->words) w = 0;
  H.controller = c;
  return c;
}

void pz_hazard_common_start(u32 winner, u32 loser) {
  pz_hazard_controller* c = pz_hazard_ctrl();
  if (!c) return;
  c->winner = winner;
  c->loser = loser;
  c->round_over = 0;
  c->finishing = 0;
  c->entering = 1;
}

void pz_hazard_common_round_over() {
  if (pz_hazard_controller* c = pz_hazard_ctrl()) c->round_over = 1;
}

void pz_hazard_common_unload() {
  // The controller ends at its next turn and its record with it: no phase may reach it after this.
  if (pz_hazard_controller* c = pz_hazard_ctrl()) c->unload = 1;
  H.controller = nullptr;
  unload_pz_fighter_endstrike_banks();
}

void pz_hazard_finish_at_12() {
  pz_hazard_controller* c = pz_hazard_ctrl();
  if (!c || E.hazard_countdown != 12) return;
  c->finishing = 1;
  c->entering = 0;
}

f32 pz_hazard_signed_distance(s32 player, const RVVECTOR& target) {
  const rvobj* o = pz_fighter_get_player_obj(player);
  if (!o) return 0.0f;
  const f32 dx = target.x - o->pos.x, dz = target.z - o->pos.z;
  const f32 d = dx * dx + dz * dz;
  // On the target or between it and the centre counts positive; beyond it negative.
  const bool inside = target.x >= 0.0f ? o->pos.x <= target.x : o->pos.x >= target.x;
  return inside ? d : -d;
}

// ---- The entries --------------------------------------------------------------------------------

void puzzle_hazards_install() {
  pz_hazard_services.load_place_endstrike_elements = pz_fighter_load_place_endstrike_elements;
  pz_hazard_services.endstrike_preround_event = pz_fighters_endstrike_preround_event;
  pz_hazard_services.endstrike_normal_fighting = pz_fighters_endstrike_normal_fighting;
  pz_hazard_services.endstrike_round_over = pz_fighters_endstrike_round_over;
  pz_hazard_services.endstrike_start = pz_fighters_endstrike_start;
  pz_hazard_services.endstrike_prep_chores = pz_fighters_endstrike_prep_chores;
  pz_hazard_services.endstrike_in_progress = pz_fighters_endstrike_in_progress;
  pz_hazard_services.endstrike_unload = pz_fighters_endstrike_unload;
  pz_hazard_services.check_endstrike_random_event = pz_fighter_check_endstrike_random_event;
  pz_hazard_services.endstrike_during_round_stuff_over =
      pz_fighter_endstrike_during_round_stuff_over;
  pz_hazard_services.r_pz_fighter_grinding = r_pz_fighter_grinding;
  pz_hazard_services.cleanup_pz_endstrike_stuff = cleanup_pz_endstrike_stuff;
}

s32 pz_hazard_prep_blow(f32 d, rvproc_entry* death, rvproc_entry* winner_move, s32 ticks) {
  const s32 loser = E.endstrike_loser == 1 ? 1 : 0, winner = 1 - loser;
  if (d < 0.014f && E.hazard_words[0] == 1) {
    E.endstrike_in_progress = 1;
    pz_send(loser, death);
    pz_send(winner, winner_move);
    E.hazard_countdown = ticks;
    return 1;
  }
  if (pz_state(0) != 0 || pz_state(1) != 0) return 0;
  // Busy, and no breakout: the blow is not given up.
  E.move_in_progress = 1;
  E.breakout = 0;
  if (d < 0.19f)
    pz_send(winner, pz_fighter_endstrike_good_solid_kick);
  else if (d < 1.3f)
    pz_send(winner, pz_fighter_endstrike_medium_shove);
  else
    pz_send(winner, pz_fighter_endstrike_huge_shove);
  return 0;
}
