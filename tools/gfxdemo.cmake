# The graphics demo: a lit, textured scene through the graphics layer, in a window when a
# display exists, else written to a PNG screenshot.
add_executable(gfxdemo ${CMAKE_CURRENT_SOURCE_DIR}/gfxdemo.cpp)
target_link_libraries(gfxdemo PRIVATE df_texture platform_sdl)
