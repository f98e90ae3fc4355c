// ax.cpp -- the voice library and the software mixer: voice acquisition with priorities, the
// ADPCM and PCM decoders with loops, sample-rate conversion and the 5 ms audio frame.

#include "platform/sdl/ax.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/aram.h"
#include "platform/sdl/ax_local.h"
#include "platform/os.h"

namespace {

// Host-side state of a voice beyond its parameter block.
struct VoiceHost {
  u64 acquired;            // acquisition order, to steal the longest held among equals
  // AXSetVoiceMixGains changes only the target; render_voice moves the gain there over one frame,
  // so a change of volume makes no sudden step.
  f32 gain[2], target[2];  // current and wanted output gains
  bool drain;              // it ended in the last frame: its history is still to be heard
};

// vpb and host run in parallel, joined by the voice's index. Frames may run on the audio device's
// thread while the game calls the setters, so voices are changed with interrupts disabled.
struct VoiceSystem {
  AXVPB vpb[AX_MAX_VOICES];
  VoiceHost host[AX_MAX_VOICES];
  u64 acquisitions;
  AXUserCallback callback;
  u32 mode;
  bool initialised;
};
VoiceSystem g_ax;

// The most source samples one frame can consume: ratio 4.0 over a frame, plus the history.
constexpr u32 kMaxRatio = 4;
constexpr u32 kSourceMax = kMaxRatio * AX_FRAME_SAMPLES + 4;

inline s16 clamp16(s32 v) { return static_cast<s16>(std::clamp(v, -32768, 32767)); }

// Byte address of a voice address, or AR_SIZE when it lies outside auxiliary memory.
inline u32 byte_of(u16 format, u32 address) {
  // The unit of an address depends on the format: nibbles for ADPCM, 16-bit words for PCM16, bytes
  // otherwise. Address 0x100 is thus byte 0x80, 0x200 or 0x100. The doubling is done in 64 bits,
  // as a large address would otherwise wrap round to a small one.
  u64 b = format == AX_PB_FORMAT_ADPCM   ? address >> 1
          : format == AX_PB_FORMAT_PCM16 ? u64(address) * 2
                                         : address;
  return b + (format == AX_PB_FORMAT_PCM16 ? 2 : 1) <= AR_SIZE ? static_cast<u32>(b) : AR_SIZE;
}

// Leaves the voice at its loop address, so starting it again without a new address plays from
// there. The decoders write their own position back only while the voice still runs, which keeps
// this one.
void stop_at_end(AXPB& pb) {
  pb.state = AX_PB_STATE_STOP;
  pb.addr.currentAddress = pb.addr.loopAddress;
}

// Takes the loop: returns false when the voice stops instead.
inline bool take_loop(AXPB& pb, u32& a) {
  if (!pb.addr.loopFlag) {
    stop_at_end(pb);
    return false;
  }
  a = pb.addr.loopAddress;
  if (pb.addr.format == AX_PB_FORMAT_ADPCM) {
    // The loop point may lie inside an ADPCM block, where no header byte is read before the first
    // sample, so its predictor and scale must come from the loop parameters.
    pb.adpcm.pred_scale = pb.adpcmLoop.loop_pred_scale;
    // Voices of other types carry on with the history that decode_adpcm stored just before this
    // call.
    if (pb.type == AX_PB_TYPE_NORMAL) {
      pb.adpcm.yn1 = pb.adpcmLoop.loop_yn1;
      pb.adpcm.yn2 = pb.adpcmLoop.loop_yn2;
    }
  }
  return true;
}

// Decodes n ADPCM samples into dst from the voice's current address, following its end and
// loop; after an unlooped end (or an address outside auxiliary memory) the rest is silence.
void decode_adpcm(AXPB& pb, s16* dst, u32 n) {
  const u8* aram = ARHostAddress(0);
  u32 a = pb.addr.currentAddress;
  const u32 end = pb.addr.endAddress;
  u32 ps = pb.adpcm.pred_scale;
  s32 yn1 = pb.adpcm.yn1, yn2 = pb.adpcm.yn2;
  u32 k = 0;
  if ((a >> 1) >= AR_SIZE) goto out_of_memory;
  while (k < n) {
    // A block is 16 nibbles: a header byte, then 14 samples. At address 0x20 the header is byte
    // 0x10 and the first sample is nibble 0x22. Bounds are tested on entry, at block starts and
    // after a loop, which relies on AR_SIZE being a multiple of 8.
    if ((a & 15) == 0) {
      if ((a >> 1) >= AR_SIZE) goto out_of_memory;
      ps = aram[a >> 1];
      a += 2;
    }
    {
      const u32 byte = aram[a >> 1];
      // An even address takes the high nibble. Shifting it to the top and back extends the sign:
      // byte 0xA7 gives -6 at the even address and 7 at the odd one.
      const s32 nib = static_cast<s32>(((a & 1) ? byte << 28 : byte << 24)) >> 28;
      // The header's low four bits are the scale and the next three choose the coefficients: 0x35
      // means scale 5 and set 3.
      const s16 y = ax_adpcm_sample(nib, ps & 15, pb.adpcm.a[(ps >> 4) & 7], yn1, yn2);
      yn2 = yn1;
      yn1 = y;
      dst[k++] = y;
    }
    // The end address is itself the last sample played, so the test follows the decoding.
    if (a != end) {
      a++;
      continue;
    }
    // take_loop may replace this history or leave it, so it is stored before the call and read
    // back after it.
    pb.adpcm.yn1 = static_cast<s16>(yn1);
    pb.adpcm.yn2 = static_cast<s16>(yn2);
    if (!take_loop(pb, a)) break;
    ps = pb.adpcm.pred_scale;
    yn1 = pb.adpcm.yn1;
    yn2 = pb.adpcm.yn2;
    if ((a >> 1) >= AR_SIZE) goto out_of_memory;
  }
  if (pb.state == AX_PB_STATE_RUN) {
    pb.addr.currentAddress = a;
    pb.adpcm.pred_scale = static_cast<u16>(ps);
    pb.adpcm.yn1 = static_cast<s16>(yn1);
    pb.adpcm.yn2 = static_cast<s16>(yn2);
  }
  std::fill(dst + k, dst + n, s16(0));
  return;
out_of_memory:
  OSReport("AX: voice address 0x%08x lies outside auxiliary memory; voice stopped\n", a);
  pb.state = AX_PB_STATE_STOP;
  std::fill(dst + k, dst + n, s16(0));
}

// PCM: 16-bit big-endian samples or signed bytes.
void decode_pcm(AXPB& pb, s16* dst, u32 n) {
  const u8* aram = ARHostAddress(0);
  const bool wide = pb.addr.format == AX_PB_FORMAT_PCM16;
  u32 a = pb.addr.currentAddress;
  u32 k = 0;
  while (k < n) {
    const u32 b = byte_of(pb.addr.format, a);
    if (b >= AR_SIZE) {
      OSReport("AX: voice address 0x%08x lies outside auxiliary memory; voice stopped\n", a);
      pb.state = AX_PB_STATE_STOP;
      break;
    }
    // Bytes are scaled to the 16-bit range by multiplying, so 0x80 becomes -32768.
    dst[k++] = wide ? static_cast<s16>((aram[b] << 8) | aram[b + 1])
                    : static_cast<s16>(static_cast<s8>(aram[b]) * 256);
    if (a != pb.addr.endAddress) {
      a++;
    } else if (!take_loop(pb, a)) {
      break;
    }
  }
  if (pb.state == AX_PB_STATE_RUN) pb.addr.currentAddress = a;
  std::fill(dst + k, dst + n, s16(0));
}

// Converts and mixes one running voice into the frame's accumulator.
void render_voice(AXVPB& v, VoiceHost& h, f32* mix) {
  AXPB& pb = v.pb;
  const u32 ratio = (u32(pb.src.ratioHi) << 16) | pb.src.ratioLo;
  u32 frac = pb.src.currentAddressFrac;
  // Positions are 16.16 fixed point, and this is the number of whole source samples the frame
  // moves on: at ratio 2.0 and fraction 0, twice AX_FRAME_SAMPLES. The ratio must not exceed
  // kMaxRatio, or src would overflow; AXSetVoiceSrc and AXSetVoiceSrcRatio see to that.
  const u32 fresh = static_cast<u32>((u64(frac) + u64(ratio) * AX_FRAME_SAMPLES) >> 16);
  s16 src[kSourceMax];
  // The two samples kept from the last frame come first and the new ones follow from index 2, so
  // interpolation runs across the frame boundary and src[i + 1] stays within what was filled.
  src[0] = pb.src.last_samples[0];
  src[1] = pb.src.last_samples[1];
  const bool running = pb.state == AX_PB_STATE_RUN;
  if (!running)
    std::fill(src + 2, src + 2 + fresh, s16(0));
  else if (pb.addr.format == AX_PB_FORMAT_ADPCM)
    decode_adpcm(pb, src + 2, fresh);
  else
    decode_pcm(pb, src + 2, fresh);
  // The converter runs two samples behind the decoder: a voice that ended plays them out.
  h.drain = running && pb.state != AX_PB_STATE_RUN;

  f32 gl = h.gain[0], gr = h.gain[1];
  const f32 dl = (h.target[0] - gl) * (1.0f / AX_FRAME_SAMPLES);
  const f32 dr = (h.target[1] - gr) * (1.0f / AX_FRAME_SAMPLES);
  // A voice that is silent and stays so skips the mixing, but it was decoded above and its
  // position still advances, so it is in the right place when it becomes audible.
  if (gl != 0.0f || gr != 0.0f || dl != 0.0f || dr != 0.0f) {
    for (u32 j = 0; j < AX_FRAME_SAMPLES; j++) {
      const u32 i = frac >> 16;
      const s32 s0 = src[i], s1 = src[i + 1];
      // The step between two samples (up to 65,535) times the fraction overflows 32 bits.
      const f32 s = static_cast<f32>(s0 + ((s64(s1 - s0) * (frac & 0xFFFF)) >> 16));
      gl += dl;
      gr += dr;
      mix[2 * j] += s * gl;
      mix[2 * j + 1] += s * gr;
      frac += ratio;
    }
  }
  // Set exactly, so that rounding in the added steps does not build up from frame to frame.
  h.gain[0] = h.target[0];
  h.gain[1] = h.target[1];
  // Computed from the stored fraction, because the local frac has not moved when mixing was
  // skipped.
  pb.src.currentAddressFrac =
      static_cast<u16>((pb.src.currentAddressFrac + u64(ratio) * AX_FRAME_SAMPLES) & 0xFFFF);
  // The next frame starts fresh samples further on, so these two become its src[0] and src[1]. If
  // fresh is 0, the history stays as it was.
  pb.src.last_samples[0] = src[fresh];
  pb.src.last_samples[1] = src[fresh + 1];
}

// Needs v.index to be set already. The ratio becomes 1.0, and the zero gains make a newly acquired
// voice fade in over its first frame.
void reset_voice(AXVPB& v) {
  std::memset(&v.pb, 0, sizeof v.pb);
  v.pb.src.ratioHi = 1;
  VoiceHost& h = g_ax.host[v.index];
  h.gain[0] = h.gain[1] = h.target[0] = h.target[1] = 0.0f;
  h.drain = false;
}

}  // namespace

