// snd_req.cpp -- sound requests by game sound id: the volume rule, the plain, panned, delayed and
// random requests, the call tables, fighter voices and footsteps, and the boss's voice call.

#include "audio/game/snd_local.h"
#include "kernel/discerr/disc_error.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"

// Turns a game sound id into a playing sound. A new request goes through prepare to
// snd_calculate_volume, which checks the id, finds the bank and scales the volume; the table row
// then supplies the rest of the play call, and a refusal at any step gives handle 0. Random
// groups, call tables, fighter voices and footsteps first work out an id and then join that path,
// and delayed requests join it when their process wakes. The choice of voice and footstep ids
// depends on the bank groups recorded in loaded_sbank_data.
SERVICE_TABLE_DEFINE(snd_services, SND_SERVICES, audio_game);

void snd_install() {
  disc_error_services.pause_all_game_sounds = pause_all_game_sounds;
  disc_error_services.unpause_all_game_sounds = unpause_all_game_sounds;
}

// Matters only for the voice group that holds two voice sets: 0 picks the second set, any other
// value the first.
s32 p1_char_fvoice;
s32 p2_char_fvoice;

// ---- The volume rule ---------------------------------------------------------------------------

namespace {

constexpr f32 PUZZLE_ATTENUATION = 0.55f;
// Banks from this row on, and the puzzle bank itself, keep their volume in the puzzle mode.
constexpr u32 FIRST_UNATTENUATED_BANK = 95;

f32 category_volume(u32 category) { return SERVICE(snd_services, volume_category)(s32(category)); }

}  // namespace

// Returns 1 with bank and volume filled in for the play call. On 0 the volume may be clamped but
// not scaled, and the bank may be null, so callers must drop the request.
s32 snd_calculate_volume(snd_volume_request* request) {
  request->volume = snd_clamp(request->volume, 0.0f, 1.0f);
  if (!snd_valid_id(request->id)) return 0;
  const rv_sound_entry& row = rv_sound_table[request->id];

  const bool puzzle = snd_puzzle_mode();
  u32 bank_row = row.bank_row;
  // Only the bank changes in the puzzle mode. The play calls still use the row's own sound index,
  // and the attenuation test below still looks at the row's own bank.
  if (puzzle && bank_row == SB_FIGHT_FX) bank_row = SB_PUZZLE_FIGHT_FX;
  request->bank = bank_row < SND_BANKS ? sbank_data[bank_row].bank.get() : nullptr;
  if (!request->bank) return 0;

  // The table keeps the subgroup in the top byte, and subgroup_volume does the same with its
  // category: 5 << 24 reads back as 5.
  const u32 subgroup = row.subgroup >> 24;
  if (subgroup >= SND_SUBGROUPS) return 0;
  const subgroup_volume_entry& sg = subgroup_volume[subgroup];
  const u32 category = sg.category >> 24;
  if (category >= SND_VOLUME_CATEGORIES) return 0;

  // An arena sound asked for at 0.5, with row volume 1, subgroup scale 0.7 and category volume 1,
  // gives 0.35. In the puzzle mode a new request for it falls further, to 0.35 * 0.55 = 0.1925.
  f32 volume = request->volume * row.volume * sg.scale * category_volume(category);
  // prepare sets mode_attenuation for new sounds; tracked sounds and set_snd_vol pass 0 and skip
  // this step.
  if (request->mode_attenuation && puzzle && row.bank_row != SB_PUZZLE &&
      row.bank_row < FIRST_UNATTENUATED_BANK) {
    volume *= PUZZLE_ATTENUATION;
  }
  request->volume = snd_clamp(volume, 0.0f, 1.0f);
  return 1;
}

// ---- Playing rows ------------------------------------------------------------------------------

namespace {

// The bank and volume of a new sound of row id, or false when it cannot play.
bool prepare(s32 id, f32 volume, snd_volume_request* request) {
  if (!snd_valid_id(id)) return false;
  *request = {id, 1, volume, nullptr};
  return snd_calculate_volume(request) != 0;
}

}  // namespace

