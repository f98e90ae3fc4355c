# Bundles: the packing library, the bundletool program, and df_bundle_tables, which makes the
# build pack a manifest's bundles and compile the matching file records and tables.
list(APPEND DF_SOURCES bundle.cpp)

add_executable(bundletool bundletool.cpp)
target_link_libraries(bundletool PRIVATE disctools)

# df_bundle_tables(TARGET MANIFEST OUT_DIR NAME): packs every bundle of MANIFEST into OUT_DIR and
# writes OUT_DIR/NAME.h and OUT_DIR/NAME.cpp, whose records and tables match the packed files;
# NAME.cpp is compiled into TARGET, which can include "NAME.h". The manifest's member sources are
# dependencies, so a changed member repacks its bundles and rewrites the tables.
function(df_bundle_tables target manifest out_dir name)
  get_filename_component(manifest ${manifest} ABSOLUTE)
  get_filename_component(root ${manifest} DIRECTORY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${manifest})
  file(STRINGS ${manifest} lines)
  set(inputs ${manifest})
  set(bundles)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*bundle[ \t]+([^ \t]+)")
      list(APPEND bundles ${out_dir}/${CMAKE_MATCH_1})
    elseif(line MATCHES "^[ \t]*(art|anim|script)[ \t]+([^ \t]+)[ \t]+([^ \t]+)")
      list(APPEND inputs ${root}/${CMAKE_MATCH_3})
    elseif(line MATCHES "^[ \t]*(art|anim|script)[ \t]+([^ \t]+)")
      list(APPEND inputs ${root}/${CMAKE_MATCH_2})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES inputs)
  add_custom_command(
    OUTPUT ${out_dir}/${name}.h ${out_dir}/${name}.cpp ${bundles}
    COMMAND bundletool pack ${manifest} --out-dir ${out_dir} --header ${out_dir}/${name}.h
            --source ${out_dir}/${name}.cpp --include ${name}.h
    DEPENDS bundletool ${inputs}
    COMMENT "Packing the bundles of ${manifest}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out_dir}/${name}.cpp)
  target_include_directories(${target} PRIVATE ${out_dir})
endfunction()