// ---- The audio frame -------------------------------------------------------------------------

void ax_run_frame(s16* out) {
  f32 mix[2 * AX_FRAME_SAMPLES] = {};
  BOOL level = OSDisableInterrupts();
  // Called before the voices are rendered, so what the callback sets is heard in this same frame.
  // It runs with interrupts disabled.
  if (g_ax.callback) g_ax.callback();
  for (u32 i = 0; i < AX_MAX_VOICES; i++) {
    AXVPB& v = g_ax.vpb[i];
    if (v.priority != AX_PRIORITY_FREE && (v.pb.state == AX_PB_STATE_RUN || g_ax.host[i].drain))
      render_voice(v, g_ax.host[i], mix);
  }
  ai_count_frame();
  OSRestoreInterrupts(level);
  // Without a buffer the voices have still advanced and the frame has been counted. The sum is
  // clamped only here, so loud voices can cancel each other before clipping.
  if (out)
    for (u32 i = 0; i < 2 * AX_FRAME_SAMPLES; i++) out[i] = clamp16(std::lrint(mix[i]));
}

// ---- Library -------------------------------------------------------------------------------

void AXInit() { AXInitEx(0); }

void AXInitEx(u32) {
  BOOL level = OSDisableInterrupts();
  const bool first = !g_ax.initialised;
  if (first) {
    for (u32 i = 0; i < AX_MAX_VOICES; i++) {
      g_ax.vpb[i].index = i;
      g_ax.vpb[i].priority = AX_PRIORITY_FREE;
      reset_voice(g_ax.vpb[i]);
    }
    g_ax.initialised = true;
  }
  OSRestoreInterrupts(level);
  // Comes last and only on the first call: the device may ask for frames at once, from its own
  // thread, and the voices must be ready by then.
  if (first) ai_start_device();
}

