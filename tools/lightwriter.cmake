# The light-definition writer (library part and the lighttool program); it takes the block's
# layout from the engine's light module.
list(APPEND DF_SOURCES lightwriter.cpp)
list(APPEND DF_LIBS scene_light)

add_executable(lighttool lighttool.cpp)
target_link_libraries(lighttool PRIVATE disctools)
