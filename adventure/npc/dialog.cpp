// dialog.cpp -- spoken lines: the dialog box that types a line into two lines of 500 pixels at the
// lip sync's pace, the lip-sync process that steps an NPC's mouth texture through timed keys while
// its speech plays, lines of the region's dialog table spoken one at a time or picked at random,
// the NPC's talking animations while the box is up, and conversations in which the NPC's script
// and the hero's script hand the turn to each other through cinematic events.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "adventure/hero/hero.h"
#include "adventure/npc/npc.h"
#include "audio/game/game_sound.h"
#include "audio/hsl/hsl.h"
#include "fight/cams/cams.h"
#include "fight/game/game_info.h"
#include "finishers/nis/nis.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"
#include "scene/anim/rv_anim.h"
#include "scene/cmds/script_cmds.h"
#include "scene/twod/twod.h"

namespace {

constexpr s32 DIALOG_PRIORITY = 31;
constexpr s32 DIALOG_LAYER = 14;
constexpr s32 LIP_SYNC_PRIORITY = 31;
constexpr f32 KEY_TICKS_PER_SECOND = 60.0f;
constexpr s32 END_FRAMES = 10;           // animations play until this many frames before their end
constexpr s32 TALK_ANIM_MODE = 0x20003;  // a talking animation: held at its ends

// ---- The dialog box's 2D layer -----------------------------------------------------------------

f32 font_width(s32 font, const char* text) { return get_string_width_by_font_num(font, text); }
f32 font_line_height(s32 font) { return get_font_height(font); }
rvhdr* make_string_line(s32 font, const char* text, s32 x, s32 y) {
  load_font(font);
  rvpdata_string_obj* s = string_left_xy(DIALOG_STRING_ID, font, text, x, y, DIALOG_LAYER);
  return s ? &s->hdr : nullptr;
}
void set_string_line(rvhdr* line, s32 font, const char* text) {
  update_string_obj(reinterpret_cast<rvpdata_string_obj*>(line), font, text);
}
constexpr dialog_twod_hooks DEFAULT_TWOD = {font_width, font_line_height, make_string_line,
                                            set_string_line};

u32 play_sound(s32 id) { return u32(snd_req(id)); }
bool sound_playing(u32 handle) { return handle && hslSoundIsValid(hsl_sound_handle(handle)); }
void stop_sound(u32 handle) { snd_stop(hsl_sound_handle(handle)); }
constexpr lip_sync_sound_hooks DEFAULT_SOUND = {play_sound, sound_playing, stop_sound};

void vdestroy_dialog_pdata(rvhdr* object);
const rv_vtbl vtbl_dialog_pdata = {not_rvproc, is_rvpdata, not_rvsobj, not_rvmaterial,
                                   vdestroy_dialog_pdata};

// The destructor clears the speaker's talking bit and removes the lines.
void vdestroy_dialog_pdata(rvhdr* object) {
  auto* d = reinterpret_cast<dialog_pdata*>(object);
  object->instance = 0;
  if (tarvel_npc_struct* npc = find_npc_by_data(d->speaker)) npc->flags &= ~NPC_SPEAKING;
  for (item& line : d->lines) item_destroy(&line);
  rvhdr_memfree(object);
}

// Sleeps the running process when it can sleep where it stands; false when it cannot.
bool sleep_tick(f32 ticks = 1.0f) {
  if (!aproc || !rvproc_has_stack(aproc)) return false;
  rvproc_sleep(ticks);
  return true;
}

dialog_pdata* dialog_of(rvproc* p) {
  rvhdr* h = p ? pdata_of_proc(p) : nullptr;
  return h && h->vtbl.get() == &vtbl_dialog_pdata ? reinterpret_cast<dialog_pdata*>(h) : nullptr;
}

void show_line(dialog_pdata* d, s32 k) {
  if (rvhdr* line = item_check(&d->lines[k])) dialog_twod.set_line(line, d->font, d->line_text[k]);
}

// Whether a word of `word_length` characters and `word_width` pixels fits after the line's text.
bool word_fits(const dialog_pdata* d, s32 k, const char* word, s32 word_length) {
  const s32 used = s32(std::strlen(d->line_text[k]));
  if (used + word_length >= DIALOG_LINE) return false;
  return dialog_twod.width(d->font, d->line_text[k]) + dialog_twod.width(d->font, word) <=
         f32(DIALOG_WIDTH);
}

// The characters of a word that fit on an empty line (at least one): a word wider than the box
// is cut at its edge.
s32 fitting_prefix(const dialog_pdata* d, const char* word, s32 length) {
  char probe[DIALOG_LINE] = {};
  s32 n = 0;
  while (n < length && n < DIALOG_LINE - 1) {
    probe[n] = word[n];
    if (dialog_twod.width(d->font, probe) > f32(DIALOG_WIDTH)) break;
    ++n;
  }
  return n > 0 ? n : 1;
}

// Chooses the line for the next word (moving to line 1 or scrolling) and returns its length as
// typed: the whole word, or the part of an over-wide word that fits the box.
s32 place_word(dialog_pdata* d, s32 length) {
  char word[DIALOG_LINE] = {};
  const s32 probe = length < DIALOG_LINE - 1 ? length : DIALOG_LINE - 1;
  std::memcpy(word, d->text + d->at, size_t(probe));
  dialog_pdata empty = {};
  empty.font = d->font;
  if (!word_fits(&empty, 0, word, probe)) {
    OSReport("a word of the dialog is wider than the box; it is cut at its edge\n");
    length = fitting_prefix(d, word, probe);
    word[length] = 0;
  }
  if (d->current_line == 0 && !word_fits(d, 0, word, length)) {
    d->current_line = 1;
    d->advance = 0;
  } else if (d->current_line == 1 && !word_fits(d, 1, word, length)) {
    std::memcpy(d->line_text[0], d->line_text[1], DIALOG_LINE);
    d->line_text[1][0] = 0;
    show_line(d, 0);
    show_line(d, 1);
    d->current_line = 0;
    d->advance = 0;
    if (!word_fits(d, 0, word, length)) d->current_line = 1;
  }
  return length;
}

void append_char(dialog_pdata* d, char c) {
  char* line = d->line_text[d->current_line];
  const size_t n = std::strlen(line);
  if (n + 1 >= DIALOG_LINE) return;
  line[n] = c;
  line[n + 1] = 0;
}

lip_sync_pdata* lip_sync_of(rvproc* p) {
  return p ? reinterpret_cast<lip_sync_pdata*>(pdata_of_proc(p)) : nullptr;
}

// Every live process of a pid, for a walk that may destroy them.
template <class F>
void each_process(s32 pid, F f) {
  rvproc* found[32];
  s32 n = 0;
  for (rvptr* node = first_rvptr(&active_proc_list); node && n < 32; node = next_rvptr(node)) {
    rvhdr* h = node->target.get();
    if (h && reinterpret_cast<rvproc*>(h)->pid == pid) found[n++] = reinterpret_cast<rvproc*>(h);
  }
  for (s32 k = 0; k < n; ++k) f(found[k]);
}

ani_texture_control* live_mouth(const lip_sync_pdata* d) {
  ani_texture_control* m = d->mouth.get();
  return m && d->mouth_stamp && rv_read_instance(&m->hdr) == d->mouth_stamp ? m : nullptr;
}

void close_mouth(lip_sync_pdata* d) {
  if (d->kind != LIP_SYNC_MOUTH) return;
  if (ani_texture_control* m = live_mouth(d)) set_ani_texture_frame(m, 0);
}

// The dialog process's data: the NPC talking (its row, found again every turn).
struct wait_pdata {
  rvhdr hdr;
  const npc_data_row* npc;
};

const void* region_table_row(u32 word) { return word_to_addr<const void>(word); }

tarvel_npc_struct* hero_npc() { return npc_hero_npc; }

// The NPC whose animations the camera or a turn moves: its model object, or null.
rvobj* object_of(tarvel_npc_struct* npc) { return npc ? talk_model_object(npc) : nullptr; }

}  // namespace