BOOL AXIsInit() { return g_ax.initialised ? TRUE : FALSE; }
void AXSetMode(u32 mode) { g_ax.mode = mode; }
u32 AXGetMode() { return g_ax.mode; }

AXUserCallback AXRegisterCallback(AXUserCallback callback) {
  BOOL level = OSDisableInterrupts();
  AXUserCallback old = g_ax.callback;
  g_ax.callback = callback;
  OSRestoreInterrupts(level);
  return old;
}

// Takes the first free voice, or else steals the one with the lowest priority strictly below the
// request. Among equals the one held longest goes: of two acquired 7th and 10th, the 7th. When all
// are held at the requested priority or above, the result is null.
AXVPB* AXAcquireVoice(u32 priority, AXVoiceCallback callback, u32 userContext) {
  if (priority < AX_PRIORITY_MIN) return nullptr;
  priority = std::min(priority, AX_PRIORITY_MAX);
  BOOL level = OSDisableInterrupts();
  AXVPB* pick = nullptr;
  for (AXVPB& v : g_ax.vpb)
    if (v.priority == AX_PRIORITY_FREE) {
      pick = &v;
      break;
    }
  if (!pick) {
    for (AXVPB& v : g_ax.vpb) {
      if (v.priority >= priority) continue;
      if (!pick || v.priority < pick->priority ||
          (v.priority == pick->priority &&
           g_ax.host[v.index].acquired < g_ax.host[pick->index].acquired))
        pick = &v;
    }
    if (pick && pick->callback) {
      // The owner is told before the reset, so it can still see the voice's old parameters. The
      // callback is cleared first, so it cannot be called twice for one loss. Whatever it changes
      // in the parameter block is wiped by the reset below.
      AXVoiceCallback lost = pick->callback;
      pick->callback = nullptr;
      lost(pick);
    }
  }
  if (pick) {
    reset_voice(*pick);
    pick->priority = priority;
    pick->callback = callback;
    pick->userContext = userContext;
    g_ax.host[pick->index].acquired = ++g_ax.acquisitions;
  }
  OSRestoreInterrupts(level);
  return pick;
}

