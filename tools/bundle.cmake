# Bundles: the packing library, the bundletool program, and df_bundle_tables, which makes the
# build pack a manifest's bundles and compile the matching file records and tables. The library
# needs only the platform's types, so bundletool links nothing else; the disc tools' library
# passes it on to its users.
add_library(df_bundle STATIC ${CMAKE_CURRENT_SOURCE_DIR}/bundle.cpp)
target_include_directories(df_bundle PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(df_bundle PUBLIC platform)
list(APPEND DF_LIBS df_bundle)

add_executable(bundletool bundletool.cpp)
target_link_libraries(bundletool PRIVATE df_bundle)

# df_bundle_tables(NAME MANIFEST OUT_DIR): packs every bundle of MANIFEST into OUT_DIR and writes
# OUT_DIR/NAME.h and OUT_DIR/NAME.cpp, whose records and tables match the packed files, as the
# static library NAME; a target that links NAME can include "NAME.h". Any folder may link it by
# name, wherever NAME is made. The manifest's member sources are dependencies, so a changed
# member repacks its bundles and rewrites the tables.
function(df_bundle_tables name manifest out_dir)
  get_filename_component(manifest ${manifest} ABSOLUTE)
  get_filename_component(root ${manifest} DIRECTORY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${manifest})
  file(STRINGS ${manifest} lines)
  set(inputs ${manifest})
  set(bundles)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*bundle[ \t]+([^ \t\r]+)")
      list(APPEND bundles ${out_dir}/${CMAKE_MATCH_1})
    elseif(line MATCHES "^[ \t]*(art|anim|script)[ \t]+([^ \t\r]+)[ \t]+([^ \t\r]+)")
      list(APPEND inputs ${root}/${CMAKE_MATCH_3})
    elseif(line MATCHES "^[ \t]*(art|anim|script)[ \t]+([^ \t\r]+)")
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
  add_library(${name} STATIC ${out_dir}/${name}.cpp ${out_dir}/${name}.h)
  target_include_directories(${name} PUBLIC ${out_dir} ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC platform)
endfunction()
