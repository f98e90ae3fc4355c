# The collision-data writer (library part and the colltool program): arenas' and map tiles'
# collision items from their text form.
add_library(df_collwriter STATIC ${CMAKE_CURRENT_SOURCE_DIR}/collwriter.cpp)
target_include_directories(df_collwriter PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(df_collwriter PUBLIC df_rwwriter df_bundle platform)
list(APPEND DF_LIBS df_collwriter)

add_executable(colltool colltool.cpp)
target_link_libraries(colltool PRIVATE df_collwriter)