hsl_sound_handle snd_play_row(s32 id, f32 volume) {
  snd_volume_request request;
  if (!prepare(id, volume, &request)) return 0;
  const rv_sound_entry& row = rv_sound_table[id];
  return hslBankPlayVol(request.bank, row.sound_index, row.track, row.priority, row.flags,
                        request.volume);
}

hsl_sound_handle snd_play_computed(const snd_volume_request& request, f32 pan, f32 pitch) {
  // The id is not tested again here: an accepted request has already passed snd_valid_id.
  const rv_sound_entry& row = rv_sound_table[request.id];
  return hslBankPlayVolPanPitch(request.bank, row.sound_index, row.track, row.priority, row.flags,
                                request.volume, snd_clamp(pan, -2.0f, 2.0f),
                                snd_clamp(pitch, 0.5f, 1.5f));
}

hsl_sound_handle snd_play_row_pan_pitch(s32 id, f32 pan, f32 volume, f32 pitch) {
  snd_volume_request request;
  return prepare(id, volume, &request) ? snd_play_computed(request, pan, pitch) : 0;
}

hsl_sound_handle snd_req(s32 id) { return snd_play_row(id, 1.0f); }
hsl_sound_handle snd_req_vol(s32 id, f32 volume) { return snd_play_row(id, volume); }
hsl_sound_handle pan_snd_req(s32 id, f32 pan) {
  return snd_play_row_pan_pitch(id, pan, 1.0f, 1.0f);
}
hsl_sound_handle pan_vol_snd_req(s32 id, f32 pan, f32 volume) {
  return snd_play_row_pan_pitch(id, pan, volume, 1.0f);
}
hsl_sound_handle pan_vol_pitch_snd_req(s32 id, f32 pan, f32 volume, f32 pitch) {
  return snd_play_row_pan_pitch(id, pan, volume, pitch);
}

// The id has to be the one the handle was started with, because the row's volume and subgroup
// scale the new level.
void set_snd_vol(hsl_sound_handle handle, s32 id, f32 volume) {
  if (!handle || !hslSoundIsValid(handle)) return;
  snd_volume_request request = {id, 0, volume, nullptr};
  if (snd_calculate_volume(&request)) hslSoundSetVol(handle, request.volume);
}

void snd_stop(hsl_sound_handle handle) {
  // Zero and finished handles are ignored, so stopping the same sound twice does no harm.
  if (handle && hslSoundIsValid(handle)) hslSoundStop(handle);
}

void snd_stop_all() { hslStopAll(msi); }

// ---- Random groups -----------------------------------------------------------------------------

hsl_sound_handle pan_vol_pitch_random_snd_req(s32 group, f32 pan, f32 volume, f32 pitch) {
  if (group < 0 || group >= SND_RANDOM_GROUPS) return 0;
  random_sound_group& g = random_sound_request[group];
  if (!g.list || g.count <= 0) return 0;

  s32 entry = 0;
  if (g.count == 2) {
    // Two entries simply alternate. last starts at 0, so entry 1 plays first.
    entry = g.last >= 2 ? 1 : 1 - g.last;
  } else if (g.count >= 3) {
    const s32 last = g.last >= g.count ? 0 : g.last;
    // Draws from one entry fewer, then steps over the last one. With four entries and last 1,
    // draws 0, 1 and 2 become entries 0, 2 and 3.
    entry = randu0(g.count - 1);
    if (entry >= last) ++entry;  // never the same entry twice in a row
  }
  // The choice is kept only when the entry's row can be requested.
  snd_volume_request request;
  if (!prepare(g.list[entry], volume, &request)) return 0;
  if (g.count >= 2) g.last = static_cast<u8>(entry);
  // Reuses the request prepared above: its volume is already scaled, and preparing it again would
  // scale it twice.
  return snd_play_computed(request, pan, pitch);
}

hsl_sound_handle random_snd_req(s32 group) {
  return pan_vol_pitch_random_snd_req(group, 0.0f, 1.0f, 1.0f);
}

