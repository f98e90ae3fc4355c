// ossary_visitor.cpp -- the character who now and then wanders through the vault: the monitor
// that picks who comes and what he does, his loading, the script process that runs his walk, his
// animation with its footsteps, and the calls the vault script moves and animates him with.
#include <cctype>
#include <cmath>
#include <cstdio>

#include "audio/game/game_sound.h"
#include "fight/camera/camera.h"
#include "fight/cams/cams.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"
#include "saves/vault/vault_local.h"
#include "scene/anim/rv_anim.h"
#include "scene/art/art.h"
#include "scene/cmds/script_cmds.h"
#include "scene/light/light.h"
#include "scene/obj/rv_obj.h"

namespace {

constexpr s32 VISITOR_PRIORITY = 31;
constexpr f32 BLEND_TIME = 0.1f;
constexpr f32 FOOTSTEP_FAR = 40.0f, FOOTSTEP_NEAR = 10.0f;

// The two gaits with footsteps: their length in frames, their sound group and footstep frames.
struct gait {
  u32 frames;
  s32 group;
  f32 footstep_frames[2];
};
constexpr gait GAITS[] = {{76, 43, {20.0f, 60.0f}}, {43, 42, {15.0f, 37.0f}}};

// The monitor's data: the ticks to wait before the next visit and those counted so far.
struct monitor_data {
  rvhdr hdr;
  s32 wait, elapsed;
};
static_assert(sizeof(monitor_data) == 16);

// The visitor process's data: the visitor and the script function that moves him.
struct visitor_data {
  rvhdr hdr;
  item visitor;
  s32 function;
};
static_assert(sizeof(visitor_data) == 20);

// A one-column table of the vault script: the script that holds it, its rows and their count.
struct script_table {
  cmo* script = nullptr;
  const u32* rows = nullptr;
  s32 count = 0;
};

// The name lookup gives only the address of the rows, so each slot's script is asked in turn for a
// row count at that address, and the first positive answer names the owner. An empty table
// therefore comes back like a missing one, with a count of 0 and no script.
script_table find_table(const char* name) {
  const void* rows = get_data_table_by_name(name);
  if (!rows) return {};
  for (s32 slot = 0; slot < SCRIPT_SLOT_COUNT; ++slot)
    if (cmo* script = cmdscript_of_slot(slot)) {
      const s32 count = get_row_count_for_table_by_pointer(script, rows);
      if (count > 0) return {script, static_cast<const u32*>(rows), count};
    }
  return {};
}

// The count must be above 0, since it is the divisor; the monitor tests both tables before it
// draws from either.
u32 random_row(const script_table& t) { return t.rows[rv_random() % u32(t.count)]; }

rvpdata_anim* visitor_anim() {
  return ossary_pdata ? as_rvpdata_anim(item_check(&ossary_pdata->visitor_anim)) : nullptr;
}

// The running process's visitor data, when the running process is a visitor's.
visitor_data* running_visitor() {
  // The pid test is what makes the cast valid, because only a process started by
  // start_ossary_visitor carries this layout. Called from another process, the functions built on
  // this get null and do nothing.
  if (!aproc || aproc->pid != OSSARY_VISITOR_PID) return nullptr;
  return reinterpret_cast<visitor_data*>(pdata_of_proc(aproc));
}

// The visitor's animation, when its object still lives.
rvpdata_anim* live_visitor_anim() {
  rvpdata_anim* s = visitor_anim();
  return s && item_check(&s->obj) ? s : nullptr;
}

void start_animation(s32 animation, s32 flags, f32 speed, bool blend) {
  rvpdata_anim* s = live_visitor_anim();
  if (!s) return;
  // A new animation starts again with the first foot. If the slot stayed at 1, a fresh 76-frame
  // walk would ignore frame 20 and stay silent until frame 60.
  ossary_pdata->footstep_slot = 0;
  anim_script* a = get_animation(animation);
  if (blend)
    transition_to_anim_script(s, a, u32(flags), BLEND_TIME);
  else
    set_anim_script(s, a, u32(flags));
  s->cur.speed = speed;
}

}  // namespace

