// streambuffer.cpp -- streamed sound buffers: a ring in auxiliary memory refilled from the wave
// file ahead of the voice, and the voice following from the audio frame that keeps the voice's
// end and loop addresses on loaded blocks, lets it fall silent when data is late and resumes
// it at the next loaded block.
//
// Blocks are counted in play order from the start ("seq"), across loops of the wave: seq s is
// block s % totalBlocks of the wave and lives in ring slot s % period. A wave that fits the ring
// is loaded once and loops in place (period = totalBlocks); a larger one streams through the
// ring (period = ring blocks). Blocks [seqFree, seqLoaded) are in the ring; the voice plays in
// seqFree and is never let past the end of seqEnd unless the block after it is loaded.

#include <algorithm>
#include <climits>

#include "audio/hsl/hsl_local.h"
#include "audio/hsl/soundbuffer_local.h"
#include "audio/hsl/stream_local.h"
#include "platform/os.h"

namespace {

constexpr u32 kFileBlock = 0x4000;  // one read unit of the file: 16 KB
constexpr u8 kStreamPriority = 16;
constexpr u32 kStartingBlocks = 3;    // at most 48 KB before the voice starts
constexpr u32 kAcquirePriority = 20;  // above ordinary waves (15): never taken by them
constexpr u32 kRunPriority = 25;
constexpr u32 kSeqAll = UINT_MAX;  // every block is loaded (a wave that fits the ring)

u32 silence_nibble() { return g_hslSilenceStart * 2; }

bool in_silence(u32 nibble) {
  return nibble >= g_hslSilenceStart * 2 && nibble < g_hslSilenceEnd * 2;
}

u32 log2_of(u32 v) {
  u32 s = 0;
  while ((1u << s) < v) s++;
  return s;
}

}  // namespace

SoundBuffer* SoundBuffer::CreatePlayableStreamBuffer(_hslBank* bank, _ConsoleFileEntry* entry) {
  SBPlayable_Stream* b = new SBPlayable_Stream;
  if (!b) return nullptr;
  b->Link();
  b->Setup(bank, entry);
  b->wantRing = true;
  b->PrepForPlay();
  return b;
}

void SBPlayable_Stream::Setup(_hslBank* b, _ConsoleFileEntry* e) {
  bank = b;
  entry = e;
  ResetStream();
  file = bank->waveFile;
  dataOffset = entry->offset1;
  const SPSoundEntry* sp = SPGetSoundEntry(entry->table1, 0);
  if (entry->stereo) {
    blockSize = entry->offset2 - entry->offset1;  // the interleave block
    const u32 rounded = (entry->size + blockSize - 1) / blockSize * blockSize;
    dataSize = rounded * 2;
  } else {
    blockSize = kFileBlock;
    dataSize =
        (entry->size + HSL_STREAM_MONO_ALIGN - 1) / HSL_STREAM_MONO_ALIGN * HSL_STREAM_MONO_ALIGN;
  }
  blockShift = log2_of(blockSize);
  ringSize = hslStreamCache_GetSizeBuffer();
  ringBlocks = ringSize / blockSize;
  const u32 blockNibbles = 2 * blockSize;
  totalBlocks = sp->endAddr / blockNibbles + 1;
  finalEndNibble = sp->endAddr & (blockNibbles - 1);
  fitsRing = totalBlocks <= ringBlocks;
}

void SBPlayable_Stream::ResetStream() {
  prepared = playRequested = playLoop = voiceStarted = starving = failed = false;
  ring[0] = ring[1] = 0;
  seqRequested = seqLoaded = seqFree = seqEnd = 0;
  endSet = loopPending = false;
  requestId = requestFirstSeq = requestBlocks = requestBytes = requestLanded = 0;
  stalls = passes = requestsMade = 0;
}

s32 SBPlayable_Stream::BlocksStillToLoad() const {
  if (fitsRing) return -1;
  return Looping() ? static_cast<s32>(totalBlocks)
                   : static_cast<s32>(totalBlocks - std::min(seqRequested, totalBlocks));
}

s32 SBPlayable_Stream::PrepForPlay() {
  if (prepared) return 0;
  if (stopping) return -1;  // a cancelled read has not reported back yet
  const int channels = GetNumChannels();
  for (int c = 0; c < channels; c++) {
    ring[c] = hslStreamCache_GetStreamBuffer();
    if (!ring[c]) {
      for (int k = 0; k < c; k++) hslStreamCache_ReleaseBuffer(ring[k]);
      ring[0] = ring[1] = 0;
      if (requestId) hslStreamFile_CancelRequest(requestId, FALSE);
      requestId = 0;
      return -1;
    }
  }
  prepared = true;
  return 0;
}

