# Texture encoders of the console's formats and the PNG writer and reader.
list(APPEND DF_SOURCES texture.cpp texture_png.cpp)
