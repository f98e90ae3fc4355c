# The recorded-input text (library part and the padrec program): replays of the game written as
# text, and recorded files read back as text; through the pad file's codec, without the devices.
add_library(df_padtext STATIC ${CMAKE_CURRENT_SOURCE_DIR}/padtext.cpp)
target_include_directories(df_padtext PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(df_padtext PUBLIC df_bundle platform_padfile)
list(APPEND DF_LIBS df_padtext platform_padfile)

add_executable(padrec padrec.cpp)
target_link_libraries(padrec PRIVATE df_padtext)

# df_build_replays(TARGET OUT_DIR a.txt ...): a target that writes each text into the
# recorded-input file OUT_DIR/<name>.rec at build time, again whenever the text or the tool
# changes.
function(df_build_replays target out_dir)
  set(outputs)
  foreach(src IN LISTS ARGN)
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(stem ${src} NAME_WE)
    set(out ${out_dir}/${stem}.rec)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND padrec build ${abs} -o ${out}
      DEPENDS padrec ${abs}
      COMMENT "Writing the recorded input ${src}"
      VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  add_custom_target(${target} DEPENDS ${outputs})
endfunction()
