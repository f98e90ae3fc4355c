# The prize-table writer (library part and the prizetool program): the chests' and the vault's
# prize tables from their text form.
add_library(df_prizewriter STATIC ${CMAKE_CURRENT_SOURCE_DIR}/prizewriter.cpp)
target_include_directories(df_prizewriter PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(df_prizewriter PUBLIC platform)
list(APPEND DF_LIBS df_prizewriter)

add_executable(prizetool prizetool.cpp)
target_link_libraries(prizetool PRIVATE df_prizewriter)
