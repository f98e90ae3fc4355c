# The sample models' writer (library part and the modeltool program): clump streams and texture
# atlases from text descriptions.
list(APPEND DF_SOURCES modelwriter.cpp)
list(APPEND DF_LIBS scene_plugins)

add_executable(modeltool modeltool.cpp)
target_link_libraries(modeltool PRIVATE disctools)
