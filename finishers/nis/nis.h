// nis.h -- in-game cinematics: the 128 event bits that cinematic scripts and the adventure's
// conversations synchronise on, the wait override, the scriptable runner of a cinematic's scene
// function, the skip watcher that moves the runner into its cancel function, and the relic drop
// and unlock screen of the adventure story.
#pragma once

#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"

struct rvobj;
struct fake_bone_matcher;

constexpr s32 PID_NIS_RUNNER = 0x900c;
constexpr s32 PID_NIS_SKIP = 0x901a;
constexpr s32 PID_RELIC_DROP = 0x902e;
constexpr s32 PID_UNLOCK_FADE = 0x9031;
constexpr s32 PRIORITY_NIS = 31;

constexpr s32 NIS_EVENT_COUNT = 128;
constexpr s32 NIS_SKIP_TEXT_ID = 0x900f;
constexpr u32 NIS_SKIP_STRING = (1u << 16) | 1u;  // the first text of script slot 0's bank
constexpr s32 NIS_SKIP_FONT = 6;
constexpr s32 NIS_SKIP_Y = 417;
constexpr s32 NIS_SKIP_LAYER = 14;
constexpr s32 NIS_SKIP_ROW = 6;  // the switch row that skips (the right pad's lower button)

constexpr s32 RELIC_DROP_SOUND = 6025;
constexpr f32 RELIC_DROP_VOLUME = 2.0f;
constexpr f32 RELIC_REST_HEIGHT = 1.4f;
constexpr f32 RELIC_DROP_STEP = 0.005f;
constexpr f32 RELIC_UPRIGHT_SHARE = 0.025f;

constexpr s32 UNLOCK_SCREEN_ID = 0x7f01;
constexpr s32 UNLOCK_SCREEN_LAYER = 14;
constexpr s32 UNLOCK_ART_SLOT = 0x10005;
constexpr s32 UNLOCK_TEXT_FONT = 9;
constexpr s32 UNLOCK_SHOW_TICKS = 180;
constexpr s32 UNLOCK_FADE_DELAY = 60;

// The runner's payload.
struct nis_runner_pdata {
  rvhdr hdr;
  s32 cancel;  // function number of the cancel function; 0 none
  s32 scene;   // function number of the scene
  addr32<cmo> script;
};
static_assert(sizeof(nis_runner_pdata) == 20);

// The relic drop's payload.
struct relic_drop_pdata {
  rvhdr hdr;
  item relic;
  RVQUAT rotation;
};
static_assert(sizeof(relic_drop_pdata) == 8 + 8 + 16);

// Event n is bit n mod 32 of word n / 32.
extern u32 nis_event_list[NIS_EVENT_COUNT / 32];
// While non-zero every wait keeps waiting, whatever the bits say, until its tick limit runs out.
extern s32 nis_wait_override;

// ---- Running a cinematic ---------------------------------------------------------------------
// Clears the events and the override, pushes the cut-scene game state and starts the runner on
// the scene function (cancel 0: no cancel function). The state stays pushed even when the runner
// cannot be made: the script's nis_end pops it.
void nis_init(cmo* script, s32 scene, s32 cancel);
// 1 when no runner lives, else 0.
s32 nis_scene_done();
// Pops the game state and destroys the runner with its skip watcher.
void nis_end();
f32 p_run_nis_scene();
f32 p_run_nis_cancel_function();

// ---- Events ----------------------------------------------------------------------------------
// Events outside 0..127 are ignored: nothing is set, and a wait for one only runs out its limit.
void nis_signal_event(s32 event);
// Returns once the event is set and the override is off; limit 0 returns at once, a positive
// limit waits at most that many ticks, a negative one for ever. Sleeps the calling process a tick
// at a time; a caller that cannot sleep where it stands gets one look and returns.
void nis_wait_for_event(s32 event, s32 limit);
void nis_clear_event_list();  // the bits and the override
void nis_set_wait_override(s32 on);
s32 nis_event_is_set(s32 event);

// ---- Skipping --------------------------------------------------------------------------------
// With a runner that has a cancel function, starts the skip watcher (owned by the runner); in
// any case turns the controllers on.
void nis_show_cancel_message();
f32 p_init_skip_nis();
f32 p_check_skip_nis();

// ---- The adventure story ---------------------------------------------------------------------
// Takes the relic off the fake bone matcher that held it (without destroying it), destroys the
// matcher, and lets the relic sink upright to its resting height.
void release_thalmirite(rvobj* relic, fake_bone_matcher* matcher);
f32 p_drop_thalmirite();
// Shows the unlock pictures and the index's text, fades in, waits 180 ticks and starts the fade
// that removes them. Sleeps the calling process.
void show_odrevan_unlock_screen(s32 index);
f32 p_fade_fullscreen_image();

// ---- The adventure's ending
// ----------------------------------------------------------------------
constexpr s32 TARVEL_ENDING_ARENA_ROW = 34;
constexpr s32 TARVEL_ENDING_ANIM_SLOT = 0x50014;
constexpr s32 TARVEL_ENDING_FIRST_ANIM = 10;  // the cut scene's entries of the arena's table
constexpr const char* TARVEL_ENDING_ANIMS = "tarvel_ending_anims.sec";
constexpr const char* TARVEL_ENDING_ART = "unlock_screen.sec";
constexpr u32 TARVEL_ENDING_DIALOG_BANK = 0x20000;  // the string bank of script slot 1
constexpr s32 TARVEL_ENDING_HERO = 25, TARVEL_ENDING_MASTER = 29;
constexpr s32 TARVEL_ENDING_SOUND_BANKS = 8;
constexpr s32 TARVEL_ENDING_SCENE = 1;  // the arena script's function of the cut scene
constexpr s32 TARVEL_ENDING_UNLOCKED_CHARACTER = 25;
constexpr s32 TARVEL_ENDING_STORY_FLAG = 4;
// The adventure's top-level process at its end: the arena and the two fighters set up, the
// arena script's cut scene played, then the wrap-up.
f32 p_tarvel_ending();
// Both fighters gone, the hero unlocked in player 1's profile, the story flag set, the profile
// saved, and the jump to the credits (in the menus' mode, as the menu's own credits run).
void tarvel_ending_wrap_up();

// Fills scene/cmds' service of the cinematic command and binds the cinematic commands.
void nis_install();
