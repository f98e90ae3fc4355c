# The attract mode's full-screen pictures for the sample disc (the legal screen, the title, the
# bios): text from a system font over a gradient, in the two halves the screens place.
add_executable(attractpic ${CMAKE_CURRENT_SOURCE_DIR}/attractpic.cpp)
target_link_libraries(attractpic PRIVATE df_ftraster platform)
