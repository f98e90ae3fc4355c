// soundbuffer.cpp -- sound buffers on hardware voices: acquisition by priority, stereo pairs,
// voice set-up from the sound tables, mixer settings, the update list and voice loss.

#include "audio/hsl/soundbuffer_local.h"

#include <algorithm>
#include <cmath>

#include "audio/hsl/hsl_local.h"
#include "platform/sdl/mix.h"
#include "platform/os.h"

namespace {

// Plays waves through AX voices, one per channel. Creation links a buffer into a global list and
// gives it an auxiliary-memory block over the bank's data; Play then acquires voices, configures
// them from the sound table and starts them together. Volume and frequency are stored as well as
// sent to running voices, so the next start uses them too. The tick walk and the voice-loss
// callback bring a buffer back to stopped. Voices, state and list links are shared with those
// callbacks, hence the interrupt guards.
constexpr u32 kMinRate = 63;
constexpr u32 kMaxRate = 128000;
constexpr int kAuxOff = -960;  // -96.0 dB: the auxiliary sends are not used

// The update list: every playable buffer, walked from the audio frame and from the tick.
SoundBuffer_Playable* g_update_list;

s32 unsupported(const char* what) {
  hslDebugPrintf("SoundBuffer: %s is not supported by this buffer\n", what);
  HSL_INVARIANT_BROKEN("unsupported sound buffer operation");
  return -1;
}

u32 clamp_rate(u64 hz) { return static_cast<u32>(std::clamp<u64>(hz, kMinRate, kMaxRate)); }

// rate / 32,000 as 16.16.
void rate_to_src(u32 rate, AXPBSRC& src) {
  // Widened to 64 bits because the shift would overflow 32 from a rate of 65,536 up. Example:
  // 48,000 gives 0x18000, so ratioHi is 1 and ratioLo 0x8000, a ratio of 1.5.
  const u32 ratio = static_cast<u32>((u64(rate) << 16) / AX_SAMPLE_RATE);
  src.ratioHi = static_cast<u16>(ratio >> 16);
  src.ratioLo = static_cast<u16>(ratio & 0xFFFF);
}

void voice_lost(AXVPB* vpb) {
  word_to_addr<SoundBuffer_Playable>(vpb->userContext)->LostVoice(vpb);
}

// Pan and surround pan around the listener: -2 behind, -1 front left, 0 front centre,
// 1 front right, -1.5 and 1.5 the sides.
struct PanPoint {
  s32 pan, surround;
};
// Points half a unit apart, index 0 at -2 and index 8 at 2. Both ends are the same point, which
// closes the circle behind the listener.
constexpr PanPoint kCircle[9] = {{64, 16},  {16, 64},   {8, 120},  {32, 124}, {64, 124},
                                 {96, 124}, {119, 120}, {112, 64}, {64, 16}};

}  // namespace

// Being noexcept, a null return makes the new expression yield null without running the
// constructor, so callers can test the result.
void* IRefCntRes::operator new(std::size_t size) noexcept {
  return hslAlloc(static_cast<u32>(size), "sound buffer");
}
void IRefCntRes::operator delete(void* block) { hslFree(block); }

// ---- Base: everything unsupported -------------------------------------------------------------

s32 SoundBuffer::GetNumChannels() { return unsupported("GetNumChannels"); }
s32 SoundBuffer::GetStatus(u32*) { return unsupported("GetStatus"); }
s32 SoundBuffer::SetFrequency(u32) { return unsupported("SetFrequency"); }
s32 SoundBuffer::SetRelativeFrequency(f32) { return unsupported("SetRelativeFrequency"); }
s32 SoundBuffer::SetVolume(s32) { return unsupported("SetVolume"); }
s32 SoundBuffer::SetRelativeVolume(f32) { return unsupported("SetRelativeVolume"); }
s32 SoundBuffer::SetPan(s32) { return unsupported("SetPan"); }
s32 SoundBuffer::SetSurroundPan(s32) { return unsupported("SetSurroundPan"); }
s32 SoundBuffer::SetRelativePan(f32) { return unsupported("SetRelativePan"); }
s32 SoundBuffer::Play(u32) { return unsupported("Play"); }
s32 SoundBuffer::Pause() { return unsupported("Pause"); }
s32 SoundBuffer::UnPause() { return unsupported("UnPause"); }
s32 SoundBuffer::SetCurrentPosition(u32) { return unsupported("SetCurrentPosition"); }