dialog_twod_hooks dialog_twod = DEFAULT_TWOD;
void dialog_twod_reset() { dialog_twod = DEFAULT_TWOD; }
lip_sync_sound_hooks lip_sync_sound = DEFAULT_SOUND;
void lip_sync_sound_reset() { lip_sync_sound = DEFAULT_SOUND; }

// ---- The dialog box
// ------------------------------------------------------------------------------

f32 dialog_step(dialog_pdata* d) {
  if (d->phase == 0) {
    const s32 text_length = s32(std::strlen(d->text));
    for (;;) {
      if (d->word_end < 0) {
        while (d->at < text_length && d->text[d->at] == ' ') ++d->at;
        if (d->at >= text_length) {
          d->phase = 1;
          return 1.0f;  // after the last word
        }
        s32 end = d->at;
        while (end < text_length && d->text[end] != ' ') ++end;
        const s32 typed = place_word(d, end - d->at);
        d->word_end = d->at + typed;
        d->skip_to = end;
      }
      if (d->at < d->word_end) {
        if (d->ticks_left > 0) d->ticks_left -= d->print_speed;
        append_char(d, d->text[d->at++]);
        show_line(d, d->current_line);
        if (d->print_speed != 0 && !d->advance) return f32(d->print_speed);
        continue;
      }
      // The word is typed: a space follows it (it shows with the next character).
      append_char(d, ' ');
      d->at = d->skip_to;
      d->word_end = -1;
    }
  }
  if (d->phase == 1) {
    if (find_rvproc_pid(PID_LIP_SYNC)) {
      if (d->ticks_left > 0) --d->ticks_left;
      if (!(d->timed && d->ticks_left <= 0)) return 1.0f;
    }
    d->phase = 2;
    return 5.0f;
  }
  return -1.0f;
}

