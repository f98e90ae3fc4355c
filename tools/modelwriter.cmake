# The sample models' writer (library part and the modeltool program): clump streams and texture
# atlases from text descriptions. The material plug-in's layout comes from the engine's header.
add_library(df_modelwriter STATIC ${CMAKE_CURRENT_SOURCE_DIR}/modelwriter.cpp)
target_include_directories(df_modelwriter PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(df_modelwriter PUBLIC df_rwwriter df_texture df_bundle platform)
list(APPEND DF_LIBS df_modelwriter scene_plugins)

add_executable(modeltool modeltool.cpp)
target_link_libraries(modeltool PRIVATE df_modelwriter)
