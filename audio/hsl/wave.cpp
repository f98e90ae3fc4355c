// wave.cpp -- waves: the loaded wave of a wave record, its copies in sounds' play items, and the
// two operation families (resident waves on static buffers, streamed waves on stream buffers).

#include <algorithm>
#include <cstring>

#include "audio/hsl/hsl_local.h"
#include "audio/hsl/soundbuffer_local.h"

namespace {

// Makes waves and drives their buffers. A load function gives a wave without a buffer, which
// serves as the pattern; copying it can add a buffer, and play, stop, pause and resume do nothing
// on a wave that has none. Those calls go through the ops table chosen at load, so callers need
// not know which kind of buffer is behind a wave. From play until stop or free, a wave that has a
// sound is linked into that sound's list.
constexpr f32 kMaxPan = 2.0f;

// The code below takes a null buffer, sound or prevNext to mean "none", so it relies on this
// allocation starting out zeroed.
_hslWave* new_wave(_hslBank* bank, _ConsoleFileEntry* entry, const hslWaveOps* ops, u32 flags) {
  _hslWave* w = static_cast<_hslWave*>(hslCalloc(sizeof(_hslWave), "hsl wave"));
  if (!w) return nullptr;
  w->flags = flags;
  w->entry = entry;
  w->bank = bank;
  w->ops = ops;
  w->useCount = 1;
  w->volume = w->pitch = 1.0f;
  w->pan = 0.0f;
  // Volume is clamped to 0 .. 1 and pan to -2 .. 2 before the compare with these, so neither can
  // equal -1000 and the first update sends both.
  w->sentVolume = w->sentPan = w->sentPitch = -1000.0f;  // nothing sent yet
  return w;
}

_hslWave* LoadStaticWaveFile(_hslBank* bank, _ConsoleFileEntry* entry) {
  if (!entry->resident || !bank->aram) return nullptr;
  return new_wave(bank, entry, &hslStaticWaveOps, HSL_WAVEF_KEEP_LOADED);
}

// The two loaders test resident in opposite senses, so at most one of them accepts an entry.
_hslWave* LoadStreamWaveFile(_hslBank* bank, _ConsoleFileEntry* entry) {
  if (entry->resident || !bank->waveFile) return nullptr;
  return new_wave(bank, entry, &hslStreamWaveOps, HSL_WAVEF_KEEP_LOADED | HSL_WAVEF_STREAMED);
}

_hslWave* copy_wave(_hslWave* wave, bool withBuffer) {
  // Only the streamed and marked bits carry over. Loop, duck and play state do not, and volume,
  // pan and pitch start again at 1, 0 and 1.
  _hslWave* w = new_wave(wave->bank, wave->entry, wave->ops,
                         wave->flags & (HSL_WAVEF_STREAMED | HSL_WAVEF_MARKED));
  if (!w || !withBuffer) return w;
  w->buffer = (wave->flags & HSL_WAVEF_STREAMED)
                  ? SoundBuffer::CreatePlayableStreamBuffer(wave->bank, wave->entry)
                  : SoundBuffer::CreatePlayableStaticBuffer(wave->bank, wave->entry);
  if (!w->buffer) {
    hslFree(w);
    return nullptr;
  }
  return w;
}

void uncopy_wave(_hslWave* wave) { hslWaveFree(wave); }

s32 play_wave(_hslWave* w) {
  const bool loop = w->flags & HSL_WAVEF_LOOP;
  const s32 hr = w->buffer->Play(loop ? HSL_SB_PLAY_LOOP : 0);
  if (hr != 0) {
    if (w->flags & HSL_WAVEF_STREAMED)
      hslDebugPrintf("PlayStream failed DS->Play.  HR=%08x\n", static_cast<u32>(hr));
    else if (loop)
      hslDebugPrintf("PlayStatic failed DS->Play(LOOP).  HR=%08x\n", static_cast<u32>(hr));
    else
      hslDebugPrintf("PlayStatic failed DS->Play.  HR=%08x\n", static_cast<u32>(hr));
  }
  return hr;
}

void PauseWave(_hslWave* w) { w->buffer->Pause(); }

s32 ContinueStatic(_hslWave* w) {
  const s32 hr = w->buffer->UnPause();
  if (hr != 0)
    hslDebugPrintf("ContinueStatic failed DS->UnPause.  HR=%08x\n", static_cast<u32>(hr));
  return hr;
}
s32 ContinueStream(_hslWave* w) {
  const s32 hr = w->buffer->UnPause();
  if (hr != 0)
    hslDebugPrintf("ContinueStream failed DS->UnPause.  HR=%08x\n", static_cast<u32>(hr));
  return hr;
}

void StopWave(_hslWave* w) { w->buffer->Stop(); }

void join_sound(_hslWave* w) {
  _hslSound* s = w->sound;
  // A non-null prevNext means the wave is already linked, so playing it again without a stop does
  // not link it twice.
  if (!s || w->prevNext) return;
  w->next = s->waves;
  // prevNext is the address of the pointer that leads to this wave: the list head, or the next
  // field of the wave before it. With it leave_sound can unlink without walking the list.
  w->prevNext = &s->waves;
  if (s->waves) s->waves->prevNext = &w->next;
  s->waves = w;
}

void leave_sound(_hslWave* w) {
  if (!w->prevNext) return;
  *w->prevNext = w->next;
  if (w->next) w->next->prevNext = w->prevNext;
  w->next = nullptr;
  w->prevNext = nullptr;
}

}  // namespace