f32 p_tarvel_dialog() {
  auto* d = reinterpret_cast<dialog_pdata*>(apdata);
  return d ? dialog_step(d) : -1.0f;
}

rvproc* create_dialog_proc(tarvel_npc_struct* speaker, const char* text, s32 print_speed) {
  auto* d = reinterpret_cast<dialog_pdata*>(get_rvhdr(&vtbl_dialog_pdata, sizeof(dialog_pdata)));
  if (!d) return nullptr;
  std::memset(reinterpret_cast<u8*>(d) + sizeof(rvhdr), 0, sizeof(dialog_pdata) - sizeof(rvhdr));
  d->font = DIALOG_FONT;
  d->print_speed = print_speed;
  d->word_end = -1;
  const size_t length = text ? std::strlen(text) : 0;
  if (length >= DIALOG_TEXT)
    OSReport("a dialog text of %zu characters is cut to %d\n", length, DIALOG_TEXT - 1);
  if (text) std::snprintf(d->text, sizeof d->text, "%s", text);
  const f32 h = dialog_twod.line_height(d->font);
  for (s32 k = 0; k < 3; ++k)
    if (rvhdr* line = dialog_twod.make_line(d->font, d->line_text[k], DIALOG_X,
                                            s32(f32(DIALOG_Y) - f32(k) * h)))
      item_set(&d->lines[k], line);
  if (speaker) {
    d->speaker = speaker->row;
    speaker->flags |= NPC_SPEAKING;
  }
  return create_rvproc(DIALOG_PRIORITY, get_rvproc_tinystack(nullptr), PID_TARVEL_DIALOG,
                       p_tarvel_dialog, &d->hdr);
}

void calc_print_speed_for_nis_dialog(rvproc* dialog, s32 duration) {
  dialog_pdata* d = dialog_of(dialog);
  if (!d) return;
  const s32 length = s32(std::strlen(d->text));
  s32 speed = length ? duration / length : DIALOG_PRINT_SPEED;
  d->print_speed = speed < 2 ? 2 : speed > 10 ? 10 : speed;
  d->ticks_left = duration;
  d->timed = 1;
}