// ---- Delayed requests ----------------------------------------------------------------------

namespace {

struct delayed_request {
  // Has to stay first, since the process data is cast between rvhdr and this type.
  rvhdr hdr;
  s32 value;  // the game sound id or the random group
};

void start_delayed(s32 pid, rvproc_entry* entry, s32 value, s32 ticks) {
  rvhdr* data = nullptr;
  rvproc* process = _create_rvproc_generic_tinystack(pid, SND_DELAY_PRIORITY, entry,
                                                     sizeof(delayed_request), &data);
  // When no process can be made, the request is dropped and the caller is not told.
  if (!process) return;
  reinterpret_cast<delayed_request*>(data)->value = value;
  // Set before the new process first runs, so the entry function wakes once the ticks have passed
  // and plays then.
  process->sleep = static_cast<f32>(ticks);
}

// The value of the running delayed request of `pid`, or false when the process is not one.
bool delayed_value(s32 pid, s32* value) {
  // The pid shows that the running process carries a delayed_request; without that check the cast
  // below could read another process's data.
  if (aproc->pid != pid || !apdata) return false;
  *value = reinterpret_cast<delayed_request*>(apdata)->value;
  return true;
}

}  // namespace

void snd_req_delay(s32 id, s32 ticks) {
  // A bad id starts no process, whereas a random group is checked only when its delay ends.
  if (snd_valid_id(id)) start_delayed(SND_DELAY_PID, p_snd_req_delay, id, ticks);
}

void random_snd_req_delay(s32 group, s32 ticks) {
  start_delayed(SND_RANDOM_DELAY_PID, p_random_snd_req_delay, group, ticks);
}

f32 p_snd_req_delay() {
  s32 id;
  // Bank and volume are worked out now, not when the delay was requested, so a bank that has gone
  // in the meantime means silence.
  if (delayed_value(SND_DELAY_PID, &id)) snd_req(id);
  return -1.0f;
}

f32 p_random_snd_req_delay() {
  s32 group;
  if (delayed_value(SND_RANDOM_DELAY_PID, &group)) random_snd_req(group);
  return -1.0f;
}

// ---- Call tables -------------------------------------------------------------------------------