// ---- Data ------------------------------------------------------------------------------------

void SoundBuffer_Data::FreeResources() {
  if (aram) aram->Release();
  aram = nullptr;
}

void SoundBuffer_Data::FreeObject() {
  FreeResources();
  delete this;
}

// ---- Playable --------------------------------------------------------------------------------

SoundBuffer* SoundBuffer::CreatePlayableStaticBuffer(_hslBank* bank, _ConsoleFileEntry* entry) {
  hslInterruptsOff off;
  SoundBuffer_Playable* b = new SoundBuffer_Playable;
  if (!b) return nullptr;
  b->bank = bank;
  b->entry = entry;
  b->Link();
  b->aram = HSLGCN_ARamBlock::GetObject();
  if (!b->aram) {
    // The only reference goes, so FreeObject runs and also takes the buffer off the update list.
    b->Release();
    return nullptr;
  }
  b->aram->SetParent(bank->aram);
  const u32 base = bank->aram ? bank->aram->Address(0) : 0;
  b->aram->SetNumChannels(entry->stereo ? 2 : 1);
  b->aram->SetARamBuffers(base + entry->offset1, entry->stereo ? base + entry->offset2 : 0,
                          entry->size);
  return b;
}

void SoundBuffer_Playable::Link() {
  hslInterruptsOff off;
  next = g_update_list;
  prev = nullptr;
  if (g_update_list) g_update_list->prev = this;
  g_update_list = this;
}

// Harmless on a buffer that is not linked: without neighbours and not at the head, nothing
// changes.
void SoundBuffer_Playable::Unlink() {
  hslInterruptsOff off;
  if (prev)
    prev->next = next;
  else if (g_update_list == this)
    g_update_list = next;
  if (next) next->prev = prev;
  next = prev = nullptr;
}

void SoundBuffer::SB_AXUserCallback() {
  hslInterruptsOff off;
  for (SoundBuffer_Playable* b = g_update_list; b;) {
    SoundBuffer_Playable* n = b->next;
    b->iUpdate_AXUser();
    b = n;
  }
}

void SoundBuffer::SB_HslTickCallback() {
  // A buffer's tick may stop it, never free it: the walk stays valid.
  for (SoundBuffer_Playable* b = g_update_list; b;) {
    SoundBuffer_Playable* n = b->next;
    b->iUpdate_HslTick();
    b = n;
  }
}

void SoundBuffer_Playable::FreeResources() {
  // Voices must stop before the block they play from is released.
  Stop();
  SoundBuffer_Data::FreeResources();
}

void SoundBuffer_Playable::FreeObject() {
  FreeResources();
  Unlink();
  delete this;
}

s32 SoundBuffer_Playable::GetStatus(u32* status) {
  // Read once, so the reported bits and the return value agree even if a callback changes the
  // state in between.
  const u32 s = state;
  if (status) *status = s;
  return (s & (HSL_SB_PLAYING | HSL_SB_PAUSED)) ? 0 : -1;
}

// Both channels take their rate from the first table, which keeps a stereo pair at the same speed.
u32 SoundBuffer_Playable::PlayRate() const {
  const SPSoundEntry* e = SPGetSoundEntry(entry->table1, 0);
  return clamp_rate(frequency ? frequency : (e ? e->sampleRate : AX_SAMPLE_RATE));
}

bool SoundBuffer_Playable::AcquireVoices(u32 acquirePriority, u32 runPriority) {
  const int channels = GetNumChannels();
  for (int c = 0; c < channels; c++) {
    voice[c] = AXAcquireVoice(acquirePriority, voice_lost, addr_to_word(this));
    if (!voice[c]) {
      ReleaseVoices();
      return false;
    }
  }
  // Priorities drop only once every voice is held, so the first of a pair still has
  // acquirePriority while the second is being acquired.
  for (int c = 0; c < channels; c++) AXSetVoicePriority(voice[c], runPriority);
  return true;
}