const hslWaveOps hslStaticWaveOps = {LoadStaticWaveFile, copy_wave,      uncopy_wave, play_wave,
                                     PauseWave,          ContinueStatic, StopWave};
const hslWaveOps hslStreamWaveOps = {LoadStreamWaveFile, copy_wave,      uncopy_wave, play_wave,
                                     PauseWave,          ContinueStream, StopWave};

void hslWaveFree(_hslWave* wave) {
  if (!wave) return;
  // Unlink before the free, because the neighbours in the list point into this record.
  leave_sound(wave);
  if (wave->buffer) wave->buffer->Release();
  hslFree(wave);
}

// The wave's mix: wave x master x sound (x the duck settings for a ducking wave).
void hslWaveMix(_hslWave* w) {
  _hslSound* snd = w->sound;
  const _hslSystem* sys = snd ? snd->system : nullptr;
  if (!sys) return;
  f32 volume = w->volume * sys->masterVolume * snd->volume;
  // Pan is limited here and again after the duck offsets. Wave 1.5, master 1.0 and sound 0.5 add
  // up to 3.0 and become 2.0; a duck offset of -1.0 then gives 1.0, where a single clamp at the
  // end would give 2.0.
  f32 pan = std::clamp(w->pan + sys->masterPan + snd->pan, -kMaxPan, kMaxPan);
  f32 pitch = w->pitch * sys->masterPitch * snd->pitch;
  if (w->flags & HSL_WAVEF_DUCK) {
    volume *= sys->duckVolume * snd->duckVolume;
    pan += sys->duckPan + snd->duckPan;
    pitch *= sys->duckPitch * snd->duckPitch;
  }
  hslWaveUpdateVolPanPitch(w, std::clamp(volume, 0.0f, 1.0f), std::clamp(pan, -kMaxPan, kMaxPan),
                           pitch);
}

s32 hslWavePlay(_hslWave* w) {
  if (!w || !w->buffer) return -1;
  w->flags &= ~HSL_WAVEF_STOPPED;
  hslWaveMix(w);  // a streamed buffer keeps the settings for when its voice starts
  const s32 hr = w->ops->play(w);
  join_sound(w);
  hslWaveRefreshStatus(w);
  return hr;
}

void hslWaveStop(_hslWave* w) {
  if (!w || !w->buffer) return;
  w->ops->stop(w);
  leave_sound(w);
  hslWaveRefreshStatus(w);
}

void hslWavePause(_hslWave* w) {
  if (w && w->buffer) w->ops->pause(w);
}

void hslWaveResume(_hslWave* w) {
  if (!w || !w->buffer) return;
  u32 status = 0;
  w->buffer->GetStatus(&status);
  // hslWaveRefreshStatus keeps no paused bit in w->flags, so the buffer itself is asked.
  if (status & HSL_SB_PAUSED) w->ops->resume(w);
}

void hslWaveRefreshStatus(_hslWave* w) {
  if (!w->buffer) return;
  u32 status = 0;
  w->buffer->GetStatus(&status);
  w->flags &= ~(HSL_WAVEF_PLAYING | HSL_WAVEF_LOOPING | HSL_WAVEF_STOPPED);
  if (status & HSL_SB_PLAYING) w->flags |= HSL_WAVEF_PLAYING;
  if (status & HSL_SB_LOOPING) w->flags |= HSL_WAVEF_LOOPING;
  if (status & HSL_SB_STOPPED) w->flags |= HSL_WAVEF_STOPPED;
}

void hslWaveUpdateVolPanPitch(_hslWave* w, f32 volume, f32 pan, f32 pitch) {
  if (!w->buffer) return;
  volume = std::clamp(volume, 0.0f, 1.0f);
  pan = std::clamp(pan, -kMaxPan, kMaxPan);
  if (volume != w->sentVolume) w->buffer->SetRelativeVolume(volume);
  if (pan != w->sentPan) w->buffer->SetRelativePan(pan);
  if (pitch != w->sentPitch) w->buffer->SetRelativeFrequency(pitch);
  w->sentVolume = volume;
  w->sentPan = pan;
  w->sentPitch = pitch;
}

BOOL hslWaveIsReady(_hslWave* w) {
  // Null and resident waves count as ready; a streamed wave without a buffer does not.
  if (!w || !(w->flags & HSL_WAVEF_STREAMED)) return TRUE;
  return w->buffer && w->buffer->IsReadyToPlay();
}
