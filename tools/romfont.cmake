# The build's one FreeType rasteriser (df_ftraster, which the font sheets use too) and the bitmap
# art made with it from a system font (DF_SYSTEM_FONT, set in platform/osfont.cmake): the console
# ROM font image (romfont) and the boot picture (bootpic). Neither tool links the platform
# library, which embeds the ROM font.
find_package(Freetype REQUIRED)
add_library(df_ftraster STATIC ${CMAKE_CURRENT_SOURCE_DIR}/ftraster.cpp)
target_include_directories(df_ftraster PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(df_ftraster PUBLIC Freetype::Freetype)
add_executable(romfont ${CMAKE_CURRENT_SOURCE_DIR}/romfont.cpp)
target_link_libraries(romfont PRIVATE df_ftraster)
add_executable(bootpic ${CMAKE_CURRENT_SOURCE_DIR}/bootpic.cpp)
target_link_libraries(bootpic PRIVATE df_ftraster)