// ---- Footsteps and the wait ---------------------------------------------------------------------

s32 ossary_visitor_footstep(u32 frame_count, f32 frame, f32 step, s32* slot) {
  // The frame count alone identifies the gait, so an animation of another length makes no sound.
  for (const gait& g : GAITS) {
    if (g.frames != frame_count) continue;
    const s32 foot = *slot & 1;
    // The window reaches one step to either side of the footstep frame, and moving the slot on
    // keeps it from sounding twice. With step 1 and slot 0 in the walk, frame 19.5 plays group 43
    // and sets the slot to 1; frame 20.5 is then compared with 60 and stays silent. A step of 0
    // plays nothing.
    if (!(std::fabs(frame - g.footstep_frames[foot]) < std::fabs(step))) return 0;
    *slot = foot ^ 1;
    return g.group;
  }
  return 0;
}

// For example, r = 1234 leaves 34 after the division by 300, which gives a wait of 334 ticks.
s32 ossary_visitor_wait(u32 r) { return OSSARY_VISITOR_WAIT + s32(r % 300); }

// ---- The monitor --------------------------------------------------------------------------------

f32 p_monitor_ossary_characters() {
  // One pass of the loop is either a tick of waiting or a whole visit, and the sleeps inside it
  // hand control back to the other processes.
  for (;;) {
    auto* m = reinterpret_cast<monitor_data*>(apdata);
    rvpdata_camera* cam = get_pdata_of_camera();
    if (!cam || !m) return -1.0f;
    // The count goes on while the camera is moving, so a wait that has run out merely holds until
    // the camera reaches its destination.
    if (m->elapsed < m->wait || !(cam->flags & CAMERA_AT_DESTINATION)) {
      ++m->elapsed;
      rvproc_sleep(1.0f);
      continue;
    }
    // Both tables are looked up again for each visit, so no row pointer is kept across the sleeps.
    const script_table names = find_table(OSSARY_VISITOR_NAMES);
    const script_table functions = find_table(OSSARY_VISITOR_FUNCTIONS);
    if (names.count > 0 && functions.count > 0) {
      const char* name = word_to_addr<const char>(random_row(names));
      rvobj* visitor = find_rvproc_pid(OSSARY_VISITOR_PID) ? nullptr : load_ossary_character(name);
      // The function is drawn independently of the name, so any character can be given any of the
      // walks.
      const s32 function = s32(random_row(functions));
      if (visitor && !start_ossary_visitor(visitor, function)) {
        // Without its process nobody would take the visitor away again.
        if (ossary_pdata) item_destroy(&ossary_pdata->visitor_anim_proc);
        destroy_rvobj(visitor);
      }
    }
    while (find_rvproc_pid(OSSARY_VISITOR_PID)) rvproc_sleep(1.0f);
    // The data pointer is fetched and tested again because the one above was taken before the
    // sleeps.
    m = reinterpret_cast<monitor_data*>(apdata);
    if (!m) return -1.0f;
    // This is reached even when no visitor could be made, so a missing table or art file is tried
    // again after a full wait and not on every tick.
    m->wait = ossary_visitor_wait(rv_random());
    m->elapsed = 0;
    rvproc_sleep(1.0f);
  }
}

// Any earlier monitor is removed first, so that a single one runs. With wait and elapsed both
// zeroed, the first visit depends only on the camera being at its destination.
void start_ossary_visitor_monitor() {
  destroy_rvprocs_pid(OSSARY_MONITOR_PID);
  rvhdr* data = nullptr;
  if (_create_rvproc_generic_bigstack(OSSARY_MONITOR_PID, VISITOR_PRIORITY,
                                      p_monitor_ossary_characters, sizeof(monitor_data), &data) &&
      data)
    zero_pdata_payload(sizeof(monitor_data), data);  // the first visit may come at once
}

