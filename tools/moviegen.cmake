# Movies for the disc: test-pattern pictures (library part) and the movietool program, which
# encodes them with a WAV file's sound through the platform's movie writer (FFmpeg, no devices).
list(APPEND DF_SOURCES moviegen.cpp)
list(APPEND DF_LIBS platform_moviefile)

add_executable(movietool movietool.cpp)
target_link_libraries(movietool PRIVATE disctools)
