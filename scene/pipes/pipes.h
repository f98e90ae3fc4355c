// pipes.h -- the engine's material pipelines: the pipeline each atomic of a loaded model gets
// from its pipeline id, the material set-up by material pipeline id with texture scrolling, and
// the record of the graphics set-up last made, which the frame's render resets so that the next
// draw sets the graphics state again.
#pragma once

#include "renderkit/rwdraw.h"

struct rvobj;

// Pipeline ids of atomics (the pipeline word of their Rvsobj data); 0 keeps the renderer's own.
enum : u32 {
  RV_PIPE_SPECSKIN = 0x300,  // the specular skin pipeline
  RV_PIPE_SKIN_A = 0x301,    // the kit's skinned pipeline
  RV_PIPE_SKIN_B = 0x302,
  RV_PIPE_SKIN_COARSE = 0x303,  // skinned, coarser fixed-point positions
  RV_PIPE_DEFAULT_A = 0x304,    // the default pipeline, float positions
  RV_PIPE_DEFAULT_B = 0x305,
  RV_PIPE_DEFAULT_C = 0x306,
};
// Bit of a material's Rvmaterial id word: the material scrolls its texture coordinates.
constexpr u32 RVMATERIAL_UV_SCROLL = 0x10000000u;

// The graphics set-up last made by a material pipeline, and the one before; setting the current
// one to 0 (after moving it to the last) makes the next draw set the graphics state again.
extern u32 curr_pipeline_used;
extern u32 last_pipeline_used;
// last := current, current := 0.
void forget_pipeline_state();

// Gives each atomic of a freshly loaded model its pipeline: by its pipeline id when it has one,
// else texture scrolling on the scrolling materials of an unskinned single-morph-target atomic.
void GCNSetupNonRenderwarePipeline(RpClump* clump, rvobj* object);
// The pipeline and material set-up of one atomic by its pipeline id and its materials' ids.
void SetupRVPipelinesOnAtomic(RpAtomic* atomic, rvobj* object);
