# The animation-block writer (library part and the animtool program); it takes the block's
# layout from the engine's animation module's header.
add_library(df_animwriter STATIC ${CMAKE_CURRENT_SOURCE_DIR}/animwriter.cpp)
target_include_directories(df_animwriter PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(df_animwriter PUBLIC df_rwwriter df_bundle platform)
list(APPEND DF_LIBS df_animwriter scene_anim)

add_executable(animtool animtool.cpp)
target_link_libraries(animtool PRIVATE df_animwriter)

# df_build_anims(TARGET OUT_DIR a.txt ...): a target that writes each text description into the
# block OUT_DIR/<name>.anim at build time, again whenever the text or the writer changes.
function(df_build_anims target out_dir)
  set(outputs)
  foreach(src IN LISTS ARGN)
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(stem ${src} NAME_WE)
    set(out ${out_dir}/${stem}.anim)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND animtool build ${abs} -o ${out}
      DEPENDS animtool ${abs}
      COMMENT "Writing the animation ${src}"
      VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  add_custom_target(${target} DEPENDS ${outputs})
endfunction()
