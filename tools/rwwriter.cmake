# The renderer kit's stream writer (models, textures and dictionaries for the disc and fixtures).
list(APPEND DF_SOURCES rwwriter.cpp)
