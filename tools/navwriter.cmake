# The navigation writer (library part and the navtool program): a region's "NAV" item from its
# areas' corners.
add_library(df_navwriter STATIC ${CMAKE_CURRENT_SOURCE_DIR}/navwriter.cpp)
target_include_directories(df_navwriter PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(df_navwriter PUBLIC df_rwwriter df_bundle platform)
list(APPEND DF_LIBS df_navwriter)

add_executable(navtool navtool.cpp)
target_link_libraries(navtool PRIVATE df_navwriter)