BOOL SBPlayable_Stream::IsReadyToPlay() {
  if (!prepared) return FALSE;
  const u32 first = std::min({kStartingBlocks, totalBlocks, ringBlocks});
  return (seqLoaded >= first || failed) ? TRUE : FALSE;
}

u32 SBPlayable_Stream::RingNibble(int channel, u32 seq) const {
  return ring[channel] * 2 + Slot(seq) * 2 * blockSize;
}

// ---- Loading (main thread) -------------------------------------------------------------------

void hslStreamChunkArrived(void* buffer, s32 offset, u32 size, s32 error, BOOL /*last*/,
                           void* user) {
  SBPlayable_Stream* s = static_cast<SBPlayable_Stream*>(user);
  hslInterruptsOff off;
  if (error == HSL_STREAM_ERROR_CANCELLED) {
    s->stopping = false;
    return;
  }
  if (error != 0) {
    s->requestId = 0;
    s->FailStream("read error");
    return;
  }
  s->ChunkArrived(static_cast<const u8*>(buffer), static_cast<u32>(offset), size);
}

void hslStreamPieceLanded(ARQRequest* request) {
  hslArqRequest* r = reinterpret_cast<hslArqRequest*>(request);
  SBPlayable_Stream* s = static_cast<SBPlayable_Stream*>(r->owner);
  const u32 bytes = request->length;
  const u32 id = request->owner;
  if (r->user)
    i_ARQCALLBACK_ReturnArqAndUserStreamBuffer(request);
  else
    i_ARQCALLBACK_ReturnArq(request);
  s->arqInFlight--;
  if (id == s->requestId) s->PieceLanded(bytes);
}

void SBPlayable_Stream::FailStream(const char* why) {
  hslDebugPrintf("HSL ERROR: stream of wave entry at 0x%08x stops loading: %s\n",
                 entry ? entry->offset1 : 0, why);
  failed = true;
}

void SBPlayable_Stream::QueueNextRead() {
  u32 first, n, bytes;
  {
    hslInterruptsOff off;  // the audio frame moves seqFree on
    if (!prepared || failed || requestId || stopping) return;
    if (!Looping() && seqRequested >= totalBlocks) return;
    const u32 inRing = seqRequested - seqFree;
    const u32 room = fitsRing ? (seqRequested < totalBlocks ? totalBlocks - seqRequested : 0)
                              : (inRing < ringBlocks ? ringBlocks - inRing : 0);
    if (room == 0) return;
    first = seqRequested;
    const u32 waveBlock = first % totalBlocks;
    n = std::min(room, totalBlocks - waveBlock);
    if (!voiceStarted) n = std::min(n, kStartingBlocks);
    bytes = std::min(n * kFileBlock, dataSize - waveBlock * kFileBlock);
  }
  const u32 id = hslStreamFile_QueueRequest(file, dataOffset + (first % totalBlocks) * kFileBlock,
                                            bytes, kStreamPriority, hslStreamChunkArrived, this);
  if (!id) return;  // every read record is taken: next tick
  hslInterruptsOff off;
  requestId = id;
  requestFirstSeq = first;
  requestBlocks = n;
  requestBytes = bytes;
  requestLanded = 0;
  seqRequested = first + n;
  requestsMade++;
}

// A chunk of the request: cut at block boundaries, each piece copied to its ring block.
// Stereo file blocks hold the left channel's block, then the right one's.
void SBPlayable_Stream::ChunkArrived(const u8* data, u32 offset, u32 size) {
  if (failed) {
    hslStreamFile_ReturnBuffer_FromInterrupt(const_cast<u8*>(data));
    return;
  }
  const int channels = GetNumChannels();
  u32 done = 0;
  while (done < size) {
    const u32 at = offset + done;      // byte of the request
    const u32 piece = at / blockSize;  // block-sized piece of the request
    const int channel = channels == 2 ? static_cast<int>(piece & 1) : 0;
    const u32 seq = requestFirstSeq + (channels == 2 ? piece / 2 : piece);
    const u32 within = at % blockSize;
    const u32 n = std::min(size - done, blockSize - within);
    if (within == 0) firstByte[channel][Slot(seq)] = data[done];
    hslArqRequest* r = hslGetArqRequest();
    if (!r) {
      // Dropped: the stream ends at the data it has.
      FailStream("no transfer request free");
      hslStreamFile_ReturnBuffer_FromInterrupt(const_cast<u8*>(data));
      return;
    }
    const bool lastPiece = done + n == size;
    r->owner = this;
    r->user = lastPiece ? const_cast<u8*>(data) : nullptr;
    DCFlushRange(const_cast<u8*>(data + done), n);
    arqInFlight++;
    ARQPostRequest(&r->arq, requestId, ARQ_TYPE_MRAM_TO_ARAM, ARQ_PRIORITY_HIGH,
                   addr_to_word(data + done), ring[channel] + Slot(seq) * blockSize + within, n,
                   hslStreamPieceLanded);
    done += n;
  }
}

