// pfxscript_build.cpp -- effect definitions: the definition environment, step effects built
// behaviour by behaviour from a bank row, parametric effects from a table row, and the
// initialisation that every definition's effect object runs.

#include <cstring>

#include "scene/fxbank/pfxbank_local.h"
#include "particles/render/pfx_render.h"
#include "particles/twod/pfx2d.h"
#include "platform/os.h"

pfxscript_environment pfxscript_env;
cmo* g_pfx_cmo;
s32 g_profile_enabled;
f32 parametric_birthrate = 1.0f;
pfx_behavior_rec* behavior_buffer;

namespace {

constexpr s32 kProfileRecords = 900;

// The step build's emitter before the effect has its block. Static: the environment holds its
// address in a 32-bit field.
pfx_emitter_rec step_emitter;
// The data tables collected for the effect being built.
pfx_table build_tables[2];

// Saves what a command's run depends on while a definition function runs in the same
// interpreter, and puts it back; the registers stay shared with the definition.
struct interpreter_mark {
  cmdscript* s;
  cmdscript saved;
  u32* args;
  explicit interpreter_mark(cmdscript* state) : s(state), saved(*state), args(current_args) {}
  ~interpreter_mark() {
    const bool stop = s->state == CMDSCRIPT_STOP && saved.state != CMDSCRIPT_STOP;
    s->script = saved.script;
    s->function_name = saved.function_name;
    s->pc = saved.pc;
    s->instruction_start = saved.instruction_start;
    s->state = stop ? CMDSCRIPT_STOP : saved.state;
    s->data_table = saved.data_table;
    s->frame = saved.frame;
    s->next_frame = saved.next_frame;
    s->exit_continuation = saved.exit_continuation;
    current_args = args;
  }
};

bool is_zero(const RVVECTOR& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

s32 rows_of(const cmo* script, const void* table) {
  return table ? get_row_count_for_table_by_pointer(script, table) : 0;
}

pfx_build_info build_description(const char* row_name, const fx_emitter_row* emitter, s32 behaviors,
                                 s32 emitters) {
  pfx_build_info build = {};
  build.name = pfxscript_env.name_override ? pfxscript_env.name_override.get() : row_name;
  build.metrics_entries = g_profile_enabled ? kProfileRecords : 0;
  if (!is_zero(emitter->origin)) build.options |= PFX_BUILD_EMITTER_MATRIX;
  build.behavior_count = behaviors;
  build.emitter_count = emitters;
  return build;
}

// Emitter 0's reserved matrix, when it has one, starts as the identity. Spawning adds the
// emitter's position and then applies this matrix, so the origin goes into the position alone:
// in the matrix as well it would count twice, and a bone bound later keeps it as an offset.
void reset_emitter_matrix(pfx_effect& e, bool matrix) {
  pfx_emitter_rec* first = pfx_get_emitter(&e, 0);
  if (matrix && first->transform) RVMatrixSetIdentity(first->transform);
}

// Emitter 0 at the row's origin with the row's rate.
void place_emitters(pfx_effect& e, const fx_emitter_row* row, bool matrix, f32 rate) {
  pfx_emitter_rec* first = pfx_get_emitter(&e, 0);
  first->position = row->origin;
  reset_emitter_matrix(e, matrix);
  first->rate = rate;
}

// Copies an emitter over another, which keeps its own transform.
void copy_emitter(pfx_emitter_rec* dst, const pfx_emitter_rec& src) {
  const addr32<RVMATRIX> transform = dst->transform;
  *dst = src;
  dst->transform = transform;
}

void copy_emitter_0(pfx_effect& e) {
  for (s32 i = 1; i < e.emitter_count; i++)
    copy_emitter(pfx_get_emitter(&e, i), *pfx_get_emitter(&e, 0));
}

void register_tables(pfx_effect& e) {
  for (s32 i = 0; i < 2; i++)
    if (build_tables[i].type) pfx_register_table(&e, i, &build_tables[i]);
}

// Says why the renderer would refuse the effect: no texture, or texture coordinates both
// carried and chosen by age.
void report_unverified(const pfx_effect& e) {
  const char* bank = g_pfx_cmo ? g_pfx_cmo->name : "(no bank)";
  const char* name = e.name ? e.name.get() : "(unnamed)";
  const char* texture = pfxscript_env.texture_name.get();
  if (e.render_options & PFX_RO_TEXTURE)
    OSReport(
        "%s: effect %s is left out: it both carries texture coordinates and picks its texture "
        "frames by age\n",
        bank, name);
  else if (texture && texture[0])
    OSReport("%s: effect %s is left out: its texture \"%s\" is not in the bank's art\n", bank, name,
             texture);
  else
    OSReport("%s: effect %s is left out: it names no texture\n", bank, name);
}

// Step 15 of a build: a verified effect joins the bank with its emitters reset (stopped); one
// the renderer would refuse is reported and destroyed, as nothing else would ever own it.
void finish(pfx* p) {
  const bool drawable = pfx_verify(&p->effect);
  if (drawable && register_effect(p)) {
    --*pfxscript_env.row_counter;
    for (s32 i = 0; i < p->effect.emitter_count; i++)
      pfx_emitter_reset(pfx_get_emitter(&p->effect, i));
    return;
  }
  if (!drawable) report_unverified(p->effect);
  if (pfxscript_env.effect_object.get() == p) pfxscript_env.effect_object = nullptr;
  if (pfxscript_env.effect.get() == &p->effect) pfxscript_env.effect = nullptr;
  rvhdr_destroy(&p->hdr);
}

// The bank's effect object, or null with a report: a bank short of an effect must not look
// loaded. Its first frame needs particle memory, which only a rendered frame turns over.
pfx* create(const pfx_build_info& build, s32 max_particles, u32 render, u32 property) {
  pfx* p = nullptr;
  new_pfx_create_raw_userdata(&build, 0, max_particles, render, property, initialize_effect, 0,
                              nullptr, &p);
  if (!p) {
    // The initialisation named the effect; an effect object that could not be made has none.
    pfxscript_env.effect = nullptr;
    OSReport(
        "%s: effect %s could not be made: no memory for it, no particle memory left in this "
        "frame, or a layout that cannot be drawn\n",
        g_pfx_cmo->name, build.name ? build.name.get() : "(unnamed)");
  }
  return p;
}

// Opens the build of a row: false outside a bank row, once the row has built its effects, or for
// fewer than one emitter.
bool begin_build(cmo* script, const void* row, s32 emitter_count) {
  pfxscript_environment& env = pfxscript_env;
  if (!env.active || !env.row_counter || *env.row_counter <= 0 || !row || emitter_count < 1)
    return false;
  g_pfx_cmo = script;
  std::memset(build_tables, 0, sizeof build_tables);
  env.tables = build_tables;
  env.effect = nullptr;
  return true;
}

}  // namespace

void run_definition(s32 f) {
  cmdscript* s = active_cmdscript;
  cmo* script = g_pfx_cmo;
  if (!s || !script || f < 1 || f > script->function_count) return;
  interpreter_mark mark(s);
  push_script_stack_frame(0);
  if (s->state == CMDSCRIPT_STOP) return;  // no frame left
  cmdscript_setup_execution(script, f);
  cmdscript_execute(script);
}

void initialize_effect(pfx_effect* effect) {
  pfxscript_environment& env = pfxscript_env;
  if (!env.effect) env.effect = effect;
  effect->parametric_table = u32(env.parametric);
  // The texture option comes with a texture found: without one the effect fails verification.
  if (env.texture_name && env.texture_name.get()[0]) {
    const load_context* context = cmdscript_load_context(g_pfx_cmo);
    if (context)
      if (RwTexture* t = load_named_tga_from_slot(context->art_slot, env.texture_name))
        pfx_set_texture(effect, t);
  }
  if (!(effect->render_mask & PFX_RF_SIZE)) {
    effect->render_options |= PFX_RO_GLOBAL_SIZE;
    effect->global_size = 1.0f;
  } else {
    effect->render_options &= ~PFX_RO_GLOBAL_SIZE;
  }
  if (!env.emitter) {
    pfx_emitter_rec* first = pfx_get_emitter(effect, 0);
    first->rate = parametric_birthrate;
    env.emitter = first;
    run_definition(env.emitter_definition);
    env.emitter = nullptr;
  }
}

void build_step_effect(cmo* script, fx_step_row* row, s32 emitter_count) {
  pfxscript_environment& env = pfxscript_env;
  if (!begin_build(script, row, emitter_count)) return;
  env.parametric = 0;
  const fx_texture_row* texture = row->texture;
  const fx_emitter_row* emitter_row = row->emitter;
  env.texture_name = texture ? texture->name.get() : nullptr;
  env.emitter_definition = emitter_row ? emitter_row->function : 0;
  const s32 behaviors = rows_of(script, row->behaviors);
  if (env.emitter_definition == 0 || !behavior_buffer) {
    env.tables = nullptr;
    return;
  }
  if (behaviors > PFX_MAX_BEHAVIORS) {
    OSReport("%s: effect %s has %d behaviours; an effect has at most %d\n", script->name,
             row->name ? row->name.get() : "(unnamed)", behaviors, PFX_MAX_BEHAVIORS);
    env.tables = nullptr;
    return;
  }
  const pfx_build_info build = build_description(row->name, emitter_row, behaviors, emitter_count);

  std::memset(&step_emitter, 0, sizeof step_emitter);
  step_emitter.rate = parametric_birthrate;
  env.emitter = &step_emitter;
  run_definition(env.emitter_definition);

  for (s32 i = 0; i < behaviors; i++) {
    pfx_behavior_rec* b = &behavior_buffer[i];
    std::memset(b, 0, sizeof *b);
    env.behavior = b;
    env.next_behavior = i + 1 < behaviors ? &behavior_buffer[i + 1] : nullptr;
    run_definition(row->behaviors.get()[i]);
  }
  env.behavior = nullptr;
  env.next_behavior = nullptr;

  // Every behaviour carries exactly the fields the first one does.
  pfx_field_masks read = {}, written0 = {};
  for (s32 i = 0; i < behaviors; i++) {
    pfx_field_masks written = {};
    pfx_behavior_scan_fields(&behavior_buffer[i], &read, &written);
    if (i == 0) written0 = written;
    if (written.render != written0.render || written.property != written0.property) {
      OSReport("%s: effect %s: behaviour %d does not carry the fields behaviour 0 does\n",
               script->name, build.name ? build.name.get() : "(unnamed)", i);
      env.emitter = nullptr;
      env.tables = nullptr;
      return;
    }
  }

  // The effect lays out what its emitter spawns and what its behaviours carry.
  pfx_field_masks masks = {PFX_RF_POSITION | written0.render, written0.property};
  pfx_emitter_scan_for_fields(&step_emitter, &masks);
  if (!has_spawncode_for(&step_emitter, PFX_TEXCOORD) && texture && texture->frame_count >= 2)
    masks.render |= PFX_RF_SHADER;  // frames chosen by age
  const bool age_read = (read.property & PFX_PF_AGE) || (masks.render & PFX_RF_SHADER);
  if (age_read && !(written0.property & PFX_PF_AGE) && !has_spawncode_for(&step_emitter, PFX_AGE)) {
    for (s32 i = 0; i < behaviors; i++) {
      pfxvm_update_age(&behavior_buffer[i], PFX_AGE);
      pfxvm_update_make_last_insn_first(&behavior_buffer[i]);
    }
    pfxvm_spawn_value(&step_emitter, PFX_AGE, 0.0f);
    masks.property |= PFX_PF_AGE;
  }

  pfx* p = create(build, trunc_s32(row->max_particles), masks.render, masks.property);
  if (!p) {
    env.emitter = nullptr;
    env.tables = nullptr;
    return;
  }
  pfx_effect& e = p->effect;
  for (s32 i = 0; i < e.emitter_count; i++) copy_emitter(pfx_get_emitter(&e, i), step_emitter);
  env.emitter = pfx_get_emitter(&e, 0);

  register_tables(e);
  pfx_copy_behavior_list(&e, behaviors, behavior_buffer);
  pfx_behaviors_fixup_targets(e.behaviors, behavior_buffer, behaviors);
  for (s32 i = 0; i < behaviors; i++) {
    pfx_behavior_rec* b = pfx_behavior(&e, i);
    for (s32 k = 0; k < b->update_count; k++)
      if (b->update[k].opcode == PFX_UPDATE_ANIMATE_TEXTURE)
        b->update[k].arg.texanim.record = &e.texanim;
  }
  pfxvm_compile(&e);

  place_emitters(e, emitter_row, build.options & PFX_BUILD_EMITTER_MATRIX, row->rate);
  p->depth_offset = row->depth_offset;
  pfx_get_emitter(&e, 0)->flags |= PFX_EMITTER_STOPPED;
  p->flags &= ~PFX_OBJ_ACTIVE;
  env.effect_object = p;
  e.association = row->association;
  copy_emitter_0(e);
  e.global_color = {255, 255, 255, 255};
  e.render_options |= PFX_RO_GLOBAL_COLOR;
  pfx_render_set_blendmode(&e, row->blend_mode);

  if (texture && texture->frame_count >= 2 && e.texture) {
    const RwRaster* raster = RwTextureGetRaster(e.texture);
    const f32 width = f32(raster->originalWidth), height = f32(raster->originalHeight);
    const f32 fraction = texture->frame_fraction;
    if (pfx_texture_animate(&e, raster->originalWidth, fraction * width,
                            height / (fraction * f32(texture->frame_count)), texture->frame_count,
                            texture->ticks_per_frame))
      e.texanim.mode = 1;
  }
  finish(p);
  env.tables = nullptr;
}

void build_parametric_effect_from_table(cmo* script, fx_parametric_row* row, s32 emitter_count) {
  pfxscript_environment& env = pfxscript_env;
  if (!begin_build(script, row, emitter_count)) return;
  const fx_emitter_row* emitter_row = row->emitter;
  const s32 colors = rows_of(script, row->color_curve);
  u32 render = PFX_RF_POSITION;
  if (colors >= 2) render |= PFX_RF_COLOR;
  if (row->size_curve) render |= PFX_RF_SIZE;
  if (row->rotation_curve) render |= PFX_RF_ROTATION;

  env.drag_coefficient = 0;
  env.growth_coefficient = 0;
  env.texture_name = row->texture;
  env.emitter_definition = emitter_row ? emitter_row->function : 0;
  if (env.emitter_definition == 0) {
    env.tables = nullptr;
    return;
  }
  const pfx_build_info build = build_description(row->name, emitter_row, 0, emitter_count);
  env.parametric = 1;
  env.emitter = nullptr;
  pfx* p = create(build, trunc_s32(row->budget * 1.1f), render, 0);
  env.parametric = 0;
  if (!p) {
    env.tables = nullptr;
    return;
  }
  pfx_effect& e = p->effect;
  register_tables(e);
  if (has_spawncode_for(pfx_get_emitter(&e, 0), PFX_PARAM_ROTATION))
    e.render_options2 |= PFX_RO2_PARAM_ROTATION;
  if (has_spawncode_for(pfx_get_emitter(&e, 0), PFX_PARAM_SIZE))
    e.render_options2 |= PFX_RO2_PARAM_SIZE;
  pfxvm_compile(&e);

  const bool matrix = build.options & PFX_BUILD_EMITTER_MATRIX;
  place_emitters(e, emitter_row, matrix, row->rate);
  p->depth_offset = row->depth_offset;
  e.association = row->association;
  if (current_effect_bank && current_effect_bank->owner == FX_OWNER_PROCESS)
    p->flags |= PFX_OBJ_NOT_SORTED;
  for (s32 i = 0; i < e.emitter_count; i++) pfx_get_emitter(&e, i)->flags |= PFX_EMITTER_STOPPED;
  p->flags &= ~PFX_OBJ_ACTIVE;
  env.effect_object = p;

  pfx_parametric_block* block = e.parametric;
  block->acceleration = {0, 0, 0};
  block->vertical_acceleration = row->vertical_acceleration;
  block->lifetime = row->lifetime;
  copy_emitter_0(e);

  // Curves longer than the block's samples keep their first samples.
  const auto samples = [](s32 rows) { return rows < PFX_CURVE_SAMPLES ? rows : PFX_CURVE_SAMPLES; };
  if (colors >= 2) {
    const s32 n = samples(colors);
    const s32* rgba = row->color_curve;
    for (s32 i = 0; i < n; i++)
      block->color_curve[i] = {u8(rgba[4 * i]), u8(rgba[4 * i + 1]), u8(rgba[4 * i + 2]),
                               u8(rgba[4 * i + 3])};
    block->color_curve_length = n;
  } else if (colors == 1) {
    const s32* rgba = row->color_curve;
    e.global_color = {u8(rgba[0]), u8(rgba[1]), u8(rgba[2]), u8(rgba[3])};
    e.render_options |= PFX_RO_GLOBAL_COLOR;
  }
  if (row->size_curve) {
    const s32 n = samples(rows_of(script, row->size_curve));
    std::memcpy(block->size_curve, row->size_curve.get(), size_t(n) * sizeof(f32));
    block->size_curve_length = n;
  }
  if (row->rotation_curve) {
    const s32 n = samples(rows_of(script, row->rotation_curve));
    std::memcpy(block->rotation_curve, row->rotation_curve.get(), size_t(n) * sizeof(f32));
    block->rotation_curve_length = n;
  }
  reset_emitter_matrix(e, matrix);
  block->acceleration = row->acceleration;
  pfx_render_set_blendmode(&e, row->blend_mode);
  block->drag_base = env.drag_coefficient;
  block->size_growth = env.growth_coefficient;
  finish(p);
  env.tables = nullptr;
}
