// effects_local.h -- the board's special effects as the rest of the mode sees them: the attached
// effects that stay on a piece for some turns (protection markers, the cage), the walks that end
// or hide them, and the effect processes with their records.
#pragma once

#include "boardgame/boardgame.h"
#include "kernel/proc/rv_struct.h"

struct rvobj;

// An attached effect: one target of a piece's attachment list.
constexpr u8 RVC_ATTACH_EMITTER = 0x80;  // its emitter is paused when it ends
constexpr u8 RVC_ATTACH_OBJECT = 0x40;   // it has an object
constexpr u8 RVC_ATTACH_TIMED = 0x20;    // the side's monitor ends it after its expiry turn
constexpr u8 RVC_ATTACH_SOUND = 0x10;    // it has a looping tracked sound
constexpr u32 RVC_ATTACH_PROTECTION = 1, RVC_ATTACH_IMPRISONMENT = 2;
struct rv_chess_attached_effect {
  rvhdr hdr;
  u8 flags;  // RVC_ATTACH_*
  item object;
  u32 emitter;  // an effect handle
  item sound;   // the tracked sound
  u32 expiry_turn;
  u32 kind;  // RVC_ATTACH_*; also the effect number that starts it again
};

// Effect numbers of rv_chess_launch_special_fx.
constexpr u32 RVC_FX_COUNT = 33;
// Targets: the running spell's target cells 0 and 1, or the active piece.
constexpr s32 RVC_FX_SPELL_TARGET_0 = 0, RVC_FX_SPELL_TARGET_1 = 1, RVC_FX_ACTIVE_PIECE = 2;

constexpr s32 RVC_FX_PID = 0xC023;  // beams, rings and blasts
constexpr s32 RVC_FX_PRIORITY = 32;
constexpr s32 RVC_PIECE_FADE_PID = 0xC024;  // the single-piece fades
constexpr s32 RVC_FX_OBJECT_ID = 0xC01E;    // the effect models' object id
constexpr s32 RVC_CLOUD_OBJECT_ID = 0x6015;

// Whether the attachment lives and what it holds.
rv_chess_attached_effect* rv_chess_attachment(rvhdr* target);

// The piece's kind-1 attachments ended (a move, the attacker of a capture fight): emitters
// paused, sounds stopped and destroyed, objects and then the attachments destroyed.
void rv_chess_end_protections(rv_chess_piece* piece);
// One tick of the side monitor's watch over the piece's attachments: timed ones past their
// expiry turn end (a cage, kind 2, is kept: it is the side's); the objects of the others follow
// the piece's cell.
void rv_chess_update_attachments(rv_chess_piece* piece);
// The piece leaves its side: every attachment's emitter paused and sound ended; objects of all
// but kind 2 destroyed with their attachments (a cage's attachment marked for the end); the list
// emptied.
void rv_chess_release_attachments(rv_chess_piece* piece);
// The board hidden for a capture fight: emitters paused, sounds ended, objects hidden.
void rv_chess_hide_attachments(rv_chess_piece* piece);

// The effects that the entry starts; each ends silently when a model or process cannot be had.
void start_imprison_effect(rv_chess_piece* piece, s32 turns);
void start_protect_effect(rv_chess_piece* piece, s32 turns);
void start_gnd_light_beam_effect(const RVVECTOR& position, const char* model, s32 fade_step,
                                 s32 mode, f32 spread_max, f32 spread_initial, f32 spread_step,
                                 f32 spread_start, f32 rise_max, f32 rise_initial, f32 rise_step,
                                 f32 rise_start, f32 duration);
void start_magic_rings_effect(const RVVECTOR& position, const RVVECTOR& scale, const char* model,
                              s32 ticks, f32 initial_scale, f32 largest_scale, f32 fade_scale,
                              f32 scale_step);
void start_gnd_blast(rv_chess_piece* piece, const RVVECTOR& scale, u32 big, f32 initial_scale);
void rv_chess_do_smoke_effect();

// The processes: 1.0 again next tick, -1.0 the end.
f32 p_rv_chess_imprison();
f32 p_gnd_light_beam_fx();
f32 p_magic_rings_fx();
f32 p_gnd_blast();

// The records of the processes.
struct rv_chess_beam_pdata {
  rvhdr hdr;
  item model;
  u8 colour[4];
  f32 duration, age;
  f32 spread_start, spread_max, spread_step;
  f32 rise_start, rise_max, rise_step;
  s32 fade_step;
};
struct rv_chess_rings_pdata {
  rvhdr hdr;
  RVVECTOR position;
  s32 ticks_left;
  f32 largest_scale, fade_scale, scale_step;
  s32 alpha_step;
  u32 second_started;
  f32 initial_scale;
  RVVECTOR scale;
  item rings[2];
  s32 fade_counts[2];
  f32 growth_counts[2];
  u32 active[2];
};
struct rv_chess_blast_pdata {
  rvhdr hdr;
  item model;
  rv_chess_piece* piece;
  f32 growth_count;
  f32 largest_scale, fade_scale, scale_step;
  s32 alpha_step;
  s32 fade_count;
  u32 big;
};
// The imprisonment holds its attachment and cage by weak handles: the attachment may go with its
// piece's list before the process runs again.
struct rv_chess_imprison_pdata {
  rvhdr hdr;
  item attachment;
  rv_chess_piece* piece;
  item cage;
};
