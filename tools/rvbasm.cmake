# The script assembler: the text form of compiled scripts to ".rvb" files (library part and the
# rvbasm program). It takes the command names from the kernel.
list(APPEND DF_SOURCES rvbasm.cpp)
list(APPEND DF_LIBS kernel_script)

add_executable(rvbasm rvbasm_main.cpp)
target_link_libraries(rvbasm PRIVATE disctools)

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
