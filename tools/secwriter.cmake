# The section writer: art and animation sections ('SEC ' files) for the sample disc and test
# fixtures (library part and the sectool program).
add_library(df_secwriter STATIC ${CMAKE_CURRENT_SOURCE_DIR}/secwriter.cpp)
target_include_directories(df_secwriter PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(df_secwriter PUBLIC df_rwwriter platform)
list(APPEND DF_LIBS df_secwriter)

add_executable(sectool sectool.cpp)
target_link_libraries(sectool PRIVATE df_secwriter df_texture df_bundle)
