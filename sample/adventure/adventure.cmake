# The adventure's part of the sample disc (included by sample/CMakeLists.txt before the sections
# are packed): the region scripts and string banks, the prize tables, the models and pictures of
# the common art, the map and the sample region.
set(A ${S}/adventure)

# Region 0's script is its source after 353 empty functions, so that its one function is the
# number 354 that the region set-up runs.
file(READ ${A}/region_0.rvs region_0_tail)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${A}/region_0.rvs)
set(region_0_source "; Made by the build from sample/adventure/region_0.rvs.\n")
foreach(n RANGE 1 353)
  string(APPEND region_0_source "function unused_${n}\nend\n")
endforeach()
string(APPEND region_0_source "${region_0_tail}")
file(CONFIGURE OUTPUT ${B}/tarvel_region_0.rvs CONTENT "${region_0_source}" @ONLY)

foreach(script tarvel_region_0:${B}/tarvel_region_0.rvs tarvel_region_1:${A}/region_1.rvs
        tarvel_region_1_dialog_eng:${A}/region_1_dialog_eng.rvs
        tarvel_region_1_dialog_spa:${A}/region_1_dialog_spa.rvs
        tarvel_region_1_dialog_ger:${A}/region_1_dialog_ger.rvs
        tarvel_region_1_dialog_fre:${A}/region_1_dialog_fre.rvs
        tarvel_region_1_dialog_ita:${A}/region_1_dialog_ita.rvs
        tarvel_item_descs_eng:${A}/tarvel_item_descs_eng.rvs
        tarvel_info_box_descs_eng:${A}/tarvel_info_box_descs_eng.rvs
        ossary_strings_eng:${A}/ossary_strings_eng.rvs
        tarvel_map_strings_eng:${A}/tarvel_map_strings_eng.rvs)
  string(REPLACE ":" ";" script "${script}")
  list(GET script 0 name)
  list(GET script 1 source)
  add_custom_command(
    OUTPUT ${B}/${name}.rvb
    COMMAND rvbasm ${source} -o ${B}/${name}.rvb
    DEPENDS rvbasm ${source}
    COMMENT "Assembling the adventure's script ${name}"
    VERBATIM)
endforeach()

# The chests' prize table in the five languages.
foreach(language eng spa ger fre ita)
  if(language STREQUAL "eng")
    set(name tarveldata.bin)
  else()
    set(name tarveldata_${language}.bin)
  endif()
  add_custom_command(
    OUTPUT ${B}/${name}
    COMMAND prizetool build ${A}/prizes.txt --count 73 --language ${language} -o ${B}/${name}
    DEPENDS prizetool ${A}/prizes.txt
    COMMENT "Writing the chests' prize table ${name}"
    VERBATIM)
endforeach()

# The sample region's navigation areas.
add_custom_command(
  OUTPUT ${B}/region_1_nav.nav
  COMMAND navtool build ${A}/region_1_nav.txt -o ${B}/region_1_nav.nav
  DEPENDS navtool ${A}/region_1_nav.txt
  COMMENT "Writing the sample region's navigation areas"
  VERBATIM)
list(APPEND made ${B}/region_1_nav.nav)

# The sample region's shadow-exclusion boxes.
add_custom_command(
  OUTPUT ${B}/region_1_shadow_col.bin
  COMMAND colltool build ${A}/region_1_shadow.coll -o ${B}/region_1_shadow_col.bin
  DEPENDS colltool ${A}/region_1_shadow.coll
  COMMENT "Writing the sample region's shadow-exclusion boxes"
  VERBATIM)
list(APPEND made ${B}/region_1_shadow_col.bin)

# The sample region's tile collision items "TILE1" to "TILE4": a box round each tile's bush.
foreach(tile 1 2 3 4)
  add_custom_command(
    OUTPUT ${B}/region_1_tile${tile}_col.bin
    COMMAND colltool build ${A}/region_1_tile${tile}.coll -o ${B}/region_1_tile${tile}_col.bin
    DEPENDS colltool ${A}/region_1_tile${tile}.coll
    COMMENT "Writing the sample region's tile ${tile} collision item"
    VERBATIM)
  list(APPEND made ${B}/region_1_tile${tile}_col.bin)
endforeach()

foreach(model beam npc_shadow region_1_tiles region_1_sky region_1_objects tarvel_monk_1 trv_wanderer npc_villager
              npc_villager_green)
  sample_model(${model} ${A}/models/${model}.model "the adventure's model")
endforeach()

sample_pictures(${A}/art)
sample_pictures(${A}/npcs)

# The hero's animations and the vault visitor's from their key text (anims/make_anims.py wrote
# them).
foreach(anim hero_stand hero_walk hero_run hero_punch hero_sit hero_rise hero_knocked
             hero_step_left hero_step_right hero_portal wanderer_stand wanderer_walk)
  add_custom_command(
    OUTPUT ${B}/${anim}.anim
    COMMAND animtool build ${A}/anims/${anim}.txt -o ${B}/${anim}.anim
    DEPENDS animtool ${A}/anims/${anim}.txt
    COMMENT "Writing the hero's animation ${anim}"
    VERBATIM)
  list(APPEND made ${B}/${anim}.anim)
endforeach()

# The missions' scripts and pictures.
include(${A}/missions/missions.cmake)
