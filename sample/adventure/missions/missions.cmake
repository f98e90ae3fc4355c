# The missions' part of the sample disc (included by sample/adventure/adventure.cmake): the two
# mission scripts and the missions' pictures "trial_sprites.sec", which region 1's fight bundle
# (the sample arena's) carries.
set(M ${S}/adventure/missions)

foreach(mission mission_001 mission_002)
  add_custom_command(
    OUTPUT ${B}/${mission}.rvb
    COMMAND rvbasm ${M}/${mission}.rvs -o ${B}/${mission}.rvb
    DEPENDS rvbasm ${M}/${mission}.rvs
    COMMENT "Assembling the mission script ${mission}"
    VERBATIM)
  list(APPEND made ${B}/${mission}.rvb)
endforeach()

sample_pictures(${M}/art)
add_custom_command(
  OUTPUT ${B}/trial_sprites.sec
  COMMAND ${CMAKE_COMMAND} -E copy ${M}/trial_sprites.txt ${B}/trial_sprites.sectxt
  COMMAND sectool pack ${B}/trial_sprites.sectxt -o ${B}/trial_sprites.sec
  DEPENDS sectool ${M}/trial_sprites.txt ${made}
  COMMENT "Packing the missions' pictures trial_sprites"
  VERBATIM)
