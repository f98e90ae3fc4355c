# Texture encoders of the console's formats (the PNG writer and reader are the platform's). The
# formats' numbers come from the graphics library's header; the library itself is not linked.
add_library(df_texture STATIC ${CMAKE_CURRENT_SOURCE_DIR}/texture.cpp)
target_include_directories(df_texture PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(df_texture PUBLIC platform)
list(APPEND DF_LIBS df_texture platform_sdl)
