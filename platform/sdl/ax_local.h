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
// In a run meant to repeat (replayed pads or a given seed), runs the audio frames that one video
// retrace at retrace_hz owes the SDL or null device; elsewhere does nothing.
void ai_host_step_retrace(f64 retrace_hz);