void SBPlayable_Stream::PieceLanded(u32 bytes) {
  requestLanded += std::min(bytes, requestBytes - requestLanded);
  const u32 blocks = requestLanded >= requestBytes ? requestBlocks : requestLanded / kFileBlock;
  const u32 loaded = requestFirstSeq + blocks;
  if (fitsRing && loaded >= totalBlocks)
    seqLoaded = kSeqAll;
  else
    seqLoaded = std::max(seqLoaded, loaded);
  if (requestLanded >= requestBytes) requestId = 0;
}

void SBPlayable_Stream::iUpdate_HslTick() {
  if (!prepared && wantRing) PrepForPlay();
  StopIfDonePlaying();
  if (!prepared) return;
  if (playRequested && !voiceStarted && IsReadyToPlay()) iPlayPrepped();
  QueueNextRead();
}

void SBPlayable_Stream::StopIfDonePlaying() {
  bool done;
  {
    hslInterruptsOff off;
    if (!(state & HSL_SB_PLAYING) || !voiceStarted) return;
    bool running = false;
    for (AXVPB* v : voice)
      if (v && v->pb.state == AX_PB_STATE_RUN) running = true;
    // Out of voices: the wave played its final block, or its data stopped coming for good.
    done = !voice[0] || (!running && ((!Looping() && endSet && IsFinal(seqEnd)) || failed));
  }
  if (done) Stop();
}

// ---- Playing ---------------------------------------------------------------------------------

s32 SBPlayable_Stream::Play(u32 flags) {
  if (state & HSL_SB_PAUSED) return iPlay(flags, kAcquirePriority, kRunPriority);
  if (state & HSL_SB_PLAYING) return -1;
  playLoop = flags & HSL_SB_PLAY_LOOP;
  playRequested = wantRing = true;
  state = HSL_SB_PLAYING | (playLoop ? HSL_SB_LOOPING : 0);
  if (!prepared && PrepForPlay() != 0) return 0;  // starts once a ring can be had
  return IsReadyToPlay() ? iPlayPrepped() : 0;
}

s32 SBPlayable_Stream::iPlayPrepped() {
  hslInterruptsOff off;
  if (!Loaded(0)) {  // the stream failed before its first block arrived
    state = HSL_SB_STOPPED;
    playRequested = false;
    return -1;
  }
  if (!AcquireVoices(kAcquirePriority, kRunPriority)) {
    hslDebugPrintf("HSL ERROR: no voice for a streamed wave\n");
    state = HSL_SB_STOPPED;
    playRequested = false;
    return -1;
  }
  for (int c = 0; c < GetNumChannels(); c++) {
    const SPSoundEntry* e = SPGetSoundEntry(c ? entry->table2 : entry->table1, 0);
    SetupVoice(c, e);
    AXSetVoiceType(voice[c], AX_PB_TYPE_STREAM);
    AXPBADDR addr = {};
    addr.format = AX_PB_FORMAT_ADPCM;
    addr.loopAddress = silence_nibble();
    addr.currentAddress = RingNibble(c, 0);
    addr.endAddress = addr.currentAddress;
    AXSetVoiceAddr(voice[c], &addr);
  }
  seqFree = 0;
  endSet = loopPending = false;
  iAX_FindNewEndBlock(0);
  SetLoopBlock();
  for (int c = 0; c < GetNumChannels(); c++) AXSetVoiceState(voice[c], AX_PB_STATE_RUN);
  voiceStarted = true;
  return 0;
}

s32 SBPlayable_Stream::Stop() {
  ReleaseVoices();
  if (requestId) {
    // Until the cancel reports back, the reads may still land in the ring.
    stopping = true;
    cancelledId = requestId;
    if (!hslStreamFile_CancelRequest(requestId, TRUE)) stopping = false;
  }
  wantRing = false;
  for (u32& r : ring)
    if (r) hslStreamCache_ReleaseBuffer(r);
  ResetStream();
  state = HSL_SB_STOPPED;
  return 0;
}

