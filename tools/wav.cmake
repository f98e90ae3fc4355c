# WAV files, read and written: the sound bank builder's input, the synthesiser's and the movie
# tool's.
add_library(df_wav STATIC ${CMAKE_CURRENT_SOURCE_DIR}/wav.cpp)
target_include_directories(df_wav PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(df_wav PUBLIC platform)
list(APPEND DF_LIBS df_wav)
