# The sound synthesiser: synthesised waves and the sound recipe (library part), the sndsynth
# program, and df_sound_banks, which makes the build synthesise a recipe's banks.
add_library(df_sndsynth STATIC ${CMAKE_CURRENT_SOURCE_DIR}/sndsynth.cpp)
target_include_directories(df_sndsynth PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(df_sndsynth PUBLIC df_hslbank platform)
list(APPEND DF_LIBS df_sndsynth)

add_executable(sndsynth sndsynth_main.cpp)
target_link_libraries(sndsynth PRIVATE df_sndsynth)

# df_sound_banks(NAME RECIPE OUT_DIR): the target NAME (built by default) writes every bank of
# RECIPE as OUT_DIR/<bank>.mbg and OUT_DIR/<bank>.msg, again whenever the recipe or the
# synthesiser changes; the variable NAME_FILES lists those files.
function(df_sound_banks name recipe out_dir)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${recipe})
  file(STRINGS ${recipe} lines REGEX "^[ \t]*bank[ \t]")
  set(outputs)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*bank[ \t]+([^ \t\r#]+)")
      list(APPEND outputs ${out_dir}/${CMAKE_MATCH_1}.mbg ${out_dir}/${CMAKE_MATCH_1}.msg)
    endif()
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND sndsynth ${recipe} --out ${out_dir}
    DEPENDS sndsynth ${recipe}
    COMMENT "Synthesising the sound banks of ${recipe}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${outputs})
  set(${name}_FILES ${outputs} PARENT_SCOPE)
endfunction()
