// ax_local.h -- what the voice library and the audio output devices share inside the platform.
#pragma once

#include "platform/types.h"

// Runs one audio frame: the frame callback, then every running voice mixed into out
// (AX_FRAME_SAMPLES interleaved stereo pairs; null discards them). Any thread.
void ax_run_frame(s16* out);
// Starts the chosen output device (AXInit, once).
void ai_start_device();
// Counts a frame run (inside ax_run_frame, interrupts disabled).
void ai_count_frame();