rvproc* tarvel_set_dialog_text(const char* text, const lip_sync_key* keys) {
  const s32 mode = rv_mode_of_play();
  if (mode == MODE_OF_PLAY_ADVENTURE) {
    tarvel_npc_struct* npc = g_active_npc;
    if (!npc || !(npc->flags & NPC_SHOWN)) return nullptr;
    s32 speed = DIALOG_PRINT_SPEED;
    if (keys) {
      const s32 length = text ? s32(std::strlen(text)) : 0;
      const f32 per_char = length ? std::ceil(duration_of_lip_sync(keys) / f32(length)) : 0.0f;
      speed = per_char >= 10.0f ? 10 : s32(per_char);
    }
    return create_dialog_proc(npc, text, speed);
  }
  if (mode == MODE_OF_PLAY_ARCADE) {
    load_font(DIALOG_FONT);
    return create_dialog_proc(nullptr, text, DIALOG_PRINT_SPEED);
  }
  return nullptr;
}

void conversation_action_button() {
  rvproc* p = find_rvproc_pid(PID_TARVEL_DIALOG);
  dialog_pdata* d = dialog_of(p);
  if (!d || !tarvel_pdata) return;
  d->advance = 1;
  // The typing goes on at once: the rest of the line is typed on the dialog's next turn.
  p->sleep = 0.0f;
  tarvel_pdata->state_flags |= TARVEL_SKIP_CONVERSATION;
}

// ---- Lip sync
// -------------------------------------------------------------------------------------

f32 duration_of_lip_sync(const lip_sync_key* keys) {
  if (!keys) return 0.0f;
  const lip_sync_key* k = keys;
  while (k->frame >= 0) ++k;
  const f32 t = k->time < 0.0f ? 0.0f : k->time;
  return t * f32(rv_refresh_rate());
}

s32 lip_sync_step(lip_sync_pdata* d) {
  if (!d || d->kind == LIP_SYNC_STOP) return 0;
  if (!d->started) {
    d->started = 1;
    d->sound = lip_sync_sound.play(s32(d->sound));
  }
  tarvel_npc_struct* owner = find_npc_by_data(d->owner);
  for (const lip_sync_key* k = d->key; k && k->time * KEY_TICKS_PER_SECOND <= d->time; k = d->key) {
    if (k->frame < 0) {
      close_mouth(d);
      return 0;
    }
    if (d->kind == LIP_SYNC_ANIMS && owner) npc_talk_blend(owner, k->frame, 3, 0.15f, 1.0f);
    if (d->kind == LIP_SYNC_MOUTH)
      if (ani_texture_control* m = live_mouth(d)) set_ani_texture_frame(m, k->frame);
    d->key = k + 1;
  }
  if (d->kind == LIP_SYNC_MOUTH) {
    if (!lip_sync_sound.playing(d->sound)) {
      close_mouth(d);
      return 0;
    }
    const bool silenced = owner && (owner->flags & NPC_ENGAGED) && !(owner->flags & NPC_SPEAKING);
    if (silenced || d->stop) {
      lip_sync_sound.stop(d->sound);
      close_mouth(d);
      return 0;
    }
  }
  d->time += game_speed;
  return 1;
}

f32 p_do_lip_synch() {
  return lip_sync_step(reinterpret_cast<lip_sync_pdata*>(apdata)) ? 1.0f : -1.0f;
}

rvproc* start_lip_sync(tarvel_npc_struct* npc, s32 sound, const lip_sync_key* keys) {
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_nostack(PID_LIP_SYNC, LIP_SYNC_PRIORITY, p_do_lip_synch,
                                             sizeof(lip_sync_pdata), &data);
  if (!p || !data) return nullptr;
  auto* d = reinterpret_cast<lip_sync_pdata*>(data);
  std::memset(reinterpret_cast<u8*>(d) + sizeof(rvhdr), 0, sizeof *d - sizeof(rvhdr));
  d->kind = LIP_SYNC_MOUTH;
  d->owner = npc ? npc->row : nullptr;
  ani_texture_control* mouth = npc_mouth_texture(npc);
  if (mouth) {
    d->mouth = mouth;
    d->mouth_stamp = rv_read_instance(&mouth->hdr);
    d->key = keys;  // the keys move a mouth only while it lives
  }
  d->sound = u32(sound);
  return p;
}

