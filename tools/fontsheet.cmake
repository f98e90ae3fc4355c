# The font layer's bitmap fonts: texture sheets and metrics blocks rasterised from a TrueType
# font through FreeType (fonts-dejavu-core for the sample disc).
add_library(df_fontsheet STATIC ${CMAKE_CURRENT_SOURCE_DIR}/fontsheet.cpp)
target_include_directories(df_fontsheet PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(df_fontsheet PUBLIC df_ftraster)
add_executable(fontsheet ${CMAKE_CURRENT_SOURCE_DIR}/fontsheet_main.cpp)
target_link_libraries(fontsheet PRIVATE df_fontsheet df_texture)
