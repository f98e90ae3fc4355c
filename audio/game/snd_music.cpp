// snd_music.cpp -- the sound system as a whole: its start, the master volume, ducking, muting and
// pausing, the arena's music, and tracked sounds whose volume and pan follow the camera.

#include "audio/game/snd_local.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"

// Starts the hsl library and keeps its system handle in msi, which the master volume, ducking,
// muting and pausing go through. Arena music uses two handles: the start, finish and end calls
// replace bgnd_music_ptr1, while bgnd_music_ptr2 runs on until stop_tunes. Tracked sounds sit in a
// caller's list that p_track_sound walks on each run, following the camera. init_sounds has to
// come first, since the volume calls use msi without testing it.
_hslSystem* msi;
f32 game_volume = 1.0f;
s32 sounds_muted;
hsl_sound_handle bgnd_music_ptr1;
hsl_sound_handle bgnd_music_ptr2;

// ---- Start-up and volumes ----------------------------------------------------------------------

s32 init_sounds() {
  static constexpr s32 TRACKS = 3;
  static constexpr u16 VOICES = 64;
  hslInitParam init = {sizeof(hslInitParam), 1, TRACKS};
  hslSysInitParam sysinit = {sizeof(hslSysInitParam), 0, 0, VOICES, ARAM_HSL_GetBase(),
                             ARAM_HSL_GetSize()};
  msi = hslInit(&init, &sysinit);
  // On failure msi stays null, which turns the mute and pause calls into no-ops.
  if (!msi) return 0;
  hslSetWavePath(msi, SND_WAVE_PATH);
  return 1;
}

void snd_set_game_vol(f32 volume) {
  // A value outside 0..1 is ignored, not clamped: 1.2 leaves the volume as it was, whereas
  // duck_sounds would take it as 1.
  if (volume >= 0.0f && volume <= 1.0f) hslSetVol(msi, volume);
}

f32 snd_get_game_vol() { return hslGetVol(msi); }

void duck_sounds(f32 volume) { hslSetDuckVol(msi, snd_clamp(volume, 0.0f, 1.0f)); }

void mute_all_game_sounds() {
  // Mutes do not nest: a second call returns here, and a single unmute ends them all.
  if (!msi || sounds_muted) return;
  hslSetDuckVol(msi, 0.0f);
  sounds_muted = 1;
}

void unmute_all_game_sounds() {
  if (!msi || !sounds_muted) return;
  hslSetDuckVol(msi, 1.0f);
  sounds_muted = 0;
}

void pause_all_game_sounds() {
  if (msi) hslPauseAll(msi);
}

void unpause_all_game_sounds() {
  if (msi) hslUnPauseAll(msi);
}

// ---- Arena music -------------------------------------------------------------------------------

namespace {

// The current arena, or -1 when it is not one of 0..34.
s32 music_arena() {
  const s32 arena = SERVICE(snd_services, arena_index);
  return arena >= 0 && arena < SND_ARENAS ? arena : -1;
}

// Whether the arena's own music routines take the place of the row's tunes: not when another
// arena stands in for it, which plays the tunes its own row names.
bool own_music_arena(s32 arena) {
  return arena == SND_OWN_MUSIC_ARENA && !SERVICE(snd_services, arena_stands_in)(arena);
}

const bgnd_sound_row* arena_row() { return SERVICE(snd_services, arena_row)(); }

// Replaces the current music by id, when it names one.
void play_music(s32 id) {
  // The old music stops before the id is tested, so an id of -1 simply leaves silence.
  snd_stop_and_forget(&bgnd_music_ptr1);
  if (id > -1) bgnd_music_ptr1 = snd_req(id);
}

}  // namespace

void start_tunes() {
  const s32 arena = music_arena();
  if (own_music_arena(arena)) return SERVICE(snd_services, duskmere_start_music)();
  const bgnd_sound_row* row = arena == -1 ? nullptr : arena_row();
  if (!row) return;

  const s32 round = SERVICE(snd_services, round_number);
  const s32 tune = round < 2 ? row->first_tune : row->later_tune;
  // A row with music_start handles its own first music. Otherwise a tune of -1 leaves the current
  // music playing, because play_music is not reached.
  if (row->music_start) {
    row->music_start(row);
  } else if (tune > -1) {
    play_music(tune);
  }
  // The second music runs on across rounds.
  if (!hslSoundIsValid(bgnd_music_ptr2) && row->second_music > -1) {
    bgnd_music_ptr2 = snd_req(row->second_music);
  }
}

void finish_music() {
  const s32 arena = music_arena();
  if (own_music_arena(arena)) return SERVICE(snd_services, duskmere_finish_music)();
  const bgnd_sound_row* row = arena == -1 ? nullptr : arena_row();
  if (!row) return;
  play_music(row->finish_music);
}

