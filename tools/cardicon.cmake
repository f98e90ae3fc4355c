# The memory-card icon file of the game's file (cardicon): drawn, encoded by the texture writer.
add_executable(cardicon ${CMAKE_CURRENT_SOURCE_DIR}/cardicon.cpp)
target_link_libraries(cardicon PRIVATE df_texture)
