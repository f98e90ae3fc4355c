# The sound bank builder: ADPCM encoding, the bank description and the bank's files (library
# part and the hslbank program). The bank layout comes from the engine's header (audio/hslfile).
add_library(df_hslbank STATIC ${CMAKE_CURRENT_SOURCE_DIR}/adpcm.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/hslbank.cpp)
target_include_directories(df_hslbank PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(df_hslbank PUBLIC df_wav df_bundle platform)
list(APPEND DF_LIBS df_hslbank audio_hslfile)

add_executable(hslbank hslbank_main.cpp)
target_link_libraries(hslbank PRIVATE df_hslbank)
