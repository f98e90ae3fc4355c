// mix.h -- the console's mixer library on this host: one channel per voice with input level,
// fader, pan, surround pan and the two auxiliary sends, turned into the voice's output gains
// once per audio frame.
#pragma once

#include "platform/sdl/ax.h"

// Sound modes of the console's settings.
constexpr u32 MIX_SOUND_MODE_MONO = 0;
constexpr u32 MIX_SOUND_MODE_STEREO = 1;
constexpr u32 MIX_SOUND_MODE_SURROUND = 2;
constexpr u32 MIX_SOUND_MODE_DPL2 = 3;

// Levels are tenths of a decibel; -904 and below is silence. Pan runs 0 (left) to 127 (right),
// surround pan 0 (behind) to 127 (front). This host mixes stereo: the auxiliary sends are kept
// but feed no effect, and a sound behind the listener is lowered by up to 3 dB.
constexpr int MIX_DB_SILENT = -904;

void MIXInit();
// The console's sound-mode setting (stereo on this host until changed).
void MIXSetSoundMode(u32 mode);
u32 MIXGetSoundMode();

// Starts the voice's channel; the settings reach the voice at the next MIXUpdateSettings.
void MIXInitChannel(AXVPB* vpb, u32 mode, int input, int auxA, int auxB, int pan, int span,
                    int fader);
// Ends the voice's channel: its output gains become 0.
void MIXReleaseChannel(AXVPB* vpb);

void MIXSetInput(AXVPB* vpb, int dB);
void MIXSetAuxA(AXVPB* vpb, int dB);
void MIXSetAuxB(AXVPB* vpb, int dB);
void MIXSetFader(AXVPB* vpb, int dB);
void MIXSetPan(AXVPB* vpb, int pan);    // clamped to 0..127
void MIXSetSPan(AXVPB* vpb, int span);  // clamped to 0..127
int MIXGetFader(AXVPB* vpb);
int MIXGetPan(AXVPB* vpb);
int MIXGetSPan(AXVPB* vpb);

// Turns every changed channel's settings into its voice's output gains (from the audio-frame
// callback, or any thread).
void MIXUpdateSettings();
