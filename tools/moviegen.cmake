# Movies for the disc: test-pattern pictures (library part) and the movietool program, which
# encodes them with a WAV file's sound through the platform's movie writer (FFmpeg, no devices).
add_library(df_moviegen STATIC ${CMAKE_CURRENT_SOURCE_DIR}/moviegen.cpp)
target_include_directories(df_moviegen PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(df_moviegen PUBLIC platform_moviefile df_wav platform)
list(APPEND DF_LIBS df_moviegen platform_moviefile)

add_executable(movietool movietool.cpp)
target_link_libraries(movietool PRIVATE df_moviegen df_bundle)