void SoundBuffer_Playable::SetupVoice(int channel, const SPSoundEntry* e) {
  AXVPB* v = voice[channel];
  AXPBSRC src = {};
  rate_to_src(PlayRate(), src);
  AXSetVoiceSrc(v, &src);
  AXSetVoiceAdpcm(v, &e->adpcm);
  AXSetVoiceAdpcmLoop(v, &e->adpcmloop);
  // A stereo pair is panned hard left and right; the stored pan and surround pan apply to mono
  // waves only.
  if (GetNumChannels() == 2)
    MIXInitChannel(v, 0, 0, kAuxOff, kAuxOff, channel == 0 ? 0 : 127, 127, fader);
  else
    MIXInitChannel(v, 0, 0, kAuxOff, kAuxOff, pan, surroundPan, fader);
}

void SoundBuffer_Playable::ReleaseVoices() {
  hslInterruptsOff off;
  for (AXVPB*& v : voice) {
    if (!v) continue;
    AXSetVoiceState(v, AX_PB_STATE_STOP);
    MIXReleaseChannel(v);
    AXFreeVoice(v);
    v = nullptr;
  }
}

s32 SoundBuffer_Playable::iPlay(u32 flags, u32 acquirePriority, u32 runPriority) {
  hslInterruptsOff off;
  // Resuming reuses the voices still held from before the pause; flags and priorities are ignored
  // here.
  if (state & HSL_SB_PAUSED) {
    for (AXVPB* v : voice)
      if (v) AXSetVoiceState(v, AX_PB_STATE_RUN);
    state = HSL_SB_PLAYING | (state & HSL_SB_LOOPING);
    return 0;
  }
  if (state & HSL_SB_PLAYING) return -1;
  // Voices are acquired last, so a missing or empty block fails without taking any.
  if (!aram || aram->IsEmpty() || !AcquireVoices(acquirePriority, runPriority)) return -1;
  const bool loop = flags & HSL_SB_PLAY_LOOP;
  for (int c = 0; c < GetNumChannels(); c++) {
    const SPSoundEntry* e = SPGetSoundEntry(c ? entry->table2 : entry->table1, 0);
    SetupVoice(c, e);
    AXPBADDR addr;
    addr.format = SPEntryFormat(e->type);
    addr.loopFlag = loop ? 1 : 0;
    // A looping play repeats the whole wave, going back to its start address instead of the
    // table's loop address.
    addr.loopAddress = loop ? e->currentAddr : e->loopAddr;
    addr.endAddress = e->endAddr;
    addr.currentAddress = e->currentAddr;
    AXSetVoiceType(voice[c], AX_PB_TYPE_NORMAL);
    AXSetVoiceAddr(voice[c], &addr);
  }
  // Started in a separate pass, after every channel is set up, so that the two halves of a stereo
  // wave begin together.
  for (int c = 0; c < GetNumChannels(); c++) AXSetVoiceState(voice[c], AX_PB_STATE_RUN);
  state = HSL_SB_PLAYING | (loop ? HSL_SB_LOOPING : 0);
  return 0;
}

s32 SoundBuffer_Playable::Play(u32 flags) { return iPlay(flags, 15, 10); }

s32 SoundBuffer_Playable::Stop() {
  ReleaseVoices();
  state = HSL_SB_STOPPED;
  return 0;
}

s32 SoundBuffer_Playable::Pause() {
  // A voice that has already run out must count as stopped; paused instead, it would be set
  // running again by UnPause.
  StopIfDonePlaying();
  hslInterruptsOff off;
  if (!(state & HSL_SB_PLAYING)) return -1;
  for (AXVPB* v : voice)
    if (v) AXSetVoiceState(v, AX_PB_STATE_STOP);
  state = HSL_SB_PAUSED | (state & HSL_SB_LOOPING);
  return 0;
}

s32 SoundBuffer_Playable::UnPause() {
  if (!(state & HSL_SB_PAUSED)) return -1;
  return Play(state & HSL_SB_LOOPING ? HSL_SB_PLAY_LOOP : 0);
}