void end_music() {
  const s32 arena = music_arena();
  if (own_music_arena(arena)) return SERVICE(snd_services, duskmere_stop_music)();
  const bgnd_sound_row* row = arena == -1 ? nullptr : arena_row();
  if (!row) return;
  if (row->music_start) {
    snd_stop_and_forget(&bgnd_music_ptr1);
    // The handle is cleared before this optional hook runs, so nothing here cuts off what the hook
    // starts.
    if (row->music_end) row->music_end(row);
  } else {
    play_music(row->end_music);
  }
}

void stop_tunes() {
  snd_stop_and_forget(&bgnd_music_ptr1);
  snd_stop_and_forget(&bgnd_music_ptr2);
}

// ---- Tracked sounds ----------------------------------------------------------------------------

f32 snd_distance_volume(f32 d, f32 far_distance, f32 near_distance) {
  if (d >= far_distance) return 0.0f;
  // Equal distances would divide by zero below. With far 100 and near 20, d 60 gives 1 - 40/80 =
  // 0.5, and d 10 gives 1.125, which snd_calculate_volume clamps to 1.
  if (far_distance == near_distance) return 1.0f;
  return 1.0f - (d - near_distance) / (far_distance - near_distance);
}

tracked_sound* get_sound_tracker_data() {
  rvhdr* object = get_rvhdr_generic(sizeof(tracked_sound));
  if (!object) return nullptr;
  tracked_sound* tracked = reinterpret_cast<tracked_sound*>(object);
  zero_pdata_payload(sizeof(tracked_sound), object);
  return tracked;
}

void make_new_tracked_sound(rvlist* list, tracked_sound* tracked) {
  if (tracked) rv_insert(as_rvhdr(tracked), list);
}

void stop_tracked_sound(rvlist* list, tracked_sound* tracked) {
  if (!tracked) return;
  snd_stop_and_forget(&tracked->handle);
  rv_pull_discard(as_rvhdr(tracked), list);
}

namespace {

struct tracking_data {
  // Has to stay first: the process data is handed over as an rvhdr and cast to this type.
  rvhdr hdr;
  addr32<rvlist> list;
};

// One tick of one tracked sound heard from `camera`.
void track(tracked_sound* t, const RVVECTOR* camera) {
  if (!t->enabled) {
    snd_stop_and_forget(&t->handle);
    t->stopped = 1;
    return;
  }
  const f32 d = dist_v3_to_v3(&t->position, camera);
  if (d >= t->far_distance) {
    // The stopped flag limits the stop to the first tick out of range.
    if (!t->stopped) {
      snd_stop_and_forget(&t->handle);
      t->stopped = 1;
    }
    return;
  }
  t->stopped = 0;
  f32 pan = 0.0f;
  if (t->pan) pan = SERVICE(snd_services, get_pan_value)(&t->position);
  pan = snd_clamp(pan, -2.0f, 2.0f);
  snd_volume_request request = {t->id, 0, snd_distance_volume(d, t->far_distance, t->near_distance),
                                nullptr};
  if (hslSoundIsValid(t->handle)) {
    // A refused request leaves the playing sound at its last volume and pan.
    if (!snd_calculate_volume(&request)) return;
    hslSoundSetVol(t->handle, request.volume);
    hslSoundSetPan(t->handle, pan);
  } else {
    // The sound ended or was taken by another: start it again.
    t->handle = snd_calculate_volume(&request) ? snd_play_computed(request, pan, 1.0f) : 0;
  }
}

}  // namespace

f32 p_track_sound() {
  RVVECTOR camera;
  if (!apdata || !SERVICE(snd_services, camera_position)(&camera)) {
    return -1.0f;
  }
  rvlist* list = reinterpret_cast<tracking_data*>(apdata)->list;
  if (!list) return -1.0f;
  // track stops sounds but removes no nodes, so the walk can step on from the same node.
  for (rvptr* node = first_rvptr(list); node; node = next_rvptr(node)) {
    track(reinterpret_cast<tracked_sound*>(node->target.get()), &camera);
  }
  return 1.0f;
}

void start_sound_tracking_process(rvlist* list) {
  rvhdr* data = nullptr;
  if (_create_rvproc_generic_tinystack(SND_TRACKING_PID, SND_TRACKING_PRIORITY, p_track_sound,
                                       sizeof(tracking_data), &data)) {
    // The process keeps the caller's pointer, so the list has to live until tracking stops.
    reinterpret_cast<tracking_data*>(data)->list = list;
  }
}

void stop_sound_tracking_process(rvlist* list) {
  destroy_list(list);
  // Processes are ended by pid, not by list.
  destroy_rvprocs_pid(SND_TRACKING_PID);
}
