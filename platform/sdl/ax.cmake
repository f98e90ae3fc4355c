# The audio libraries: the voice library and software mixer, the output devices (SDL2 audio,
# null, file) and the mixer channels.
find_package(PkgConfig REQUIRED)
pkg_check_modules(DF_SDL2 REQUIRED IMPORTED_TARGET sdl2)
list(APPEND DF_SOURCES ai.cpp ax.cpp mix.cpp)
# dlopen: the output device silences the ALSA library's own messages in quiet runs.
list(APPEND DF_LIBS PkgConfig::DF_SDL2 ${CMAKE_DL_LIBS})