void npc_lip_synch(s32 sound, const lip_sync_key* keys) {
  if (!g_active_npc || !g_active_npc->has_process || sound == -1) return;
  start_lip_sync(g_active_npc, sound, keys);
}

void kill_lip_sync_procs() {
  each_process(PID_LIP_SYNC, [](rvproc* p) {
    if (lip_sync_pdata* d = lip_sync_of(p)) {
      if (d->started) lip_sync_sound.stop(d->sound);
      close_mouth(d);
    }
    rvhdr_destroy(&p->hdr);
  });
}

// ---- Spoken lines
// ---------------------------------------------------------------------------------

const dialog_row* npc_dialog_row(s32 row) {
  const tarvel_pdata_t* m = tarvel_pdata;
  if (!m || !m->map_data || !m->map_data->dialog_sequences) return nullptr;
  const auto* table =
      static_cast<const dialog_row*>(region_table_row(m->map_data->dialog_sequences));
  s32 rows = 0;
  const char* name = nullptr;
  npc_hooks.table_info(table, &rows, &name);
  if (row >= 0 && row < rows) return table + row;
    // A script's row past the table would read whatever follows it: the line is not spoken.
#ifndef NDEBUG
  static bool reported = false;
  if (!reported) {
    OSReport(
        "duelforge: dialog row %d is outside the region's dialog table (%d rows); not spoken\n",
        row, rows);
    reported = true;
  }
#endif
  return nullptr;
}

void npc_set_random_dialog_and_anim_sequence(s32 row, u32 anims) {
  tarvel_pdata_t* m = tarvel_pdata;
  if (!m || m->random_line_count >= RANDOM_LINES) return;
  m->random_lines[m->random_line_count++] = {row, anims};
}

namespace {

// Steps 2 to 5 of speaking a line, the checks done; without `speech` the line is only shown
// (a random line: no speech sound and no lip sync).
void speak_line(s32 row, u32 anims, bool speech) {
  tarvel_npc_struct* npc = g_active_npc;
  const dialog_row* r = npc_dialog_row(row);
  if (!r) return;
  if (speech && npc && npc->has_process && r->sound != -1)
    start_lip_sync(npc, r->sound, r->keys.get());
  const lip_sync_key* keys = r->keys.get();
  if (npc) npc->dialog_anims = anims;
  if (const char* text = get_string_by_id(0x20000u | u32(r->text_index)))
    tarvel_set_dialog_text(text, keys);
  npc_wait_for_dialog();
}

bool may_speak() {
  const tarvel_pdata_t* m = tarvel_pdata;
  return m && m->map_data && m->map_data->dialog_sequences &&
         !(m->state_flags & TARVEL_SKIP_CONVERSATION);
}

}  // namespace

void npc_play_random_dialog_sequence() {
  tarvel_pdata_t* m = tarvel_pdata;
  if (!m || !m->map_data || !m->map_data->dialog_sequences) return;
  if (!npc_dialog_wait_for_widescreen_bars() || m->random_line_count <= 0) return;
  const auto line = m->random_lines[randu0(u32(m->random_line_count))];
  speak_line(line.row, line.anims, false);
  m->random_line_count = 0;
}

void npc_play_dialog_and_anim_sequence(s32 row, u32 anims) {
  if (!may_speak() || !npc_dialog_wait_for_widescreen_bars()) return;
  speak_line(row, anims, true);
}

void npc_set_dialog_anim(u32 anims) {
  if (g_active_npc) g_active_npc->dialog_anims = anims;
}

s32 npc_dialog_wait_for_widescreen_bars() {
  tarvel_pdata_t* m = tarvel_pdata;
  if (!m) return 0;
  if (m->letterbox) return 1;
  if (!find_rvproc_pid(PID_WIDESCREEN_BARS)) return 0;
  while (!m->letterbox) {
    npc_talk_1_frame(g_active_npc);
    if (!sleep_tick()) return 0;
    m = tarvel_pdata;
    if (!m) return 0;
  }
  return 1;
}

