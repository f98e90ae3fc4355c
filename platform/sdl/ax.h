// ax.h -- the console's audio interface and voice library on this host: 64 voices that play
// ADPCM or PCM from auxiliary memory with sample-rate conversion and loops, mixed by our own
// software mixer into 32 kHz stereo in 5 ms audio frames, sent to SDL2's audio output (or a
// null or file device).
#pragma once

#include "platform/ax_sample.h"
#include "platform/types.h"

// ---- Output --------------------------------------------------------------------------------
constexpr u32 AX_SAMPLE_RATE = 32000;
constexpr u32 AX_FRAME_SAMPLES = 160;  // stereo sample pairs per 5 ms audio frame
constexpr u32 AX_MAX_VOICES = 64;

// Where the audio frames go. Chosen before AXInit; later choices wait for the next AXInit.
enum AIHostDevice : u32 {
  AI_HOST_DEVICE_SDL = 0,   // SDL2's audio output pulls frames (the null device when SDL has
                            // no output)
  AI_HOST_DEVICE_NULL = 1,  // a host thread runs one frame every 5 ms and discards it
  AI_HOST_DEVICE_FILE = 2,  // frames run only in ai_host_run_frames, on the caller's thread;
                            // with a path, they are appended to a 16-bit stereo WAV file
};

// Chooses the output device for the next AXInit; path names the WAV file of the file device
// (null: frames are only returned to the caller). Default: AI_HOST_DEVICE_SDL.
void ai_host_set_device(AIHostDevice device, const char* path);
// The device in use since AXInit.
AIHostDevice ai_host_device();
// File device: runs frames audio frames now (interrupts disabled in each, as the console's
// audio interrupt). When out is not null it receives frames * AX_FRAME_SAMPLES interleaved
// left/right samples. Returns FALSE (and runs nothing) under another device.
BOOL ai_host_run_frames(u32 frames, s16* out);
// Audio frames run since AXInit.
u64 ai_host_frames_done();

// The audio interface: starts the output side (once; later calls change nothing).
void AIInit(u8* stack);

// ---- Voices --------------------------------------------------------------------------------
constexpr u16 AX_PB_STATE_STOP = 0;
constexpr u16 AX_PB_STATE_RUN = 1;

// On a loop, a normal voice restarts its ADPCM decoder from the loop context (pred_scale and
// history); a stream voice takes only the loop pred_scale and keeps its history, because its
// data continues across the loop.
constexpr u16 AX_PB_TYPE_NORMAL = 0;
constexpr u16 AX_PB_TYPE_STREAM = 1;

constexpr u32 AX_PRIORITY_FREE = 0;
constexpr u32 AX_PRIORITY_MIN = 1;
constexpr u32 AX_PRIORITY_MAX = 31;

// Addressing: the voice plays from currentAddress up to endAddress (inclusive); then, with
// loopFlag set, it goes on at loopAddress, else it stops with currentAddress at loopAddress.
struct AXPBADDR {
  u16 loopFlag;
  u16 format;
  u32 loopAddress;
  u32 endAddress;
  u32 currentAddress;
};

// Sample-rate conversion: ratio = source samples per output sample, 16.16.
struct AXPBSRC {
  u16 ratioHi, ratioLo;
  u16 currentAddressFrac;
  s16 last_samples[4];
};

struct AXPB {
  u16 state;
  u16 type;
  AXPBADDR addr;
  AXPBADPCM adpcm;
  AXPBADPCMLOOP adpcmLoop;
  AXPBSRC src;
};

struct AXVPB;
// Called, with interrupts disabled, when a voice is taken from its owner for a request of
// higher priority; the voice is the owner's no more.
typedef void (*AXVoiceCallback)(AXVPB* vpb);
// Called once per audio frame, with interrupts disabled, before the frame is mixed.
typedef void (*AXUserCallback)();

struct AXVPB {
  u32 index;     // 0 .. AX_MAX_VOICES - 1
  u32 priority;  // AX_PRIORITY_FREE when not acquired
  AXVoiceCallback callback;
  u32 userContext;
  AXPB pb;  // read it with interrupts disabled: the mixer advances it
};

// Starts the voice library and the output device (once; AXInitEx's mode is kept only).
void AXInit();
void AXInitEx(u32 outputBufferMode);
BOOL AXIsInit();
// Output modes of the voice library; this host always mixes stereo.
constexpr u32 AX_MODE_STEREO = 0;
constexpr u32 AX_MODE_SURROUND = 1;
constexpr u32 AX_MODE_DPL2 = 2;
void AXSetMode(u32 mode);
u32 AXGetMode();
// Installs the audio-frame callback; returns the previous one.
AXUserCallback AXRegisterCallback(AXUserCallback callback);

// A free voice, else the one of lowest priority (the longest held among equals) whose
// priority is below the request's, taken from its owner through its callback; null when
// neither exists. The voice comes stopped, with neutral settings, at the given priority.
AXVPB* AXAcquireVoice(u32 priority, AXVoiceCallback callback, u32 userContext);
// Stops the voice and returns it to the free voices.
void AXFreeVoice(AXVPB* vpb);
void AXSetVoicePriority(AXVPB* vpb, u32 priority);

void AXSetVoiceState(AXVPB* vpb, u16 state);
void AXSetVoiceType(AXVPB* vpb, u16 type);
void AXSetVoiceAddr(AXVPB* vpb, const AXPBADDR* addr);
void AXSetVoiceLoop(AXVPB* vpb, u16 loop);
void AXSetVoiceLoopAddr(AXVPB* vpb, u32 address);
void AXSetVoiceEndAddr(AXVPB* vpb, u32 address);
void AXSetVoiceCurrentAddr(AXVPB* vpb, u32 address);
void AXSetVoiceAdpcm(AXVPB* vpb, const AXPBADPCM* adpcm);
void AXSetVoiceAdpcmLoop(AXVPB* vpb, const AXPBADPCMLOOP* loop);
// Sets the ratio, the position fraction and the history the converter starts from.
void AXSetVoiceSrc(AXVPB* vpb, const AXPBSRC* src);
// Sets only the ratio (clamped to 0 .. 4).
void AXSetVoiceSrcRatio(AXVPB* vpb, f32 ratio);

// The mixer's output gains of a voice (linear, per output channel); the mix ramps to new
// gains over one audio frame. Set by the mixer library (mix.h).
void AXSetVoiceMixGains(AXVPB* vpb, f32 left, f32 right);
