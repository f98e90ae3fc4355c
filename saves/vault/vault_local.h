// vault_local.h -- what the vault's sources share: the mode's process data and the steps of the
// scene and the show that the controls call.
#pragma once

#include "kernel/section/section.h"
#include "saves/vault/vault.h"

struct rvpdata_screen_obj;
struct rvpdata_string_obj;

constexpr sec_slot_handle OSSARY_SCREEN_SLOT = 0x140066;
constexpr sec_slot_handle OSSARY_PRIZE_SLOT = 0x150067;
constexpr sec_slot_handle OSSARY_THUMB_SLOT = 0x150068;
constexpr s32 PRIZE_ART_FILE_BASE = 1002;
constexpr s32 PID_SINGLE_FOOTSTEP = 0x8242;
constexpr s32 PID_RUNNING_FOOTSTEPS = 0x8243;
constexpr s32 PID_COUNTING_SOUND = 0x8246;
constexpr s32 PID_RANDOM_NOISE = 0x823E;
constexpr s32 PID_FADE_FOG = 0x823F;
constexpr s32 OSSARY_LABEL_REFRESHES = 3;  // one per label effect
constexpr s32 OSSARY_HUD_ID = 0x830F;      // the vault's pictures
constexpr s32 OSSARY_TEXT_ID = 0x8310;     // and texts
constexpr s32 PRIZE_TEXT_ID = 0xA00F;      // the prize's caption and blurb

// The vault mode's process data.
struct ossary_pdata_t {
  rvhdr hdr;
  s32 port;     // the menu player's pad port
  s32 refresh;  // the visible rows are rebuilt on the next loop pass
  s32 row, column;
  rvpdata_screen_obj* prize_pictures[2];
  item award_notice[4];  // top, left, right, bottom
  item award_frame;
  item open_button, exit_button;
  item wallet_panel[2];
  item wallet_counts[CURRENCY_KINDS];
  item wallet_glyph, key_glyph, wallet_hint, key_hint;
  s32 label_refresh;  // label effect updates that still re-place their particles
  s32 at_edge;        // the last step was refused at the grid's edge
  ossary_latch latch;
  ossary_wallet wallet;
  ossary_keys keys;
  s32 key_coffin;  // item of the next coffin a held key opens; 0 = none
  player_profile* profile;
  tarvel_profile* tarvel;
  noise_bag noises;
  ossary_layout layout;    // the cells last laid out
  item visitor_anim;       // the visitor's animation data
  item visitor_anim_proc;  // and its process
  s32 footstep_slot;       // 0 or 1: the visitor's next footstep frame
  char wallet_text[CURRENCY_KINDS][PROFILE_VALUE_TEXT];
  char key_text[64];
};

extern ossary_pdata_t* ossary_pdata;

// The item table of the vault's bundle, read once per visit; freed on leaving.
s32 ossary_read_item_table();
void ossary_free_item_table();
// The process data cleared and bound to the menu player.
void ossary_init_pdata(ossary_pdata_t* d);
// Builds the scene, reads the item table and lays out the cells (the arena's models where they
// exist), the noise process; stops what it started.
void ossary_setup_scene(ossary_pdata_t* d);
// The arena's intro camera run under the fade from black, the camera turned on.
void play_ossary_intro();
void ossary_stop_scene(ossary_pdata_t* d);
// Lays out the visible cells again and places the instances and labels.
void ossary_refresh_rows(ossary_pdata_t* d);
// The coffin-opening show after a purchase, in the vault's loop process; pays a currency prize.
void p_move_camera_and_open_coffin_body(ossary_pdata_t* d, const coffin_item& it);
void ossary_pay_currency_prize(ossary_pdata_t* d, const coffin_item& it);
s32 ossary_buy(ossary_pdata_t* d);
// The visitor's monitor (wait and elapsed 0), and the end of the monitor, the visitor and his
// animation when the vault closes.
void start_ossary_visitor_monitor();
// The fog layer's fade (pid 0x823F): step -8 from 255 down to 7, +8 from 0 up to 248, one alpha a
// tick into ossary_fog_alpha.
extern s32 ossary_fog_alpha;
void start_fog_fade(s32 step);
void stop_ossary_visitor();
