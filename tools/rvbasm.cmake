# The script assembler: the text form of compiled scripts to ".rvb" files (library part and the
# rvbasm program). Its library links only the script format (kernel_scriptdef, whose operations
# and command names it takes), the disc tools' file helpers and the platform's core: neither the
# rest of the kernel nor SDL2 and OpenGL. The disc tools' library passes it on to its users.
add_library(df_rvbasm STATIC ${CMAKE_CURRENT_SOURCE_DIR}/rvbasm.cpp)
target_include_directories(df_rvbasm PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(df_rvbasm PUBLIC kernel_scriptdef df_bundle platform)
list(APPEND DF_LIBS kernel_scriptdef df_rvbasm)

add_executable(rvbasm rvbasm_main.cpp)
target_link_libraries(rvbasm PRIVATE df_rvbasm)

# df_assemble_scripts(TARGET OUT_DIR a.rvs ...): a target that assembles each source into
# OUT_DIR/<name>.rvb at build time, again whenever the source or the assembler changes.
function(df_assemble_scripts target out_dir)
  set(outputs)
  foreach(src IN LISTS ARGN)
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(stem ${src} NAME_WE)
    set(out ${out_dir}/${stem}.rvb)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND rvbasm ${abs} -o ${out}
      DEPENDS rvbasm ${abs}
      COMMENT "Assembling ${src}"
      VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  add_custom_target(${target} DEPENDS ${outputs})
endfunction()
