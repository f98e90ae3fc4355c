# The ROM font: the image tools/romfont rasterises from a system font, embedded in the program.
set(DF_SYSTEM_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf CACHE FILEPATH
    "TrueType font the ROM font and the boot picture are rasterised from (fonts-dejavu-core)")
set(DF_ROMFONT_BIN ${CMAKE_CURRENT_BINARY_DIR}/romfont.bin)
add_custom_command(OUTPUT ${DF_ROMFONT_BIN}
  COMMAND romfont ${DF_SYSTEM_FONT} ${DF_ROMFONT_BIN}
  DEPENDS romfont ${DF_SYSTEM_FONT}
  COMMENT "Rasterising the ROM font"
  VERBATIM)
set_source_files_properties(osfont_rom.S PROPERTIES
  COMPILE_DEFINITIONS "DF_ROMFONT_BIN=\"${DF_ROMFONT_BIN}\""
  OBJECT_DEPENDS ${DF_ROMFONT_BIN})
list(APPEND DF_SOURCES osfont.cpp osfont_rom.S)