// The owner's callback is not called here; it reports only voices lost to another request.
void AXFreeVoice(AXVPB* vpb) {
  if (!vpb) return;
  BOOL level = OSDisableInterrupts();
  reset_voice(*vpb);
  vpb->priority = AX_PRIORITY_FREE;
  vpb->callback = nullptr;
  vpb->userContext = 0;
  OSRestoreInterrupts(level);
}

namespace {
// Every setter changes the block with interrupts disabled, so a frame sees all or nothing.
template <class F>
void with_voice(AXVPB* vpb, F&& f) {
  if (!vpb) return;
  BOOL level = OSDisableInterrupts();
  f(vpb->pb);
  OSRestoreInterrupts(level);
}
}  // namespace

void AXSetVoicePriority(AXVPB* vpb, u32 priority) {
  if (!vpb || priority < AX_PRIORITY_MIN) return;
  BOOL level = OSDisableInterrupts();
  // A free voice stays free, since giving it a priority here would take it out of the pool without
  // an owner.
  if (vpb->priority != AX_PRIORITY_FREE) vpb->priority = std::min(priority, AX_PRIORITY_MAX);
  OSRestoreInterrupts(level);
}

void AXSetVoiceState(AXVPB* vpb, u16 state) {
  with_voice(vpb, [&](AXPB& pb) { pb.state = state ? AX_PB_STATE_RUN : AX_PB_STATE_STOP; });
}
void AXSetVoiceType(AXVPB* vpb, u16 type) {
  with_voice(vpb, [&](AXPB& pb) { pb.type = type; });
}
void AXSetVoiceAddr(AXVPB* vpb, const AXPBADDR* addr) {
  with_voice(vpb, [&](AXPB& pb) { pb.addr = *addr; });
}
void AXSetVoiceLoop(AXVPB* vpb, u16 loop) {
  with_voice(vpb, [&](AXPB& pb) { pb.addr.loopFlag = loop ? 1 : 0; });
}
void AXSetVoiceLoopAddr(AXVPB* vpb, u32 address) {
  with_voice(vpb, [&](AXPB& pb) { pb.addr.loopAddress = address; });
}
void AXSetVoiceEndAddr(AXVPB* vpb, u32 address) {
  with_voice(vpb, [&](AXPB& pb) { pb.addr.endAddress = address; });
}
void AXSetVoiceCurrentAddr(AXVPB* vpb, u32 address) {
  with_voice(vpb, [&](AXPB& pb) { pb.addr.currentAddress = address; });
}
void AXSetVoiceAdpcm(AXVPB* vpb, const AXPBADPCM* adpcm) {
  with_voice(vpb, [&](AXPB& pb) { pb.adpcm = *adpcm; });
}
void AXSetVoiceAdpcmLoop(AXVPB* vpb, const AXPBADPCMLOOP* loop) {
  with_voice(vpb, [&](AXPB& pb) { pb.adpcmLoop = *loop; });
}
void AXSetVoiceSrc(AXVPB* vpb, const AXPBSRC* src) {
  with_voice(vpb, [&](AXPB& pb) {
    pb.src = *src;
    // Capped because render_voice sizes its source buffer for this ratio: 5.5 becomes 4.0.
    if ((u32(pb.src.ratioHi) << 16 | pb.src.ratioLo) > (kMaxRatio << 16)) {
      pb.src.ratioHi = kMaxRatio;
      pb.src.ratioLo = 0;
    }
  });
}
void AXSetVoiceSrcRatio(AXVPB* vpb, f32 ratio) {
  const f32 r = ratio > 0.0f ? std::min(ratio, static_cast<f32>(kMaxRatio)) : 0.0f;  // NaN: 0
  // A ratio of 1.5 becomes 0x18000, stored as 1 and 0x8000.
  const u32 fixed = static_cast<u32>(r * 65536.0f);
  with_voice(vpb, [&](AXPB& pb) {
    pb.src.ratioHi = static_cast<u16>(fixed >> 16);
    pb.src.ratioLo = static_cast<u16>(fixed & 0xFFFF);
  });
}

void AXSetVoiceMixGains(AXVPB* vpb, f32 left, f32 right) {
  if (!vpb) return;
  BOOL level = OSDisableInterrupts();
  g_ax.host[vpb->index].target[0] = left;
  g_ax.host[vpb->index].target[1] = right;
  OSRestoreInterrupts(level);
}
