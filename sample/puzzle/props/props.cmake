# The puzzle fighters' props: the flesh chunks A to D and the eye (packed into the fighting art),
# the heart, which is flesh chunk E too, and the present (packed into the puzzle players' art
# "pz_players.sec"), and the small fighters' effect bank "pz_mini_fx.rvb" (the fireballs and the
# present's explosion). Included by the sample disc's CMakeLists.txt.
set(P ${S}/puzzle/props)
foreach(model pz_chunk_a pz_chunk_b pz_chunk_c pz_chunk_d pz_eye pz_heart pz_present)
  sample_model(${model} ${P}/${model}.model "the puzzle fighters' prop")
endforeach()
add_custom_command(
  OUTPUT ${B}/pz_mini_fx.rvb
  COMMAND rvbasm ${P}/pz_mini_fx.rvs -o ${B}/pz_mini_fx.rvb
  DEPENDS rvbasm ${P}/pz_mini_fx.rvs
  COMMENT "Assembling the small fighters' effect bank pz_mini_fx"
  VERBATIM)
