// pfxscript_cmds.cpp -- the effect script commands 1,610 to 1,705: the create commands, effect
// settings, spawn, schedule, update, kill and initial commands of definitions, and the effect
// control commands by handle.

#include <cstring>

#include "kernel/proc/rv_mem.h"
#include "kernel/script/script_functions.h"
#include "particles/render/pfx_render.h"
#include "scene/cmds/script_cmds.h"
#include "scene/fxbank/pfxbank_local.h"

namespace pfxcmd {
namespace {

// Argument k of the running command as a vector or a colour.
RVVECTOR vector_arg(int k) { return {float_arg(k), float_arg(k + 1), float_arg(k + 2)}; }
// Each component is narrowed to u8 without clamping, so 255 stays 255 but 256 wraps to 0 and 300
// becomes 44.
pfx_color color_arg(int k) {
  return {u8(int_arg(k)), u8(int_arg(k + 1)), u8(int_arg(k + 2)), u8(int_arg(k + 3))};
}

// What definition commands write; null outside a definition.
pfx_effect* effect() { return pfxscript_env.active ? pfxscript_env.effect.get() : nullptr; }
// In a step build this is the static step_emitter while the definition functions run, and emitter
// 0 of the finished effect after that. In a parametric build it is emitter 0, and only while its
// definition function runs inside initialize_effect. Spawn commands test it for null, so elsewhere
// they write nothing.
pfx_emitter_rec* emitter() { return pfxscript_env.active ? pfxscript_env.emitter.get() : nullptr; }
// build_step_effect points this at a zeroed scratch record before it runs each behaviour function
// and clears it after the last one. Initial, update, kill and change commands therefore have no
// effect in an emitter definition or in a parametric build.
pfx_behavior_rec* behavior() {
  return pfxscript_env.active ? pfxscript_env.behavior.get() : nullptr;
}
// This does not test for an active definition, so callers check behavior() first. The pointer aims
// into behavior_buffer, not into the effect; pfx_behaviors_fixup_targets is given that buffer
// later, once the records have been copied to the effect.
pfx_behavior_rec* next_behavior() { return pfxscript_env.next_behavior; }
cmo* running_script() { return active_cmdscript ? active_cmdscript->script.get() : nullptr; }

// The create commands with a name build under it: it stands in the row's name word meanwhile.
template <class Row, class Build>
void build_named(Row* row, const char* name, Build build) {
  // Without a row or a name nothing is built, and the row is left untouched.
  if (!row || !name) return;
  // The row is the script's own data and can serve several create commands, each with another
  // name, so its word is saved here and put back after the build.
  const addr32<const char> kept = row->name;
  // build_description reads the name from the row, which is why it has to stand there before
  // build() runs. A name_override in the environment still wins over it.
  row->name = name;
  build();
  row->name = kept;
}

// ---- Create commands ----------------------------------------------------------------------------

void _parametric_update() {
  // A null row needs no check here, since begin_build refuses it before the row is read.
  build_parametric_effect_from_table(running_script(), addr_arg<fx_parametric_row>(1), 1);
}
void _create_step_effect() { build_step_effect(running_script(), addr_arg<fx_step_row>(1), 1); }
void _create_step_fx() {
  auto* row = addr_arg<fx_step_row>(1);
  build_named(row, get_script_string_arg(2),
              [row] { build_step_effect(running_script(), row, 1); });
}
void _create_multiemit_step_fx() {
  auto* row = addr_arg<fx_step_row>(1);
  // A count below 1 makes begin_build return at once. Otherwise all n emitters start alike: the
  // builder puts the row's origin and rate in emitter 0 and copy_emitter_0 copies it over the
  // others, each of which keeps its own transform.
  const s32 n = int_arg(3);
  build_named(row, get_script_string_arg(2),
              [row, n] { build_step_effect(running_script(), row, n); });
}
void _create_parametric_fx() {
  auto* row = addr_arg<fx_parametric_row>(1);
  build_named(row, get_script_string_arg(2),
              [row] { build_parametric_effect_from_table(running_script(), row, 1); });
}
void _create_multiemit_parametric_fx() {
  auto* row = addr_arg<fx_parametric_row>(1);
  // The definition function runs once, for emitter 0. The other emitters get its spawn code from
  // copy_emitter_0, so they cannot be defined separately here.
  const s32 n = int_arg(3);
  build_named(row, get_script_string_arg(2),
              [row, n] { build_parametric_effect_from_table(running_script(), row, n); });
}

// This works on effect_object, which a builder sets only near its end, so it belongs after the
// create command in a bank row and not in a definition function.
void _bind_to_bone() {
  const s32 bone = int_arg(1);
  const load_context* context = cmdscript_load_context(running_script());
  pfx* p = pfxscript_env.active ? pfxscript_env.effect_object.get() : nullptr;
  // Bone 0 asks for no binding.
  if (bone == 0 || !context || !p) return;
  rvobj* fighter = context->owner;
  // Only banks loaded for one of the two fighters bind here. A bank whose context names another
  // object, or none, leaves its effect unbound, so the same script can serve both cases.
  if (!fighter || (fighter->id != RVOBJ_ID_PLAYER_1 && fighter->id != RVOBJ_ID_PLAYER_2)) return;
  p->fighter = fighter;
  pfx_bind_emitter_to_obj_bone(p, fighter, bone);
}

// ---- Effect settings ----------------------------------------------------------------------------

void _set_decal_plane() {
  const f32* axes = addr_arg<const f32>(1);
  pfx_effect* e = effect();
  if (!e || !axes) return;
  e->fixed_axis1 = {axes[0], axes[1], axes[2]};
  e->fixed_axis2 = {axes[3], axes[4], axes[5]};
  e->render_options |= PFX_RO_FIXED_AXES;
}
void _face_y() {
  if (pfx_effect* e = effect()) e->render_options2 |= PFX_RO2_CAMERA_AXES;
}
void _particle_size() {
  pfx_effect* e = effect();
  // initialize_effect turns the global size on, at 1.0, only when the particles carry no size
  // field of their own. An effect with a size per particle ignores this command.
  if (e && (e->render_options & PFX_RO_GLOBAL_SIZE)) e->global_size = float_arg(1);
}
void _z_bias() {
  if (pfx_effect* e = effect()) e->depth_bias = float_arg(1);
}
// The clone is made from effect_object, so this too must follow the create command. Its render is
// bound to a new object scaled by -1 in y, which turns the picture upside down while x and z stay
// as they are.
void _create_y_mirror_effect() {
  const s32 priority = int_arg(1);
  pfx* p = pfxscript_env.active ? pfxscript_env.effect_object.get() : nullptr;
  pfx_clone* clone = p ? pfx_create_clone(p) : nullptr;
  if (!clone) return;
  // The priority is set before the object is made, so the clone has it even when no object can be
  // had.
  clone->render_priority = priority;
  if (rvobj* obj = pfx_clone_bind_render_to_new_obj(clone, 0xff00)) {
    const RVVECTOR mirror = {1, -1, 1};
    obj_set_scale(obj, &mirror);
  }
}
void _set_bounding_radius() {
  pfx_effect* e = effect();
  if (!e) return;
  e->bounding_radius = float_arg(1);
  // The radius and the cull bit go together: giving a radius is what asks for culling.
  e->state |= PFX_STATE_CULL;
}
void _set_aspect_ratio() {
  pfx_effect* e = effect();
  if (!e) return;
  e->width_factor = float_arg(1);
  e->height_factor = float_arg(2);
}

// The light record of set_light.
struct light_rec {
  // The record is read straight from script memory, so the order and the four-byte width of its
  // fields are the script's format and must not change. Colours take a whole word each here and
  // are narrowed to bytes when they are copied.
  s32 r, g, b, a;
  RVVECTOR position;
  // Only the value 1 turns following on; any other value leaves the light as it is.
  s32 follows;
  f32 k0, k1, k2;
};

void _set_light() {
  const light_rec* light = addr_arg<const light_rec>(1);
  pfx_effect* e = effect();
  // The first light wins: once the effect is lit, a later set_light changes neither its colour nor
  // its position.
  if (!e || !light || (e->render_options & PFX_RO_LIT)) return;
  e->light_color = {u8(light->r), u8(light->g), u8(light->b), u8(light->a)};
  e->light_position = light->position;
  e->light_attenuation = {light->k0, light->k1, light->k2};
  e->render_options |= PFX_RO_LIT;
  if (light->follows == 1) e->render_options |= PFX_RO_LIGHT_FOLLOWS;
}
void _set_vertex_color() {
  const s32* rgba = addr_arg<const s32>(1);
  pfx_effect* e = effect();
  // This replaces a global colour but does not introduce one. A step effect has one after its
  // build, where the builder sets white; a parametric effect gets one from a colour curve of a
  // single row. With two or more rows the curve decides the colour, and the builder sets no global
  // one.
  if (e && rgba && (e->render_options & PFX_RO_GLOBAL_COLOR))
    e->global_color = {u8(rgba[0]), u8(rgba[1]), u8(rgba[2]), u8(rgba[3])};
}

// A texture animation of the effect's own texture, frames sized as fractions of it, looping.
void animate_texture(f32 width_fraction, f32 height_of_frame_px, s32 count, f32 frame_time) {
  pfx_effect* e = effect();
  if (!e || !e->texture) return;
  const RwRaster* raster = RwTextureGetRaster(e->texture);
  // The fraction becomes a frame width in pixels: 0.25 of a texture 256 wide gives 64. The mode is
  // changed only when the renderer accepts the animation.
  if (pfx_texture_animate(e, raster->originalWidth, width_fraction * f32(raster->originalWidth),
                          height_of_frame_px, count, frame_time))
    e->texanim.mode = 1;
}
void _texture_animation() {
  pfx_effect* e = effect();
  if (!e || !e->texture) return;
  const f32 fraction = float_arg(1);
  const s32 count = int_arg(2);
  const f32 height = f32(RwTextureGetRaster(e->texture)->originalHeight);
  // The frame height follows from the number of rows that the frames fill. With fraction 0.25
  // there are four frames in a row, so 8 frames fill 8 x 0.25 = 2 rows, and a texture 128 high
  // gives frames of 128 / 2 = 64 pixels.
  animate_texture(fraction, height / (f32(count) * fraction), count, float_arg(3));
}
void _texture_animation_with_vsize() {
  pfx_effect* e = effect();
  if (!e || !e->texture) return;
  const f32 height = f32(RwTextureGetRaster(e->texture)->originalHeight);
  // Here the script gives the frame height as a fraction too, so the frames need not fill the
  // texture: 0.25 of a height of 128 is 32 pixels, whatever the count.
  animate_texture(float_arg(1), float_arg(2) * height, int_arg(3), float_arg(4));
}

void _kill_at_plane() {
  if (pfx_effect* e = effect()) e->kill_plane = float_arg(1);
}
void _set_rotation() {
  pfx_effect* e = effect();
  if (!e) return;
  const f32 centre = float_arg(1), spread = float_arg(2);
  // The spread is a half width here, unlike in _emit_in_range: centre 90 and spread 10 give 80 to
  // 100. The spawn code goes to emitter 0 directly. When this runs in a parametric definition, the
  // builder then finds that code, turns on PFX_RO2_PARAM_ROTATION and copies the emitter to the
  // others.
  pfxvm_spawn_line_1f(pfx_get_emitter(e, 0), PFX_PARAM_ROTATION, centre - spread, centre + spread);
  e->render_options2 |= PFX_RO2_ROTATION_BY_AGE;
}
void _set_drag_coefficient() {
  // The value waits in the environment. The parametric builder zeroes it before the definition
  // function runs and copies it into the effect's block at the end, so it counts only when set
  // from that function. The growth coefficient works the same way.
  if (pfxscript_env.active) pfxscript_env.drag_coefficient = float_arg(1);
}
void _set_growth_coefficient() {
  if (pfxscript_env.active) pfxscript_env.growth_coefficient = float_arg(1);
}
// This affects only effects built afterwards, because build_description reads the flag when it
// sizes an effect's metrics.
void _enable_profiling() { g_profile_enabled = int_arg(1); }

// ---- Lookups ------------------------------------------------------------------------------------

void _fx() { set_r0(fx(get_script_string_arg(1))); }
void _fx2() {
  const u32 bank = word_arg(1);
  set_r0(fx2(bank, get_script_string_arg(2)));
}
void _fx_by_owner() {
  const char* name = get_script_string_arg(1);
  set_r0(fx_by_owner(name, int_arg(2)));
}
void _fx_next_emitter() { set_r0(fx_next_emitter(word_arg(1))); }

// ---- Spawn and schedule commands ----------------------------------------------------------------

void _emit_in_range() {
  // The spread is the whole width, so centre 10 and spread 4 give 8 to 12.
  const f32 centre = float_arg(2), spread = float_arg(3);
  if (pfx_emitter_rec* e = emitter())
    pfxvm_spawn_line_1f(e, int_arg(1), centre - spread / 2, centre + spread / 2);
}
void _emit_color() {
  if (pfx_emitter_rec* e = emitter()) pfxvm_spawn_point_color(e, int_arg(1), color_arg(2));
}
void _emit_uv() {
  if (pfx_emitter_rec* e = emitter()) pfxvm_spawn_uv(e, int_arg(1), float_arg(2), float_arg(3));
}
void _emit_from_point() {
  // Inside an emitter definition this does not last, since place_emitters later writes the row's
  // origin over it. After a step effect's create command the environment still points at emitter
  // 0, and a position set then stays, for that emitter alone.
  if (pfx_emitter_rec* e = emitter()) e->position = vector_arg(1);
}
void _emit_cuboid() {
  const RVVECTOR s = vector_arg(2);
  if (pfx_emitter_rec* e = emitter())
    pfxvm_spawn_box(e, int_arg(1), -s.x / 2, -s.y / 2, -s.z / 2, s.x, s.y, s.z);
}
void _emit_disc() {
  const RVVECTOR axis = vector_arg(2);
  // The fixed 0 stands where _emit_disc2 passes its argument 5, so both give the same disc when
  // that argument is 0.
  if (pfx_emitter_rec* e = emitter()) pfxvm_spawn_disc(e, int_arg(1), &axis, 0, float_arg(5));
}
void _emit_disc2() {
  const RVVECTOR axis = vector_arg(2);
  if (pfx_emitter_rec* e = emitter())
    pfxvm_spawn_disc(e, int_arg(1), &axis, float_arg(5), float_arg(6));
}
void _emit_cartesian() {
  const RVVECTOR c = vector_arg(2), s = vector_arg(5);
  if (pfx_emitter_rec* e = emitter())
    pfxvm_spawn_box(e, int_arg(1), c.x - s.x / 2, c.y - s.y / 2, c.z - s.z / 2, s.x, s.y, s.z);
}
void _emit_cylindrical() {
  const RVVECTOR axis = vector_arg(2);
  if (pfx_emitter_rec* e = emitter())
    pfxvm_spawn_cylinder(e, int_arg(1), &axis, float_arg(5), float_arg(6), float_arg(7),
                         float_arg(8));
}
void _emission_duration() {
  pfx_emitter_rec* e = emitter();
  if (!e) return;
  e->cycle_length = float_arg(1);
  e->cycle_variance = 0;
  // A limit of one cycle makes the length the whole duration of the emission. _set_cycle_length
  // leaves the limit alone, so calling it afterwards changes the length but not the single cycle.
  e->cycle_limit = 1;
}
void _emit_spherical() {
  const RVVECTOR centre = {0, 0, 0};
  if (pfx_emitter_rec* e = emitter())
    pfxvm_spawn_sphere(e, int_arg(1), &centre, 0.00001f, float_arg(2), 0);
}
void _emit_spherical_from_boundary() {
  const RVVECTOR centre = {0, 0, 0};
  const f32 r = float_arg(2);
  // Both radii are the same, which leaves the shell no thickness: particles start on the surface,
  // where _emit_spherical fills the ball.
  if (pfx_emitter_rec* e = emitter()) pfxvm_spawn_sphere(e, int_arg(1), &centre, r, r, 0);
}
void _emit_spherical_section() {
  const RVVECTOR axis = vector_arg(2);
  if (pfx_emitter_rec* e = emitter())
    pfxvm_spawn_sphere_section(e, int_arg(1), &axis, float_arg(5), float_arg(6), float_arg(7),
                               float_arg(8));
}
void emit_from_pos(bool clamp) {
  const RVVECTOR offset = vector_arg(3);
  if (pfx_emitter_rec* e = emitter())
    pfxvm_spawn_from_pos(e, int_arg(1), &offset, float_arg(6), float_arg(7), int_arg(2),
                         clamp ? 1 : 0, clamp ? float_arg(8) : 0.0f);
}
void _emit_from_pos() { emit_from_pos(false); }
void _emit_from_pos_clamp_y() { emit_from_pos(true); }
void _emit_value() {
  if (pfx_emitter_rec* e = emitter()) pfxvm_spawn_value(e, int_arg(1), float_arg(2));
}
void _emit_value_i() {
  const s32 v = int_arg(2);
  // A range with equal ends yields the constant v.
  if (pfx_emitter_rec* e = emitter()) pfxvm_spawn_line_1i(e, int_arg(1), v, v);
}
void _emit_roundrobin_mechanism() {
  if (pfx_emitter_rec* e = emitter()) pfxvm_spawn_roundrobin_mechanism(e, int_arg(1), int_arg(2));
}
void _emit_constant_rate() {
  if (pfx_emitter_rec* e = emitter()) e->flags |= PFX_EMITTER_FIXED_COUNT;
}
void _spawn_random_size() {
  const f32* values = addr_arg<const f32>(1);
  pfx_emitter_rec* e = emitter();
  // The builders set this table pointer in begin_build and clear it when they finish, so a size
  // table can be collected only while an effect is being built.
  pfx_table* tables = pfxscript_env.tables;
  if (!e || !values || !tables) return;
  // A nonzero type marks a slot as taken, here and in register_tables. An effect has two slots; a
  // third table is ignored.
  const s32 slot = !tables[0].type ? 0 : !tables[1].type ? 1 : -1;
  if (slot < 0) return;
  const s32 rows = get_row_count_for_table_by_pointer(running_script(), values);
  if (rows <= 0) return;
  f32* copy = static_cast<f32*>(get_mem(u32(rows) * sizeof(f32)));
  if (!copy) return;
  std::memcpy(copy, values, size_t(rows) * sizeof(f32));
  // The slot holds the copy, not the script's table. It is only recorded now, because the effect
  // may not exist yet; register_tables hands it over after the effect is created.
  tables[slot] = {PFX_TYPE_FLOAT, rows, reinterpret_cast<u8*>(copy)};
  // The spawn code names the table by slot, which must be the index register_tables registers it
  // under. For parametric effects the size goes to PFX_PARAM_SIZE, and the builder looks for
  // exactly that code to turn on PFX_RO2_PARAM_SIZE.
  pfxvm_spawn_set_field_from_table(e, pfxscript_env.parametric ? PFX_PARAM_SIZE : PFX_SIZE, slot);
}
// This is the same command as emit_color, bound under a second number.
void _spawn_color() { _emit_color(); }
void _set_cycle_length() {
  pfx_emitter_rec* e = emitter();
  if (!e) return;
  e->cycle_length = float_arg(1);
  e->cycle_variance = float_arg(2);
}
void _set_cycle_emission() {
  if (pfx_emitter_rec* e = emitter()) e->births_per_cycle = int_arg(1);
}

// ---- Initial, update, kill and change commands --------------------------------------------------

void _initial_reflect() {
  if (pfx_behavior_rec* b = behavior()) pfxvm_initial_reflect(b, int_arg(1));
}
void _initial_divert() {
  if (pfx_behavior_rec* b = behavior())
    pfxvm_initial_divert(b, int_arg(1), float_arg(2), float_arg(3));
}
void _initial_add_v3() {
  if (pfx_behavior_rec* b = behavior()) pfxvm_initial_add_v3(b, int_arg(1), int_arg(2));
}
void _initial_set_float() {
  if (pfx_behavior_rec* b = behavior())
    pfxvm_initial_set_float_range(b, int_arg(1), float_arg(2), float_arg(3));
}
void _initial_multiply_float() {
  if (pfx_behavior_rec* b = behavior())
    pfxvm_initial_multiply_float_range(b, int_arg(1), float_arg(2), float_arg(3));
}
void _update_add() {
  pfx_behavior_rec* b = behavior();
  if (!b) return;
  const pfx_field_id added = int_arg(2);
  pfxvm_update_add(b, int_arg(1), added);
  // The added field must itself be carried to the next frame, or the behaviour would read it
  // without writing it. Ids of the form 0x2xx, which fx_set writes through an effect handle, get
  // no copy: 0x202 & 0xF00 is 0x200.
  if ((added & 0xF00) != 0x200) pfxvm_update_copy(b, added);
}
void _update_copy() {
  if (pfx_behavior_rec* b = behavior()) pfxvm_update_copy(b, int_arg(1));
}
void _update_add_constant_v3() {
  if (pfx_behavior_rec* b = behavior())
    pfxvm_update_add_constant_v3(b, int_arg(1), float_arg(2), float_arg(3), float_arg(4));
}
void _update_add_constant() {
  if (pfx_behavior_rec* b = behavior()) pfxvm_update_add_constant(b, int_arg(1), float_arg(2));
}
void _update_wrapbox() {
  const RVVECTOR half = vector_arg(3);
  // The script passes the float before the vector, so the float is argument 2 and the half extents
  // are arguments 3 to 5.
  if (pfx_behavior_rec* b = behavior()) pfxvm_update_wrapbox(b, int_arg(1), &half, float_arg(2));
}
void _update_mul_scalar() {
  if (pfx_behavior_rec* b = behavior())
    pfxvm_update_mul_scalar(b, int_arg(1), float_arg(2), float_arg(3), float_arg(4));
}
void _update_fade_alpha() {
  if (pfx_behavior_rec* b = behavior())
    pfxvm_update_fade_alpha(b, int_arg(1), int_arg(2), float_arg(3), float_arg(4), 255, 0);
}
void _update_fade_alpha2() {
  if (pfx_behavior_rec* b = behavior())
    pfxvm_update_fade_alpha(b, int_arg(1), int_arg(2), float_arg(3), float_arg(4), int_arg(5),
                            int_arg(6));
}
void _update_lerp_color() {
  pfx_behavior_rec* b = behavior();
  const s32* table = addr_arg<const s32>(6);
  if (!b || !table) return;
  const s32 count = int_arg(4), first = int_arg(5);
  const s32 rows = get_row_count_for_table_by_pointer(running_script(), table);
  // The ramp reads colours first to first + count - 1, and one past the colour it ends on.
  if (count < 1 || first < 0 || first > rows - count) return;
  // One entry more than the table has is needed for the read past the end. With 5 rows, count 3
  // and first 2, the ramp ends on colour 4 and also reads entry 5.
  auto* colors = static_cast<pfx_color*>(get_mem(u32(rows + 1) * sizeof(pfx_color)));
  if (!colors) return;
  for (s32 i = 0; i < rows; i++)
    colors[i] = {u8(table[4 * i]), u8(table[4 * i + 1]), u8(table[4 * i + 2]),
                 u8(table[4 * i + 3])};
  // Repeating the last colour makes that extra read yield the colour the ramp ends on.
  colors[rows] = colors[rows - 1];
  // The call takes the number of steps between colours, so 3 colours give 2. The array is handed
  // over with the instruction and is not freed here.
  pfxvm_update_lerp_color(b, int_arg(1), int_arg(2), float_arg(3), count - 1, first, colors);
}
void update_texanim(s32 mode) {
  if (pfx_behavior_rec* b = behavior())
    pfxvm_update_animate_texture(b, int_arg(1), int_arg(2), float_arg(3), s16(int_arg(4)),
                                 s16(int_arg(5)), mode);
}
void _update_texanim() { update_texanim(1); }
void _update_texanim_hold() { update_texanim(0); }
void _update_bounce() {
  if (pfx_behavior_rec* b = behavior())
    pfxvm_update_bounce(b, int_arg(1), int_arg(2), int_arg(3), float_arg(4));
}
void _update_attract() {
  if (pfx_behavior_rec* b = behavior())
    pfxvm_update_attract(b, int_arg(1), int_arg(2), float_arg(3));
}
void _update_assign() {
  if (pfx_behavior_rec* b = behavior()) pfxvm_update_assign(b, int_arg(1), int_arg(2));
}
// The spelling is part of the command's name: CMD forms both the bound string and the function
// name from it, so it has to match in the table.
void _udpate_roundrobin() {
  if (pfx_behavior_rec* b = behavior()) pfxvm_update_roundrobin(b, int_arg(1));
}
void _kill_on_greater() {
  if (pfx_behavior_rec* b = behavior()) pfxvm_kill_on_greater(b, int_arg(1), float_arg(2));
}
void _kill_percent() {
  if (pfx_behavior_rec* b = behavior()) pfxvm_kill_percent(b, float_arg(1));
}
void _kill_roundrobin() {
  if (pfx_behavior_rec* b = behavior()) pfxvm_kill_roundrobin(b, int_arg(1));
}
void _change_on_greater() {
  if (pfx_behavior_rec* b = behavior())
    pfxvm_change_on_greater(b, int_arg(1), float_arg(2), next_behavior());
}
void _change_on_less() {
  if (pfx_behavior_rec* b = behavior())
    pfxvm_change_on_less(b, int_arg(1), float_arg(2), next_behavior());
}
void _change_on_y_less() {
  if (pfx_behavior_rec* b = behavior())
    pfxvm_change_on_y_less(b, int_arg(1), float_arg(2), next_behavior());
}
void _change_on_y_less_than_field() {
  pfx_behavior_rec* b = behavior();
  // Unlike the three commands above, this one adds nothing when there is no following behaviour.
  if (b && next_behavior())
    pfxvm_change_on_y_less_than_field(b, int_arg(1), int_arg(2), next_behavior());
}
void _kill_on_y_less_than_field() {
  if (pfx_behavior_rec* b = behavior()) pfxvm_kill_on_y_less_than_field(b, int_arg(1), int_arg(2));
}

// ---- Control commands ---------------------------------------------------------------------------

void _resume_effect() { resume_effect(get_script_string_arg(1)); }
// This and _resume_effect go by name, so they reach the first effect of that name in any bank. The
// commands below take a handle and can tell equal names in different banks apart.
void _reset_effect() { reset_effect(get_script_string_arg(1)); }
void _fx_restart_emit() { fx_restart_emit(word_arg(1)); }
void _fx_reset() { fx_reset(word_arg(1)); }
void _fx_resume_emit() { fx_resume_emit(word_arg(1)); }
void _fx_pause_emit() { fx_pause_emit(word_arg(1)); }
void _fx_reset_emit() { fx_reset_emit(word_arg(1)); }
void _fx_set_param_v3() {
  fx_set_param_v3(word_arg(1), int_arg(2), float_arg(3), float_arg(4), float_arg(5));
}
void _fx_set() { fx_set(word_arg(1), int_arg(2), float_arg(3)); }
void _fx_get_v3() {
  // When the handle does not resolve, the script's vector keeps what it held, so a script that
  // needs a default must store it first.
  if (RVVECTOR* out = addr_arg<RVVECTOR>(3)) fx_get_v3(word_arg(1), int_arg(2), out);
}
void _fx_hide() { fx_hide(word_arg(1), int_arg(2)); }
void _fx_set_render_priority() { fx_set_render_priority(word_arg(1), int_arg(2)); }
void _fx_disable_ztest() { fx_disable_ztest(word_arg(1), int_arg(2)); }
void _fx_bind_render_to_obj_bone() {
  fx_bind_render_to_obj_bone(word_arg(1), addr_arg<rvobj>(2), int_arg(3));
}
void _fx_bind_emitter_to_obj_bone() {
  fx_bind_emitter_to_obj_bone(word_arg(1), addr_arg<rvobj>(2), int_arg(3));
}
void _fx_bind_render_to_sobj() { fx_bind_render_to_sobj(word_arg(1), addr_arg<rvsobj>(2)); }
void _fxsys_set_v3() { fxsys_set_v3(int_arg(1), float_arg(2), float_arg(3), float_arg(4)); }
void _fxsys_set() { fxsys_set(int_arg(1), float_arg(2)); }

// One name yields both the bound string and the function, each with a leading underscore, so the
// two cannot drift apart.
#define CMD(n, name) \
  { n, "_" #name, _##name }
constexpr script_binding kCommands[] = {
    CMD(1610, parametric_update),
    CMD(1611, create_step_effect),
    CMD(1612, bind_to_bone),
    CMD(1613, create_step_fx),
    CMD(1614, create_multiemit_step_fx),
    CMD(1615, create_parametric_fx),
    CMD(1616, create_multiemit_parametric_fx),
    CMD(1617, set_decal_plane),
    CMD(1618, face_y),
    CMD(1619, particle_size),
    CMD(1620, z_bias),
    CMD(1621, create_y_mirror_effect),
    CMD(1622, set_bounding_radius),
    CMD(1623, set_aspect_ratio),
    CMD(1624, set_light),
    CMD(1625, set_vertex_color),
    CMD(1626, fx),
    CMD(1627, fx2),
    CMD(1628, fx_by_owner),
    CMD(1629, emit_in_range),
    CMD(1630, emit_color),
    CMD(1631, emit_uv),
    CMD(1632, emit_from_point),
    CMD(1633, emit_cuboid),
    CMD(1634, emit_disc),
    CMD(1635, emit_disc2),
    CMD(1636, emit_cartesian),
    CMD(1637, emit_cylindrical),
    CMD(1638, emission_duration),
    CMD(1639, texture_animation),
    CMD(1640, texture_animation_with_vsize),
    CMD(1641, emit_spherical),
    CMD(1642, emit_spherical_from_boundary),
    CMD(1643, emit_spherical_section),
    CMD(1644, emit_from_pos),
    CMD(1645, emit_from_pos_clamp_y),
    CMD(1646, emit_value),
    CMD(1647, emit_value_i),
    CMD(1648, emit_roundrobin_mechanism),
    CMD(1649, emit_constant_rate),
    CMD(1650, kill_at_plane),
    CMD(1651, set_rotation),
    CMD(1652, set_drag_coefficient),
    CMD(1653, set_growth_coefficient),
    CMD(1654, spawn_random_size),
    CMD(1655, spawn_color),
    CMD(1656, resume_effect),
    CMD(1657, reset_effect),
    CMD(1658, fx_restart_emit),
    CMD(1659, fx_reset),
    CMD(1660, fx_next_emitter),
    CMD(1661, fx_resume_emit),
    CMD(1662, fx_pause_emit),
    CMD(1663, fx_reset_emit),
    CMD(1664, set_cycle_length),
    CMD(1665, set_cycle_emission),
    CMD(1666, initial_reflect),
    CMD(1667, initial_divert),
    CMD(1668, initial_add_v3),
    CMD(1669, initial_set_float),
    CMD(1670, initial_multiply_float),
    CMD(1671, update_add),
    CMD(1672, update_copy),
    CMD(1673, update_add_constant_v3),
    CMD(1674, update_add_constant),
    CMD(1675, update_wrapbox),
    CMD(1676, update_mul_scalar),
    CMD(1677, update_fade_alpha),
    CMD(1678, update_fade_alpha2),
    CMD(1679, update_lerp_color),
    CMD(1680, update_texanim),
    CMD(1681, update_texanim_hold),
    CMD(1682, update_bounce),
    CMD(1683, update_attract),
    CMD(1684, update_assign),
    CMD(1685, udpate_roundrobin),
    CMD(1686, kill_on_greater),
    CMD(1687, kill_percent),
    CMD(1688, kill_roundrobin),
    CMD(1689, change_on_greater),
    CMD(1690, change_on_less),
    CMD(1691, change_on_y_less),
    CMD(1692, change_on_y_less_than_field),
    CMD(1693, kill_on_y_less_than_field),
    CMD(1694, enable_profiling),
    CMD(1695, fx_set_param_v3),
    CMD(1696, fx_set),
    CMD(1697, fx_get_v3),
    CMD(1698, fx_hide),
    CMD(1699, fx_set_render_priority),
    CMD(1700, fx_disable_ztest),
    CMD(1701, fx_bind_render_to_obj_bone),
    CMD(1702, fx_bind_emitter_to_obj_bone),
    CMD(1703, fx_bind_render_to_sobj),
    CMD(1704, fxsys_set_v3),
    CMD(1705, fxsys_set),
};
#undef CMD
// The numbers 1610 to 1705 make 96 commands, and the table must have as many rows. This catches a
// row left out or added, but not a number used twice.
static_assert(sizeof kCommands / sizeof kCommands[0] == 1705 - 1610 + 1);

}  // namespace
}  // namespace pfxcmd

void pfxscript_install() {
  script_bind_family("pfxscript_install", pfxcmd::kCommands);
  // fx_transfer has no number in the table above; the scene commands reach it through this pointer
  // instead.
  cmd_scene_services.fx_transfer = fx_transfer;
}
