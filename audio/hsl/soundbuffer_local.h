// soundbuffer_local.h -- sound buffers: what one wave copy of a playing sound plays through.
// A buffer owns the wave's place in auxiliary memory, takes one hardware voice (two for a
// stereo wave), sets it up from the wave's sound table and forwards volume, pan, surround pan
// and frequency to the voice and its mixer channel. The streamed variant refills a ring in
// auxiliary memory from the disc ahead of its voice.
#pragma once

#include <cstddef>

#include "audio/hsl/aramblock_local.h"
#include "audio/hslfile/hsl_file.h"
#include "platform/sdl/ax.h"

class hvFile;

// Reference-counted resource.
class IRefCntRes {
 public:
  virtual ~IRefCntRes() = default;
  virtual void FreeObject() {}
  virtual void FreeResources() {}
  void AddRef() { refCount++; }
  // The last release frees the object.
  void Release() {
    if (--refCount == 0) FreeObject();
  }

  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block);

 protected:
  s32 refCount = 1;
};

// Buffer states (GetStatus bits): stopped, or playing / paused with the loop bit.
constexpr u32 HSL_SB_LOOPING = 0x1;
constexpr u32 HSL_SB_PLAYING = 0x2;
constexpr u32 HSL_SB_PAUSED = 0x4;
constexpr u32 HSL_SB_STOPPED = 0x8;
constexpr u32 HSL_SB_PLAY_LOOP = 0x1;  // Play flag

// The interface of a streaming sound buffer of desktop audio programming. In this base every
// operation but PrepForPlay, IsReadyToPlay and Stop is unsupported: a broken invariant, -1.
class SoundBuffer : public IRefCntRes {
 public:
  virtual s32 PrepForPlay() { return 0; }
  virtual BOOL IsReadyToPlay() { return FALSE; }
  virtual s32 GetNumChannels();
  // *status gets the state bits; 0 when playing or paused, -1 otherwise.
  virtual s32 GetStatus(u32* status);
  virtual s32 SetFrequency(u32 hz);
  virtual s32 SetRelativeFrequency(f32 ratio);
  virtual s32 SetVolume(s32 tenthsOfDb);
  virtual s32 SetRelativeVolume(f32 volume);  // 0..1
  virtual s32 SetPan(s32 pan);                // 0..127
  virtual s32 SetSurroundPan(s32 pan);        // 0..127
  virtual s32 SetRelativePan(f32 pan);        // -2..2
  virtual s32 Play(u32 flags);
  virtual s32 Stop() { return -1; }
  virtual s32 Pause();
  virtual s32 UnPause();
  virtual s32 SetCurrentPosition(u32 position);

  // A playable buffer of a resident wave: on the update list, its block a child of the bank's
  // block over the entry's channel data. Null when that cannot be made.
  static SoundBuffer* CreatePlayableStaticBuffer(_hslBank* bank, _ConsoleFileEntry* entry);
  // A streamed buffer of a wave entry of the bank's open wave file, prepared at once when a
  // ring can be had. Null when memory runs out.
  static SoundBuffer* CreatePlayableStreamBuffer(_hslBank* bank, _ConsoleFileEntry* entry);
  // The update list's walks: from the audio frame, and from the sound tick.
  static void SB_AXUserCallback();
  static void SB_HslTickCallback();
};

class SoundBuffer_Data : public SoundBuffer {
 public:
  s32 GetNumChannels() override { return entry && entry->stereo ? 2 : 1; }
  void FreeResources() override;
  void FreeObject() override;

 protected:
  HSLGCN_ARamBlock* aram = nullptr;
  _hslBank* bank = nullptr;
  _ConsoleFileEntry* entry = nullptr;
};

class SoundBuffer_Playable : public SoundBuffer_Data {
 public:
  void FreeObject() override;
  void FreeResources() override;
  s32 GetStatus(u32* status) override;
  s32 SetFrequency(u32 hz) override;
  s32 SetRelativeFrequency(f32 ratio) override;
  s32 SetVolume(s32 tenthsOfDb) override;
  s32 SetRelativeVolume(f32 volume) override;
  s32 SetPan(s32 pan) override;
  s32 SetSurroundPan(s32 pan) override;
  s32 SetRelativePan(f32 pan) override;
  s32 Play(u32 flags) override;
  s32 Stop() override;
  s32 Pause() override;
  s32 UnPause() override;
  s32 SetCurrentPosition(u32 position) override;

  virtual void LostVoice(AXVPB* vpb);
  virtual void iUpdate_AXUser() {}
  virtual void iUpdate_HslTick() { StopIfDonePlaying(); }
  virtual void StopIfDonePlaying();

  // For tests: the voices and mixer settings.
  AXVPB* Voice(int channel) const { return voice[channel]; }
  s32 Pan() const { return pan; }
  s32 SurroundPan() const { return surroundPan; }
  u32 Frequency() const { return frequency; }
  u32 State() const { return state; }