void npc_wait_for_dialog() {
  tarvel_npc_struct* npc = g_active_npc;
  if (!npc || !(npc->flags & NPC_SHOWN) || !(npc->flags & NPC_IN_WORLD)) return;
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_bigstack(PID_WAIT_FOR_DIALOG, DIALOG_PRIORITY,
                                              p_wait_for_dialog, sizeof(wait_pdata), &data);
  if (p && data) reinterpret_cast<wait_pdata*>(data)->npc = npc->row;
  while (find_rvproc_pid(PID_WAIT_FOR_DIALOG)) {
    if (!sleep_tick()) return;
    if (tarvel_pdata && (tarvel_pdata->state_flags & TARVEL_SKIP_CONVERSATION)) {
      kill_lip_sync_procs();
      destroy_rvprocs_pid(PID_WAIT_FOR_DIALOG);
      destroy_rvprocs_pid(PID_TARVEL_DIALOG);
      return;
    }
  }
}

f32 p_wait_for_dialog() {
  const auto* data = reinterpret_cast<const wait_pdata*>(apdata);
  tarvel_npc_struct* npc = data ? find_npc_by_data(data->npc) : nullptr;
  if (!npc) return -1.0f;
  const auto speaking = [npc] { return (npc->flags & NPC_SPEAKING) != 0; };
  const auto frame = [npc] {
    npc_talk_1_frame(npc);
    rvproc_sleep(1.0f);
  };
  const auto* rows = word_to_addr<const dialog_anim_row>(npc->dialog_anims);
  if (rows) {
    u32 old_flags = 0;
    anim_script* old = npc_playing_anim(npc, &old_flags);
    s32 rows_n = 0;
    const char* name = nullptr;
    npc_hooks.table_info(rows, &rows_n, &name);
    for (s32 k = 0; k < rows_n && speaking(); ++k) {
      const dialog_anim_row& r = rows[k];
      npc_talk_blend(npc, r.anim, TALK_ANIM_MODE, 0.05f, r.speed);
      rvproc_sleep(1.0f);
      f32 hold = r.hold ? f32(r.hold) * inverse_game_speed : 0.0f;
      while (speaking()) {
        if (npc_anim_frames_left(npc) <= f32(END_FRAMES)) break;
        if (r.hold && hold <= 0.0f) break;
        frame();
        hold -= 1.0f;
      }
      while (r.hold && hold > 0.0f && speaking()) {
        rvproc_sleep(1.0f);
        hold -= 1.0f;
      }
    }
    u32 flags = 0;
    anim_script* now = npc_playing_anim(npc, &flags);
    rvpdata_anim* a = npc_model_is_ready(npc) ? npc_anim_data(npc) : nullptr;
    if (a && old && (now != old || flags != old_flags)) {
      transition_to_anim_script(a, old, old_flags, 0.05f);
      a->cur.speed = 1.0f;
    }
    rvproc_sleep(1.0f);
  }
  npc->dialog_anims = 0;
  while (speaking()) frame();
  if (lip_sync_pdata* d = lip_sync_of(find_rvproc_pid(PID_LIP_SYNC))) d->stop = 1;
  return -1.0f;
}

// ---- Conversations ------------------------------------------------------------------------------

void conversation_init(s32 mode) {
  if (!tarvel_pdata) return;
  tarvel_pdata->conversation = {0, 0, mode, mode, 0};
}

void conversation_term() {
  if (tarvel_pdata) tarvel_pdata->conversation = {};
  resume_hero_state_process();
}

namespace {

void camera_focus_cut(rvobj* look_at, rvobj* move_with) {
  camera_set_movement_rate(0.0f);
  camera_set_rotation_rate(0.0f);
  if (look_at) camera_set_lookat_focus(look_at);
  if (move_with) camera_set_movement_focus_obj(move_with);
  camera_set_glitch_flag();
}

rvobj* hero_object() {
  return tarvel_pdata ? reinterpret_cast<rvobj*>(item_check(&tarvel_pdata->hero)) : nullptr;
}

}  // namespace

