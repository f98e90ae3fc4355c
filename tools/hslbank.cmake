# The sound bank builder: ADPCM encoding, WAV files, the bank description and the bank's files
# (library part and the hslbank program).
list(APPEND DF_SOURCES adpcm.cpp wav.cpp hslbank.cpp)
list(APPEND DF_LIBS audio_hslfile)

add_executable(hslbank hslbank_main.cpp)
target_link_libraries(hslbank PRIVATE disctools)