// The monitor goes first, so nothing is left that could start another visitor. The animation is a
// process of its own and has to be destroyed separately, through its item.
void stop_ossary_visitor() {
  destroy_rvprocs_pid(OSSARY_MONITOR_PID);
  destroy_rvprocs_pid(OSSARY_VISITOR_PID);
  if (ossary_pdata) {
    item_destroy(&ossary_pdata->visitor_anim_proc);
    item_clear(&ossary_pdata->visitor_anim);
  }
}

// ---- Loading the visitor ------------------------------------------------------------------------

rvobj* load_ossary_character(const char* name) {
  ossary_pdata_t* d = ossary_pdata;
  if (!d || !name) return nullptr;
  if (rv_file_table* bundle = SERVICE(vault_services, unique_npcs_file_table)()) load_ssf(bundle);
  char file[64];
  // The prefix and the extension take 8 characters and the terminator one, so names of up to 55
  // characters fit. snprintf returns the length it needed, which is how a cut name is noticed.
  const s32 n = std::snprintf(file, sizeof file, "trv_%s.sec", name);
  if (n < 0 || n >= s32(sizeof file)) {
    OSReport("duelforge: the vault's visitor \"%s\" has too long a name\n", name);
    return nullptr;
  }
  // The cast to u8 matters because tolower is undefined for negative char values.
  for (char* c = file; *c; ++c) *c = char(std::tolower(u8(*c)));
  if (!load_art_section_by_name(OSSARY_VISITOR_SLOT, file)) {
    OSReport("duelforge: the vault's visitor art \"%s\" is missing\n", file);
    return nullptr;
  }
  rvobj* visitor =
      load_named_model_from_slot(OSSARY_VISITOR_SLOT, "NPC", OSSARY_VISITOR_OBJECT_ID, 0);
  if (!visitor) {
    OSReport("duelforge: \"%s\" holds no model \"NPC\"\n", file);
    return nullptr;
  }
  SERVICE(vault_services, rig_visitor)(visitor);
  visitor->scale = {OSSARY_VISITOR_SCALE, OSSARY_VISITOR_SCALE, OSSARY_VISITOR_SCALE};
  visitor->motion |= RVOBJ_SCALE;
  hide_obj(visitor);
  rvpdata_anim* s = nullptr;
  rvproc* animation = create_rvproc_anim(OSSARY_VISITOR_ANIM_PID, p_ossary_animate, &s);
  if (!animation || !s) {
    destroy_rvobj(visitor);
    return nullptr;
  }
  // Three links are made here: the object lets live_visitor_anim tell whether the visitor still
  // exists, visitor_anim is what the animation calls look up, and visitor_anim_proc is what the
  // cleanup destroys.
  item_set(&s->obj, as_rvhdr(visitor));
  item_set(&d->visitor_anim, as_rvhdr(s));
  item_set(&d->visitor_anim_proc, as_rvhdr(animation));
  set_root_and_obj_movement_weights(s, 0.0f, 1.0f);
  set_anim_script(s, bgnd_animations[0].get(), 0);
  s->cur.speed = 1.0f;
  d->footstep_slot = 0;
  insert_ground_me_rvobj(visitor);
  insert_fgnd_rvobj(visitor);
  return visitor;
}

// On null the visitor still belongs to the caller, which must destroy it, as the monitor does. On
// success the process's data list holds it.
rvproc* start_ossary_visitor(rvobj* visitor, s32 function) {
  rvhdr* data = nullptr;
  rvproc* process = _create_rvproc_generic_bigstack(
      OSSARY_VISITOR_PID, VISITOR_PRIORITY, p_run_character_animation, sizeof(visitor_data), &data);
  if (!process || !data) return nullptr;
  auto* v = reinterpret_cast<visitor_data*>(data);
  item_set(&v->visitor, as_rvhdr(visitor));
  v->function = function;
  set_process_as_scriptable(process);
  rv_append(as_rvhdr(visitor), &process->data_list);
  return process;
}

// ---- The visitor's processes --------------------------------------------------------------------

