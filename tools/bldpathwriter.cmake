# The blood-path writer (library part and the bldpathtool program): a fighter's "BLOODPATH" item
# from its text form.
add_library(df_bldpathwriter STATIC ${CMAKE_CURRENT_SOURCE_DIR}/bldpathwriter.cpp)
target_include_directories(df_bldpathwriter PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(df_bldpathwriter PUBLIC df_rwwriter df_bundle platform)
list(APPEND DF_LIBS df_bldpathwriter)

add_executable(bldpathtool bldpathtool.cpp)
target_link_libraries(bldpathtool PRIVATE df_bldpathwriter)