void SBPlayable_Stream::FreeResources() {
  Stop();
  // A cancel still on its way must not call back into a freed buffer.
  if (stopping) hslStreamFile_CancelRequest(cancelledId, FALSE);
  SoundBuffer_Data::FreeResources();
}

void SBPlayable_Stream::FreeObject() {
  FreeResources();
  Unlink();
  delete this;
}

// ---- Voice following (audio frame, interrupts disabled) ------------------------------------

void SBPlayable_Stream::iAX_FindNewEndBlock(u32 from) {
  u32 e = from;
  while (!IsFinal(e) && Slot(e) != Period() - 1 && Loaded(e + 1)) e++;
  if (endSet && e == seqEnd) return;
  seqEnd = e;
  endSet = true;
  loopPending = false;
  const u32 blockEnd = IsFinal(e) ? finalEndNibble : 2 * blockSize - 1;
  const AXPBADPCMLOOP noLoop = {};
  for (int c = 0; c < GetNumChannels(); c++) {
    AXSetVoiceEndAddr(voice[c], RingNibble(c, e) + blockEnd);
    AXSetVoiceLoopAddr(voice[c], silence_nibble());
    AXSetVoiceLoop(voice[c], 0);
    AXSetVoiceAdpcmLoop(voice[c], &noLoop);
  }
}

void SBPlayable_Stream::SetLoopBlock() {
  if (loopPending) return;
  const u32 next = seqEnd + 1;
  const bool waveLoop = IsFinal(seqEnd);
  if (waveLoop && !Looping()) return;  // the one-shot wave ends there
  if (!Loaded(next)) return;
  for (int c = 0; c < GetNumChannels(); c++) {
    const AXPBADPCMLOOP loop = {firstByte[c][Slot(next)], 0, 0};
    // Into the next block the decoder keeps its history; back to the wave's start it begins
    // afresh, as the data was made.
    AXSetVoiceType(voice[c], waveLoop ? AX_PB_TYPE_NORMAL : AX_PB_TYPE_STREAM);
    AXSetVoiceLoopAddr(voice[c], RingNibble(c, next) + 2);  // past the frame header
    AXSetVoiceAdpcmLoop(voice[c], &loop);
    AXSetVoiceLoop(voice[c], 1);
  }
  loopPending = true;
}

void SBPlayable_Stream::RestartAt(u32 seq) {
  for (int c = 0; c < GetNumChannels(); c++) {
    AXPBADPCM adpcm = voice[c]->pb.adpcm;
    adpcm.pred_scale = firstByte[c][Slot(seq)];
    if (IsFinal(seq - 1)) adpcm.yn1 = adpcm.yn2 = 0;  // the wave starts again
    AXSetVoiceAdpcm(voice[c], &adpcm);
    AXSetVoiceCurrentAddr(voice[c], RingNibble(c, seq) + 2);
  }
  seqFree = seq;
  iAX_FindNewEndBlock(seq);
  SetLoopBlock();
  for (int c = 0; c < GetNumChannels(); c++) AXSetVoiceState(voice[c], AX_PB_STATE_RUN);
  starving = false;
}

void SBPlayable_Stream::iUpdate_AXUser() {
  if (!(state & HSL_SB_PLAYING) || !voiceStarted || !voice[0]) return;
  const int channels = GetNumChannels();
  if (channels == 2 && !voice[1]) return;
  const u32 at = voice[0]->pb.addr.currentAddress;

  if (in_silence(at)) {
    // Out of data: the voice stopped at its end block.
    if (IsFinal(seqEnd) && !Looping()) return;
    starving = true;
    if (!failed && Loaded(seqEnd + 1)) {
      if (IsFinal(seqEnd)) passes++;
      RestartAt(seqEnd + 1);
    } else {
      stalls++;
    }
    return;
  }

  const u32 period = Period();
  const u32 slot = (at / 2 - ring[0]) >> blockShift;
  if (at / 2 < ring[0] || slot >= period) {
    HSL_INVARIANT_BROKEN("streamed voice outside its ring");
    return;
  }
  if (channels == 2) {
    const u32 at2 = voice[1]->pb.addr.currentAddress;
    if (in_silence(at2) || at2 / 2 < ring[1] || ((at2 / 2 - ring[1]) >> blockShift) != slot)
      return;  // the pair is crossing a block: next frame
  }
  const u32 seq = seqFree + (slot + period - Slot(seqFree)) % period;
  if (seq > seqEnd) {
    // The voice took the loop into the next block.
    if (IsFinal(seqEnd)) passes++;
    seqFree = seq;
    iAX_FindNewEndBlock(seq);
  } else {
    seqFree = seq;  // the blocks before it are free for loading
  }
  SetLoopBlock();
}
