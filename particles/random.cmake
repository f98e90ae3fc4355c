# Random values and shapes for the spawn and initial instructions.
list(APPEND DF_SOURCES random.cpp)
