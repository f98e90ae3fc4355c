# The renderer kit's stream writer (models, textures and dictionaries for the disc and fixtures)
# and its native geometry writer (display lists and vertex arrays).
add_library(df_rwwriter STATIC ${CMAKE_CURRENT_SOURCE_DIR}/rwwriter.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/rwnative.cpp)
target_include_directories(df_rwwriter PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(df_rwwriter PUBLIC platform)
list(APPEND DF_LIBS df_rwwriter)
