# The puzzle hazards' art and effects: for each kind its models (a clump stream and an atlas
# each), the atlases made again with their paints changed where a kill swaps a texture, and its
# effect bank. Included by the sample disc's CMakeLists.txt, which packs the sections
# ("pz_danger_*.sec", manifests in sections/) and bundles them in puzzle.ssf.
set(H ${S}/puzzle/hazards)
foreach(model grinder flame_pit crusher bolt chomper weights snake)
  sample_model(${model} ${H}/${model}.model "the puzzle hazard's model")
endforeach()
# An atlas of a hazard model with some of its paint lines replaced ("OLD=NEW" pairs, each the
# whole line): the texture a kill puts on the model, its cells where the model's are.
function(hazard_atlas name model)
  file(READ ${H}/${model}.model text)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${H}/${model}.model)
  foreach(pair ${ARGN})
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 old)
    list(GET pair 1 new)
    string(REPLACE "${old}" "${new}" text "${text}")
  endforeach()
  file(CONFIGURE OUTPUT ${B}/${name}.model CONTENT "${text}" @ONLY)
  sample_model(${name} ${B}/${name}.model "the puzzle hazard's atlas")
  set(made ${made} PARENT_SCOPE)
endfunction()
hazard_atlas(grinder_bloody grinder
  "paint steel stripes 150 155 165 110 115 125=paint steel stripes 150 40 40 110 20 25"
  "paint blade plain 205 210 220=paint blade plain 170 25 25"
  "paint rim gradient 120 90 40 70 50 25=paint rim gradient 140 30 20 80 10 10")
foreach(bank pz_grinder_fx pz_burn_fx pz_crusher_fx pz_lightning_fx pz_chomper_fx pz_1ton_fx pz_snake_fx)
  add_custom_command(
    OUTPUT ${B}/${bank}.rvb
    COMMAND rvbasm ${H}/${bank}.rvs -o ${B}/${bank}.rvb
    DEPENDS rvbasm ${H}/${bank}.rvs
    COMMENT "Assembling the puzzle hazard's effect bank ${bank}"
    VERBATIM)
endforeach()
# The bolt's flicker: its atlas in violet and in white.
hazard_atlas(bolt_violet bolt
  "paint bolt stripes 235 240 255 150 170 255=paint bolt stripes 220 190 255 140 90 230")
hazard_atlas(bolt_white bolt
  "paint bolt stripes 235 240 255 150 170 255=paint bolt plain 255 255 255")
# The chomper's bloody spikes: its teeth and gums reddened.
hazard_atlas(spikes_bloody chomper
  "paint tooth plain 225 220 200=paint tooth plain 180 30 25"
  "paint gum plain 150 70 70=paint gum plain 120 10 10")