namespace {

template <size_t N>
constexpr s32 count_of(const s32 (&)[N]) {
  // The length comes from the array's type, so a list can grow or shrink without a count to keep
  // in step.
  return static_cast<s32>(N);
}

// Voice rows: fighter sound numbers.
const s32 vct_attack_yell_quick[] = {1, 2, 3, 4, 5};
// These are offsets into a fighter's voice set, not game sound ids; plyr_snd_req_no_plyr_proc adds
// the base of the set.
const s32 vct_attack_yell_long[] = {6, 7, 8, 9};
const s32 vct_hit_face_medium[] = {13, 14, 15, 16, 17, 28, 29, 30, 31};
const s32 vct_hit_face_hard[] = {18, 19, 20, 21};
const s32 vct_hit_gut_medium[] = {22, 23, 24};
const s32 vct_hit_gut_hard[] = {25, 26, 27};
const s32 vct_tripped[] = {53, 54, 55, 56};
const s32 vct_body_land_med[] = {36, 37};
const s32 vct_body_land_hard[] = {38, 39};
// 41 is listed twice, so an even draw picks it two times in three. The landing list below weights
// 44 in the same way.
const s32 vct_jump_grunt[] = {40, 41, 41};
const s32 vct_land_from_jump[] = {43, 44, 44};
const s32 vct_special_yell[] = {10, 11, 12};
const s32 vct_im_throwing[] = {49, 50};
const s32 vct_your_thrown[] = {51, 52};
const s32 vct_death_scream[] = {71, 72};
const s32 vct_grab[] = {46, 47, 48};
const s32 vct_pass_tarvel_lesson[] = {57, 58, 59, 60, 61};
const s32 vct_fail_tarvel_lesson[] = {62, 63, 64, 65, 66};
const s32 vct_hit_leg_medium[] = {28, 29, 30, 31};
const s32 vct_blasted[] = {32, 33};
const s32 vct_stabbed[] = {34, 35};
const s32 vct_coughs[] = {73, 74};
const s32 vct_limb_ripped[] = {82, 83};

// Hit rows: game sound ids of the fight and of the puzzle mode.
const s32 hct_hit_body[] = {3404, 3405, 3406, 3407};
const s32 hct_hit_big_body[] = {3432, 3433};
const s32 hct_hit_face[] = {3408, 3409, 3410, 3411};
const s32 hct_hit_face_hi[] = {3412, 3413, 3414, 3415};
const s32 hct_hit_big_face[] = {3423, 3424};
const s32 hct_crunch[] = {3419, 3420, 3421, 3422};
const s32 hct_block[] = {3425, 3426, 3427};
const s32 hct_whoosh_hi[] = {3435, 3436, 3437, 3438};
const s32 hct_whoosh_lo[] = {3439, 3440, 3441};
const s32 hct_fall_stone[] = {3455, 3456};
const s32 hct_hit_highend[] = {3416, 3417, 3418};
const s32 hct_blood_splish[] = {3465, 3466, 3467, 3468, 3469};
const s32 hct_hit_face_wet[] = {3428, 3429, 3430, 3431};
const s32 hct_stab_big[] = {3457, 3458};
const s32 hct_whoosh_cloth_long[] = {3459};
const s32 hct_whoosh_cloth_short[] = {3460};
const s32 hct_weapon_whoosh_small[] = {3442, 3443, 3444, 3445, 3446, 3447};
const s32 hct_weapon_whoosh_big[] = {3448, 3449, 3450};
const s32 hct_weapon_metal_whoosh[] = {3461, 3462, 3463, 3464};

// The puzzle lists use ids from 6860..6894, the family of the puzzle fight bank, so they need no
// bank switch in snd_calculate_volume.
const s32 pf_hct_hit_big_body[] = {6878, 6879};
const s32 pf_hct_hit_face[] = {6860, 6861, 6862};
const s32 pf_hct_hit_face_hi[] = {6863, 6864, 6865};
const s32 pf_hct_hit_big_face[] = {6872, 6873};
const s32 pf_hct_crunch[] = {6869, 6870, 6871};
const s32 pf_hct_whoosh_hi[] = {6880, 6881, 6882, 6883};
const s32 pf_hct_whoosh_lo[] = {6884, 6885, 6886};
const s32 pf_hct_fall_stone[] = {6887, 6888};
const s32 pf_hct_hit_highend[] = {6866, 6867, 6868};
const s32 pf_hct_blood_splish[] = {6891, 6892, 6893, 6894};
const s32 pf_hct_hit_face_wet[] = {6874, 6875, 6876, 6877};
const s32 pf_hct_stab_big[] = {6889, 6890};

// Foot rows: footstep kinds.
const s32 fct_jog[] = {0, 1, 2, 3};
const s32 fct_stop[] = {4, 5};
const s32 fct_land[] = {6};

#define CALL_ROW(list) \
  { list, count_of(list) }
#define NO_CALLS \
  { nullptr, 0 }

}  // namespace

// Callers pass row numbers, so the order is fixed: snd_major_hit_voice counts on row 3 being the
// hard face hit and snd_death_voice on row 14 being the death scream.
const snd_call_row voice_call_table[SND_VOICE_CALLS] = {
    CALL_ROW(vct_attack_yell_quick),
    CALL_ROW(vct_attack_yell_long),
    CALL_ROW(vct_hit_face_medium),
    CALL_ROW(vct_hit_face_hard),
    CALL_ROW(vct_hit_gut_medium),
    CALL_ROW(vct_hit_gut_hard),
    CALL_ROW(vct_tripped),
    CALL_ROW(vct_body_land_med),
    CALL_ROW(vct_body_land_hard),
    CALL_ROW(vct_jump_grunt),
    CALL_ROW(vct_land_from_jump),
    CALL_ROW(vct_special_yell),
    CALL_ROW(vct_im_throwing),
    CALL_ROW(vct_your_thrown),
    CALL_ROW(vct_death_scream),
    CALL_ROW(vct_grab),
    CALL_ROW(vct_pass_tarvel_lesson),
    CALL_ROW(vct_fail_tarvel_lesson),
    CALL_ROW(vct_hit_leg_medium),
    CALL_ROW(vct_blasted),
    CALL_ROW(vct_stabbed),
    CALL_ROW(vct_coughs),
    CALL_ROW(vct_limb_ripped),
};