void npc_play_conversation_part(s32 row, u32 anims, s32 speaker_mode) {
  tarvel_pdata_t* m = tarvel_pdata;
  if (!m) return;
  m->conversation.line = row;
  m->conversation.anims = anims;
  m->conversation.speaker_mode = speaker_mode;
  if (m->state_flags & TARVEL_SKIP_CONVERSATION) return;
  sleep_tick();
  nis_signal_event(m->conversation.event_counter);
  tarvel_npc_struct* npc = g_active_npc;
  if (speaker_mode == 2) {
    const s32 previous = m->conversation.previous_mode;
    if (previous == 0 || previous == 1) {
      camera_focus_cut(hero_object(), object_of(npc));
      m->conversation.previous_mode = 2;
      if (previous == 0) npc_talk_anim_process(npc, 0);
    }
    nis_wait_for_event(m->conversation.event_counter + 1, -1);
    return;
  }
  if (speaker_mode != m->conversation.previous_mode) {
    if (speaker_mode == 0)
      camera_focus_cut(object_of(npc), hero_object());
    else if (speaker_mode == 1)
      camera_focus_cut(reinterpret_cast<rvobj*>(item_check(&m->second_listener)), object_of(npc));
    else
      camera_focus_cut(nullptr, nullptr);
    m->conversation.previous_mode = speaker_mode;
    npc_talk_anim_process(hero_npc(), 0);
  }
  npc_talk_anim_process(npc, 1);
  npc_play_dialog_and_anim_sequence(row, anims);
  nis_signal_event(m->conversation.event_counter + 1);
  m->conversation.event_counter += 2;
}

void hero_conversation_turn() {
  tarvel_pdata_t* m = tarvel_pdata;
  if (!m) return;
  nis_wait_for_event(m->conversation.event_counter, -1);
  if (m->conversation.speaker_mode != 2) {
    nis_wait_for_event(m->conversation.event_counter + 1, -1);
    return;
  }
  npc_talk_anim_process(g_active_npc, 1);
  npc_play_dialog_and_anim_sequence(m->conversation.line, m->conversation.anims);
  nis_signal_event(m->conversation.event_counter + 1);
  m->conversation.event_counter += 2;
}

void hero_handle_conversation() {
  for (;;) {
    hero_conversation_turn();
    // The turn's waits sleep the process; a caller that cannot sleep would spin here.
    if (!aproc || !rvproc_has_stack(aproc)) return;
  }
}

void npc_play_two_player_one_shot_anims(s32 npc_anim, s32 hero_anim) {
  tarvel_npc_struct* npc = g_active_npc;
  if (!npc || !(npc->flags & NPC_SHOWN) || !(npc->flags & NPC_IN_WORLD)) return;
  npc->saved_anim = npc_anim;
  npc->saved_anim_mode = 3;
  npc->saved_frame = 0.0f;
  anim_script* script = get_animation(npc_anim);
  if (!script || npc_playing_anim(npc, nullptr) != script)
    npc_talk_blend(npc, npc_anim, 3, 0.1f, 1.0f);
  tarvel_npc_struct* hero = hero_npc();
  npc_talk_anim_process(hero, 0);
  npc_talk_blend(hero, hero_anim, 0, 0.1f, 1.0f);
  const auto played = [](const tarvel_npc_struct* n) {
    return npc_anim_frames_left(n) <= f32(END_FRAMES);
  };
  bool npc_done = false, hero_done = hero == nullptr;
  for (;;) {
    if (!npc_done && played(npc)) {
      npc->saved_anim = npc->row->stand_anim;
      npc->saved_anim_mode = 0;
      npc_talk_blend(npc, npc->row->stand_anim, 0, 0.1f, 1.0f);
      npc_done = true;
    }
    if (!hero_done && played(hero)) {
      npc_talk_blend(hero, hero->row->stand_anim, 0, 0.1f, 1.0f);
      hero_done = true;
    }
    if (npc_done && hero_done) break;
    npc_talk_1_frame(npc);
    npc_talk_1_frame(hero);
    if (!sleep_tick()) return;
  }
}