void SoundBuffer_Playable::StopIfDonePlaying() {
  hslInterruptsOff off;
  // Paused buffers leave here: their voices are halted on purpose and would otherwise look
  // finished.
  if (!(state & HSL_SB_PLAYING)) return;
  for (AXVPB* v : voice)
    if (v && v->pb.state != AX_PB_STATE_RUN) {
      Stop();
      return;
    }
}

void SoundBuffer_Playable::LostVoice(AXVPB* vpb) {
  hslInterruptsOff off;
  for (AXVPB*& v : voice)
    if (v == vpb) {
      // The pointer is cleared so that Stop does not free a voice that is no longer ours; Stop
      // still releases the other half of a stereo pair.
      MIXReleaseChannel(v);
      v = nullptr;
    }
  Stop();
}

s32 SoundBuffer_Playable::SetVolume(s32 tenthsOfDb) {
  fader = tenthsOfDb;
  for (AXVPB* v : voice)
    if (v) MIXSetFader(v, fader);
  return 0;
}

s32 SoundBuffer_Playable::SetRelativeVolume(f32 volume) { return SetVolume(hslDbMap(volume)); }

s32 SoundBuffer_Playable::SetPan(s32 p) {
  if (p < 0 || p > 127) return -1;
  pan = p;
  if (GetNumChannels() == 1 && voice[0]) MIXSetPan(voice[0], pan);
  return 0;
}

s32 SoundBuffer_Playable::SetSurroundPan(s32 s) {
  if (s < 0 || s > 127) return -1;
  surroundPan = s;
  if (GetNumChannels() == 1 && voice[0]) MIXSetSPan(voice[0], surroundPan);
  return 0;
}

s32 SoundBuffer_Playable::SetRelativePan(f32 p) {
  f32 x = 2.0f * (p + 2.0f);
  x = x > 0.0f ? std::min(x, 8.0f) : 0.0f;  // NaN too
  // Capped at 7 so that i + 1 stays in the table; p = 2 gives x = 8, i = 7, f = 1, the last point.
  // Example: p = 0.25 gives x = 4.5, i = 4, f = 0.5, hence pan 80 and surround pan 124.
  const int i = std::min(static_cast<int>(x), 7);
  const f32 f = std::clamp(x - static_cast<f32>(i), 0.0f, 1.0f);
  const PanPoint a = kCircle[i], b = kCircle[i + 1];
  SetPan(static_cast<s32>(static_cast<f32>(a.pan) + f * static_cast<f32>(b.pan - a.pan)));
  return SetSurroundPan(static_cast<s32>(static_cast<f32>(a.surround) +
                                         f * static_cast<f32>(b.surround - a.surround)));
}

s32 SoundBuffer_Playable::SetFrequency(u32 hz) {
  // Stored as given; PlayRate applies the limits, and 0 goes back to the wave's own rate.
  frequency = hz;
  const u32 rate = PlayRate();
  hslInterruptsOff off;
  for (AXVPB* v : voice)
    if (v) AXSetVoiceSrcRatio(v, static_cast<f32>(rate) / static_cast<f32>(AX_SAMPLE_RATE));
  return 0;
}

s32 SoundBuffer_Playable::SetRelativeFrequency(f32 ratio) {
  const SPSoundEntry* e = SPGetSoundEntry(entry->table1, 0);
  const f64 hz = static_cast<f64>(e ? e->sampleRate : AX_SAMPLE_RATE) * ratio;
  // The 4.0e9 cap keeps the cast within u32.
  return SetFrequency(hz > 0.0 ? static_cast<u32>(std::min(hz, 4.0e9)) : 0);  // NaN: 0
}

s32 SoundBuffer_Playable::SetCurrentPosition(u32 position) {
  if (position != 0) {
    HSL_INVARIANT_BROKEN("sound buffers only start from their beginning");
    return -1;
  }
  // Stopping is the rewind: the next Play sets the voice addresses afresh from the sound table.
  // Paused buffers are stopped too.
  if (!(state & HSL_SB_STOPPED)) Stop();
  startPosition = position;
  return -1;
}