// Has to keep the same row order as pf_hit_call_table, because one row number indexes whichever
// table the mode selects.
const snd_call_row hit_call_table[SND_HIT_CALLS] = {
    CALL_ROW(hct_hit_body),
    CALL_ROW(hct_hit_big_body),
    CALL_ROW(hct_hit_face),
    CALL_ROW(hct_hit_face_hi),
    CALL_ROW(hct_hit_big_face),
    CALL_ROW(hct_crunch),
    CALL_ROW(hct_block),
    CALL_ROW(hct_whoosh_hi),
    CALL_ROW(hct_whoosh_lo),
    CALL_ROW(hct_fall_stone),
    CALL_ROW(hct_hit_highend),
    CALL_ROW(hct_blood_splish),
    CALL_ROW(hct_hit_face_wet),
    CALL_ROW(hct_stab_big),
    CALL_ROW(hct_whoosh_cloth_long),
    CALL_ROW(hct_whoosh_cloth_short),
    CALL_ROW(hct_weapon_whoosh_small),
    CALL_ROW(hct_weapon_whoosh_big),
    CALL_ROW(hct_weapon_metal_whoosh),
};

// NO_CALLS holds the place of a hit with no puzzle sound. Row 6, the block, is empty here, so
// pick_call refuses it and the request returns 0.
const snd_call_row pf_hit_call_table[SND_HIT_CALLS] = {
    NO_CALLS,
    CALL_ROW(pf_hct_hit_big_body),
    CALL_ROW(pf_hct_hit_face),
    CALL_ROW(pf_hct_hit_face_hi),
    CALL_ROW(pf_hct_hit_big_face),
    CALL_ROW(pf_hct_crunch),
    NO_CALLS,
    CALL_ROW(pf_hct_whoosh_hi),
    CALL_ROW(pf_hct_whoosh_lo),
    CALL_ROW(pf_hct_fall_stone),
    CALL_ROW(pf_hct_hit_highend),
    CALL_ROW(pf_hct_blood_splish),
    CALL_ROW(pf_hct_hit_face_wet),
    CALL_ROW(pf_hct_stab_big),
    NO_CALLS,
    NO_CALLS,
    NO_CALLS,
    NO_CALLS,
    NO_CALLS,
};

// The entries are footstep kinds 0..6, which foot_snd_req turns into ids for the loaded surface.
const snd_call_row foot_call_table[SND_FOOT_CALLS] = {CALL_ROW(fct_jog), CALL_ROW(fct_stop),
                                                      CALL_ROW(fct_land)};

#undef CALL_ROW
#undef NO_CALLS

namespace {

// One entry of a call row chosen at random, or false for a row outside the table or empty.
bool pick_call(const snd_call_row* table, s32 rows, s32 row, s32* out) {
  if (row < 0 || row >= rows) return false;
  const snd_call_row& r = table[row];
  // An empty row is refused before the draw, so it neither reads a null list nor uses up a random
  // number.
  if (!r.list || r.count <= 0) return false;
  *out = r.list[randu0(static_cast<u16>(r.count))];
  return true;
}

}  // namespace

hsl_sound_handle pan_vol_pitch_random_hit(s32 row, f32 pan, f32 volume, f32 pitch) {
  const snd_call_row* table = snd_puzzle_mode() ? pf_hit_call_table : hit_call_table;
  s32 id;
  if (!pick_call(table, SND_HIT_CALLS, row, &id)) return 0;
  return snd_play_row_pan_pitch(id, pan, volume, pitch);
}