 protected:
  friend class SoundBuffer;
  // Acquires the voices at acquirePriority, keeps them at runPriority, sets them up from the
  // entry's sound tables and starts them. With interrupts disabled.
  s32 iPlay(u32 flags, u32 acquirePriority, u32 runPriority);
  // Takes the voice(s); false (holding none) when either cannot be had.
  bool AcquireVoices(u32 acquirePriority, u32 runPriority);
  // Sets up one voice's converter, ADPCM context and mixer channel from a sound-table entry.
  void SetupVoice(int channel, const SPSoundEntry* e);
  // Stops and frees the voices and their mixer channels.
  void ReleaseVoices();
  // The rate the voices play at: the buffer's frequency, or the entry's rate.
  u32 PlayRate() const;
  void Link();
  void Unlink();

  SoundBuffer_Playable* next = nullptr;  // the update list
  SoundBuffer_Playable* prev = nullptr;
  u32 startPosition = 0;
  s32 fader = 0;  // tenths of a decibel
  s32 pan = 64;
  s32 surroundPan = 127;
  u32 frequency = 0;  // 0: the wave's own rate
  u32 state = HSL_SB_STOPPED;
  AXVPB* voice[2] = {};
};

// The streamed variant: a ring of 128 KB auxiliary-memory buffers (one per channel), refilled
// in 16 KB file blocks (mono: one 16 KB block; stereo: 8 KB per channel) as the voice moves on.
class SBPlayable_Stream : public SoundBuffer_Playable {
 public:
  void FreeObject() override;
  void FreeResources() override;
  s32 PrepForPlay() override;
  BOOL IsReadyToPlay() override;
  s32 Play(u32 flags) override;
  s32 Stop() override;
  void iUpdate_AXUser() override;
  void iUpdate_HslTick() override;
  void StopIfDonePlaying() override;

  // For tests.
  bool Prepared() const { return prepared; }
  bool Starving() const { return starving; }
  u32 Stalls() const { return stalls; }
  u32 Passes() const { return passes; }
  u32 BlocksLoaded() const { return seqLoaded; }
  u32 BlocksAhead() const { return seqLoaded > seqFree ? seqLoaded - seqFree : 0; }
  u32 RingBlocks() const { return ringBlocks; }
  u32 TotalBlocks() const { return totalBlocks; }
  u32 RequestsMade() const { return requestsMade; }
  s32 BlocksStillToLoad() const;

 private:
  friend class SoundBuffer;
  friend void hslStreamChunkArrived(void* buffer, s32 offset, u32 size, s32 error, BOOL last,
                                    void* user);
  friend void hslStreamPieceLanded(ARQRequest* request);

  void Setup(_hslBank* b, _ConsoleFileEntry* e);
  void ResetStream();
  u32 Period() const { return fitsRing ? totalBlocks : ringBlocks; }
  u32 Slot(u32 seq) const { return seq % Period(); }
  bool Loaded(u32 seq) const { return seq < seqLoaded; }
  bool IsFinal(u32 seq) const { return seq % totalBlocks == totalBlocks - 1; }
  bool Looping() const { return (state & HSL_SB_LOOPING) || playLoop; }
  u32 RingNibble(int channel, u32 seq) const;
  // Starts the voices in the ring once prepared and asked to play.
  s32 iPlayPrepped();
  void QueueNextRead();
  void ChunkArrived(const u8* data, u32 offset, u32 size);
  void PieceLanded(u32 bytes);
  void FailStream(const char* why);
  // Voice following (audio frame): the end block from seq on, and the loop into the next one.
  void iAX_FindNewEndBlock(u32 from);
  void SetLoopBlock();
  void RestartAt(u32 seq);

  bool prepared = false;
  bool playRequested = false;
  bool playLoop = false;
  bool voiceStarted = false;
  bool starving = false;
  bool failed = false;
  bool wantRing = false;  // created or asked to play: prepare once a ring can be had
  bool stopping = false;  // a cancelled read has not reported back yet
  u32 cancelledId = 0;
  u32 ring[2] = {};  // auxiliary byte addresses of the ring buffers
  u32 ringSize = 0;
  hvFile* file = nullptr;
  u32 dataOffset = 0;
  u32 dataSize = 0;   // bytes in the file: mono rounded to 2 KB, stereo to 8 KB x 2
  u32 blockSize = 0;  // per channel
  u32 blockShift = 0;
  u32 ringBlocks = 0;
  u32 totalBlocks = 0;     // blocks of one channel
  u32 finalEndNibble = 0;  // last sample's nibble within the final block
  bool fitsRing = false;
  // Blocks counted from the start of play, across loops of the wave.
  u32 seqRequested = 0;  // asked of the file
  u32 seqLoaded = 0;     // wholly in the ring
  u32 seqFree = 0;       // the voice's block: the ones before it may be refilled
  u32 seqEnd = 0;        // the voice's end block
  bool endSet = false;
  bool loopPending = false;
  u32 requestId = 0;  // the stream read in progress (0: none)
  u32 requestFirstSeq = 0;
  u32 requestBlocks = 0;
  u32 requestBytes = 0;
  u32 requestLanded = 0;  // bytes of the request now in auxiliary memory
  u32 arqInFlight = 0;
  u32 stalls = 0;
  u32 passes = 0;
  u32 requestsMade = 0;
  u8 firstByte[2][16] = {};  // each ring block's first ADPCM byte, per channel
};