f32 p_run_character_animation() {
  const auto* v = reinterpret_cast<visitor_data*>(apdata);
  const s32 function = v ? v->function : 0;
  // The table of names serves here only to find the script that holds it, since the function
  // number is run in that script. A function number of 0 runs nothing.
  const script_table names = find_table(OSSARY_VISITOR_NAMES);
  // The process's own interpreter is the active one while it runs.
  if (function && names.script && active_cmdscript) {
    cmdscript_setup_execution(names.script, function);
    cmdscript_execute(names.script);
  }
  // The cleanup below also runs when no script was started, so such a visitor is removed at once.
  // The data is looked up again because the script has run since the first read.
  if ((v = running_visitor()) != nullptr) {
    item visitor = v->visitor;
    item_destroy(&visitor);
  }
  if (ossary_pdata) {
    item_destroy(&ossary_pdata->visitor_anim_proc);
    item_clear(&ossary_pdata->visitor_anim);
  }
  // Once this process has ended, its pid is no longer found, which releases the monitor to set the
  // next wait.
  return -1.0f;
}

f32 p_ossary_animate() {
  rvpdata_anim* s = anim_pdata;
  // Data already stamped with the current tick is left alone, so the animation is not advanced
  // twice in one tick.
  if (!s || s->last_tick == rv_exec_tick()) return 1.0f;
  advance_anim(s);
  pose_anim(s, 1);
  const anim_script* a = s->cur.anim.get();
  ossary_pdata_t* d = ossary_pdata;
  if (!a || !d || !anim_obj) return 1.0f;
  // The footstep window grows with the playing speed, so fast playback cannot jump over a
  // footstep. At 3 frames a tick, frame 18 is 2 away from 20 and still counts.
  const f32 step = (s->cur.speed + s->cur.extra_speed) * rv_game_speed();
  if (const s32 group =
          ossary_visitor_footstep(a->frame_count, s->cur.frame, step, &d->footstep_slot)) {
    // The slot has already moved to the other foot by now, so the feet keep alternating even while
    // the visitor is too far away to be heard.
    const f32 volume = get_volume_from_distance(&anim_obj->pos, FOOTSTEP_FAR, FOOTSTEP_NEAR);
    if (volume > 0.0f)
      pan_vol_pitch_random_snd_req(group, get_pan_value(&anim_obj->pos), volume, 1.0f);
  }
  return 1.0f;
}

// ---- The script calls ---------------------------------------------------------------------------

rvpdata_anim* get_ossary_anim_pdata() { return visitor_anim(); }

// This answers only inside the visitor's own process, whereas get_ossary_anim_pdata goes through
// ossary_pdata and works from any process.
rvobj* get_ossary_character_obj() {
  visitor_data* v = running_visitor();
  return v ? as_rvobj(item_check(&v->visitor)) : nullptr;
}

void transition_to_ossary_character_anim_script(s32 animation, s32 flags, f32 speed) {
  start_animation(animation, flags, speed, true);
}

void set_ossary_character_anim_script(s32 animation, s32 flags, f32 speed) {
  start_animation(animation, flags, speed, false);
}

void set_ossary_character_previous_root_angle(f32 angle) {
  if (rvobj* visitor = get_ossary_character_obj()) {
    visitor->root_heading[1] = angle;
    update_rvobj(visitor);
  }
}

void set_ossary_character_angle(f32 angle) {
  if (rvobj* visitor = get_ossary_character_obj()) {
    visitor->ang.y = angle;
    // The flag is cleared before update_rvobj, so the update sees the new angle and the cleared
    // flag together.
    visitor->frame_flags &= u8(~RVOBJ_PIN_BONE);
    update_rvobj(visitor);
  }
}

void set_ossary_character_pos(const RVVECTOR* position) {
  rvobj* visitor = get_ossary_character_obj();
  if (!visitor || !position) return;
  visitor->pos = *position;
  visitor->frame_flags &= u8(~RVOBJ_PIN_BONE);
  update_rvobj(visitor);
}
