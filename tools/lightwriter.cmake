# The light-definition writer (library part and the lighttool program); it takes the block's
# layout and the definitions' sizes from the engine's light module, which it links.
add_library(df_lightwriter STATIC ${CMAKE_CURRENT_SOURCE_DIR}/lightwriter.cpp)
target_include_directories(df_lightwriter PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(df_lightwriter PUBLIC scene_light df_bundle platform)
list(APPEND DF_LIBS df_lightwriter scene_light)

add_executable(lighttool lighttool.cpp)
target_link_libraries(lighttool PRIVATE df_lightwriter)