hsl_sound_handle random_hit(s32 row) { return pan_vol_pitch_random_hit(row, 0.0f, 1.0f, 1.0f); }

// ---- Fighter sounds ----------------------------------------------------------------------------

hsl_sound_handle plyr_snd_req_no_plyr_proc(rvhdr* fighter, s32 n) {
  // A null fighter is turned away first, so it cannot match a player slot that has no fighter.
  if (n < 0 || n >= SND_FIGHTER_SOUNDS || !fighter) return 0;
  s32 group, selector;
  if (fighter == snd_player_fighter(0)) {
    group = loaded_sbank_data[SLOT_P1_VOICE].group;
    selector = p1_char_fvoice;
  } else if (fighter == snd_player_fighter(1)) {
    group = loaded_sbank_data[SLOT_P2_VOICE].group;
    selector = p2_char_fvoice;
  } else {
    // A fighter that belongs to neither player has no voice slot to look up.
    return 0;
  }
  if (group >= SND_VOICE_GROUPS) return 0;
  // The two-voice group has its second set right after the first. With base 3036, n 5 and selector
  // 0, the id is 3036 + 92 + 5 = 3133; any other selector gives 3041.
  const s32 offset = group == SND_TWO_VOICE_GROUP && selector == 0 ? SND_FIGHTER_SOUNDS : 0;
  return snd_req(rv_plyr_sound_table[group] + offset + n);
}

hsl_sound_handle plyr_snd_req(s32 n) {
  rvhdr* fighter = SERVICE(snd_services, plyr_pdata);
  return plyr_snd_req_no_plyr_proc(fighter, n);
}

void select_fighter_voice_in_bank(s32 player, s32 value) {
  (player == 0 ? p1_char_fvoice : p2_char_fvoice) = value;
}

hsl_sound_handle random_voice(s32 row) {
  s32 n;
  if (!pick_call(voice_call_table, SND_VOICE_CALLS, row, &n)) return 0;
  // The pick is a sound number within a voice set, so the same row gives a different id for each
  // voice group.
  return plyr_snd_req(n);
}

hsl_sound_handle snd_major_hit_voice() { return random_voice(3); }
hsl_sound_handle snd_death_voice() { return random_voice(14); }

hsl_sound_handle foot_snd_req(s32 kind) {
  // The puzzle mode plays no footsteps.
  if (snd_puzzle_mode() || kind < 0 || kind >= SND_FOOT_KINDS) return 0;
  const s32 surface = loaded_sbank_data[SLOT_FOOTSTEPS].group;
  if (surface >= SND_FOOT_SURFACES) return 0;
  // The table has four surfaces to a kind: kind 2 on surface 1 reads index 2 * 4 + 1 = 9, which is
  // id 3544.
  return snd_req(rv_foot_sound_table[kind * SND_FOOT_SURFACES + surface]);
}

hsl_sound_handle random_foot(s32 row) {
  s32 kind;
  if (!pick_call(foot_call_table, SND_FOOT_CALLS, row, &kind)) return 0;
  return foot_snd_req(kind);
}

// ---- The boss's voice call ---------------------------------------------------------------------

hsl_sound_handle wz_voice_call(s32 kind, s32 player) {
  // Each row repeats one id, so an even draw favours it two to one: kind 0 plays 452 twice as
  // often as 453.
  static constexpr s32 calls[3][3] = {{452, 452, 453}, {436, 437, 436}, {448, 447, 448}};
  // The draw comes first, so that the random sequence does not depend on the answer below.
  const s32 pick = randu0(3);
  if (!SERVICE(snd_services, can_big_boss_make_special_vo_call)(player)) {
    return 0;
  }
  // Tested after the service call, so the service is asked even for a kind that has no calls.
  if (kind < 0 || kind > 2) return 0;
  return snd_play_row(calls[kind][pick], 1.0f);
}
